// The robot's frame end to end: the built MORVELT run in a temporary
// directory with standard input not a terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "frame/log.h"
#include "lang/language.h"
#include "lang/msgnames.h"
#include "platform/flagfile.h"
#include "tests/post_station.h"
#include "tests/testutil.h"

namespace {

namespace fs = std::filesystem;
using testutil::LogText;
using testutil::ReadFile;
using testutil::WriteFile;

const std::string kDash = "\xC4";
std::string Dashes(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += kDash;
  return s;
}
std::string FooterText() {
  std::string footer;
  for (int i = 0; i < 9; ++i) footer += Dashes(7) + "-";
  return footer + Dashes(5) + "-\r\n \r\n";
}
std::string HeaderText() { return Dashes(7) + "-  [ d/m/yyyy ] run Morvelt 1.01.08/WiN32\r\n"; }

bool Digits(const std::string& s, std::size_t from, std::size_t n) {
  if (from + n > s.size()) return false;
  for (std::size_t i = from; i < from + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

// A date stamp: day/month/year, no leading zeros, four-digit year.
bool IsDateStamp(const std::string& s) {
  std::size_t a = s.find('/'), b = s.find('/', a == std::string::npos ? 0 : a + 1);
  if (a == std::string::npos || b == std::string::npos) return false;
  auto number = [&](std::size_t from, std::size_t n) {
    return n >= 1 && n <= 2 && Digits(s, from, n) && s[from] != '0';
  };
  return number(0, a) && number(a + 1, b - a - 1) && s.size() - b - 1 == 4 && Digits(s, b + 1, 4);
}

// The log with every well-formed time stamp turned into "hh:mm:ss" and every
// well-formed header date into "d/m/yyyy", so whole logs compare exactly.
std::string MaskStamps(const std::string& log) {
  const std::string header = Dashes(7) + "-  [ ";
  std::string out;
  std::size_t pos = 0;
  while (pos < log.size()) {
    std::size_t end = log.find('\n', pos);
    end = end == std::string::npos ? log.size() : end + 1;
    std::string line = log.substr(pos, end - pos);
    pos = end;
    if (Digits(line, 0, 2) && line[2] == ':' && Digits(line, 3, 2) && line[5] == ':' && Digits(line, 6, 2) &&
        line.size() > 8 && line[8] == ' ') {
      line.replace(0, 8, "hh:mm:ss");
    } else if (line.compare(0, header.size(), header) == 0) {
      std::size_t close = line.find(" ]", header.size());
      if (close != std::string::npos && IsDateStamp(line.substr(header.size(), close - header.size()))) {
        line.replace(header.size(), close - header.size(), "d/m/yyyy");
      }
    }
    out += line;
  }
  return out;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

class RobotTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(testutil::BinaryDir() + "/MORVELT.LNG", dir_ / "MORVELT.LNG");
  }

  testutil::RunResult Robot(const std::vector<std::string>& args) {
    return testutil::Run(testutil::MorveltExe(), args, dir_.path());
  }
  std::string Path(const std::string& name) const { return dir_ / name; }
  bool Exists(const std::string& name) const { return testutil::Exists(Path(name)); }
  std::string Read(const std::string& name) const { return ReadFile(Path(name)); }
  void Write(const std::string& name, const std::string& bytes) const { WriteFile(Path(name), bytes); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  testutil::TempDir dir_;
};

const std::string kUsage =
    " use : MORVELT (command) [options]\n"
    "\n"
    " " + Dashes(10) + " COMMAND :\n"
    " [A]LL        Make list of BirthDay.\n"
    " [B]IRTHDAY   Make list of BirthDay of this month.\n"
    " [M]GR        Scan message base for request.\n"
    " [C]ARD       Make post card.\n"
    " [S]ORT       Sort base.\n"
    " DEBUG        Write the configuration as read to morvelt.dbg.\n"
    " CHECK        Check the station's files, list every problem.\n"
    "\n"
    " " + Dashes(10) + " OPTiONS :\n"
    " /C(file) Set configuration file name.\n"
    "\n"
    "-[ Press any key ]-\n"
    "\n"
    " " + Dashes(10) + " EXAMPLEs :\n"
    " MORVELT.EXE A\n"
    " MORVELT.EXE MGR /Cmorve2.ctl\n";

// No arguments, "?" and "/?": banner, usage, code 0, and nothing of the run
// is touched: a present busy flag stays as it is, no log is written.
TEST_F(RobotTest, UsageScreen) {
  Write("MORVELT.CTL", "Log.File.Name robot.log\r\n");
  Write("MORVELT.BSY", "other copy");
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"?"}, {"/?"}, {"?", "ALL"}}) {
    auto r = Robot(args);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    ASSERT_GE(r.out.size(), kUsage.size());
    EXPECT_EQ(r.out.substr(r.out.size() - kUsage.size()), kUsage);
    // The two commands without a one-letter form are listed too.
    EXPECT_NE(r.out.find("\n DEBUG "), std::string::npos);
    EXPECT_NE(r.out.find("\n CHECK "), std::string::npos);
    // The banner comes first: five lines and an empty one.
    auto lines = SplitLines(r.out);
    ASSERT_GE(lines.size(), 7u);
    const char* texts[] = {"Morvelt - full BirthDay Robot.", "ver [ 1.01.08/WiN32 ]", nullptr,
                           "Compiled at 6 Nov,2000 Mon 17:24"};
    for (int i = 0; i < 4; ++i) {
      ASSERT_GT(lines[i].size(), 18u);
      if (texts[i]) {
        EXPECT_EQ(lines[i].substr(15), std::string("   ") + texts[i]);
      }
    }
    EXPECT_EQ(lines[4], Dashes(79));
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], " use : MORVELT (command) [options]");
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"MORVELT.BSY", "MORVELT.CTL", "MORVELT.LNG"}));
  EXPECT_EQ(Read("MORVELT.BSY"), "other copy");
}

