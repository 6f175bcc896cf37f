// Process end and run-time failures.  A run-time failure (a file operation
// nothing handles, memory exhausted, a fault) ends the process with its
// run-time error number as exit code after the installed hook has reported
// it.
#ifndef MORVELT_PLATFORM_PROCESS_H_
#define MORVELT_PLATFORM_PROCESS_H_

namespace platform {

using RunErrorHook = void (*)(int code);
void SetRunErrorHook(RunErrorHook hook);
[[noreturn]] void RunError(int code);
// Traps faults and memory exhaustion: an invalid memory access gives 216,
// a division by zero 200, a failed allocation 203.
void InstallFaultTraps();
// Ends the process with `code`; exit handlers run.
[[noreturn]] void ExitProcess(int code);

// Called with the exit code when RunError or ExitProcess is about to end the
// process (after the run-time error hook has reported).  A hook that returns
// lets the process end; one that does not return (it throws, as a harness
// that drives the robot's code many times in one process does, to get back
// to its own loop) keeps the process alive, and a later RunError reports
// again.  nullptr for none, the default.
using ExitHook = void (*)(int code);
void SetExitHook(ExitHook hook);

}  // namespace platform

#endif  // MORVELT_PLATFORM_PROCESS_H_
