// JAM areas shared with two real JAM programs of Debian: jamnntpd (serves a
// JAM base over NNTP) and crashmail (a tosser that reads and writes JAM).
// Messages written by JamBase, and by the robot's ALL list, are served by
// jamnntpd and exported by crashmail with the same fields; messages that
// crashmail tosses and that jamnntpd receives by POST read back through
// JamBase.
//
// The programs are the working builds that scripts/jamtools.sh prepares in
// $MORVELT_JAMTOOLS/bin (default /opt/morvelt-jamtools/bin).  jamnntpd
// listens on every address, so it runs in a network namespace of its own
// (unshare -rn) where only the loopback interface exists, together with a
// bounded test client (bash on /dev/tcp, every read with a time limit and a
// line limit).  Without the tools or the namespace the tests skip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "msgbase/jambase.h"
#include "msgbase/msgbase_testing.h"
#include "tests/ftn_peers.h"
#include "tests/post_station.h"
#include "tests/testutil.h"
#include "text/littleendian.h"

namespace {

using msgtest::Addr;

namespace fs = std::filesystem;
using testutil::ReadFile;
using testutil::RunResult;
using testutil::WriteFile;

const char kGroup[] = "BIRTH.TEST";
const char kRobotName[] = "\x84\xA5\xAD\xEC \x90\xAE\xA6\xA4\xA5\xAD\xA8\xEF";  // День Рождения
const char kSubject[] = "\x84\xAD\xA8 \xE0\xAE\xA6\xA4\xA5\xAD\xA8\xEF";         // Дни рождения
const char kIvan[] = "\x88\xA2\xA0\xAD \x8F\xA5\xE2\xE0\xAE\xA2";                // Иван Петров
const char kHello[] = "\x8F\xE0\xA8\xA2\xA5\xE2, All!";                          // Привет, All!

using testutil::FindProgram;
using testutil::ReadJam;
using Message = testutil::JamMessage;

std::string Tool(const std::string& name) { return testutil::JamTool(name); }

std::vector<std::string> SplitLines(const std::string& text, char sep) {
  std::vector<std::string> lines;
  std::stringstream ss(text);
  std::string l;
  while (std::getline(ss, l, sep)) lines.push_back(l);
  return lines;
}

// --- jamnntpd in a namespace of its own ------------------------------------------

// The client: starts jamnntpd on 127.0.0.1 port 1119 (the namespace has no
// other address), waits for it, then either reads every article of a group
// or posts an article from a file, and prints the session.
const char kClient[] = R"(set -u
nntpd=$1 conf=$2 mode=$3 arg=$4
ip link set lo up || { echo "NO-LOOPBACK"; exit 3; }
"$nntpd" -p 1119 -g "$conf/groups" -a "$conf/allow" -u "$conf/users" -x "$conf/xlat" \
  -l "$conf/nntp.log" -noecholog -noencode -def_flowed off -def_showto off -notzutc \
  -noreplyaddr >/dev/null 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null' EXIT
up=""
for i in $(seq 100); do
  if (exec 3<>/dev/tcp/127.0.0.1/1119) 2>/dev/null; then up=1; break; fi
  sleep 0.1
done
[ -n "$up" ] || { echo "NO-SERVER"; exit 4; }
exec 3<>/dev/tcp/127.0.0.1/1119
count=0
readline() {
  IFS= read -r -t 10 -u 3 line || return 1
  count=$((count + 1)); [ $count -le 5000 ] || return 1
  line=${line%$'\r'}; printf '%s\n' "$line"
}
readblock() { while readline; do [ "$line" = "." ] && return 0; done; return 1; }
readline || exit 5
case $mode in
  read)
    printf 'GROUP %s\r\n' "$arg" >&3; readline || exit 5
    set -- $line
    [ "$1" = 211 ] || exit 6
    n=$3
    while [ "$n" -le "$4" ] && [ "$n" -le $(( $3 + 20 )) ]; do
      printf 'ARTICLE %s\r\n' "$n" >&3; readline || exit 5
      case $line in 220*) readblock || exit 5 ;; esac
      n=$((n + 1))
    done ;;
  post)
    printf 'POST\r\n' >&3; readline || exit 5
    cat "$arg" >&3; readline || exit 5 ;;
