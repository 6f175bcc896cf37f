// Process end and run-time failures.  A run-time failure (a file operation
// nothing handles, memory exhausted, a fault) ends the process with its
// run-time error number as exit code after the installed hook has reported
// it.
#ifndef MORVELT_PLATFORM_PROCESS_H_
#define MORVELT_PLATFORM_PROCESS_H_

#include <string>

namespace platform {

using RunErrorHook = void (*)(int code);
void SetRunErrorHook(RunErrorHook hook);
[[noreturn]] void RunError(int code);
// Traps faults and memory exhaustion: an invalid memory access gives 216,
// a division by zero 200, a failed allocation 203.
void InstallFaultTraps();
// Ends the process with `code`; exit handlers run.
[[noreturn]] void ExitProcess(int code);
// The full path of the running program's own file, symbolic links
// resolved where the system does so; empty when the system cannot tell.
std::string ProgramPath();

}  // namespace platform

#endif  // MORVELT_PLATFORM_PROCESS_H_
