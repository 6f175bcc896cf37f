#include <signal.h>
#include <unistd.h>

#include <cstdio>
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
volatile sig_atomic_t g_in_error = 0;

void OnSignal(int sig) {
  int code = sig == SIGFPE ? RuntimeError::DivisionByZero : RuntimeError::GeneralProtection;
  if (g_in_error) _exit(code);
  RunError(code);
}

void OnNoMemory() { RunError(RuntimeError::HeapOverflow); }

// Only async-signal-safe calls: the console is put back and the process
// ends without running exit handlers.
void OnStop(int sig) {
  ConsoleRestoreOnSignal();
  _exit(sig == SIGHUP ? ExitCode::HangUp : sig == SIGTERM ? ExitCode::Terminate : ExitCode::Interrupt);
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
  std::fflush(stdout);
  if (g_exit_hook) {
    g_in_error = 0;
    g_exit_hook(code);
  }
  std::exit(code);
}

void InstallFaultTraps() {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND;
  sigaction(SIGSEGV, &sa, nullptr);
  sigaction(SIGBUS, &sa, nullptr);
  sigaction(SIGFPE, &sa, nullptr);
  std::set_new_handler(OnNoMemory);
}

void InstallStopHandlers() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  // Likewise a file that would grow past the process's size limit: the
  // write fails (as on a full disk) and is reported.
  sigaction(SIGXFSZ, &ignore, nullptr);
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  sigaddset(&sa.sa_mask, SIGINT);
  sigaddset(&sa.sa_mask, SIGTERM);
  sigaddset(&sa.sa_mask, SIGHUP);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal the caller chose to ignore (nohup, a background job of a
    // shell without job control) stays ignored.
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
}

void ExitProcess(int code) {
  std::fflush(stdout);
  if (g_exit_hook) g_exit_hook(code);
  std::exit(code);
}

std::string ProgramPath() {
  // Linux shows the program's file, links resolved, as /proc/self/exe.
  std::string path(256, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return std::string();
    if (static_cast<std::size_t>(n) < path.size()) {
      path.resize(static_cast<std::size_t>(n));
      return path;
    }
    if (path.size() >= 65536) return std::string();
    path.resize(path.size() * 2);
  }
}

}  // namespace platform
