// Process end and run-time failures on Win32.  Faults arrive as structured
// exceptions; the unhandled-exception filter turns them into run-time error
// numbers.
#include "platform/win32.h"

#include <cstdlib>
#include <new>
#include <string>

#include "platform/codes.h"
#include "platform/console.h"
#include "platform/file.h"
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
    case EXCEPTION_FLT_DIVIDE_BY_ZERO: return RuntimeError::DivisionByZero;
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return RuntimeError::RangeCheck;
    case EXCEPTION_STACK_OVERFLOW: return RuntimeError::StackOverflow;
    case EXCEPTION_FLT_OVERFLOW: return RuntimeError::FloatOverflow;
    case EXCEPTION_FLT_UNDERFLOW: return RuntimeError::FloatUnderflow;
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_STACK_CHECK: return RuntimeError::FloatError;
    case EXCEPTION_INT_OVERFLOW: return RuntimeError::ArithmeticOverflow;
    default: return RuntimeError::GeneralProtection;
  }
}

LONG WINAPI OnFault(EXCEPTION_POINTERS* info) {
  int code = FaultNumber(info->ExceptionRecord->ExceptionCode);
  // A fault inside the report itself, or with no stack left to report on,
  // ends the process at once.
  if (g_in_error || code == RuntimeError::StackOverflow) {
    ConsoleFlush();
    ::ExitProcess(static_cast<UINT>(code));
  }
  RunError(code);
}

void OnNoMemory() { RunError(RuntimeError::HeapOverflow); }

// Runs on a thread of its own that the system starts: the console is put
// back and the process ends at once.
BOOL WINAPI OnStop(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      ConsoleRestoreOnSignal();
      ::ExitProcess(static_cast<UINT>(ExitCode::Interrupt));
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      ConsoleRestoreOnSignal();
      ::ExitProcess(static_cast<UINT>(ExitCode::HangUp));
    default:
      return FALSE;
  }
}

}  // namespace

void SetRunErrorHook(RunErrorHook hook) { g_hook = hook; }

void SetExitHook(ExitHook hook) { g_exit_hook = hook; }

void RunError(int code, std::string_view operation, std::string_view file) {
  if (!g_in_error) {
    g_in_error = 1;
    std::string recorded_operation, recorded_file;
    if (file.empty() && code < RuntimeError::DivisionByZero &&
        LastFailedFileOperation(code, &recorded_operation, &recorded_file)) {
      file = recorded_file;
      if (operation.empty()) operation = recorded_operation;
    }
    const std::string reason = code < 200 && code == LastError() ? LastErrorReason() : std::string();
    if (g_hook) g_hook(RunErrorInfo{code, operation, file, reason});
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

void InstallStopHandlers() {
  // A write to a closed pipe fails with an error code and ends nothing.
  SetConsoleCtrlHandler(OnStop, TRUE);
}

void ExitProcess(int code) {
  ConsoleFlush();
  if (g_exit_hook) g_exit_hook(code);
  std::exit(code);
}

std::string ProgramPath() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return std::string();
    // A full buffer means the name was cut: try again with a larger one.
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    if (path.size() >= 32768) return std::string();
    path.resize(path.size() * 2);
  }
}

}  // namespace platform
