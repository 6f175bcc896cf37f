// MGR between two runs of Debian's crashmail: requests that crashmail
// tosses from packets into the netmail directory are answered, and
// crashmail packs the answers for the requesters.  Skipped when crashmail
// is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/basereader.h"
#include "tests/ftn_peers.h"
#include "tests/testutil.h"
#include "text/littleendian.h"

namespace {

namespace fs = std::filesystem;
using testutil::ReadFile;
using testutil::WriteFile;

using testutil::FindProgram;

// --- Type 2+ packets (FSC-0039/FSC-0048), read straight from their bytes ---

struct PackedMsg {
  int orig_node = 0, dest_node = 0, orig_net = 0, dest_net = 0, attr = 0;
  std::string date, to, from, subject, text;
  // Splits the text at each carriage return, which getline drops; empty text gives no lines, and a
  // final carriage return adds no empty last line.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::stringstream ss(text);
    std::string l;
    while (std::getline(ss, l, '\r')) lines.push_back(l);
    return lines;
  }
};

struct Packet {
  int dest_zone = 0, dest_net = 0, dest_node = 0, dest_point = 0;
  std::vector<PackedMsg> msgs;
  bool ok = false;  // header, messages and the closing zero word all there
};

// Parses the whole file into a Packet. Any malformed part ends parsing and returns what was read
// so far with ok left false, so callers check ok before trusting msgs.
Packet ReadPacket(const std::string& path) {
  Packet p;
  const std::string b = ReadFile(path);
  // Reads a little-endian 16-bit value at a byte offset; the callers check the offset against the
  // file size before each use.
  auto word = [&](std::size_t off) {
    return static_cast<int>(LE16At(b, off));
  };
  // Needs at least 60 bytes (the 58-byte header plus one type word) and the value 2 in the header
  // word at offset 18; otherwise an empty Packet with ok false comes back.
  if (b.size() < 60 || word(18) != 2) return p;
  p.dest_node = word(2);
  p.dest_net = word(22);
  p.dest_zone = word(48);
  p.dest_point = word(52);
  std::size_t at = 58;
  // Reads a NUL-terminated string at the current position and moves past the NUL. It refuses the
  // string when no NUL follows or it is longer than max; e.g. "Olga\0" at offset 92 gives "Olga"
  // and leaves at at 97.
  auto text = [&](std::size_t max, std::string& out) {
    std::size_t nul = b.find('\0', at);
    if (nul == std::string::npos || nul - at > max) return false;
    out = b.substr(at, nul - at);
    at = nul + 1;
    return true;
  };
  // Each packed message starts with a type word. A zero word is the only way ok becomes true, so a
  // file that runs out of bytes before it stays not ok.
  while (at + 2 <= b.size()) {
    int type = word(at);
    if (type == 0) {
      p.ok = true;
      return p;
    }
    // The fixed part of a message is 34 bytes: the five words at offsets 2 to 10 and the 20-byte
    // date at 14.
    if (type != 2 || at + 34 > b.size()) return p;
    PackedMsg m;
    m.orig_node = word(at + 2);
    m.dest_node = word(at + 4);
    m.orig_net = word(at + 6);
    m.dest_net = word(at + 8);
    m.attr = word(at + 10);
    m.date = b.substr(at + 14, 20);
    at += 34;
    // To and from may be at most 35 bytes and the subject 71; the body is bounded only by the file
    // size.
    if (!text(35, m.to) || !text(35, m.from) || !text(71, m.subject) ||
        !text(b.size(), m.text))
      return p;
    p.msgs.push_back(m);
  }
  return p;
}

