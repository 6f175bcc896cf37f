// What a run tells its scheduler: a run in which a message could not be
// posted or stored still does all the rest, then ends with exit code 10,
// and its last log line counts the messages posted and not posted.  And
// the MSGIDs of every run of a station differ.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "lang/msgnames.h"
#include "tests/post_station.h"

namespace {

namespace fs = std::filesystem;
using testutil::LogText;
using testutil::Person;
using testutil::ReadFile;
using testutil::Station;

constexpr int kExitNotAllPosted = 10;

// The last line of the run log before the footer of its last run.
std::string LastLineBeforeFooter(const Station& st) {
  const std::vector<std::string> lines = st.LogLines();
  for (std::size_t i = lines.size(); i-- > 1;)
    if (!lines[i].empty() && lines[i][0] == '\xC4') return lines[i - 1];
  return "(no footer)";
}

std::string Summary(int posted, int not_posted) {
  return LogText(msgPostSummary, std::to_string(posted) + "#" + std::to_string(not_posted));
}

// The superuser writes anywhere: as root the robot runs as nobody, in a
// station everyone may write (but what a case takes away afterwards).
bool AsNobody() {
#ifdef _WIN32
  return false;
#else
  return geteuid() == 0;
#endif
}

void OpenToEveryone(const Station& st) {
  if (!AsNobody()) return;
  for (const auto& e : fs::recursive_directory_iterator(st.path(".")))
    fs::permissions(e.path(), fs::perms::others_all, fs::perm_options::add);
  fs::permissions(st.path("."), fs::perms::others_all, fs::perm_options::add);
}

testutil::RunResult RunRobot(const Station& st, const std::string& command) {
  if (AsNobody())
    return testutil::Run("/usr/bin/setpriv",
                         {"--reuid=65534", "--regid=65534", "--clear-groups", testutil::MorveltExe(), command},
                         st.path("."));
  return testutil::Run(testutil::MorveltExe(), {command}, st.path("."));
}

TEST(RunOutcome, AMessageNotPostedEndsWithCode10AfterAllTheRest) {
  struct Case {
    const char* name;
    const char* areas;       // Post.Msg.Area; ECHO always works
    int posted, not_posted;
  } cases[] = {
      {"all areas work", "ECHO, TEXT", 2, 0},
      {"missing from the area list", "NOSUCH, ECHO", 1, 1},
      {"area line written with tabs", "TABBED, ECHO, TEXT", 2, 1},
      {"a plain file where the directory should be", "ECHO, BLOCKED", 1, 1},
      {"read-only area directory", "LOCKED, ECHO, NOSUCH", 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Station st;
    st.File("AREAS.LST",
            "ECHO     M mail/echo\r\n"
            "TEXT     T list.txt\r\n"
            "TABBED\tM\tmail/tabbed\r\n"
            "BLOCKED  M afile/sub\r\n"
            "LOCKED   M mail/locked\r\n");
    st.File("afile", "a plain file");
    fs::create_directories(st.path("mail/locked"));
    st.Key("Post.Msg.Area", c.areas);
    st.Template("ALL.TPL", "N@\r\n");
    st.Base(Person("Bob", "01/01/1980"));
    const bool locked = std::string(c.areas).find("LOCKED") != std::string::npos;
#ifdef _WIN32
    if (locked) continue;  // directory permissions are POSIX here
#endif
    st.Morvelt("DEBUG");  // writes the configuration
    OpenToEveryone(st);
    const fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    if (locked) fs::permissions(st.path("mail/locked"), write, fs::perm_options::remove);
    fs::remove(st.path("MORVELT.LOG"));
    const testutil::RunResult r = RunRobot(st, "ALL");
    if (locked) fs::permissions(st.path("mail/locked"), write, fs::perm_options::add);
    EXPECT_EQ(r.exit_code, c.not_posted == 0 ? 0 : kExitNotAllPosted) << r.out;
    // Every other area still got its message.
    const std::vector<std::string> echo = st.MsgFiles("mail/echo");
    ASSERT_EQ(echo.size(), 1u) << r.out;
    EXPECT_TRUE(testutil::ReadStoredMsg(st.path("mail/echo/" + echo[0])).ok);
    if (c.not_posted == 0) {
      EXPECT_EQ(LastLineBeforeFooter(st), LogText(msgCommandDone));
      EXPECT_FALSE(st.Logged(Summary(c.posted, 0)));
    } else {
      EXPECT_EQ(LastLineBeforeFooter(st), Summary(c.posted, c.not_posted))
          << ReadFile(st.path("MORVELT.LOG"));
      EXPECT_TRUE(st.Logged(LogText(msgCommandDone)));
    }
  }
}

// A file the robot keeps for itself that cannot be written (here a
// directory stands in its place): every message is still posted, the
// failure is logged, and the run ends with the run-time error number once
// all else is done.
TEST(RunOutcome, AFileOfTheRobotThatCannotBeWrittenEndsWithItsErrorAfterAllTheRest) {
  struct Case {
    const char* file;
    const char* command;
    int messages;
  } cases[] = {
      {"MORVELT.CRD", "CARD", 2},  // the card journal
      {"MORVELT.SER", "ALL", 1},   // the MSGID serial (waited for, then given up)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Station st;
    st.Key("Post.Msg.Area", "ECHO");
    st.Key("PostCard.Msg.Area", "ECHO");
    st.Key("Template.Post.Card", "CARD.TPL");
    st.Template("ALL.TPL", "N@\r\n");
    st.Template("CARD.TPL", "Happy birthday, @ToName!\r\n");
    const std::string today = testutil::DateText(testutil::DayFromToday(0, -30));
    st.Base(Person("Ann", today) + Person("Bob", today));
    fs::create_directory(st.path(c.file));
    const testutil::RunResult r = st.Morvelt(c.command);
    EXPECT_EQ(r.exit_code, 5) << r.out;
    EXPECT_EQ(st.MsgFiles("mail/echo").size(), static_cast<std::size_t>(c.messages));
    const std::string log = ReadFile(st.path("MORVELT.LOG"));
    EXPECT_TRUE(st.Logged(LogText(msgCommandDone))) << log;
    EXPECT_NE(log.find("Run-time error 5 "), std::string::npos) << log;
    const std::size_t writing = log.find("(writing ");
    ASSERT_NE(writing, std::string::npos) << log;
    // "(writing <full path>: <the system's reason>)", the path ending in
    // the file's name.
    const std::size_t end = log.find(')', writing);
    std::string path = log.substr(writing, end - writing);
    path = path.substr(0, path.find(": "));
    const std::string name = testutil::Sep() + c.file;
    ASSERT_GE(path.size(), name.size()) << log;
    EXPECT_EQ(path.substr(path.size() - name.size()), name) << log;
    if (std::string(c.file) == "MORVELT.CRD") {
      const std::vector<std::string> lines = st.LogLines();
      EXPECT_EQ(std::count(lines.begin(), lines.end(), LogText(msgCardJournalFailed, "MORVELT.CRD")), 2);
    }
  }
}

bool IsSerial(const std::string& s) {
  if (s.size() != 8) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Runs that follow each other within a few milliseconds, of every posting
// command, into one area: no MSGID twice.  A damaged serial file found by
// the first run is written anew.
TEST(StationSerials, EveryMessageOfEveryRunHasItsOwnMsgid) {
  Station st;
  st.Key("Post.Msg.Area", "ECHO");
  st.Key("PostCard.Msg.Area", "ECHO");
  st.Template("ALL.TPL", "N@\r\n");
  st.Template("BIRTH.TPL", "N@\r\n");
  st.Template("CARD.TPL", "Happy birthday, @ToName!\r\n");
  st.Key("Template.Post.Card", "CARD.TPL");
  std::string base;
  // Thirty cards a run: more serials than hundredths of a second go by.
  const int people = 30;
  for (int i = 0; i < people; ++i)
    base += Person("Person " + std::to_string(i), testutil::DateText(testutil::DayFromToday(0, -30)),
                   "2:5020/" + std::to_string(10 + i));
  st.Base(base);
  st.File("MORVELT.SER", "not a serial\r\n");
  for (int round = 0; round < 8; ++round) {
    for (const char* command : {"CARD", "ALL", "BIRTHDAY"}) {
      auto r = st.Morvelt(command);
      ASSERT_EQ(r.exit_code, 0) << command << "\n" << r.out;
    }
    std::filesystem::remove(st.path("MORVELT.CRD"));  // the cards once more
  }
  const std::vector<std::string> files = st.MsgFiles("mail/echo");
  ASSERT_EQ(files.size(), 8u * (2 + people));
  std::set<std::string> msgids;
  std::string last;
  for (const std::string& f : files) {
    const testutil::StoredMsg m = testutil::ReadStoredMsg(st.path("mail/echo/" + f));
    std::string msgid;
    for (const std::string& k : m.Kludges())
      if (k.rfind("MSGID: ", 0) == 0) msgid = k;
    const std::string serial = msgid.substr(msgid.rfind(' ') + 1);
    EXPECT_TRUE(IsSerial(serial)) << f << ": " << msgid;
    EXPECT_TRUE(msgids.insert(serial).second) << f << " repeats " << msgid;
    last = serial;
  }
  EXPECT_EQ(ReadFile(st.path("MORVELT.SER")), last + "\r\n");
}

}  // namespace
