#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/process.h"

namespace platform {

namespace {

RunErrorHook g_hook = nullptr;
ExitHook g_exit_hook = nullptr;
volatile sig_atomic_t g_in_error = 0;

void OnSignal(int sig) {
  int code = sig == SIGFPE ? 200 : 216;
  if (g_in_error) _exit(code);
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

void ExitProcess(int code) {
  std::fflush(stdout);
  if (g_exit_hook) g_exit_hook(code);
  std::exit(code);
}

}  // namespace platform
