// The robot beside the other programs of a station, end to end with the
// built MORVELT: a tosser writing *.MSG files into the area the robot posts
// into, a tosser holding a Squish or JAM area locked, and two robot
// directories sharing one base while MGR and SORT run.  The moment another
// program acts is fixed with the robot's test hold (MORVELT_TEST_HOLD), so
// nothing depends on timing luck; every wait is bounded.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/basereader.h"
#include "frame/runerror.h"
#include "lang/msgnames.h"
#include "msgbase/jambase.h"
#include "msgbase/msgstream.h"
#include "msgbase/squish.h"
#include "tests/mgr_util.h"
#include "tests/post_station.h"
#include "tests/testutil.h"

namespace {

namespace fs = std::filesystem;
using testutil::LogText;
using testutil::ReadFile;
using testutil::RunResult;
using testutil::Station;
using testutil::WriteFile;

// Waits until `ready` holds, at most 20 seconds.
bool WaitFor(const std::function<bool()>& ready) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A run started in the background; Wait gives its result.
class Background {
 public:
  explicit Background(std::function<RunResult()> run)
      : thread_([this, run] { result_ = run(); }) {}
  ~Background() {
    if (thread_.joinable()) thread_.join();
  }
  RunResult Wait() {
    thread_.join();
    return result_;
  }

 private:
  RunResult result_;
  std::thread thread_;
};

// A hold on a run at one point: the run stops there until Release.
class Hold {
 public:
  Hold(const std::string& dir, const std::string& point) : file_(dir + "/hold") {
    WriteFile(file_, "");
    env_ = "MORVELT_TEST_HOLD=" + point + ":" + file_;
  }
  const std::string& Env() const { return env_; }
  std::string Setting() const { return env_.substr(env_.find('=') + 1); }
  bool Reached() const { return WaitFor([this] { return testutil::Exists(file_ + ".at"); }); }
  void Release() const { fs::remove(file_); }