// The command is always the first argument; "/C" or "-C" names the
// configuration file, the last one wins.
TEST_F(RobotTest, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    const char* command;  // display name, nullptr for an unknown command
    const char* config;
  } cases[] = {
      {{"b"}, "BiRTHDAY", "MORVELT.CTL"},
      {{"Birthday"}, "BiRTHDAY", "MORVELT.CTL"},
      {{"c"}, "CARD", "MORVELT.CTL"},
      {{"a"}, "ALL", "MORVELT.CTL"},
      {{"mGr"}, "MGR", "MORVELT.CTL"},
      {{"S"}, "SORT", "MORVELT.CTL"},
      {{"debug"}, "DEBUG", "MORVELT.CTL"},
      {{"/cother.ctl", "ALL"}, nullptr, "OTHER.CTL"},
      {{"ALL", "/C"}, "ALL", "MORVELT.CTL"},
      {{"ALL", "-Cx.ctl", "/Cy.ctl"}, "ALL", "Y.CTL"},
      {{"DEBUG", "/X", "junk", "-cOther.Ctl"}, "DEBUG", "OTHER.CTL"},
      {{"-?"}, nullptr, "MORVELT.CTL"},
      {{"D"}, nullptr, "MORVELT.CTL"},
      {{"check"}, "CHECK", "MORVELT.CTL"},
      {{"cHeCk", "/Cy.ctl"}, "CHECK", "Y.CTL"},
      {{"CHE"}, nullptr, "MORVELT.CTL"},
      {{"ALLES"}, nullptr, "MORVELT.CTL"},
  };
  // The configurations differ only in the log they name.
  Write("MORVELT.CTL", "Screen.Debug Yes\r\nLog.File.Name main.log\r\n");
  Write("other.ctl", "Screen.Debug Yes\r\nLog.File.Name other.log\r\n");
  Write("x.ctl", "Screen.Debug Yes\r\nLog.File.Name x.log\r\n");
  Write("Y.CTL", "Screen.Debug Yes\r\nLog.File.Name y.log\r\n");
  for (const Case& c : cases) {
    std::string label = c.args[0];
    for (std::string log : {"main.log", "other.log", "x.log", "y.log"}) fs::remove(Path(log));
    auto r = Robot(c.args);
    std::string log_name = std::string(c.config) == "MORVELT.CTL" ? "main.log"
                           : std::string(c.config) == "OTHER.CTL" ? "other.log"
                                                                  : "y.log";
    std::string log = Read(log_name);
    EXPECT_NE(log.find(" " + LogText(msgConfigFile, c.config) + "\r\n"), std::string::npos) << label << log;
    if (c.command) {
      EXPECT_NE(log.find(" " + LogText(msgCommandStart, c.command) + "\r\n"), std::string::npos)
          << label << log;
      if (std::string(c.command) == "DEBUG") {
        EXPECT_EQ(r.exit_code, 0) << label;
      }
    } else {
      EXPECT_EQ(r.exit_code, 0) << label;
      EXPECT_NE(log.find(" " + LogText(msgUnknownCommand) + "\r\n"), std::string::npos) << label << log;
      EXPECT_EQ(log.find(LogText(msgCommandStart, "")), std::string::npos);
      EXPECT_FALSE(Exists("MORVELT.BSY")) << label;
    }
  }
}