// SetUp skips the test unless both crashmail tools are found, then builds the station in a fresh
// temporary directory; Toss and NetmailFiles rely on the directories it creates.
class MgrCrashmail : public testing::Test {
 protected:
  void SetUp() override {
    crashmail_ = FindProgram("crashmail");
    crashwrite_ = FindProgram("crashwrite");
    if (crashmail_.empty() || crashwrite_.empty())
      GTEST_SKIP() << "crashmail is not installed (scripts/deps.sh test installs it)";
    // pkt receives crashwrite's request packets; the test later leaves that directory out when it
    // collects crashmail's own packets.
    for (const char* d : {"net", "inb", "outb", "tmp", "bad", "pkt", "TEMPL"})
      fs::create_directory(dir_ / d);
    // MGR runs with the station as its working directory and finds its language file there.
    fs::copy_file(testutil::BinaryDir() + "/MORVELT.LNG", dir_ / "MORVELT.LNG");
    WriteFile(dir_ / "TEMPL/MSG_OK.TPL", "Hello @ToName,\r\nyou are in the base now.\r\n");
    WriteFile(dir_ / "TEMPL/HELP.TPL", "Send %ADD to @FromName with\r\n@NAME your name\r\n");
    // The robot's station: the robot at 2:5020/1, one netmail directory for
    // requests and answers, answers killed once sent.
    WriteFile(dir_ / "MORVELT.CTL",
              "Scan.Msg.Path.Netmail net\r\n"
              "Scan.Msg.To 'Morvelt',2:5020/1.0\r\n"
              "Scan.Msg.Answer.From 'Morvelt',2:5020/1\r\n"
              "Scan.Msg.Set.Flag.K/S yes\r\n");
    // crashmail at the same station, routing netmail straight to the two
    // requesters.
    const std::string d = dir_.path();
    // Every path in the settings is absolute, built from the temporary directory, so they do not
    // depend on crashmail's working directory.
    WriteFile(dir_ / "crashmail.prefs",
              "SYSOP \"Sysop\"\n"
              "LOGFILE \"" + d + "/crashmail.log\"\n"
              "LOGLEVEL 6\n"
              "INBOUND \"" + d + "/inb\"\n"
              "OUTBOUND \"" + d + "/outb\"\n"
              "TEMPDIR \"" + d + "/tmp\"\n"
              "CREATEPKTDIR \"" + d + "/tmp\"\n"
              "PACKETDIR \"" + d + "/outb\"\n"
              "DUPEFILE \"" + d + "/dupes\" 200\n"
              "STATSFILE \"" + d + "/crashmail.stats\"\n"
              "DEFAULTZONE 2\n"
              "ALLOWKILLSENT\n"
              "AKA 2:5020/1.0\n"
              "NODE 2:5020/77.3 \"\" \"\" PACKNETMAIL\n"
              "NODE 1:234/5.0 \"\" \"\" PACKNETMAIL\n"
              "ROUTE \"2:5020/77.3\" \"2:5020/77.3\" 2:5020/1.0\n"
              "ROUTE \"1:234/5.0\" \"1:234/5.0\" 2:5020/1.0\n"
              "NETMAIL \"NETMAIL\" 2:5020/1.0 MSG \"" + d + "/net\"\n"
              "AREA \"BAD\" 2:5020/1.0 MSG \"" + d + "/bad\"\n");
  }

  // A request as a packet from crashwrite, tossed by crashmail.
  void Toss(const std::string& from, const std::string& addr, const std::string& subject,
            const std::string& body) {
    const std::string text = dir_ / "body.txt";
    WriteFile(text, body);
    // Emptying pkt first means the loop below tosses only this request's packet, not those of
    // earlier calls.
    fs::remove_all(dir_ / "pkt");
    fs::create_directory(dir_ / "pkt");
    auto r = testutil::Run(crashwrite_,
                           {"FROMNAME", from, "FROMADDR", addr, "TONAME", "Morvelt", "TOADDR",
                            "2:5020/1", "SUBJECT", subject, "DIR", dir_ / "pkt", "TEXT", text},
                           dir_.path());
    ASSERT_EQ(r.exit_code, 0) << r.out;
    for (const auto& e : fs::directory_iterator(dir_ / "pkt")) {
      r = testutil::Run(crashmail_, {"SETTINGS", dir_ / "crashmail.prefs", "TOSSFILE",
                                     e.path().string(), "NOSECURITY"},
                        dir_.path());
      ASSERT_EQ(r.exit_code, 0) << r.out;
    }
  }

  std::vector<std::string> NetmailFiles() const {
    std::vector<std::string> names;
    // Names go through CaseBlind and are sorted, so results do not depend on the letter case or
    // listing order of the directory.
    for (const auto& e : fs::directory_iterator(dir_ / "net")) names.push_back(testutil::CaseBlind(e.path().filename().string()));
    std::sort(names.begin(), names.end());
    return names;
  }

