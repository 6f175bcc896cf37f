// Accidents of an unattended run on a POSIX system, end to end with the
// built MORVELT: a run killed or interrupted while it holds the busy flag,
// a stop signal while the usage screen waits for a key on a terminal, and
// an output pipe that nobody reads.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "lang/msgnames.h"
#include "platform/codes.h"
#include "platform/process.h"
#include "tests/post_station.h"
#include "tests/testutil.h"

namespace {

namespace fs = std::filesystem;
using testutil::LogLinesOf;
using testutil::LogText;
using testutil::ReadFile;
using testutil::WriteFile;

// Starts MORVELT in `cwd` with the given standard input and output (and
// error); with a terminal it becomes the terminal's session leader.  The
// child starts with the default signal actions, whatever this test inherited.
pid_t StartRobot(const std::vector<std::string>& args, const std::string& cwd, int in, int out,
                 const char* terminal = nullptr) {
  const std::string program = testutil::MorveltExe();
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(cwd.c_str()) != 0) _exit(127);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (terminal) {
    setsid();
    int tty = open(terminal, O_RDWR);
    if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0) _exit(126);
    close(tty);
  }
  dup2(in, 0);
  dup2(out, 1);
  dup2(out, 2);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

// The child's end: its exit code, or -(signal number) when a signal killed
// it; -1000 when it did not end within the time.
int WaitEnd(pid_t pid, int timeout_s = 20) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1000;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// Waits until `ready` holds, at most 20 seconds.
template <class Ready>
bool WaitFor(Ready ready) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

int DevNull(int flags) { return open("/dev/null", flags); }