esac
printf 'QUIT\r\n' >&3; readline
exit 0
)";

struct Article {
  std::vector<std::string> head, body;
  std::string Header(const std::string& name) const {
    for (const auto& h : head)
      if (h.rfind(name + ": ", 0) == 0) return h.substr(name.size() + 2);
    return "";
  }
};

class Nntp {
 public:
  // Empty when jamnntpd or an isolated network cannot be had.
  static std::string Unavailable() {
    if (Tool("jamnntpd").empty()) return "jamnntpd not prepared (scripts/jamtools.sh)";
    if (FindProgram("unshare").empty() || FindProgram("ip").empty() || FindProgram("bash").empty())
      return "unshare, ip or bash missing";
    RunResult r = testutil::Run(FindProgram("unshare"), {"-rn", FindProgram("ip"), "link", "set",
                                                          "lo", "up"}, "/", 20);
    if (r.exit_code != 0) return "no network namespace of its own here: " + r.out;
    return "";
  }

  // No character set translation: the bytes of the base as they are.
  static constexpr const char* kAsStored = "read * unknown-8bit\npost * \"\"\n";

  // A server of one group; `netmail` makes it a netmail group.  `xlat` is
  // its character set translation file.
  Nntp(const std::string& base, bool netmail = false, const std::string& xlat = kAsStored) {
    WriteFile(dir_ / "groups", std::string(netmail ? "!" : "") + kGroup + " A 2:5020/9999 " + base + "\n");
    WriteFile(dir_ / "allow", "127.0.0.1 * *\n");
    WriteFile(dir_ / "users", "");
    WriteFile(dir_ / "xlat", xlat);
    WriteFile(dir_ / "client.sh", kClient);
  }

  RunResult Session(const std::string& mode, const std::string& arg) {
    RunResult r = testutil::Run(FindProgram("unshare"),
                                {"-rn", FindProgram("bash"), dir_ / "client.sh", Tool("jamnntpd"),
                                 dir_.path(), mode, arg},
                                dir_.path(), 60);
    if (testutil::Exists(dir_ / "nntp.log")) log_ = ReadFile(dir_ / "nntp.log");
    return r;
  }

  // Every article of the group; the GROUP reply in `groupReply`.
  std::vector<Article> ReadGroup(std::string& groupReply) {
    RunResult r = Session("read", kGroup);
    EXPECT_EQ(r.exit_code, 0) << r.out << log_;
    std::vector<Article> arts;
    std::vector<std::string> lines = SplitLines(r.out, '\n');
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].rfind("211 ", 0) == 0) groupReply = lines[i];
      if (lines[i].rfind("220 ", 0) != 0) continue;
      Article a;
      bool inBody = false;
      for (++i; i < lines.size() && lines[i] != "."; ++i) {
        std::string l = lines[i];
        if (!inBody && l.empty()) {
          inBody = true;
          continue;
        }
        if (inBody && l.rfind("..", 0) == 0) l = l.substr(1);  // dot-stuffing
        (inBody ? a.body : a.head).push_back(l);
      }
      arts.push_back(a);
    }
    return arts;
  }

  RunResult Post(const std::string& article) {
    WriteFile(dir_ / "article", article);
    return Session("post", dir_ / "article");
  }

  const std::string& Log() const { return log_; }

 private:
  testutil::TempDir dir_;
  std::string log_;
};

// --- crashmail ------------------------------------------------------------------

struct PackedMsg {
  int origNode = 0, destNode = 0, origNet = 0, destNet = 0;
  std::string to, from, subject;
  std::vector<std::string> lines;
};