  testutil::TempDir dir_;
  std::string crashmail_, crashwrite_;
};

TEST_F(MgrCrashmail, TossedRequestsAreAnsweredAndTheAnswersPackedForTheRequesters) {
  Toss("Ivan Petrov", "2:5020/77.3", "%ADD",
       "@NAME Ivan Petrov\n@BIRTHDAY 07/03/1975\n@ADDRESS 2:5020/77.3\n");
  Toss("Olga", "1:234/5", "%Help", "How do I join?\n");
  ASSERT_EQ(NetmailFiles().size(), 2u) << ReadFile(dir_ / "crashmail.log");

  auto r = testutil::Run(testutil::MorveltExe(), {"MGR"}, dir_.path());
  ASSERT_EQ(r.exit_code, 0) << r.out;
  {
    // The %ADD request adds exactly one record; the second Read failing shows that the %Help
    // request added none.
    BaseReader reader(dir_ / "MORVELT.LST");
    ASSERT_TRUE(reader.Read());
    EXPECT_EQ(reader.Record().Name, "Ivan Petrov");
    EXPECT_EQ(reader.Record().BirthDay, "07/03/1975");
    EXPECT_FALSE(reader.Read());
  }
  // One answer for each request now sits beside the two requests.
  ASSERT_EQ(NetmailFiles().size(), 4u) << r.out;

  r = testutil::Run(crashmail_, {"SETTINGS", dir_ / "crashmail.prefs", "SCAN"}, dir_.path());
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // Killed once sent: only the two requests are left.
  EXPECT_EQ(NetmailFiles().size(), 2u) << r.out;

  // Every packet crashmail made, by the address it is for.
  std::map<std::string, Packet> packets;
  // The whole station tree is searched for packets; those in pkt are the requests crashwrite
  // wrote, not answers.
  for (const auto& e : fs::recursive_directory_iterator(dir_.path())) {
    if (e.path().extension() != ".pkt" || e.path().parent_path().filename() == "pkt") continue;
    Packet p = ReadPacket(e.path().string());
    ASSERT_TRUE(p.ok) << e.path();
    // The key always includes the point, even 0, hence "1:234/5.0"; a second packet for the same
    // address would replace the first.
    packets[std::to_string(p.dest_zone) + ":" + std::to_string(p.dest_net) + "/" +
            std::to_string(p.dest_node) + "." + std::to_string(p.dest_point)] = p;
  }
  ASSERT_EQ(packets.size(), 2u) << r.out;
  ASSERT_TRUE(packets.count("2:5020/77.3")) << r.out;
  ASSERT_TRUE(packets.count("1:234/5.0")) << r.out;

  struct Expected {
    std::string addr, to, subject;
    std::vector<std::string> body;
  };
  const std::vector<Expected> expected = {
      {"2:5020/77.3", "Ivan Petrov", "Your message was scanning.",
       {"Hello Ivan Petrov,", "you are in the base now."}},
      {"1:234/5.0", "Olga", "How add record to BirthDay base.",
       {"Send %ADD to Morvelt with", "@NAME your name"}},
  };
  // Each requester gets one message from the robot's own address 2:5020/1 with the filled-in
  // template as its text.
  for (const Expected& x : expected) {
    const Packet& p = packets[x.addr];
    ASSERT_EQ(p.msgs.size(), 1u) << x.addr;
    const PackedMsg& m = p.msgs[0];
    EXPECT_EQ(m.from, "Morvelt");
    EXPECT_EQ(m.to, x.to);
    EXPECT_EQ(m.subject, x.subject);
    EXPECT_EQ(m.orig_net, 5020);
    EXPECT_EQ(m.orig_node, 1);
    std::vector<std::string> body;
    bool pid = false;
    // Lines starting with \x01 are kludges and stay out of the body, as do empty lines; of the
    // kludges, only the PID line is checked.
    for (const std::string& l : m.Lines()) {
      if (l == "\x01PID: Morvelt - full BirthDay Robot. 1.01.08/WiN32") pid = true;
      if (!l.empty() && l[0] != '\x01') body.push_back(l);
    }
    EXPECT_TRUE(pid) << m.text;
    EXPECT_EQ(body, x.body) << m.text;
  }
}

}  // namespace
