// Temporary directories and child processes on POSIX systems.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "tests/testutil.h"

namespace fs = std::filesystem;

namespace testutil {

// SIGXFSZ is ignored first, so a write past the limit fails with EFBIG instead of killing the test
// process; only the soft limit changes.
FileSizeLimit::FileSizeLimit(unsigned long long bytes) {
  old_handler_ = signal(SIGXFSZ, SIG_IGN);
  rlimit r{};
  getrlimit(RLIMIT_FSIZE, &r);
  old_cur_ = r.rlim_cur;
  r.rlim_cur = static_cast<rlim_t>(bytes);
  setrlimit(RLIMIT_FSIZE, &r);
}

// Undoes the constructor in reverse order: the soft limit, then the saved handler.
FileSizeLimit::~FileSizeLimit() {
  rlimit r{};
  getrlimit(RLIMIT_FSIZE, &r);
  r.rlim_cur = static_cast<rlim_t>(old_cur_);
  setrlimit(RLIMIT_FSIZE, &r);
  signal(SIGXFSZ, old_handler_);
}

bool FileSizeLimit::Works() { return true; }

TempDir::TempDir() {
  // mkdtemp replaces the trailing XXXXXX in place, which is why it gets the string's writable
  // buffer.
  std::string tmpl = (fs::temp_directory_path() / "morvelt-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const std::string& cwd, int timeout_s, const std::vector<std::string>& env) {
  RunResult r;
  int pipefd[2];
  // Without a pipe the result stays at exit code -1 with no output.
  if (pipe(pipefd) != 0) return r;
  pid_t pid = fork();
  if (pid == 0) {
    // A program started here meets a file size limit with the signal's
    // default action, as a cron job under a limit does, whatever this test
    // process set for itself: the program's own handling is what is tried.
    signal(SIGXFSZ, SIG_DFL);
    // A failed chdir exits with 127, the same code as a failed exec.
    if (chdir(cwd.c_str()) != 0) _exit(127);
    // Set before `env` is applied, so an entry there can override or remove LC_ALL.
    setenv("LC_ALL", "C", 1);
    for (const std::string& e : env) {
      const std::size_t eq = e.find('=');
      if (eq == std::string::npos)
        unsetenv(e.c_str());
      else
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    // Standard output and error share one pipe, so `out` keeps their interleaving.
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(pipefd[1], 1);
    dup2(pipefd[1], 2);
    close(pipefd[0]);
    close(pipefd[1]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The parent drops its write end so that read reports end of file once the child's copies close.
  close(pipefd[1]);
  fcntl(pipefd[0], F_SETFL, O_NONBLOCK);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  int status = 0;
  bool done = false;
  char buf[4096];
  while (true) {
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
    if (!done && waitpid(pid, &status, WNOHANG) == pid) done = true;
    if (done && n == 0) break;
    if (done && n < 0 && errno != EAGAIN) break;
    // After the kill the loop continues, to collect whatever output is still in the pipe.
    if (!done && std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      done = true;
      continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  close(pipefd[0]);
  // A child ended by a signal, including the timeout kill, reports -1.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string MorveltExe() { return BinaryDir() + "/MORVELT"; }
std::string MvtlngExe() { return BinaryDir() + "/mvtlng"; }

}  // namespace testutil
