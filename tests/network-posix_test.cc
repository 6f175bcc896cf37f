// Two FidoNet nodes on one machine, built from Debian's crashmail and binkd:
// node A (2:5020/9999) runs the robot, crashmail and binkd as a server;
// node B (2:5020/1) runs crashmail and binkd, which polls A.  For a few
// rounds of one day, B sends %ADD and %HELP requests as netmail, the robot
// runs ALL, BIRTHDAY, CARD and MGR back to back, and A's crashmail exports
// what it posted.  B must then hold every message of A exactly once, with
// every byte of its names and lines as A wrote them: crashmail on B drops
// no duplicate and puts nothing into its bad area, and a later CARD run of
// the same day sends no card again.
//
// The two binkd programs talk over 127.0.0.1 inside a network namespace of
// their own (unshare -n; unshare -rn where the test does not run as root),
// so nothing leaves the machine; every session is bounded (timeout) and
// every program is ended when its poll is over.  The commands of a round
// start at the same instant of a fake clock (faketime, "i" steps: the clock
// moves by a fixed step at every reading, whatever the load of the
// machine), as runs do that follow each other within a hundredth of a
// second; without faketime they run on the real clock.  Without crashmail,
// binkd or a namespace the tests skip; the JAM case needs the JAM-capable
// crashmail of scripts/jamtools.sh for node A.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "msgbase/msgstream.h"
#include "tests/ftn_peers.h"
#include "tests/mgr_util.h"
#include "tests/post_station.h"
#include "tests/testutil.h"

namespace {

namespace fs = std::filesystem;
using testutil::FindProgram;
using testutil::ReadFile;
using testutil::RunResult;
using testutil::WriteFile;

// CP866 names.
const char kRobot[] = "\x84\xA5\xAD\xEC \x90\xAE\xA6\xA4\xA5\xAD\xA8\xEF";       // День Рождения
const char kIvan[] = "\x88\xA2\xA0\xAD \x8F\xA5\xE2\xE0\xAE\xA2";                // Иван Петров
const char kMaria[] = "\x8C\xA0\xE0\xA8\xEF \x88\xA2\xA0\xAD\xAE\xA2\xA0";       // Мария Иванова
const char kOleg[] = "\x8E\xAB\xA5\xA3 \x91\xA8\xA4\xAE\xE0\xAE\xA2";            // Олег Сидоров
const char kNina[] = "\x8D\xA8\xAD\xA0 \x81\xA5\xAB\xAE\xA2\xA0";                // Нина Белова
const char* const kAdded[] = {
    "\x80\xAD\xAD\xA0 \x8E\xE0\xAB\xAE\xA2\xA0",                  // Анна Орлова
    "\x81\xAE\xE0\xA8\xE1 \x8A\xAE\xA7\xAB\xAE\xA2",              // Борис Козлов
    "\x82\xA5\xE0\xA0 \x8B\xA5\xA1\xA5\xA4\xA5\xA2\xA0",          // Вера Лебедева
};
const char kCongrats[] = "\x8F\xAE\xA7\xA4\xE0\xA0\xA2\xAB\xEF\xA5\xAC!";          // Поздравляем!
const char kArea[] = "BIRTH.TEST";
const char kListSubj[] = "Everybody";
const char kMonthSubj[] = "This month";
const char kCardSubj[] = "Happy birthday";
const char kAnswerSubj[] = "Added";
const char kHelpSubj[] = "How to join";
constexpr int kRounds = 3;

enum class EchoKind { Msg, Jam };

// One message as the peers compare it: header names, subject, MSGID and
// the text lines without kludges and SEEN-BY lines.
struct Mail {
  std::string from, to, subject, msgid;
  std::vector<std::string> body;
  std::string Key() const {
    std::string k = from + '\n' + to + '\n' + subject + '\n' + msgid + '\n';
    for (const std::string& l : body) k += l + '\r';
    return k;
  }
  std::string Show() const { return "\"" + subject + "\" to \"" + to + "\" MSGID " + msgid; }
};

Mail FromStored(const testutil::StoredMsg& s) {
  Mail m{s.from, s.to, s.subject, "", {}};
  for (const std::string& k : s.Kludges())
    if (k.rfind("MSGID: ", 0) == 0) m.msgid = k.substr(7);
  for (const std::string& l : s.Body())
    if (l.rfind("SEEN-BY:", 0) != 0) m.body.push_back(l);
  return m;
}

Mail FromJam(const testutil::JamMessage& j) {
  Mail m{j.from, j.to, j.subject, j.msgid, {}};
  for (const std::string& l : j.body)
    if (l.rfind("SEEN-BY:", 0) != 0) m.body.push_back(l);
  return m;
}

// The *.msg messages of a directory, in number order.
std::vector<testutil::StoredMsg> MsgDir(const std::string& dir) {
  std::map<long, testutil::StoredMsg> byNumber;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (e.path().extension() != ".msg") continue;
    const std::string stem = e.path().stem().string();
    if (stem.empty() || stem.find_first_not_of("0123456789") != std::string::npos) continue;
    testutil::StoredMsg m = testutil::ReadStoredMsg(e.path().string());
    EXPECT_TRUE(m.ok) << dir << "/" << name << " is not a whole message";
    byNumber[std::stol(stem)] = m;
  }
  std::vector<testutil::StoredMsg> out;
  for (auto& [n, m] : byNumber) out.push_back(m);
  return out;
}

