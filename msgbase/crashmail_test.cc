// Interoperability with a real FidoNet tosser, Debian's crashmail: a
// netmail it tosses from a packet into a *.MSG directory reads back through
// MsgDirBase, and a netmail MsgDirBase writes is packed by it with the same
// fields and addresses.  The packets on both sides are written and read
// here.  Skips when crashmail is not installed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "msgbase/msgdir.h"
#include "tests/testutil.h"
#include "text/littleendian.h"

namespace {

namespace fs = std::filesystem;

// Searches each directory of PATH, or "/usr/bin:/bin" when PATH is unset, for an executable named
// crashmail; the first hit wins, and the empty result makes the tests skip.
std::string FindCrashmail() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/crashmail";
    // The loop runs while start <= size so the part after the last colon is visited too; end >
    // start skips empty parts such as the one in "a::b".
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// --- Packets (FTS-0001 type 2+) ------------------------------------------------------

struct PktAddr {
  int zone, net, node, point;
};

// The header words and NUL-ended strings of one packed message; date holds at most the 20 bytes of
// its field.
struct PackedMsg {
  int orig_node = 0, dest_node = 0, orig_net = 0, dest_net = 0, attr = 0, cost = 0;
  std::string date, to, from, subject, text;
};

void Put16(std::string& out, int v) {
  AppendLE16(out, static_cast<std::uint16_t>(v));
}

// Builds an FTS-0001 type 2+ packet: a 58-byte header, then per message a type word 2, six words,
// a 20-byte date field and four NUL-ended strings, and last a zero word.
std::string Packet(PktAddr orig, PktAddr dest, const std::vector<PackedMsg>& msgs) {
  std::string h;
  // The twelve leading words: origin node, destination node, six fixed date and time words, baud,
  // packet type 2 at offset 18, origin net and destination net.
  for (int v : {orig.node, dest.node, 2000, 10, 7, 12, 34, 56, 0, 2, orig.net, dest.net}) Put16(h, v);
  h += '\xFE';                   // product code, low byte
  h += '\0';                     // revision
  h += std::string(8, '\0');     // password
  Put16(h, orig.zone);
  Put16(h, dest.zone);
  Put16(h, 0);                   // aux net
  Put16(h, 0x0100);              // capability word, byte-swapped copy
  h += '\0';                     // product code, high byte
  h += '\0';                     // minor revision
  Put16(h, 0x0001);              // capability word: type 2+
  Put16(h, orig.zone);
  Put16(h, dest.zone);
  Put16(h, orig.point);
  Put16(h, dest.point);
  h += std::string(4, '\0');     // product data
  // The header must come to exactly 58 bytes, where ReadPacket starts reading messages.
  EXPECT_EQ(h.size(), 58u);
  for (const PackedMsg& m : msgs) {
    Put16(h, 2);
    for (int v : {m.orig_node, m.dest_node, m.orig_net, m.dest_net, m.attr, m.cost}) Put16(h, v);
    std::string date = m.date;
    // Padded with NULs, or cut, to the 20 bytes of the date field.
    date.resize(20, '\0');
    h += date;
    h += m.to + '\0' + m.from + '\0' + m.subject + '\0' + m.text + '\0';
  }
  Put16(h, 0);
  return h;
}

// Every message of a packet; false when the bytes are no packet.
bool ReadPacket(const std::string& p, std::vector<PackedMsg>* out) {
  auto get16 = [&](std::size_t off) {
    return static_cast<int>(LE16At(p, off));
  };
  // A packet needs at least 60 bytes, its header and the closing zero word, and type 2 at offset
  // 18.
  if (p.size() < 60 || get16(18) != 2) return false;
  std::size_t pos = 58;
  // Stops at a NUL, at the end of the data or at max bytes, and steps over the NUL only when it
  // found one.
  auto cstr = [&](std::size_t max) {
    std::string s;
    while (pos < p.size() && p[pos] != '\0' && s.size() < max) s += p[pos++];
    if (pos < p.size() && p[pos] == '\0') ++pos;
    return s;
  };
  while (pos + 2 <= p.size()) {
    int type = get16(pos);
    if (type == 0) return true;
    // Each message needs its 34-byte head, type word included, before its strings are read; a type
    // other than 0 or 2 means the bytes are no packet.
    if (type != 2 || pos + 34 > p.size()) return false;
    PackedMsg m;
    m.orig_node = get16(pos + 2);
    m.dest_node = get16(pos + 4);
    m.orig_net = get16(pos + 6);
    m.dest_net = get16(pos + 8);
    m.attr = get16(pos + 10);
    m.cost = get16(pos + 12);
    m.date = std::string(p.c_str() + pos + 14);
    if (m.date.size() > 20) m.date.resize(20);
    pos += 34;
    m.to = cstr(36);
    m.from = cstr(36);
    // to and from are held to 36 bytes and the subject to 72; the text has no limit.
    m.subject = cstr(72);
    m.text = cstr(std::string::npos);
    out->push_back(m);
  }
  // Running out of data before the zero word counts as no packet.
  return false;
}

// Splits on CR and drops LF; an empty last piece is not kept, so "a\r\rb\r" gives "a", "" and "b".
std::vector<std::string> SplitCr(const std::string& text) {
  std::vector<std::string> lines;
  std::string cur;
  for (char c : text) {
    if (c == '\r') {
      lines.push_back(cur);
      cur.clear();
    } else if (c != '\n') {
      cur += c;
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

// A station with one node we exchange mail with; our address is a point.
class CrashmailTest : public ::testing::Test {
 protected:
  // The settings make this station the point 2:5020/100.7 with the one node 2:5020/200 as the
  // route for all mail, a netmail area kept as *.msg files in netmail/ and a bad area in bad/.
  void SetUp() override {
    crashmail_ = FindCrashmail();
    if (crashmail_.empty()) GTEST_SKIP() << "crashmail is not installed";
    for (const char* d : {"inb", "outb", "tmp", "netmail", "bad"}) fs::create_directory(dir_ / d);
    std::string r = dir_.path();
    std::ofstream prefs(dir_ / "crashmail.prefs");
    prefs << "SYSOP \"Test Sysop\"\n"
          << "LOGFILE \"" << r << "/crashmail.log\"\n"
          << "LOGLEVEL 6\n"
          << "DUPEFILE \"" << r << "/dupes\" 200\n"
          << "DUPEMODE IGNORE\n"
          << "INBOUND \"" << r << "/inb\"\n"
          << "OUTBOUND \"" << r << "/outb\"\n"
          << "TEMPDIR \"" << r << "/tmp\"\n"
          << "CREATEPKTDIR \"" << r << "/tmp\"\n"
          << "PACKETDIR \"" << r << "/outb\"\n"
          << "STATSFILE \"" << r << "/stats\"\n"
          << "DEFAULTZONE 2\n"
          << "MSG_HIGHWATER\n"
          << "AKA 2:5020/100.7\n"
          << "DOMAIN \"FidoNet\"\n"
          << "NODE 2:5020/200.0 \"\" \"\" PACKNETMAIL\n"
          << "ROUTE \"*:*/*.*\" \"2:5020/200.0\" 2:5020/100.7\n"
          << "NETMAIL \"NETMAIL\" 2:5020/100.7 MSG \"" << r << "/netmail\"\n"
          << "AREA \"BAD\" 2:5020/100.7 MSG \"" << r << "/bad\"\n";
  }

  // The *.msg files of the netmail area, in number order.
  std::vector<std::string> MsgNames() {
    std::vector<std::pair<long, std::string>> found;
    for (const auto& e : fs::directory_iterator(dir_ / "netmail")) {
      std::string name = e.path().filename().string();
      // std::stol reads the leading number, so 10.msg sorts after 9.msg; only the lower-case
      // extension counts.
      if (name.size() > 4 && name.substr(name.size() - 4) == ".msg")
        found.emplace_back(std::stol(name), name);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (const auto& f : found) out.push_back(f.second);
    return out;
  }

  // The MSGID lines of the netmail area's messages that carry one, in number
  // order (crashmail's high-water message has none).
  std::vector<std::string> Serials() {
    std::vector<std::string> out;
    MsgDirBase base;
    EXPECT_TRUE(base.OpenArea(dir_ / "netmail"));
    for (base.SeekMsg(1); base.MsgFound(); base.NextMsg()) {
      EXPECT_TRUE(base.OpenMsgKludges());
      ShortStr line;
      // Messages without a MSGID add nothing; each value found is later expected as the first line
      // of its packed text.
      if (base.GetKludge("\x01MSGID:", line)) out.push_back(line.str());
    }
    return out;
  }

  // Every message of the packets in the outbound, which is emptied.
  std::vector<PackedMsg> TakePackets() {
    std::vector<PackedMsg> msgs;
    std::vector<fs::path> files;
    // Recursive, so packets in any subdirectory of the outbound are found as well.
    for (const auto& e : fs::recursive_directory_iterator(dir_ / "outb"))
      if (e.is_regular_file()) files.push_back(e.path());
    for (const fs::path& f : files) {
      std::vector<PackedMsg> in_file;
      // A file that is no packet adds no messages but is removed all the same, so the next call
      // sees only new packets.
      if (ReadPacket(testutil::ReadFile(f.string()), &in_file))
        msgs.insert(msgs.end(), in_file.begin(), in_file.end());
      fs::remove(f);
    }
    return msgs;
  }

  testutil::RunResult Crashmail(const std::vector<std::string>& args) {
    // Every run names the settings file and works in the temporary directory; a non-zero exit
    // fails the test and shows crashmail's output.
    std::vector<std::string> all = {"SETTINGS", dir_ / "crashmail.prefs"};
    all.insert(all.end(), args.begin(), args.end());
    testutil::RunResult r = testutil::Run(crashmail_, all, dir_.path(), 60);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    return r;
  }

  std::string crashmail_;
  testutil::TempDir dir_;
};

TEST_F(CrashmailTest, TossedNetmailReadsBack) {
  const std::string cyrillic = "\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0!";  // CP866
  PackedMsg a;
  a.orig_node = 200;
  a.orig_net = 5020;
  a.dest_node = 100;
  a.dest_net = 5020;
  a.attr = 0x0001;  // Private
  a.date = "07 Nov 00  12:34:56";
  a.to = "Birthday Robot";
  a.from = "Ivan Petrov";
  a.subject = "%ADD";
  // INTL carries the zones, nets and nodes, FMPT and TOPT the points; reading back must join them
  // into the 4D addresses 2:5020/200.3 and 2:5020/100.7.
  a.text = "\x01INTL 2:5020/100 2:5020/200\r\x01" "FMPT 3\r\x01TOPT 7\r"
           "\x01MSGID: 2:5020/200.3 1234abcd\r@NAME Ivan Petrov\r@BIRTHDAY 07/11/1970\r" +
           cyrillic + "\r";
  // From another zone, a node: zone from INTL, no points.
  PackedMsg b = a;
  b.orig_node = 33;
  b.orig_net = 333;
  b.date = "08 Nov 00  01:02:03";
  b.from = "Sergey Ivanov";
  b.subject = "%HELP";
  b.text = "\x01INTL 2:5020/100 3:333/33\r\x01TOPT 7\rHelp me\r";
  // The packet goes from the node 2:5020/200 to our point and carries both messages.
  testutil::WriteFile(dir_ / "inb/00000001.pkt", Packet({2, 5020, 200, 0}, {2, 5020, 100, 7}, {a, b}));
  Crashmail({"TOSS"});

  MsgDirBase base;
  ASSERT_TRUE(base.OpenArea(dir_ / "netmail"));
  ASSERT_EQ(base.MsgCount(), 2) << testutil::ReadFile(dir_ / "crashmail.log");
  struct Want {
    const char* from;
    const char* subject;
    const char* orig;
    const char* dest;
    MsgDateTime date;
    std::vector<std::string> body;
  };
  MsgDateTime d1, d2;
  ParseFtsDate("07 Nov 00  12:34:56", d1);
  ParseFtsDate("08 Nov 00  01:02:03", d2);
  // b carries no FMPT, so its origin reads back with point 0: "3:333/33.0".
  std::vector<Want> want = {
      {"Ivan Petrov", "%ADD", "2:5020/200.3", "2:5020/100.7", d1,
       {"@NAME Ivan Petrov", "@BIRTHDAY 07/11/1970", cyrillic}},
      {"Sergey Ivanov", "%HELP", "3:333/33.0", "2:5020/100.7", d2, {"Help me"}},
  };
  std::size_t i = 0;
  // ASSERT_LT stops on an unexpected extra message, and the check after the loop catches one too
  // few.
  for (base.SeekMsg(1); base.MsgFound(); base.NextMsg(), ++i) {
    ASSERT_LT(i, want.size());
    SCOPED_TRACE(want[i].subject);
    ASSERT_TRUE(base.OpenMsg());
    ShortStr s;
    base.GetFrom(s);
    EXPECT_EQ(s, want[i].from);
    base.GetTo(s);
    EXPECT_EQ(s, "Birthday Robot");
    base.GetSubject(s);
    EXPECT_EQ(s, want[i].subject);
    FtnAddress orig, dest;
    base.GetAddrs(orig, dest);
    EXPECT_EQ(AddrToStr4D(orig), want[i].orig);
    EXPECT_EQ(AddrToStr4D(dest), want[i].dest);
    MsgDateTime dt;
    base.GetDateWritten(dt);
    EXPECT_EQ(dt, want[i].date);
    EXPECT_TRUE(base.TestAttr(MsgAttr::Private));
    // Tossed mail is expected without the Local attribute.
    EXPECT_FALSE(base.TestAttr(MsgAttr::Local));
    // The body: every ordinary line, in order, byte for byte.
    std::vector<std::string> body;
    ShortStr line;
    base.SeekText(0);
    while (!base.TextEnd()) {
      base.ReadLine(line);
      // Only non-empty lines without a leading 0x01 are compared, so kludges are left out.
      if (!line.empty() && line[0] != '\x01') body.push_back(line.str());
    }
    EXPECT_EQ(body, want[i].body);
    ASSERT_TRUE(base.CloseMsg());
  }
  EXPECT_EQ(i, want.size());
}

TEST_F(CrashmailTest, WrittenNetmailIsPacked) {
  auto write = [&](const char* to, FtnAddress dest, const char* subject,
                   const std::vector<std::string>& body) {
    MsgDirBase base;
    ASSERT_TRUE(base.OpenArea(dir_ / "netmail"));
    ASSERT_TRUE(base.CreateMsg());
    // Each message goes from our point to an address with or without a point, so the kludges
    // written for the two cases can be compared.
    base.SetAreaFlag(kAreaNetmail, true);
    FtnAddress orig{};
    ParseAddr("2:5020/100.7", orig);
    base.SetOrigAddr(orig, true);
    base.SetFrom("Birthday Robot");
    base.SetDestAddr(dest);
    base.SetTo(to);
    base.SetSubject(subject);
    base.SetAttr(MsgAttr::Private, true);
    base.SetAttr(MsgAttr::Local, true);
    for (const std::string& l : body) base.WriteLine(l);
    ASSERT_TRUE(base.WriteMsg());
    ASSERT_TRUE(base.CloseMsg());
  };
  FtnAddress point{}, node{};
  ParseAddr("2:5020/200.3", point);
  ParseAddr("3:333/33", node);
  // crashmail keeps its high-water mark in 1.msg and never exports that
  // message: the first message written into the empty area must not be it.
  write("Ivan Petrov", point, "Added to the base", {"Hello, Ivan!", "", "\x8F\xE0\xA8\xA2\xA5\xE2"});
  write("Sergey Ivanov", node, "Help", {"See the rules."});
  ASSERT_EQ(MsgNames(), (std::vector<std::string>{"2.msg", "3.msg"}));
  // Taken before the scan, from MsgDirBase's own reading of each message.
  std::vector<std::string> serials = Serials();
  Crashmail({"SCAN"});

  std::vector<PackedMsg> msgs = TakePackets();
  ASSERT_EQ(msgs.size(), 2u) << testutil::ReadFile(dir_ / "crashmail.log");
  struct Want {
    const char* to;
    const char* subject;
    int dest_net, dest_node;
    std::vector<std::string> kludges;  // in this order, among the lines
    std::vector<std::string> body;
    const std::string& msgid;
  };
  // INTL names the destination's zone:net/node first and ours second; FMPT 7 is our point, and
  // TOPT 3 is expected only for the destination that is a point.
  std::vector<Want> want = {
      {"Ivan Petrov", "Added to the base", 5020, 200,
       {"\x01INTL 2:5020/200 2:5020/100", "\x01" "FMPT 7", "\x01TOPT 3"},
       {"Hello, Ivan!", "", "\x8F\xE0\xA8\xA2\xA5\xE2"}, serials[0]},
      {"Sergey Ivanov", "Help", 333, 33, {"\x01INTL 3:333/33 2:5020/100", "\x01" "FMPT 7"},
       {"See the rules."}, serials[1]},
  };
  for (const Want& w : want) {
    SCOPED_TRACE(w.subject);
    // The packets may hold the messages in any order, so each is found by its subject.
    auto it = std::find_if(msgs.begin(), msgs.end(), [&](const PackedMsg& m) { return m.subject == w.subject; });
    ASSERT_NE(it, msgs.end());
    EXPECT_EQ(it->from, "Birthday Robot");
    EXPECT_EQ(it->to, w.to);
    // The packed head carries our net and node only, 5020/100, with the point left to FMPT.
    EXPECT_EQ(it->orig_net, 5020);
    EXPECT_EQ(it->orig_node, 100);
    EXPECT_EQ(it->dest_net, w.dest_net);
    EXPECT_EQ(it->dest_node, w.dest_node);
    EXPECT_TRUE(it->attr & 0x0001) << it->attr;  // Private
    std::vector<std::string> lines = SplitCr(it->text);
    // The MSGID must be the first line of the packed text and equal what MsgDirBase read before
    // the scan.
    EXPECT_EQ(lines[0], w.msgid);
    for (const std::string& k : w.kludges)
      EXPECT_NE(std::find(lines.begin(), lines.end(), k), lines.end()) << k;
    // Fewer than three expected kludges means the destination is a node, and then no TOPT line may
    // appear at all.
    if (w.kludges.size() < 3) {
      EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                              [](const std::string& l) { return l.rfind("\x01TOPT", 0) == 0; }),
                0);
    }
    // Here empty lines count as body, so the blank middle line of the first message must come
    // through the packing.
    std::vector<std::string> body;
    for (const std::string& l : lines)
      if (l.empty() || l[0] != '\x01') body.push_back(l);
    EXPECT_EQ(body, w.body);
  }

  // crashmail marked what it sent, and the mark reads back.
  {
    MsgDirBase base;
    ASSERT_TRUE(base.OpenArea(dir_ / "netmail"));
    for (int n : {2, 3}) {
      // Messages 2 and 3 are opened by number; the scan must have set Sent on both.
      base.SetCurrent(n);
      ASSERT_TRUE(base.OpenMsg()) << n;
      EXPECT_TRUE(base.TestAttr(MsgAttr::Sent)) << n;
      ASSERT_TRUE(base.CloseMsg());
    }
  }

  // With crashmail's own 1.msg in the area, the next message goes above
  // everything and is the only one exported by the next scan.
  write("Petr Sidorov", node, "Later", {"One more."});
  std::vector<std::string> names = MsgNames();
  ASSERT_EQ(names.back(), "4.msg");
  Crashmail({"SCAN"});
  msgs = TakePackets();
  // The test expects the new message alone, since 2 and 3 now carry Sent.
  ASSERT_EQ(msgs.size(), 1u) << testutil::ReadFile(dir_ / "crashmail.log");
  EXPECT_EQ(msgs[0].subject, "Later");
  // Serials().back() is the newest message's MSGID, because the list runs in number order and
  // crashmail's 1.msg has none.
  EXPECT_EQ(SplitCr(msgs[0].text)[0], Serials().back());
}

}  // namespace
