// Process end and run-time failures on Win32.  Faults arrive as structured
// exceptions; the unhandled-exception filter turns them into run-time error
// numbers.
#include "platform/win32.h"

#include <cstdlib>
#include <new>

#include "platform/console.h"
#include "platform/process.h"

namespace platform {

namespace {

RunErrorHook g_hook = nullptr;
ExitHook g_exit_hook = nullptr;
volatile LONG g_in_error = 0;

// The run-time error number of a structured exception.
int FaultNumber(DWORD code) {
  switch (code) {
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO: return 200;
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return 201;
    case EXCEPTION_STACK_OVERFLOW: return 202;
    case EXCEPTION_FLT_OVERFLOW: return 205;
    case EXCEPTION_FLT_UNDERFLOW: return 206;
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_STACK_CHECK: return 207;
    case EXCEPTION_INT_OVERFLOW: return 215;
    default: return 216;
  }
}

LONG WINAPI OnFault(EXCEPTION_POINTERS* info) {
  int code = FaultNumber(info->ExceptionRecord->ExceptionCode);
  // A fault inside the report itself, or with no stack left to report on,
  // ends the process at once.
  if (g_in_error || code == 202) {
    ConsoleFlush();
    ::ExitProcess(static_cast<UINT>(code));
  }
  RunError(code);
}

void OnNoMemory() { RunError(203); }

}  // namespace

void SetRunErrorHook(RunErrorHook hook) { g_hook = hook; }

void SetExitHook(ExitHook hook) { g_exit_hook = hook; }

void RunError(int code) {
  if (!g_in_error) {
    g_in_error = 1;
    if (g_hook) g_hook(code);
  }
  ConsoleFlush();
  if (g_exit_hook) {
    g_in_error = 0;
    g_exit_hook(code);
  }
  std::exit(code);
}

void InstallFaultTraps() {
  // No system dialog boxes (drive not ready, fault report): the robot runs
  // unattended and reports failures itself.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(OnFault);
  std::set_new_handler(OnNoMemory);
}

void ExitProcess(int code) {
  ConsoleFlush();
  if (g_exit_hook) g_exit_hook(code);
  std::exit(code);
}

}  // namespace platform