long HighestMsgNumber(const std::string& dir) {
  long high = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string stem = e.path().stem().string();
    if (e.path().extension() == ".msg" && !stem.empty() &&
        stem.find_first_not_of("0123456789") == std::string::npos)
      high = std::max(high, std::stol(stem));
  }
  return high;
}

constexpr std::uint16_t kAttrLocal = 0x0100;

// Every "Duplicate messages: N" of crashmail's tossing summaries, added up.
int DuplicatesReported(const std::string& out) {
  int total = 0;
  const std::string key = "Duplicate messages:";
  for (std::size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + 1))
    total += std::atoi(out.c_str() + at + key.size());
  return total;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// One poll inside a network namespace of its own: A's binkd serves, B's
// binkd polls A once and quits; A's server is ended with the poll.
const char kPoll[] = R"(set -u
binkd=$1 a=$2 b=$3
ip link set lo up || { echo "NO-LOOPBACK"; exit 3; }
timeout 90 "$binkd" -s -q "$a/binkd.cfg" >>"$a/binkd.out" 2>&1 &
srv=$!
trap 'kill $srv 2>/dev/null; wait $srv 2>/dev/null' EXIT
up=""
for i in $(seq 300); do
  if (exec 3<>/dev/tcp/127.0.0.1/24554) 2>/dev/null; then up=1; break; fi
  sleep 0.1
done
[ -n "$up" ] || { echo "NO-SERVER"; exit 4; }
timeout 60 "$binkd" -p -q -P 2:5020/9999 "$b/binkd.cfg" >>"$b/binkd.out" 2>&1
rc=$?
echo "POLL $rc"
exit $rc
)";

class Node {
 public:
  Node(const std::string& crashmail, const std::string& aka, const std::string& link)
      : crashmail_(crashmail), aka_(aka), link_(link) {
    for (const char* d : {"inb", "outb", "tmp", "tin", "bad", "mail/netmail", "mail/echo", "mail/jam"})
      fs::create_directories(dir_ / d);
  }

  const std::string& dir() const { return dir_.path(); }
  std::string operator/(const std::string& name) const { return dir_ / name; }