// A second copy stops at once with code 8 after the banner while a running
// copy holds the flag (here this test, holding it as a running copy does);
// the flag and the log stay as they were, whatever the command.
TEST_F(RobotTest, BusyFlagHeld) {
  Write("MORVELT.CTL", "Screen.Debug yes\r\n");
  Write("MORVELT.LOG", "earlier run\r\n");
  platform::FlagFile running;
  ASSERT_EQ(running.Raise(Path("MORVELT.BSY")), platform::FlagRaise::Created);
  for (const auto& args : std::vector<std::vector<std::string>>{{"DEBUG"}, {"ALL"}, {"unknown"}}) {
    auto r = Robot(args);
    EXPECT_EQ(r.exit_code, 8) << args[0];
    EXPECT_NE(r.out.find("Morvelt - full BirthDay Robot."), std::string::npos);
    EXPECT_NE(r.out.find("Error [ 8 ] : " + LogText(msgBusyFlag, "MORVELT.BSY") + "\n"), std::string::npos)
        << r.out;
  }
  EXPECT_TRUE(Exists("MORVELT.BSY"));
  EXPECT_EQ(Read("MORVELT.LOG"), "earlier run\r\n");
  EXPECT_FALSE(Exists("morvelt.dbg"));
  EXPECT_TRUE(running.Drop());
}