// A run killed while it holds the flag (SIGKILL gives it no chance to drop
// it; SIGINT ends it through its stop handler, which leaves the flag too)
// is followed by a normal run: while the killed run lived, a second copy
// stopped with code 8; afterwards the next run takes the stale flag over,
// says so, does its work and drops it.
TEST(KilledRun, NextRunTakesTheFlagOver) {
  struct Case {
    int sig;
    int end;  // WaitEnd's result
  } cases[] = {{SIGKILL, -SIGKILL}, {SIGINT, ExitCode::Interrupt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sig);
    testutil::TempDir dir;
    WriteFile(dir / "MORVELT.LNG", ReadFile(testutil::BinaryDir() + "/MORVELT.LNG"));
    // The configuration is a FIFO: the run raises its flag and then waits
    // in reading it for as long as this test wants.
    ASSERT_EQ(mkfifo((dir / "MORVELT.CTL").c_str(), 0600), 0);
    int in = DevNull(O_RDONLY), out = DevNull(O_WRONLY);
    pid_t running = StartRobot({"DEBUG"}, dir.path(), in, out);
    int fifo = -1;
    // The FIFO opens for writing once the run opened it for reading, that
    // is once it is past raising the flag.
    ASSERT_TRUE(WaitFor([&] { return (fifo = open((dir / "MORVELT.CTL").c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }));
    ASSERT_TRUE(testutil::Exists(dir / "MORVELT.BSY"));

    auto second = testutil::Run(testutil::MorveltExe(), {"DEBUG"}, dir.path());
    EXPECT_EQ(second.exit_code, 8) << second.out;
    EXPECT_NE(second.out.find("Error [ 8 ] : " + LogText(msgBusyFlag, "MORVELT.BSY")), std::string::npos);
    EXPECT_TRUE(testutil::Exists(dir / "MORVELT.BSY"));

    kill(running, c.sig);
    EXPECT_EQ(WaitEnd(running), c.end);
    close(fifo);
    close(in);
    close(out);
    EXPECT_TRUE(testutil::Exists(dir / "MORVELT.BSY"));

    fs::remove(dir / "MORVELT.CTL");
    WriteFile(dir / "MORVELT.CTL", "");
    auto next = testutil::Run(testutil::MorveltExe(), {"DEBUG"}, dir.path());
    EXPECT_EQ(next.exit_code, 0) << next.out;
    const std::string said = LogText(msgBusyFlagStale, "MORVELT.BSY");
    EXPECT_NE(next.out.find(said + "\n"), std::string::npos) << next.out;
    const std::vector<std::string> log = LogLinesOf(ReadFile(dir / "MORVELT.LOG"));
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[1], said);
    EXPECT_EQ(log[2], LogText(msgCommandStart, "DEBUG"));
    EXPECT_EQ(log[3], LogText(msgCommandDone));
    EXPECT_FALSE(testutil::Exists(dir / "MORVELT.BSY"));
    EXPECT_TRUE(testutil::Exists(dir / "morvelt.dbg"));
  }
}

// A pseudo-terminal whose slave side the robot gets as its terminal.
class Terminal {
 public:
  Terminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    name_ = ptsname(master_);
    slave_ = open(name_.c_str(), O_RDWR | O_NOCTTY);
  }
  ~Terminal() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool ok() const { return slave_ >= 0; }
  int slave() const { return slave_; }
  const char* name() const { return name_.c_str(); }
  // The terminal's local modes (ECHO, ICANON, ...).
  tcflag_t LocalModes() const {
    struct termios t {};
    tcgetattr(slave_, &t);
    return t.c_lflag;
  }
  // Reads what the robot wrote until `text` shows (true) or 20 seconds
  // pass; everything read is kept in `seen`.
  bool ReadUntil(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (seen.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      struct pollfd p {master_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buf[4096];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return false;
      seen.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }
  void Type(const std::string& keys) { (void)!write(master_, keys.data(), keys.size()); }
  // Reads whatever is still to come, until nothing more comes for a while.
  void Drain() {
    for (;;) {
      struct pollfd p {master_, POLLIN, 0};
      if (poll(&p, 1, 300) <= 0) return;
      char buf[4096];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return;
      seen.append(buf, static_cast<std::size_t>(n));
    }
  }

  std::string seen;

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string name_;
};

// The usage screen waits for a key only when the operator can see the
// prompt and answer it: with input and output on a terminal.  A stop
// signal during the wait puts the terminal back (echo and line input on,
// colours reset) and ends the run with 128 + the signal number.
TEST(Terminal, KeyWaitAndStopSignals) {
  struct Case {
    int sig;
    int code;
  } cases[] = {
      {SIGINT, ExitCode::Interrupt},
      {SIGTERM, ExitCode::Terminate},
      {SIGHUP, ExitCode::HangUp},
      {0, 0},  // a key ends the wait
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sig);
    testutil::TempDir dir;
    WriteFile(dir / "MORVELT.LNG", ReadFile(testutil::BinaryDir() + "/MORVELT.LNG"));
    Terminal term;
    ASSERT_TRUE(term.ok());
    const tcflag_t before = term.LocalModes();
    ASSERT_TRUE(before & ECHO);
    pid_t robot = StartRobot({}, dir.path(), term.slave(), term.slave(), term.name());
    ASSERT_TRUE(term.ReadUntil("ress any key")) << term.seen;
    // Waiting: raw input, no echo.
    ASSERT_TRUE(WaitFor([&] { return (term.LocalModes() & (ECHO | ICANON)) == 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(waitpid(robot, nullptr, WNOHANG), 0);  // still waiting
    if (c.sig != 0) {
      kill(robot, c.sig);
    } else {
      term.Type("x");
    }
    EXPECT_EQ(WaitEnd(robot), c.code);
    EXPECT_EQ(term.LocalModes() & (ECHO | ICANON), before & (ECHO | ICANON));
    term.Drain();
    const std::string tail = term.seen.substr(term.seen.rfind("ress any key"));
    // The last colour sequence is the reset to the terminal's own colours.
    ASSERT_NE(tail.rfind("\x1b["), std::string::npos) << tail;
    EXPECT_EQ(tail.substr(tail.rfind("\x1b[")).substr(0, 4), "\x1b[0m") << tail;
    EXPECT_EQ(tail.find("XAMPLE") == std::string::npos, c.sig != 0) << tail;
  }
}

// Output into a file while the input is a terminal: the prompt is shown in
// the file, nobody could answer it, so nothing is waited for.
TEST(Terminal, NoKeyWaitWhenTheOutputIsNoTerminal) {
  testutil::TempDir dir;
  WriteFile(dir / "MORVELT.LNG", ReadFile(testutil::BinaryDir() + "/MORVELT.LNG"));
  Terminal term;
  ASSERT_TRUE(term.ok());
  int out = open((dir / "usage.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t robot = StartRobot({}, dir.path(), term.slave(), out, term.name());
  close(out);
  EXPECT_EQ(WaitEnd(robot, 10), 0);
  const std::string usage = ReadFile(dir / "usage.txt");
  EXPECT_NE(usage.find("-[ Press any key ]-\n\n"), std::string::npos);
  EXPECT_NE(usage.find(" MORVELT.EXE MGR /Cmorve2.ctl\n"), std::string::npos) << usage;
  // At the end the colours are the terminal's own: nothing went to the
  // file but the texts.
  EXPECT_EQ(usage.find('\x1b'), std::string::npos);
}

// An output that nobody reads: the list is still posted, the log says
// "Done." and gets its footer, the flag is dropped and the code is 0.
TEST(ClosedPipe, RunGoesOnAndTheLogIsTheRecord) {
  testutil::Station st;
  st.Template("ALL.TPL", "N@@@@@@@@@@@@ Y@@\r\n@countofpeople\r\n");
  st.Base(testutil::Person("Ivan Petrov", "07/03/1975"));
  ASSERT_EQ(st.Morvelt("DEBUG").exit_code, 0);  // writes the configuration

  // As a shell runs MORVELT ALL | head -1.
  auto shell = testutil::Run("/bin/sh", {"-c", "(\"$0\" ALL; echo $? > all.code) | head -1", testutil::MorveltExe()},
                             st.path(""));
  EXPECT_EQ(shell.exit_code, 0);
  EXPECT_EQ(std::count(shell.out.begin(), shell.out.end(), '\n'), 1) << shell.out;
  EXPECT_NE(shell.out.find("Morvelt - full BirthDay Robot."), std::string::npos);
  EXPECT_EQ(ReadFile(st.path("all.code")), "0\n");

  // A pipe already closed when the run starts: every console write fails.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  int in = DevNull(O_RDONLY);
  pid_t robot = StartRobot({"ALL"}, st.path(""), in, fds[1]);
  close(fds[1]);
  close(in);
  EXPECT_EQ(WaitEnd(robot), 0);

  EXPECT_EQ(st.MsgFiles("mail/echo"), (std::vector<std::string>{"2.msg", "3.msg"}));
  const std::vector<std::string> log = st.LogLines();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[log.size() - 3], LogText(msgCommandDone));
  EXPECT_EQ(std::count(log.begin(), log.end(), LogText(msgCommandDone)), 3);
  EXPECT_FALSE(testutil::Exists(st.path("MORVELT.BSY")));
}

}  // namespace