  // crashmail's settings: the netmail area and the echo area (in *.MSG, or
  // in JAM at `jamEcho`), everything routed to the link, duplicates
  // dropped (and counted).
  void WriteCrashmailPrefs(const std::string& jamEcho = "") const {
    const std::string d = dir();
    WriteFile(dir_ / "crashmail.prefs",
              "SYSOP \"Sysop\"\n"
              "LOGFILE \"" + d + "/crashmail.log\"\n"
              "LOGLEVEL 4\n"
              "DUPEFILE \"" + d + "/dupes\" 1000\n"
              "DUPEMODE KILL\n"
              "DEFAULTZONE 2\n"
              "INBOUND \"" + d + "/inb\"\n"
              "OUTBOUND \"" + d + "/outb\"\n"
              "TEMPDIR \"" + d + "/tmp\"\n"
              "CREATEPKTDIR \"" + d + "/tmp\"\n"
              "PACKETDIR \"" + d + "/outb\"\n"
              "STATSFILE \"" + d + "/crashmail.stats\"\n"
              "AKA " + aka_ + ".0\n"
              "NODE " + link_ + ".0 \"\" \"\" PACKNETMAIL\n"
              "ROUTE \"*:*/*.*\" \"" + link_ + ".0\" " + aka_ + ".0\n"
              "NETMAIL \"NETMAIL\" " + aka_ + ".0 MSG \"" + d + "/mail/netmail\"\n"
              "AREA \"BAD\" " + aka_ + ".0 MSG \"" + d + "/bad\"\n"
              "AREA \"" + kArea + "\" " + aka_ + ".0 " +
                  (jamEcho.empty() ? "MSG \"" + d + "/mail/echo\"" : "JAM \"" + jamEcho + "\"") +
                  "\n"
              "EXPORT " + link_ + ".0\n");
  }

  // binkd's settings: `linkHost` is where the link answers ("-" for a link
  // that only calls in).
  void WriteBinkdConfig(const std::string& linkHost) const {
    const std::string d = dir();
    WriteFile(dir_ / "binkd.cfg",
              "domain fidonet " + d + "/outb 2\n"
              "address " + aka_ + "@fidonet\n"
              "sysname \"Node " + aka_ + "\"\n"
              "sysop \"Sysop\"\n"
              "location \"Test\"\n"
              "nodeinfo TCP,BINKP\n"
              "iport 24554\n"
              "oport 24554\n"
              "loglevel 4\n"
              "conlog 0\n"
              "log " + d + "/binkd.log\n"
              "inbound " + d + "/inb\n"
              "inbound-nonsecure " + d + "/inb\n"
              "temp-inbound " + d + "/tin\n"
              "try 1\n"
              "hold 0\n"
              "node " + link_ + "@fidonet " + linkHost + " secret\n");
  }

  // Runs crashmail with `command` (SCAN or TOSS); it logs into
  // crashmail.log.
  RunResult Crashmail(const std::string& command) {
    return testutil::Run(crashmail_, {"SETTINGS", dir_ / "crashmail.prefs", command}, dir(), 60);
  }
  std::string Log(const std::string& name) const {
    return testutil::Exists(dir_ / name) ? ReadFile(dir_ / name) : "";
  }

  // Files waiting in the outbound for the link (flow files and packets).
  std::vector<std::string> Outbound() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_ / "outb")) {
      const std::string ext = e.path().extension().string();
      if (ext != ".try" && ext != ".bsy" && ext != ".csy") names.push_back(e.path().filename().string());
    }
    return names;
  }

 private:
  testutil::TempDir dir_;
  std::string crashmail_, aka_, link_;
};