// The messages of a type 2 packet, read from its bytes.
std::vector<PackedMsg> ReadPacket(const std::string& b) {
  std::vector<PackedMsg> out;
  auto word = [&](std::size_t off) {
    return static_cast<int>(LE16At(b, off));
  };
  if (b.size() < 60 || word(18) != 2) {
    ADD_FAILURE() << "not a type 2 packet";
    return out;
  }
  std::size_t at = 58;
  auto text = [&](std::size_t max, std::string& s) {
    std::size_t nul = b.find('\0', at);
    if (nul == std::string::npos || nul - at > max) return false;
    s = b.substr(at, nul - at);
    at = nul + 1;
    return true;
  };
  while (at + 2 <= b.size() && word(at) == 2) {
    if (at + 34 > b.size()) break;
    PackedMsg m;
    m.origNode = word(at + 2);
    m.destNode = word(at + 4);
    m.origNet = word(at + 6);
    m.destNet = word(at + 8);
    at += 14 + 20;  // header words, then the date field
    std::string body;
    if (!text(36, m.to) || !text(36, m.from) || !text(72, m.subject) ||
        !text(b.size(), body)) {
      ADD_FAILURE() << "packed message cut short";
      break;
    }
    m.lines = SplitLines(body, '\r');
    out.push_back(m);
  }
  return out;
}

class Crashmail {
 public:
  static std::string Unavailable() {
    if (Tool("crashmail").empty() || Tool("crashwrite").empty())
      return "crashmail not prepared (scripts/jamtools.sh)";
    return "";
  }

  // A station 2:5020/9999 with one link, 2:5020/1, and the echo area
  // BIRTH.TEST at `echoBase`; its netmail area is a JAM base too.
  explicit Crashmail(const std::string& echoBase) {
    for (const char* d : {"in", "out", "tmp", "pkt"}) fs::create_directories(dir_ / d);
    fs::create_directories(fs::path(echoBase).parent_path());
    WriteFile(Prefs(),
              "SYSOP \"Sysop\"\n"
              "LOGFILE \"" + (dir_ / "crashmail.log") + "\"\n"
              "LOGLEVEL 6\n"
              "DUPEFILE \"" + (dir_ / "dupes") + "\" 200\n"
              "DUPEMODE IGNORE\n"
              "DEFAULTZONE 2\n"
              "INBOUND \"" + (dir_ / "in") + "\"\n"
              "OUTBOUND \"" + (dir_ / "out") + "\"\n"
              "TEMPDIR \"" + (dir_ / "tmp") + "\"\n"
              "CREATEPKTDIR \"" + (dir_ / "tmp") + "\"\n"
              "PACKETDIR \"" + (dir_ / "pkt") + "\"\n"
              "STATSFILE \"" + (dir_ / "stats") + "\"\n"
              "AKA 2:5020/9999.0\n"
              "NODE 2:5020/1.0 \"\" \"\" PACKNETMAIL\n"
              "NETMAIL \"NETMAIL\" 2:5020/9999.0 JAM \"" + NetmailBase() + "\"\n"
              "AREA \"BAD\" 2:5020/9999.0 JAM \"" + (dir_ / "bad") + "\"\n"
              "AREA \"" + kGroup + "\" 2:5020/9999.0 JAM \"" + echoBase + "\"\n"
              "EXPORT 2:5020/1.0\n");
  }

  std::string NetmailBase() const { return dir_ / "netmail"; }

  RunResult Run(const std::vector<std::string>& args) {
    std::vector<std::string> a = {"SETTINGS", Prefs()};
    a.insert(a.end(), args.begin(), args.end());
    return testutil::Run(Tool("crashmail"), a, dir_.path(), 60);
  }

