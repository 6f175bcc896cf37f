// What the programs write to standard output on a POSIX system: CP866 texts
// in UTF-8 whenever the locale's character set is UTF-8, into pipes as on
// terminals, raw CP866 otherwise; colours only on a terminal and not with
// NO_COLOR.  The run log stays CP866 whatever the locale.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "lang/msgnames.h"
#include "tests/post_station.h"
#include "tests/testutil.h"

namespace {

using testutil::LogText;
using testutil::ReadFile;
using testutil::RunResult;
using testutil::TempDir;
using testutil::WriteFile;

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

const std::string kRuleCp866 = Repeat("\xC4", 79);
const std::string kRuleUtf8 = Repeat("\xE2\x94\x80", 79);  // U+2500
// "Привет" in CP866 and in UTF-8.
const std::string kHelloCp866 = "\x8F\xE0\xA8\xA2\xA5\xE2";
const std::string kHelloUtf8 = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";

// True when the text holds an ANSI colour sequence (ESC [ digits ; ... m).
bool HasColourSequence(const std::string& text) {
  for (std::size_t p = text.find("\x1b["); p != std::string::npos; p = text.find("\x1b[", p + 1)) {
    std::size_t q = p + 2;
    while (q < text.size() && (std::isdigit(static_cast<unsigned char>(text[q])) || text[q] == ';')) ++q;
    if (q < text.size() && text[q] == 'm') return true;
  }
  return false;
}

// Runs the program with its standard output and error on a new terminal
// (standard input from /dev/null) and gives back what the terminal got.
RunResult RunOnTerminal(const std::string& program, const std::vector<std::string>& args,
                        const std::string& cwd, const std::vector<std::string>& env) {
  RunResult r;
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return r;
  const std::string slave = ptsname(master);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int s = open(slave.c_str(), O_RDWR);
    int devnull = open("/dev/null", O_RDONLY);
    if (s < 0 || devnull < 0 || chdir(cwd.c_str()) != 0) _exit(127);
    dup2(devnull, 0);
    dup2(s, 1);
    dup2(s, 2);
    close(master);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("TERM", "xterm", 1);
    unsetenv("NO_COLOR");
    for (const std::string& e : env) {
      const std::size_t eq = e.find('=');
      setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  char buf[4096];
  for (;;) {
    pollfd pfd{master, POLLIN, 0};
    if (poll(&pfd, 1, 100) > 0) {
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;  // EIO: every writer of the terminal is gone
      r.out.append(buf, static_cast<std::size_t>(n));
    } else if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      break;
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class ConsoleTest : public testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_ / "MORVELT.LNG", ReadFile(testutil::BinaryDir() + "/MORVELT.LNG"));
    WriteFile(dir_ / "MORVELT.CTL", "Log.File.Name MORVELT.LOG\r\n");
  }
  TempDir dir_;
};

// The banner's rule and the log line of an unknown command, in pipes under
// several locales; the log holds the same CP866 bytes in every case.
TEST_F(ConsoleTest, TextFollowsTheLocaleAlsoIntoPipes) {
  struct Case {
    std::vector<std::string> env;
    bool utf8;
  };
  const Case cases[] = {
      {{"LC_ALL=C.UTF-8"}, true},
      {{"LC_ALL", "LC_CTYPE", "LANG=C.UTF-8"}, true},   // LANG alone
      {{"LC_ALL", "LANG=C", "LC_CTYPE=C.UTF-8"}, true},  // LC_CTYPE before LANG
      {{"LC_ALL=C"}, false},
      {{"LC_ALL=POSIX"}, false},
      {{"LC_ALL", "LC_CTYPE", "LANG"}, false},            // no locale at all
      {{"LC_ALL=xx_YY.UTF-8"}, true},                     // not installed: by its name
      {{"LC_ALL=xx_YY.utf8@euro"}, true},
      {{"LC_ALL=xx_YY.KOI8-R"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env[0] + " " + (c.env.size() > 2 ? c.env[2] : ""));
    std::remove((dir_ / "MORVELT.LOG").c_str());
    RunResult r = testutil::Run(testutil::MorveltExe(), {"XYZ"}, dir_.path(), 60, c.env);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_FALSE(HasColourSequence(r.out));
    if (c.utf8) {
      EXPECT_NE(r.out.find("\n" + kRuleUtf8 + "\n"), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find('\xC4'), std::string::npos);
    } else {
      EXPECT_NE(r.out.find("\n" + kRuleCp866 + "\n"), std::string::npos) << r.out;
    }
    EXPECT_NE(r.out.find(LogText(msgUnknownCommand)), std::string::npos) << r.out;
    const std::string log = ReadFile(dir_ / "MORVELT.LOG");
    EXPECT_EQ(log.rfind(Repeat("\xC4", 7) + "-  [ ", 0), 0u) << log;
    EXPECT_EQ(log.find("\xE2\x94\x80"), std::string::npos);
  }
}

// msgview follows the same rule.
TEST_F(ConsoleTest, MsgviewFollowsTheLocale) {
  WriteFile(dir_ / "area.txt", kHelloCp866 + "\r\n");
  const std::string msgview = testutil::BinaryDir() + "/msgview";
  RunResult utf8 = testutil::Run(msgview, {"T", "area.txt"}, dir_.path(), 60, {"LC_ALL=C.UTF-8"});
  EXPECT_EQ(utf8.exit_code, 0);
  EXPECT_EQ(utf8.out, "== Text area area.txt\n" + kHelloUtf8 + "\n");
  RunResult raw = testutil::Run(msgview, {"T", "area.txt"}, dir_.path(), 60, {"LC_ALL=C"});
  EXPECT_EQ(raw.exit_code, 0);
  EXPECT_EQ(raw.out, "== Text area area.txt\n" + kHelloCp866 + "\n");
}

// Colours on a terminal unless NO_COLOR has a value; never into a pipe.
TEST_F(ConsoleTest, ColoursOnlyOnTerminalsAndNotWithNoColor) {
  struct Case {
    const char* what;
    bool terminal;
    std::vector<std::string> env;
    bool colours;
  };
  const Case cases[] = {
      {"terminal", true, {}, true},
      {"NO_COLOR=1", true, {"NO_COLOR=1"}, false},
      {"NO_COLOR=yes", true, {"NO_COLOR=yes"}, false},
      {"empty NO_COLOR", true, {"NO_COLOR="}, true},
      {"pipe", false, {"LC_ALL=C.UTF-8"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult r = c.terminal ? RunOnTerminal(testutil::MorveltExe(), {"XYZ"}, dir_.path(), c.env)
                             : testutil::Run(testutil::MorveltExe(), {"XYZ"}, dir_.path(), 60, c.env);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(HasColourSequence(r.out), c.colours) << r.out;
    // The terminal's locale is UTF-8: the texts arrive converted.
    EXPECT_NE(r.out.find(kRuleUtf8), std::string::npos) << r.out;
  }
  // Colours never reach the log.
  EXPECT_EQ(ReadFile(dir_ / "MORVELT.LOG").find('\x1b'), std::string::npos);
}

}  // namespace