class TwoNodes : public testing::TestWithParam<EchoKind> {
 protected:
  void SetUp() override {
    InstallMsgStreams();
    const std::string crashmailB = FindProgram("crashmail");
    const std::string crashmailA = Jam() ? testutil::JamTool("crashmail") : crashmailB;
    binkd_ = FindProgram("binkd");
    unshare_ = FindProgram("unshare");
    bash_ = FindProgram("bash");
    if (crashmailB.empty() || binkd_.empty())
      GTEST_SKIP() << "crashmail or binkd is not installed (scripts/deps.sh test installs them)";
    if (crashmailA.empty())
      GTEST_SKIP() << "the JAM-capable crashmail is not prepared (scripts/jamtools.sh)";
    if (unshare_.empty() || bash_.empty() || FindProgram("ip").empty() || FindProgram("timeout").empty())
      GTEST_SKIP() << "unshare, ip, timeout or bash missing";
    // A namespace with nothing but the loopback interface: as root a plain
    // network namespace, otherwise one inside a user namespace.
    std::string whyNot;
    for (const char* how : {"-n", "-rn"}) {
      RunResult r = testutil::Run(unshare_, {how, FindProgram("ip"), "link", "set", "lo", "up"}, "/", 20);
      if (r.exit_code == 0) {
        unshareHow_ = how;
        break;
      }
      whyNot += std::string(how) + ": " + r.out;
    }
    if (unshareHow_.empty())
      GTEST_SKIP() << "no network namespace of its own here (not root, or unshare refused): "
                   << whyNot;
    faketime_ = FindProgram("faketime");

    a_ = std::make_unique<Node>(crashmailA, "2:5020/9999", "2:5020/1");
    b_ = std::make_unique<Node>(crashmailB, "2:5020/1", "2:5020/9999");
    a_->WriteCrashmailPrefs(Jam() ? *a_ / "mail/jam/echo" : "");
    b_->WriteCrashmailPrefs();
    a_->WriteBinkdConfig("-");
    b_->WriteBinkdConfig("127.0.0.1:24554");
    WriteStation();
  }

  bool Jam() const { return GetParam() == EchoKind::Jam; }

  // The robot's station in A's directory: the echo area and the netmail
  // area are crashmail's; requests are read from the netmail area and
  // answered into it.
  void WriteStation() {
    Node& a = *a_;
    fs::create_directory(a / "TEMPL");
    WriteFile(a / "MORVELT.LNG", ReadFile(testutil::BinaryDir() + "/MORVELT.LNG"));
    WriteFile(a / "MORVELT.CTL",
              "Base.Name MORVELT.LST\r\n"
              "Areas.Lst AREAS.LST\r\n"
              "Template.Path TEMPL\r\n"
              "Post.Msg.From '" + std::string(kRobot) + "',2:5020/9999\r\n"
              "Post.Msg.To 'All',0:0/0.0\r\n"
              "Post.Msg.Subject '" + kListSubj + "'\r\n"
              "Post.Msg.Subject.2 '" + kMonthSubj + "'\r\n"
              "Post.Msg.Origin 'Node A'\r\n"
              "Post.Msg.Area " + kArea + "\r\n"
              "Post.Bad.Area.Wait 0\r\n"
              "PostCard.Msg.From '" + std::string(kRobot) + "',2:5020/9999\r\n"
              "PostCard.Msg.Subj '" + kCardSubj + "'\r\n"
              "PostCard.Msg.Area NETMAIL\r\n"
              "Scan.Msg.Path.Netmail mail/netmail\r\n"
              "Scan.Msg.To 'Morvelt',2:5020/9999\r\n"
              "Scan.Msg.Answer.From 'Morvelt',2:5020/9999\r\n"
              "Scan.Msg.Answer.Subj '" + kAnswerSubj + "'\r\n"
              "Scan.Msg.Help.Subj '" + kHelpSubj + "'\r\n");
    WriteFile(a / "AREAS.LST", std::string(kArea) + (Jam() ? " J mail/jam/echo\r\n" : " M mail/echo\r\n") +
                                   "NETMAIL M mail/netmail\r\n");
    WriteFile(a / "TEMPL/ALL.TPL", std::string(kCongrats) + "\r\nN@@@@@@@@@@@@@@@@@@@ Y@@\r\nTotal @countofpeople\r\n");
    WriteFile(a / "TEMPL/BIRTH.TPL", std::string(kCongrats) + "\r\nN@@@@@@@@@@@@@@@@@@@ B@@@@@@@@@@\r\n");
    WriteFile(a / "TEMPL/CARD.TPL", "Dear @ToName!\r\n\r\n" + std::string(kCongrats) + "\r\n");
    WriteFile(a / "TEMPL/MSG_OK.TPL", "Hello @ToName,\r\nyou are in the base now.\r\n");
    WriteFile(a / "TEMPL/HELP.TPL", "Hello @ToName,\r\nsend %ADD to @FromName.\r\n");
    // Two people born today at B (one card each), one born on another
    // month.
    WriteFile(a / "MORVELT.LST",
              testutil::Person(kIvan, testutil::DateText(Born(40)), "2:5020/1") +
                  testutil::Person(kMaria, testutil::DateText(Born(25)), "2:5020/1") +
                  testutil::Person("John Miller", OtherMonth(1960), "1:234/56"));
  }

