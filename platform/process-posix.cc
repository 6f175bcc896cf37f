#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/process.h"

namespace platform {

namespace {

RunErrorHook g_hook = nullptr;
volatile sig_atomic_t g_in_error = 0;

void OnSignal(int sig) {
  int code = sig == SIGFPE ? 200 : 216;
  if (g_in_error) _exit(code);
  RunError(code);
}

void OnNoMemory() { RunError(203); }

}  // namespace

void SetRunErrorHook(RunErrorHook hook) { g_hook = hook; }

void RunError(int code) {
  if (!g_in_error) {
    g_in_error = 1;
    if (g_hook) g_hook(code);
  }
  std::fflush(stdout);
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