// A flag that no running copy holds was left by a run that ended without
// dropping it (killed, crashed, the machine stopped): the run takes it over,
// says so on the console and once in the log, and goes on.  The next run
// finds no flag.
TEST_F(RobotTest, StaleBusyFlagTakenOver) {
  Write("MORVELT.CTL", "");
  Write("morvelt.bsy", "");
  const std::string said = LogText(msgBusyFlagStale, "MORVELT.BSY");
  auto r = Robot({"DEBUG"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("\n" + said + "\n"), std::string::npos) << r.out;
  std::string run = HeaderText() + "hh:mm:ss " + said + "\r\nhh:mm:ss " + LogText(msgCommandStart, "DEBUG") +
                    "\r\nhh:mm:ss " + LogText(msgCommandDone) + "\r\n" + FooterText();
  EXPECT_EQ(MaskStamps(Read("MORVELT.LOG")), run);
  EXPECT_EQ(Names(), (std::vector<std::string>{"MORVELT.CTL", "MORVELT.LNG", "MORVELT.LOG", "morvelt.dbg"}));

  r = Robot({"DEBUG"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.find(said), std::string::npos);
}

TEST_F(RobotTest, ConfigurationMissing) {
  auto r = Robot({"DEBUG"});
  EXPECT_EQ(r.exit_code, 3);
  std::string where = fs::canonical(dir_.path()).string() + testutil::Sep() + "MORVELT.CTL";
  EXPECT_NE(r.out.find("Error [ 3 ] : " + LogText(msgConfigMissing, where) + "\n"), std::string::npos) << r.out;
  EXPECT_EQ(Names(), (std::vector<std::string>{"MORVELT.LNG"}));

  r = Robot({"DEBUG", "/Cnone.ctl"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_NE(r.out.find("NONE.CTL"), std::string::npos);
  EXPECT_EQ(Names(), (std::vector<std::string>{"MORVELT.LNG"}));
}

// A configuration that exists but cannot be read: the reader's own line,
// code 3, and this run's flag is gone so the next run is not blocked.
TEST_F(RobotTest, ConfigurationUnreadable) {
  fs::create_directory(Path("MORVELT.CTL"));
  auto r = Robot({"DEBUG"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_NE(r.out.find("\nError in unit MYCFG.\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Error ["), std::string::npos);
  EXPECT_EQ(Names(), (std::vector<std::string>{"MORVELT.CTL", "MORVELT.LNG"}));
}

TEST_F(RobotTest, LogNotWritable) {
  fs::create_directory(Path("logdir"));
  for (std::string name : {"nodir/robot.log", "logdir"}) {
    Write("MORVELT.CTL", "Log.File.Name " + name + "\r\n");
    auto r = Robot({"DEBUG"});
    EXPECT_EQ(r.exit_code, 9) << name;
    EXPECT_NE(r.out.find("Error [ 9 ] : " + LogText(msgLogNotWritable, name) + "\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(Names(), (std::vector<std::string>{"MORVELT.CTL", "MORVELT.LNG", "logdir"}));
  }
}

// An unknown command runs through start-up and shutdown: a block with header
// and footer is appended to the log; Screen.Debug off hides msgConfigFile.
TEST_F(RobotTest, UnknownCommandLogsHeaderAndFooter) {
  Write("MORVELT.CTL", "; nothing but a comment\r\n");
  Write("MORVELT.LOG", "earlier run\r\n");
  for (int run = 0; run < 2; ++run) {
    auto r = Robot({"xyz"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("\n\n" + LogText(msgUnknownCommand) + "\n\n"), std::string::npos) << r.out;
  }
  std::string block = HeaderText() + "hh:mm:ss " + LogText(msgUnknownCommand) + "\r\n" + FooterText();
  EXPECT_EQ(MaskStamps(Read("MORVELT.LOG")), "earlier run\r\n" + block + block);
  EXPECT_FALSE(Exists("MORVELT.BSY"));
}

// DEBUG appends the processed configuration to morvelt.dbg, byte for byte.
TEST_F(RobotTest, DebugDump) {
  Write("robot.ctl",
        "; Morvelt configuration\r\n"
        "Base.Name  PATH\\people.lst   ; before the definition\r\n"
        "   #define PATH C:\\ROBOT\r\n"
        "#DEFINE Name  Robot  Name\r\n"
        "Template.Path PATH\\TEMPL\r\n"
        "Post.Msg.From 'Name',2:5020/1\r\n"
        "Comment has #define inside\r\n"
        "//Screen.Debug yes\r\n"
        "/Screen.Debug yes\r\n"
        "    \r\n"
        "\tTabbed line\r\n"
        "\xAA\xAB\xEE\xE7 \xA7\xAD\xA0\xE7\xA5\xAD\xA8\xA5\r\n"
        "#Include other.ctl\r\n"
        "Last line\x1A" "Not read\r\n");
  const std::string block =
      "Morvelt debug config info...\n\r\n"
      "Base.Name  PATH\\people.lst   \r\n"
      "Template.C:\\ROBOT C:\\ROBOT\\TEMPL\r\n"
      "Post.Msg.From 'Robot  Name',2:5020/1\r\n"
      "\tTabbed line\r\n"
      "\xAA\xAB\xEE\xE7 \xA7\xAD\xA0\xE7\xA5\xAD\xA8\xA5\r\n"
      "#Include other.ctl\r\n"
      "Last line\r\n";
  for (int run = 0; run < 2; ++run) {
    auto r = Robot({"Debug", "/Crobot.ctl"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find(LogText(msgCommandStart, "DEBUG") + "\n\n" + LogText(msgCommandDone) + "\n\n"),
              std::string::npos)
        << r.out;
  }
  EXPECT_EQ(Read("morvelt.dbg"), block + block);
  std::string run = HeaderText() + "hh:mm:ss " + LogText(msgCommandStart, "DEBUG") + "\r\nhh:mm:ss " +
                    LogText(msgCommandDone) + "\r\n" + FooterText();
  EXPECT_EQ(MaskStamps(Read("MORVELT.LOG")), run + run);
  EXPECT_FALSE(Exists("MORVELT.BSY"));
}

// Screen.Debug decides whether level-2 lines (msgConfigFile) reach the console
// and the log; every colour code is gone from the log.
TEST_F(RobotTest, ScreenDebugLevels) {
  struct Case {
    const char* line;
    bool shown;
  } cases[] = {
      {"Screen.Debug Yes", true}, {"screen.debug y", true},   {"Screen.Debug 1", true},
      {"Screen.Debug True", false}, {"Screen.Debug No", false}, {"Screen.Debug", false},
      {"", false},
  };
  for (const Case& c : cases) {
    fs::remove(Path("MORVELT.LOG"));
    Write("MORVELT.CTL", std::string(c.line) + "\r\n");
    auto r = Robot({"DEBUG"});
    EXPECT_EQ(r.exit_code, 0);
    const std::string line = LogText(msgConfigFile, "MORVELT.CTL");
    std::string log = Read("MORVELT.LOG");
    EXPECT_EQ(log.find(" " + line + "\r\n") != std::string::npos, c.shown) << c.line << log;
    EXPECT_EQ(r.out.find("\n" + line + "\n") != std::string::npos, c.shown) << c.line;
    EXPECT_EQ(log.find('~'), std::string::npos) << log;
    EXPECT_NE(log.find(" " + LogText(msgCommandStart, "DEBUG") + "\r\n"), std::string::npos);
  }
}

// An empty Log.File.Name turns the log off; the lines still reach the console.
TEST_F(RobotTest, LogTurnedOff) {
  Write("MORVELT.CTL", "Log.File.Name\r\n");
  auto r = Robot({"DEBUG"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find(LogText(msgCommandDone)), std::string::npos);
  EXPECT_EQ(Names(), (std::vector<std::string>{"MORVELT.CTL", "MORVELT.LNG", "morvelt.dbg"}));
}

// A file operation nothing handles ends through the critical-error report
// with the run-time error number; the report names the operation and the
// file, stays below the lines of the run (no screen clearing) and has its
// line in the log.  The flag stays and the log gets no footer.
TEST_F(RobotTest, RunTimeErrorReport) {
  Write("MORVELT.CTL", "");
  fs::create_directory(Path("morvelt.dbg"));
  auto r = Robot({"DEBUG"});
  EXPECT_EQ(r.exit_code, 5);
  // The system's own reason follows the file (its words are the system's:
  // strerror on POSIX systems, FormatMessage on Win32).
  std::string where = "opening " + fs::canonical(dir_.path()).string() + testutil::Sep() + "morvelt.dbg: ";
  const std::size_t at = r.out.find("While " + where);
  ASSERT_NE(at, std::string::npos) << r.out;
  const std::size_t from = at + 6 + where.size();
  const std::string reason = r.out.substr(from, r.out.find('\n', from) - from);
  if (testutil::Sep() == "/") {
    EXPECT_EQ(reason, "Is a directory");
  }
  EXPECT_FALSE(reason.empty());
  where += reason;
  const std::string report =
      LogText(msgCommandStart, "DEBUG") + "\n\n"
      "Sorry, critical error : File is locked\n"
      "While " + where + "\n"
      "Abort program !\n"
      "Please, send msg about this error to author.\n";
  ASSERT_GE(r.out.size(), report.size());
  EXPECT_EQ(r.out.substr(r.out.size() - report.size()), report);
  EXPECT_TRUE(Exists("MORVELT.BSY"));
  EXPECT_EQ(MaskStamps(Read("MORVELT.LOG")), HeaderText() + "hh:mm:ss " + LogText(msgCommandStart, "DEBUG") +
                                                 "\r\nhh:mm:ss Run-time error 5 : File is locked (" + where +
                                                 ")\r\n");
}

// Without the language file nothing else happens.
TEST_F(RobotTest, LanguageFileMissing) {
  fs::remove(Path("MORVELT.LNG"));
  Write("MORVELT.CTL", "");
  auto r = Robot({"DEBUG"});
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(r.out.find("Morvelt - full BirthDay Robot."), std::string::npos);
  EXPECT_EQ(Names(), (std::vector<std::string>{"MORVELT.CTL"}));
}

}  // namespace