  // Today `years` years ago.
  testutil::Date Born(int years) const {
    testutil::Date d = today_;
    d.year -= years;
    if (d.month == 2 && d.day == 29) d.day = 28;  // would not be today in that year anyway
    return d;
  }
  std::string OtherMonth(int year) const {
    return "10/" + testutil::Two(today_.month % 12 + 1) + "/" + std::to_string(year);
  }

  // B's user writes two requests to the robot into B's netmail area, and
  // B's crashmail packs them for A.
  void SendRequests(int round) {
    Node& b = *b_;
    const std::string net = b / "mail/netmail";
    auto request = [&](const std::string& from, const std::string& subject, std::vector<std::string> body) {
      testutil::NetmailMsg m;
      m.from = from;
      m.to = "Morvelt";
      m.subject = subject;
      m.orig = {2, 5020, 1, 0};
      m.dest = {2, 5020, 9999, 0};
      m.attr = 0x0001 | kAttrLocal;  // Private, Local: written on B
      m.body = std::move(body);
      // crashmail never exports 1.msg (the place of a high-water mark).
      testutil::WriteNetmail(net, static_cast<int>(std::max(HighestMsgNumber(net), 1L) + 1), m);
    };
    request(kOleg, "%ADD",
            {std::string("@NAME ") + kAdded[round], "@BIRTHDAY " + OtherMonth(1980 + round),
             "@ADDRESS 2:5020/1"});
    request(kNina, "%HELP", {"How do I join?"});
    RunResult r = b.Crashmail("SCAN");
    ASSERT_EQ(r.exit_code, 0) << r.out;
  }

  // One binkd session: B polls A, each sends what waits for the other.
  void Poll() {
    const std::string script = a_->dir() + "/poll.sh";
    WriteFile(script, kPoll);
    RunResult r = testutil::Run(unshare_, {unshareHow_, bash_, script, binkd_, a_->dir(), b_->dir()},
                                a_->dir(), 120);
    ASSERT_EQ(r.exit_code, 0) << r.out << "\nA:\n" << a_->Log("binkd.log") << "\nB:\n" << b_->Log("binkd.log");
    EXPECT_TRUE(a_->Outbound().empty()) << "A kept mail for B after the session:\n" << a_->Log("binkd.log");
    EXPECT_TRUE(b_->Outbound().empty()) << "B kept mail for A after the session:\n" << b_->Log("binkd.log");
  }

  // The robot's commands of a round, back to back; on the fake clock each
  // starts at the same instant of the day.
  void RunRobot(int round) {
    std::string pre;
    if (!faketime_.empty())
      pre = "'" + faketime_ + "' -f '@" + std::to_string(today_.year) + "-" + testutil::Two(today_.month) +
            "-" + testutil::Two(today_.day) + " 12:0" + std::to_string(round) + ":00 i0.001' ";
    const std::string script = "for c in ALL BIRTHDAY CARD MGR; do " + pre + "'" + testutil::MorveltExe() +
                               "' $c >>robot.out 2>&1; echo \"$c $?\"; done";
    const char* asan = std::getenv("ASAN_OPTIONS");
    RunResult r = testutil::Run(bash_, {"-c", script}, a_->dir(), 120,
                                {// waits measured on the monotonic clock stay real
                                 "FAKETIME_DONT_FAKE_MONOTONIC=1",
                                 // libfaketime is loaded before the sanitizer runtime
                                 "ASAN_OPTIONS=" + std::string(asan ? asan : "") +
                                     (asan && *asan ? ":" : "") + "verify_asan_link_order=0"});
    EXPECT_EQ(r.out, "ALL 0\nBIRTHDAY 0\nCARD 0\nMGR 0\n") << a_->Log("robot.out");
  }