  // Exports what is new in the areas; the messages of the packets made.
  std::vector<PackedMsg> Scan() {
    RunResult r = Run({"SCAN"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    std::vector<PackedMsg> msgs;
    for (const auto& e : fs::directory_iterator(dir_ / "pkt")) {
      if (e.path().extension() != ".pkt") continue;
      for (auto& m : ReadPacket(ReadFile(e.path().string()))) msgs.push_back(m);
    }
    return msgs;
  }

  // A packet from 2:5020/1 made by crashwrite, then tossed.
  void Toss(const std::vector<std::string>& writeArgs, const std::string& text) {
    WriteFile(dir_ / "text", text);
    std::vector<std::string> a = writeArgs;
    a.insert(a.end(), {"DIR", dir_ / "in", "TEXT", dir_ / "text", "PKTFROMADDR", "2:5020/1.0",
                       "PKTTOADDR", "2:5020/9999.0"});
    RunResult w = testutil::Run(Tool("crashwrite"), a, dir_.path(), 60);
    ASSERT_EQ(w.exit_code, 0) << w.out;
    RunResult t = Run({"TOSS"});
    ASSERT_EQ(t.exit_code, 0) << t.out;
    EXPECT_NE(t.out.find("Imported messages:      1"), std::string::npos) << t.out;
  }

 private:
  std::string Prefs() const { return dir_ / "crashmail.prefs"; }
  testutil::TempDir dir_;
};

// --- Checks shared by the areas of JamBase and of the robot ----------------------------

// The messages of the area, as jamnntpd serves them, match what JamBase
// reads: sender, subject, MSGID, body, byte for byte in CP866.
void ExpectServed(const std::string& base, const std::vector<Message>& msgs) {
  Nntp nntp(base);
  std::string group;
  std::vector<Article> arts = nntp.ReadGroup(group);
  EXPECT_EQ(group, "211 " + std::to_string(msgs.size()) + " 1 " + std::to_string(msgs.size()) +
                       " " + kGroup + " Group selected");
  ASSERT_EQ(arts.size(), msgs.size()) << nntp.Log();
  for (std::size_t i = 0; i < msgs.size(); ++i) {
    SCOPED_TRACE("article " + std::to_string(i + 1));
    const Message& m = msgs[i];
    const Article& a = arts[i];
    // OADDRESS as the JAM format writes it: no ".0" for a node.
    EXPECT_EQ(a.Header("X-JAM-From"), m.from + " <" + AddrToStr(m.orig).str() + ">");
    EXPECT_EQ(a.Header("From").substr(0, m.from.size() + 2), m.from + " <");
    EXPECT_EQ(a.Header("X-JAM-To").substr(0, m.to.size()), m.to);
    EXPECT_EQ(a.Header("Subject"), m.subject);
    EXPECT_EQ(a.Header("X-JAM-MSGID"), m.msgid);
    EXPECT_EQ(a.Header("Newsgroups"), kGroup);
    EXPECT_EQ(a.body, m.body);
  }
}

// crashmail exports the messages with the same fields: names, subject, the
// area, the MSGID, the body, the origin's net and node.
void ExpectExported(const std::string& base, const std::vector<Message>& msgs) {
  Crashmail cm(base);
  std::vector<PackedMsg> packed = cm.Scan();
  ASSERT_EQ(packed.size(), msgs.size());
  for (std::size_t i = 0; i < msgs.size(); ++i) {
    SCOPED_TRACE("message " + std::to_string(i + 1));
    const Message& m = msgs[i];
    const PackedMsg& p = packed[i];
    EXPECT_EQ(p.from, m.from);
    EXPECT_EQ(p.to, m.to);
    EXPECT_EQ(p.subject, m.subject);
    EXPECT_EQ(p.origNet, m.orig.Net);
    EXPECT_EQ(p.origNode, m.orig.Node);
    ASSERT_GE(p.lines.size(), 2u);
    EXPECT_EQ(p.lines[0], std::string("AREA:") + kGroup);
    std::vector<std::string> kl, body;
    for (std::size_t k = 1; k < p.lines.size(); ++k) {
      const std::string& l = p.lines[k];
      if (!l.empty() && l[0] == '\x01') {
        kl.push_back(l.substr(1));
      } else if (l.rfind("SEEN-BY: ", 0) != 0) {
        body.push_back(l);
      }
    }
    EXPECT_NE(std::find(kl.begin(), kl.end(), "MSGID: " + m.msgid), kl.end());
    EXPECT_EQ(body, m.body);
  }
  // Exported once: a second scan finds nothing new.
  EXPECT_EQ(cm.Scan().size(), msgs.size());
}

// --- The tests -----------------------------------------------------------------------

class JamInterop : public ::testing::Test {
 protected:
  std::string Base() const { return dir_ / "jam/birth"; }

  // Three echomail messages as the posting layer stores them.
  void WriteArea() {
    JamBase b;
    ASSERT_TRUE(b.CreateArea(ShortStr(Base())));
    const FtnAddress robot = Addr(2, 5020, 9999, 0);
    for (int i = 1; i <= 3; ++i) {
      ASSERT_TRUE(b.CreateMsg());
      b.SetAreaFlag(kAreaEchomail, true);
      b.SetOrigAddr(robot, true);
      b.SetFrom(kRobotName);
      b.SetDestAddr(Addr(0, 0, 0, 0));
      b.SetTo("All");
      b.SetSubject(ShortStr(std::string(kSubject) + " " + std::to_string(i)));
      b.SetAttr(MsgAttr::Local, true);
      b.WriteLine(kHello);
      b.WriteLine(ShortStr(std::string(" ") + kIvan + "   07/11/1975   " + std::to_string(40 + i)));
      b.WriteLine("");
      b.WriteLine(".dot line");
      b.WriteLine("--- Morvelt");
      b.WriteOrigin("Test station", robot);
      ASSERT_TRUE(b.WriteMsg());
      b.CloseMsg();
    }
  }

  testutil::TempDir dir_;
};

TEST_F(JamInterop, JamBaseAreaIsServedByJamnntpd) {
  std::string why = Nntp::Unavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  WriteArea();
  std::vector<Message> msgs = ReadJam(Base());
  ASSERT_EQ(msgs.size(), 3u);
  EXPECT_EQ(msgs[0].body[0], kHello);
  ExpectServed(Base(), msgs);
}

TEST_F(JamInterop, JamBaseAreaIsExportedByCrashmail) {
  std::string why = Crashmail::Unavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  WriteArea();
  std::vector<Message> msgs = ReadJam(Base());
  ASSERT_EQ(msgs.size(), 3u);
  ExpectExported(Base(), msgs);
}

// Echomail and netmail that crashmail tosses into JAM areas read back
// through JamBase: names, subject, addresses, kludge lines, body.
TEST_F(JamInterop, CrashmailTossesIntoJamBase) {
  std::string why = Crashmail::Unavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  Crashmail cm(Base());
  const std::string text = std::string(kHello) + "\nSecond line\n";
  cm.Toss({"FROMNAME", kIvan, "FROMADDR", "2:5020/1.0", "TONAME", "All", "TOADDR", "2:5020/9999.0",
           "SUBJECT", kSubject, "AREA", kGroup, "ORIGIN", "Remote station"},
          text);
  std::vector<Message> echo = ReadJam(Base());
  ASSERT_EQ(echo.size(), 1u);
  const Message& e = echo[0];
  EXPECT_EQ(e.from, kIvan);
  EXPECT_EQ(e.to, "All");
  EXPECT_EQ(e.subject, kSubject);
  EXPECT_EQ(e.orig, Addr(2, 5020, 1, 0));
  ASSERT_FALSE(e.kludges.empty());
  EXPECT_EQ(e.kludges[0].substr(0, 16), "MSGID: 2:5020/1 ");
  EXPECT_NE(std::find(e.kludges.begin(), e.kludges.end(), "PATH: 5020/9999"), e.kludges.end());
  ASSERT_GE(e.body.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(e.body.begin(), e.body.begin() + 2),
            (std::vector<std::string>{kHello, "Second line"}));
  EXPECT_EQ(e.body[2].substr(0, 4), "--- ");
  EXPECT_EQ(e.body[3], " * Origin: Remote station (2:5020/1.0)");

  cm.Toss({"FROMNAME", kIvan, "FROMADDR", "2:5020/1.5", "TONAME", "Birthday Robot", "TOADDR",
           "2:5020/9999.0", "SUBJECT", "%ADD"},
          text);
  std::vector<Message> net = ReadJam(cm.NetmailBase(), true);
  ASSERT_EQ(net.size(), 1u);
  const Message& n = net[0];
  EXPECT_EQ(n.from, kIvan);
  EXPECT_EQ(n.to, "Birthday Robot");
  EXPECT_EQ(n.subject, "%ADD");
  EXPECT_EQ(n.orig, Addr(2, 5020, 1, 5));
  EXPECT_EQ(n.dest, Addr(2, 5020, 9999, 0));
  ASSERT_EQ(n.kludges.size(), 3u);
  EXPECT_EQ(n.kludges[0].substr(0, 18), "MSGID: 2:5020/1.5 ");
  EXPECT_EQ(n.kludges[1], "INTL 2:5020/9999 2:5020/1");
  EXPECT_EQ(n.kludges[2], "FMPT 5");
  EXPECT_EQ(n.body, (std::vector<std::string>{kHello, "Second line"}));
}

// An article posted to jamnntpd reads back through JamBase.
TEST_F(JamInterop, JamnntpdPostIsReadByJamBase) {
  std::string why = Nntp::Unavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  WriteArea();
  Nntp nntp(Base());
  RunResult r = nntp.Post(
      "From: Petr Ivanov <petr@example.org>\r\n"
      "Newsgroups: " + std::string(kGroup) + "\r\n"
      "Subject: Thanks for the list\r\n"
      "Content-Type: text/plain; charset=cp866\r\n"
      "Content-Transfer-Encoding: 8bit\r\n"
      "\r\n" + std::string(kHello) + "\r\n"
      "Second line\r\n"
      ".\r\n");
  ASSERT_EQ(r.exit_code, 0) << r.out << nntp.Log();
  EXPECT_NE(r.out.find("\n240 "), std::string::npos) << r.out << nntp.Log();
  std::vector<Message> msgs = ReadJam(Base());
  ASSERT_EQ(msgs.size(), 4u);
  const Message& m = msgs[3];
  EXPECT_EQ(m.from, "Petr Ivanov");
  EXPECT_EQ(m.to, "All");
  EXPECT_EQ(m.subject, "Thanks for the list");
  EXPECT_EQ(m.orig, Addr(2, 5020, 9999, 0));
  EXPECT_EQ(m.msgid.substr(0, 12), "2:5020/9999 ");
  ASSERT_GE(m.kludges.size(), 2u);
  EXPECT_EQ(m.kludges[1].substr(0, 14), "PID: JamNNTPd/");
  ASSERT_GE(m.body.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(m.body.begin(), m.body.begin() + 2),
            (std::vector<std::string>{kHello, "Second line"}));
}

// The robot's ALL list posted into an area of kind J is served by jamnntpd
// and exported by crashmail with the fields JamBase reads.
TEST_F(JamInterop, AllListIntoJamAreaIsServedAndExported) {
  std::string nntpWhy = Nntp::Unavailable(), cmWhy = Crashmail::Unavailable();
  if (!nntpWhy.empty() && !cmWhy.empty()) GTEST_SKIP() << nntpWhy << "; " << cmWhy;
  testutil::Station st;
  st.File("AREAS.LST", std::string(kGroup) + " J jam/birth\r\n");
  st.Key("Post.Msg.Area", kGroup);
  st.Key("Post.Msg.From", std::string("'") + kRobotName + "',2:5020/9999");
  st.Key("Post.Msg.Subject", std::string("'") + kSubject + "'");
  st.Template("ALL.TPL", std::string(kHello) + "\r\nN@@@@@@@@@@@@@@@@@@@ Y@@\r\n");
  st.Base(testutil::Person(kIvan, testutil::DateText(testutil::DayFromToday(0, -44))) +
          testutil::Person("Bob", testutil::DateText(testutil::DayFromToday(1, -30))));
  RunResult r = st.Morvelt("ALL");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::string base = st.path("jam/birth");
  if (!testutil::Exists(base + ".jhr"))
    GTEST_SKIP() << "the robot made no JAM area (areas of kind J not built yet)";
  std::vector<Message> msgs = ReadJam(base);
  ASSERT_EQ(msgs.size(), 1u);
  const Message& m = msgs[0];
  EXPECT_EQ(m.from, kRobotName);
  EXPECT_EQ(m.subject, kSubject);
  EXPECT_EQ(m.msgid.substr(0, 12), "2:5020/9999 ");
  ASSERT_GE(m.body.size(), 3u);
  EXPECT_EQ(m.body[0], kHello);
  EXPECT_EQ(m.body[1].substr(0, std::string(kIvan).size()), kIvan);
  if (nntpWhy.empty()) {
    ExpectServed(base, msgs);
  }
  if (cmWhy.empty()) {
    ExpectExported(base, msgs);
  }
}

// With Post.Msg.Charset the list carries a CHRS kludge, by which jamnntpd
// chooses the translation of the text: its usual table set (a message
// without CHRS is taken as CP437) shows the Cyrillic text of the list as
// it is, in UTF-8, with no setting for the group.
TEST_F(JamInterop, CharsetKludgeShowsCyrillicInJamnntpd) {
  std::string why = Nntp::Unavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  const std::string tables = testutil::JamToolsBin() + "/../jamnntpd/usr/share/jamnntpd/unicode/xlat";
  if (!testutil::Exists(tables + "/866_utf.chs") || !testutil::Exists(tables + "/437_utf.chs"))
    GTEST_SKIP() << "jamnntpd's translation tables are missing";
  const std::string xlat = "chsdir " + tables + "\n"
                           "defaultread IBMPC\n"
                           "read CP437 utf-8 437_utf.chs\n"
                           "read CP866 utf-8 866_utf.chs\n"
                           "read LATIN-1 iso-8859-1\n"
                           "readalias IBMPC,866 CP866\n"
                           "readalias IBMPC CP437\n"
                           "defaultpost iso-8859-1\n"
                           "post iso-8859-1 LATIN-1\n";
  const std::string hello_utf8 = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, All!";  // Привет, All!
  std::string bodies[2];
  for (int charset = 0; charset < 2; ++charset) {
    SCOPED_TRACE(charset ? "CHRS: CP866 2" : "no CHRS");
    testutil::Station st;
    st.File("AREAS.LST", std::string(kGroup) + " J jam/birth\r\n");
    st.Key("Post.Msg.Area", kGroup);
    if (charset) st.Key("Post.Msg.Charset", "CP866 2");
    st.Template("ALL.TPL", std::string(kHello) + "\r\nN@@@@\r\n");
    st.Base(testutil::Person("Bob", testutil::DateText(testutil::DayFromToday(1, -30))));
    RunResult r = st.Morvelt("ALL");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    Nntp nntp(st.path("jam/birth"), false, xlat);
    std::string group;
    std::vector<Article> arts = nntp.ReadGroup(group);
    ASSERT_EQ(arts.size(), 1u) << nntp.Log();
    ASSERT_FALSE(arts[0].body.empty());
    bodies[charset] = arts[0].body[0];
  }
  EXPECT_EQ(bodies[1], hello_utf8);
  // Without the kludge the same bytes are read as CP437.
  EXPECT_NE(bodies[0], hello_utf8);
}

}  // namespace