 private:
  std::string file_;
  std::string env_;
};

bool Logged(const std::string& log_file, const std::string& text) {
  for (const std::string& l : testutil::LogLinesOf(ReadFile(log_file)))
    if (l == text) return true;
  return false;
}

// A record lock on the first byte of a file, as the husky library and
// crashmail take on a Squish or JAM area; false when another holds the file.
bool LockFirstByte(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  return fcntl(fd, F_SETLK, &fl) == 0;
}

// Another writer puts messages into the *.MSG area after the robot read
// its directory and before the robot's message is made: the numbers the
// robot would have taken.  None of them is touched; the robot's message
// takes the next free number.
TEST(Concurrency, TosserWritesIntoTheAreaWhileTheRobotPosts) {
  Station st;
  st.Template("ALL.TPL", "N@\r\n");
  st.Base(testutil::Person("Bob", "01/01/1980"));
  fs::create_directories(st.path("mail/echo"));
  WriteFile(st.path("mail/echo/2.msg"), "there before");
  Hold hold(st.path(""), "areaopen");
  Background robot([&] { return st.Morvelt("ALL", {hold.Env()}); });
  ASSERT_TRUE(hold.Reached());
  std::vector<std::string> theirs;
  for (int n = 3; n <= 5; ++n) {
    theirs.push_back(st.path("mail/echo/" + std::to_string(n) + ".msg"));
    WriteFile(theirs.back(), "tossed " + std::to_string(n));
  }
  hold.Release();
  const RunResult r = robot.Wait();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  int lost = 0;
  for (std::size_t i = 0; i < theirs.size(); ++i)
    lost += ReadFile(theirs[i]) != "tossed " + std::to_string(i + 3);
  lost += ReadFile(st.path("mail/echo/2.msg")) != "there before";
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(st.MsgFiles("mail/echo"),
            (std::vector<std::string>{"2.msg", "3.msg", "4.msg", "5.msg", "6.msg"}));
  EXPECT_EQ(st.Message("mail/echo", 6).from, "BirthDay Robot");
  // Nothing of the robot's is left under another name.
  EXPECT_EQ(std::distance(fs::directory_iterator(st.path("mail/echo")), fs::directory_iterator()), 5);
}

std::int32_t MessagesIn(char kind, const std::string& path) {
  InstallMsgStreams();
  std::unique_ptr<MsgBase> base;
  if (kind == 'S')
    base = std::make_unique<SquishBase>();
  else
    base = std::make_unique<JamBase>();
  if (!base->OpenArea(ShortStr(path))) return -1;
  const std::int32_t n = base->MsgCount();
  base->CloseArea();
  return n;
}

// A Squish or JAM area and a tosser that locks it the way the husky library
// and crashmail do (a record lock on the first byte of the .SQD or .JHR
// file): while the robot holds the area the tosser's lock is refused; while
// the tosser holds it the robot waits, says so, and posts once the tosser
// lets go, or leaves the area out when it stays held for the whole wait.
TEST(Concurrency, HeldSquishOrJamAreaIsWaitedFor) {
  struct Case {
    char kind;
    const char* locked_file;
    bool released;
  } const cases[] = {{'S', "area.sqd", true}, {'J', "area.jhr", true}, {'S', "area.sqd", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.kind) + (c.released ? " released" : " kept"));
    Station st;
    st.File("AREAS.LST", std::string("ECHO ") + c.kind + " mail/area\r\n");
    st.Template("ALL.TPL", "N@\r\n");
    st.Base(testutil::Person("Bob", "01/01/1980"));
    st.Key("Post.Area.Lock.Wait", c.released ? "60" : "1");
    ASSERT_EQ(st.Morvelt("ALL").exit_code, 0);  // makes the area
    const std::string area = st.path("mail/area");
    ASSERT_EQ(MessagesIn(c.kind, area), 1);
    const std::string locked = st.path("mail/" + std::string(c.locked_file));

    // The robot holds the area: the tosser's lock is refused.
    {
      Hold hold(st.path(""), "areaopen");
      Background robot([&] { return st.Morvelt("ALL", {hold.Env()}); });
      ASSERT_TRUE(hold.Reached());
      const int fd = open(locked.c_str(), O_RDWR);
      ASSERT_GE(fd, 0);
      EXPECT_FALSE(LockFirstByte(fd));
      close(fd);
      hold.Release();
      EXPECT_EQ(robot.Wait().exit_code, 0);
    }
    ASSERT_EQ(MessagesIn(c.kind, area), 2);

    // The tosser holds the area: the robot waits for it.
    const int fd = open(locked.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(LockFirstByte(fd));
    Background robot([&] { return st.Morvelt("ALL"); });
    const std::string held = LogText(msgAreaHeld, std::string("ECHO#") + (c.released ? "60" : "1"));
    EXPECT_TRUE(WaitFor([&] { return Logged(st.path("MORVELT.LOG"), held); }));
    if (c.released) close(fd);
    const RunResult r = robot.Wait();
    if (!c.released) close(fd);
    EXPECT_EQ(Logged(st.path("MORVELT.LOG"), LogText(msgAreaStillHeld, "ECHO")), !c.released) << r.out;
    EXPECT_FALSE(Logged(st.path("MORVELT.LOG"), LogText(msgAreaNotOpened, "ECHO")));
    EXPECT_EQ(MessagesIn(c.kind, area), c.released ? 3 : 2);
  }
}

// An area that is not held but cannot be opened is not waited for: the log
// gives the system's reason, and the area is left out after the one wait
// Post.Bad.Area.Wait sets.
TEST(Concurrency, AreaThatCannotBeOpenedIsNotWaitedFor) {
  struct Case {
    const char* name;
    int error;
    std::function<void(const std::string& area)> spoil;
  } const cases[] = {
      {"index missing", 2, [](const std::string& area) { fs::remove(area + ".sqi"); }},
      {"no access", 5,
       [](const std::string& area) { fs::permissions(area + ".sqd", fs::perms::none); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.error == 5 && geteuid() == 0) continue;  // root reads any file
    Station st;
    st.File("AREAS.LST", "ECHO S mail/area\r\n");
    st.Template("ALL.TPL", "N@\r\n");
    st.Base(testutil::Person("Bob", "01/01/1980"));
    ASSERT_EQ(st.Morvelt("ALL").exit_code, 0);  // makes the area
    c.spoil(st.path("mail/area"));
    st.Morvelt("ALL");
    const std::vector<std::string> log = st.LogLines();
    const std::vector<std::string> expect = {
        LogText(msgAreaOpenError, "ECHO#" + RunErrorText(c.error).str()),
        LogText(msgAreaNotOpened, "ECHO"), LogText(msgAreaSkipped)};
    auto at = std::search(log.begin(), log.end(), expect.begin(), expect.end());
    EXPECT_NE(at, log.end()) << testutil::ReadFile(st.path("MORVELT.LOG"));
    EXPECT_FALSE(st.Logged(LogText(msgAreaHeld, "ECHO#60")));
    fs::permissions(st.path("mail/area.sqd"), fs::perms::owner_all);
  }
}

// Two robot directories sharing one base: SORT runs in one while MGR adds
// confirmed records in the other.  Whichever comes second waits for the
// first; every record is in the base afterwards.  One that cannot wait long
// enough ends with code 11, changes nothing and leaves its requests for the
// next run.
class SharedBase : public testing::Test {
 protected:
  void SetUp() override {
    for (const std::string d : {"A", "B"}) {
      fs::create_directories(dir_ / (d + "/TEMPL"));
      fs::copy_file(testutil::BinaryDir() + "/MORVELT.LNG", dir_ / (d + "/MORVELT.LNG"));
    }
    fs::create_directories(dir_ / "B/net");
    fs::create_directories(dir_ / "B/out");
    WriteFile(dir_ / "B/TEMPL/MSG_OK.TPL", "Added.\r\n");
    WriteFile(dir_ / "B/TEMPL/HELP.TPL", "Help.\r\n");
    WriteFile(dir_ / "A/MORVELT.CTL", "Sort.Base.Type name\r\nSort.Base.Save No\r\n");
    ConfigureMgr("");
    std::string base;
    for (const char* name : {"Zoe", "Yuri", "Xenia", "Walter", "Vera"}) {
      base += "Name     " + std::string(name) + "\r\nBirthDay 01/02/1980\r\nEnd\r\n";
      names_.push_back(name);
    }
    WriteFile(dir_ / "A/MORVELT.LST", base);
    for (int i = 0; i < 4; ++i) {
      testutil::NetmailMsg m;
      m.from = "Sender " + std::to_string(i);
      m.body = {"@NAME Added " + std::to_string(i), "@BIRTHDAY 02/03/1990",
                "@ADDRESS 2:5020/" + std::to_string(100 + i)};
      testutil::WriteNetmail(dir_ / "B/net", i + 1, m);
      names_.push_back("Added " + std::to_string(i));
    }
  }
  void ConfigureMgr(const std::string& extra) {
    WriteFile(dir_ / "B/MORVELT.CTL", extra + "Base.Name " + (dir_ / "A/MORVELT.LST") +
                                          "\r\n"
                                          "Scan.Msg.Path.Netmail net\r\n"
                                          "Scan.Msg.Path.Netmail.Out out\r\n"
                                          "Scan.Msg.To 'Morvelt',2:5020/1.0\r\n"
                                          "Scan.Msg.Answer.From 'Morvelt',2:5020/1\r\n");
  }
  RunResult Run(const std::string& d, const std::string& command,
                const std::vector<std::string>& env = {}) {
    return testutil::Run(testutil::MorveltExe(), {command}, dir_ / d, 60, env);
  }
  // The names in the base that were expected and are not there.
  int Lost() const {
    std::vector<std::string> found;
    BaseReader reader(dir_ / "A/MORVELT.LST");
    while (reader.Read()) found.push_back(reader.Record().Name.str());
    int lost = 0;
    for (const std::string& n : names_) lost += std::count(found.begin(), found.end(), n) != 1;
    return lost + static_cast<int>(found.size()) - static_cast<int>(names_.size());
  }
  bool Sorted() const {
    std::vector<std::string> found;
    BaseReader reader(dir_ / "A/MORVELT.LST");
    while (reader.Read()) found.push_back(reader.Record().Name.str());
    return std::is_sorted(found.begin(), found.end());
  }

  testutil::TempDir dir_;
  std::vector<std::string> names_;
};

TEST_F(SharedBase, MgrWaitsForSort) {
  Hold hold(dir_.path(), "baselocked");
  Background sort([&] { return Run("A", "SORT", {hold.Env()}); });
  ASSERT_TRUE(hold.Reached());
  Background mgr([&] { return Run("B", "MGR"); });
  EXPECT_TRUE(WaitFor([&] {
    return Logged(dir_ / "B/MORVELT.LOG",
                  LogText(msgBaseHeld, dir_ / "A/MORVELT.LST" + "#60"));
  }));
  hold.Release();
  EXPECT_EQ(sort.Wait().exit_code, 0);
  const RunResult r = mgr.Wait();
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(Lost(), 0);
}

// MGR opened the base just before SORT put the sorted base in its place,
// and locks the file SORT read once SORT ends: it sees that the name has
// another file now and holds that one, so no other run gets the base while
// MGR appends.
TEST_F(SharedBase, MgrWhoseBaseWasReplacedWhileItWaited) {
  Hold sort_hold(dir_.path(), "baselocked");
  Background sort([&] { return Run("A", "SORT", {sort_hold.Env()}); });
  ASSERT_TRUE(sort_hold.Reached());
  fs::create_directories(dir_ / "opened");
  fs::create_directories(dir_ / "locked");
  Hold opened(dir_ / "opened", "lockopened"), locked(dir_ / "locked", "baselocked");
  Background mgr([&] {
    return Run("B", "MGR", {"MORVELT_TEST_HOLD=" + opened.Setting() + "|" + locked.Setting()});
  });
  ASSERT_TRUE(opened.Reached());
  sort_hold.Release();
  EXPECT_EQ(sort.Wait().exit_code, 0);
  opened.Release();
  ASSERT_TRUE(locked.Reached());
  const int fd = open((dir_ / "A/MORVELT.LST").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(LockFirstByte(fd));  // MGR holds the base the name has
  close(fd);
  locked.Release();
  const RunResult r = mgr.Wait();
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(Lost(), 0);
}

TEST_F(SharedBase, SortWaitsForMgr) {
  Hold hold(dir_.path(), "baselocked");
  Background mgr([&] { return Run("B", "MGR", {hold.Env()}); });
  ASSERT_TRUE(hold.Reached());
  Background sort([&] { return Run("A", "SORT"); });
  EXPECT_TRUE(WaitFor([&] {
    return Logged(dir_ / "A/MORVELT.LOG", LogText(msgBaseHeld, "MORVELT.LST#60"));
  }));
  hold.Release();
  EXPECT_EQ(mgr.Wait().exit_code, 0);
  const RunResult r = sort.Wait();
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(Lost(), 0);
  EXPECT_TRUE(Sorted());  // SORT read the base with MGR's records in it
}

// A program that does not take turns (an editor) changes the base while
// SORT works: SORT does not put its sorted copy, which lacks the change, in
// the base's place, and ends with code 11.
TEST_F(SharedBase, SortDoesNotReplaceABaseChangedMeanwhile) {
  Hold hold(dir_.path(), "basereplace");
  Background sort([&] { return Run("A", "SORT", {hold.Env()}); });
  ASSERT_TRUE(hold.Reached());
  const std::string edited = ReadFile(dir_ / "A/MORVELT.LST") + "Name     Edited\r\nEnd\r\n";
  WriteFile(dir_ / "A/MORVELT.LST", edited);
  hold.Release();
  const RunResult r = sort.Wait();
  EXPECT_EQ(r.exit_code, 11) << r.out;
  EXPECT_TRUE(Logged(dir_ / "A/MORVELT.LOG",
                     "Error [ 11 ] : " + LogText(msgBaseChanged, "MORVELT.LST")));
  EXPECT_EQ(ReadFile(dir_ / "A/MORVELT.LST"), edited);
  for (const auto& e : fs::directory_iterator(dir_ / "A"))  // no sorted copy left
    EXPECT_EQ(e.path().filename().string().find('$'), std::string::npos) << e.path();
}

TEST_F(SharedBase, MgrThatCannotWaitChangesNothing) {
  ConfigureMgr("Base.Lock.Wait 1\r\n");
  const std::string before = ReadFile(dir_ / "A/MORVELT.LST");
  {
    Hold hold(dir_.path(), "baselocked");
    Background sort([&] { return Run("A", "SORT", {hold.Env()}); });
    ASSERT_TRUE(hold.Reached());
    const RunResult r = Run("B", "MGR");
    EXPECT_EQ(r.exit_code, 11) << r.out;
    EXPECT_TRUE(Logged(dir_ / "B/MORVELT.LOG",
                       "Error [ 11 ] : " + LogText(msgBaseStillHeld, dir_ / "A/MORVELT.LST")));
    EXPECT_EQ(ReadFile(dir_ / "A/MORVELT.LST"), before);
    hold.Release();
    EXPECT_EQ(sort.Wait().exit_code, 0);
  }
  // The requests were left for the next run.
  const RunResult r = Run("B", "MGR");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(Lost(), 0);
}

}  // namespace