  // What the robot posted: the echo area, and its own (local) netmail.
  std::vector<Mail> PostedOnA() const {
    std::vector<Mail> out;
    if (Jam()) {
      for (const auto& j : testutil::ReadJam(*a_ / "mail/jam/echo")) out.push_back(FromJam(j));
    } else {
      for (const auto& s : MsgDir(*a_ / "mail/echo")) out.push_back(FromStored(s));
    }
    for (const auto& s : MsgDir(*a_ / "mail/netmail"))
      if (s.attr & kAttrLocal) out.push_back(FromStored(s));
    return out;
  }

  // What B received: its echo area, and the netmail not written on B.
  std::vector<Mail> ReceivedOnB() const {
    std::vector<Mail> out;
    for (const auto& s : MsgDir(*b_ / "mail/echo")) out.push_back(FromStored(s));
    for (const auto& s : MsgDir(*b_ / "mail/netmail"))
      if (!(s.attr & kAttrLocal)) out.push_back(FromStored(s));
    return out;
  }

  int CardsOnA() const {
    int n = 0;
    for (const auto& s : MsgDir(*a_ / "mail/netmail"))
      if ((s.attr & kAttrLocal) && s.subject == kCardSubj) ++n;
    return n;
  }

  testutil::Date today_ = testutil::DayFromToday(0);
  std::unique_ptr<Node> a_, b_;
  std::string binkd_, unshare_, bash_, faketime_, unshareHow_;
};

