// Process end and run-time failures.  A run-time failure (a file operation
// nothing handles, memory exhausted, a fault) ends the process with its
// run-time error number as exit code after the installed hook has reported
// it.
#ifndef MORVELT_PLATFORM_PROCESS_H_
#define MORVELT_PLATFORM_PROCESS_H_

#include <string_view>
#include <string>

namespace platform {

// What a run-time failure is about.  `operation` ("writing", "opening",
// ...) and `file` are empty when the failure concerns no file (a fault,
// memory).
struct RunErrorInfo {
  int code = 0;
  std::string_view operation;
  std::string_view file;
  // The system's own text of the failure ("Permission denied"); empty when
  // the failure came from no system call.
  std::string_view reason;
};
using RunErrorHook = void (*)(const RunErrorInfo& info);
void SetRunErrorHook(RunErrorHook hook);
// Ends the run with `code`.  A caller that names no file leaves it to the
// file layer's record: when the last failed file operation failed with this
// same number, the report names that operation and file.  When the last
// failure of the file layer has this number, the report gives its system
// text as the reason.
[[noreturn]] void RunError(int code, std::string_view operation = {}, std::string_view file = {});
// Traps faults and memory exhaustion: an invalid memory access gives
// RuntimeError::GeneralProtection, a division by zero DivisionByZero, a
// failed allocation HeapOverflow.
void InstallFaultTraps();
// A console nobody reads (a closed pipe) never ends the process: the write
// fails and the run goes on; nor does a file size limit: the write that
// would pass it fails.  An interrupt, a termination request or a
// hang-up puts the console back as the program found it and ends the
// process at once with ExitCode::Interrupt, Terminate or HangUp
// (platform/codes.h).
void InstallStopHandlers();
// Ends the process with `code`; exit handlers run.
[[noreturn]] void ExitProcess(int code);
// The full path of the running program's own file, symbolic links
// resolved where the system does so; empty when the system cannot tell.
std::string ProgramPath();

// Called with the exit code when RunError or ExitProcess is about to end the
// process (after the run-time error hook has reported).  A hook that returns
// lets the process end; one that does not return (it throws, as a harness
// that drives the robot's code many times in one process does, to get back
// to its own loop) keeps the process alive, and a later RunError reports
// again.  nullptr for none, the default.
using ExitHook = void (*)(int code);
void SetExitHook(ExitHook hook);

// A hold that tests put on a run to make another program's action fall at
// a chosen point, without timing luck.  When the environment variable
// MORVELT_TEST_HOLD is "<point>:<file>" and `point` names this point, the
// run creates "<file>.at" and waits until <file> no longer exists (at most
// a minute); otherwise it does nothing.
void HoldPoint(std::string_view point);

// A hold that tests put on a run, so that another program's action falls at
// a chosen point without timing luck.  When the environment variable
// MORVELT_TEST_HOLD holds "<point>:<file>" (several joined by "|") and
// `point` names this point, the run creates "<file>.at" and waits until
// <file> no longer exists (at most a minute); otherwise it does nothing.  Points: "areaopen" (an area to post
// into is open and held, a *.MSG area's directory read, and the message is
// about to be made), "baselocked" (MGR or SORT holds the base file's lock
// and is about to read or change it), "lockopened" (a file to be locked
// with FileLock is open and not yet locked), "basereplace" (SORT wrote the
// sorted base and is about to put it in the old one's place).
void HoldPoint(std::string_view point);

}  // namespace platform

#endif  // MORVELT_PLATFORM_PROCESS_H_