TEST_P(TwoNodes, EveryMessageArrivesExactlyOnce) {
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    ASSERT_NO_FATAL_FAILURE(SendRequests(round));
    ASSERT_NO_FATAL_FAILURE(Poll());
    RunResult r = a_->Crashmail("TOSS");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    RunRobot(round + 1);
    // The first CARD of the day sends the two cards; later runs add none.
    EXPECT_EQ(CardsOnA(), 2) << "cards stored on A after CARD run " << round + 1;
    r = a_->Crashmail("SCAN");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    ASSERT_NO_FATAL_FAILURE(Poll());
    r = b_->Crashmail("TOSS");
    ASSERT_EQ(r.exit_code, 0) << r.out;
  }

  // B's crashmail found no duplicate and nothing bad.
  const std::string bLog = b_->Log("crashmail.log");
  const int dupes = DuplicatesReported(bLog);
  EXPECT_EQ(dupes, 0) << "crashmail on B dropped " << dupes << " duplicate(s) ("
                      << Count(bLog, "Duplicate message in ") << " logged one by one):\n" << bLog;
  EXPECT_TRUE(MsgDir(*b_ / "bad").empty()) << b_->Log("crashmail.log");
  EXPECT_TRUE(MsgDir(*a_ / "bad").empty()) << a_->Log("crashmail.log");

  // Every message A posted is on B once, byte for byte; B has nothing else.
  const std::vector<Mail> sent = PostedOnA(), got = ReceivedOnB();
  std::map<std::string, int> onB;
  for (const Mail& m : got) ++onB[m.Key()];
  std::set<std::string> seen;
  int missing = 0;
  for (const Mail& m : sent) {
    if (!seen.insert(m.Key()).second) continue;
    const int posted = static_cast<int>(std::count_if(sent.begin(), sent.end(), [&](const Mail& x) {
      return x.Key() == m.Key();
    }));
    EXPECT_EQ(onB[m.Key()], posted) << m.Show();
    if (onB[m.Key()] < posted) missing += posted - onB[m.Key()];
  }
  EXPECT_EQ(got.size(), sent.size()) << "B holds " << got.size() << " of A's " << sent.size()
                                     << " messages (" << missing << " missing)";
  for (const Mail& m : got) EXPECT_TRUE(seen.count(m.Key())) << "not posted by A: " << m.Show();

  // No two messages share a MSGID.
  std::map<std::string, int> msgids;
  for (const Mail& m : sent) ++msgids[m.msgid];
  for (const auto& [id, n] : msgids) {
    EXPECT_FALSE(id.empty());
    EXPECT_EQ(n, 1) << "MSGID " << id << " on " << n << " messages of A";
  }

  // What B holds, checked against what was asked, names in CP866.
  std::map<std::string, std::vector<Mail>> bySubject;
  for (const Mail& m : got) bySubject[m.subject].push_back(m);
  EXPECT_EQ(bySubject[kListSubj].size(), static_cast<std::size_t>(kRounds));
  EXPECT_EQ(bySubject[kMonthSubj].size(), static_cast<std::size_t>(kRounds));
  for (const Mail& m : bySubject[kListSubj]) {
    EXPECT_EQ(m.from, kRobot);
    ASSERT_GE(m.body.size(), 4u) << m.Show();
    EXPECT_EQ(m.body[0], kCongrats);
    // ALL lists everybody, by name; the first list the two people of the
    // base and John.
    const std::string text = [&] {
      std::string t;
      for (const std::string& l : m.body) t += l + "\n";
      return t;
    }();
    for (const char* name : {kIvan, kMaria}) EXPECT_NE(text.find(std::string(name) + " "), std::string::npos) << text;
  }
  // A person MGR added shows in the lists of the later rounds.
  for (int added = 0; added + 1 < kRounds; ++added) {
    bool listed = false;
    for (const Mail& m : bySubject[kListSubj])
      for (const std::string& l : m.body) listed = listed || l.rfind(std::string(kAdded[added]) + " ", 0) == 0;
    EXPECT_TRUE(listed) << "no list on B names the person added in round " << added + 1;
  }
  std::multiset<std::string> cardsTo;
  for (const Mail& m : bySubject[kCardSubj]) {
    cardsTo.insert(m.to);
    ASSERT_GE(m.body.size(), 3u) << m.Show();
    EXPECT_EQ(m.body[0], "Dear " + m.to + "!");
    EXPECT_EQ(m.body[2], kCongrats);
  }
  EXPECT_EQ(cardsTo, (std::multiset<std::string>{kIvan, kMaria})) << "one card for each person born today";
  EXPECT_EQ(bySubject[kAnswerSubj].size(), static_cast<std::size_t>(kRounds));
  for (const Mail& m : bySubject[kAnswerSubj]) {
    EXPECT_EQ(m.from, "Morvelt");
    EXPECT_EQ(m.to, kOleg);
    ASSERT_GE(m.body.size(), 2u);
    EXPECT_EQ(m.body[0], std::string("Hello ") + kOleg + ",");
    EXPECT_EQ(m.body[1], "you are in the base now.");
  }
  EXPECT_EQ(bySubject[kHelpSubj].size(), static_cast<std::size_t>(kRounds));
  for (const Mail& m : bySubject[kHelpSubj]) {
    EXPECT_EQ(m.to, kNina);
    ASSERT_GE(m.body.size(), 2u);
    EXPECT_EQ(m.body[0], std::string("Hello ") + kNina + ",");
    EXPECT_EQ(m.body[1], "send %ADD to Morvelt.");
  }
  EXPECT_EQ(bySubject.size(), 5u);
  // The base on A holds the three people added from B.
  const std::string base = ReadFile(*a_ / "MORVELT.LST");
  for (const char* name : kAdded) EXPECT_EQ(Count(base, std::string(" ") + name + "\r\n"), 1) << base;
}

INSTANTIATE_TEST_SUITE_P(EchoArea, TwoNodes, testing::Values(EchoKind::Msg, EchoKind::Jam),
                         [](const testing::TestParamInfo<EchoKind>& i) {
                           return std::string(i.param == EchoKind::Msg ? "Msg" : "Jam");
                         });

}  // namespace
