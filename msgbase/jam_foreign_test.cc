// JAM areas as other FidoNet programs write them, built here byte by byte
// from the format's layout (not by JamBase): BaseMsgNum above 1, a deleted
// message in the middle (index record -1/-1, header marked deleted), no
// last-read file, addresses with and without ".0".  JamBase reads them
// without changing a byte, posts into them without touching the messages
// already there or their numbers, and writes what those programs expect.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "msgbase/jambase.h"
#include "msgbase/msgbase_testing.h"
#include "tests/testutil.h"
#include "text/littleendian.h"

namespace {

using msgtest::Addr;
using testutil::Exists;
using testutil::ReadFile;
using testutil::WriteFile;

using Subfields = std::vector<std::pair<std::uint16_t, std::string>>;

struct ForeignMsg {
  Subfields subs;
  std::string body;
  std::uint32_t attr;
  bool deleted;
};

struct Area {
  std::string jhr, jdx, jdt;
};

constexpr std::uint32_t kBase = 10;

// Header info, then one header per message; deleted messages keep their
// header (attribute 0x80000000) and get the index record -1/-1.
Area BuildArea(const std::vector<ForeignMsg>& msgs) {
  Area a;
  std::string& h = a.jhr;
  h = std::string("JAM\0", 4);
  AppendLE32(h, 1000000000u);  // DateCreated
  AppendLE32(h, 7);            // ModCounter
  std::uint32_t active = 0;
  for (const ForeignMsg& m : msgs) active += m.deleted ? 0 : 1;
  AppendLE32(h, active);       // ActiveMsgs
  AppendLE32(h, 0xFFFFFFFFu);  // PasswordCRC
  AppendLE32(h, kBase);        // BaseMsgNum
  h += std::string(1000, '\0');
  for (std::size_t i = 0; i < msgs.size(); ++i) {
    const ForeignMsg& m = msgs[i];
    std::string subs;
    for (const auto& [id, data] : m.subs) {
      AppendLE16(subs, id);
      AppendLE16(subs, 0);
      AppendLE32(subs, static_cast<std::uint32_t>(data.size()));
      subs += data;
    }
    const auto at = static_cast<std::uint32_t>(h.size());
    h += std::string("JAM\0", 4);
    AppendLE16(h, 1);  // Revision
    AppendLE16(h, 0);
    AppendLE32(h, static_cast<std::uint32_t>(subs.size()));
    AppendLE32(h, 0);            // TimesRead
    AppendLE32(h, 0xFFFFFFFFu);  // MSGIDcrc
    AppendLE32(h, 0xFFFFFFFFu);  // REPLYcrc
    for (int k = 0; k < 3; ++k) AppendLE32(h, 0);
    AppendLE32(h, 1013512334u);  // DateWritten
    AppendLE32(h, 0);
    AppendLE32(h, 1013512334u);  // DateProcessed
    AppendLE32(h, kBase + static_cast<std::uint32_t>(i));
    AppendLE32(h, m.attr | (m.deleted ? 0x80000000u : 0));
    AppendLE32(h, 0);
    AppendLE32(h, static_cast<std::uint32_t>(a.jdt.size()));
    AppendLE32(h, static_cast<std::uint32_t>(m.body.size()));
    AppendLE32(h, 0xFFFFFFFFu);
    AppendLE32(h, 0);
    h += subs;
    a.jdt += m.body;
    AppendLE32(a.jdx, m.deleted ? 0xFFFFFFFFu : 0x12345678u);
    AppendLE32(a.jdx, m.deleted ? 0xFFFFFFFFu : at);
  }
  return a;
}

// Message 10: echomail, OADDRESS in the old 4D form; 11: deleted; 12:
// netmail to a point, OADDRESS without ".0".
const std::vector<ForeignMsg> kMsgs = {
    {{{2, "Ivan"}, {0, "2:5020/1.0"}, {3, "All"}, {6, "First"}, {4, "2:5020/1 11111111"}},
     "Hello\r",
     0x01000000u,
     false},
    {{{2, "Gone"}, {0, "2:5020/1"}, {3, "All"}, {6, "Deleted"}}, "Deleted text\r", 0x01000000u, true},
    {{{2, "Petr"}, {0, "2:5020/1"}, {3, "Vasya"}, {1, "2:333/4.5"}, {6, "Third"}},
     "To a point\r",
     0x02000000u,
     false},
};

Subfields SubfieldsAt(const std::string& hdr, std::size_t off) {
  std::vector<jam::Subfield> subs;
  auto* p = reinterpret_cast<const std::uint8_t*>(hdr.data()) + off;
  EXPECT_EQ(jam::WalkSubfields(p + 76, hdr.size() - off - 76, LE32At(hdr, off + 8), subs),
            jam::WalkResult::Ok);
  Subfields out;
  for (const auto& s : subs) out.emplace_back(s.LoID, std::string(s.Data));
  return out;
}

class JamForeignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Write(BuildArea(kMsgs));
    before_ = Read();
  }
  std::string Base() const { return dir_ / "echo"; }
  std::string File(const char* ext) const { return Base() + "." + ext; }
  void Write(const Area& a) {
    WriteFile(File("jhr"), a.jhr);
    WriteFile(File("jdx"), a.jdx);
    WriteFile(File("jdt"), a.jdt);
  }
  Area Read() const { return Area{ReadFile(File("jhr")), ReadFile(File("jdx")), ReadFile(File("jdt"))}; }
  // The files as they were but for the header info.
  void ExpectMessagesUntouched() const {
    Area now = Read();
    ASSERT_GE(now.jhr.size(), before_.jhr.size());
    EXPECT_EQ(now.jhr.substr(0, 20), before_.jhr.substr(0, 20).replace(8, 8, now.jhr.substr(8, 8)));
    EXPECT_EQ(LE32At(now.jhr, 20), kBase);
    EXPECT_EQ(now.jhr.substr(24, before_.jhr.size() - 24), before_.jhr.substr(24));
    EXPECT_EQ(now.jdx.substr(0, before_.jdx.size()), before_.jdx);
    EXPECT_EQ(now.jdt.substr(0, before_.jdt.size()), before_.jdt);
  }

  testutil::TempDir dir_;
  Area before_;
};

// No last-read file, a deleted message in the middle: the area opens and
// reads, the numbers are BaseMsgNum + index position, nothing is written.
TEST_F(JamForeignTest, ReadsWithoutChangingAByte) {
  {
    JamBase b;
    EXPECT_TRUE(b.AreaExists(ShortStr(Base())));
    ASSERT_TRUE(b.OpenArea(ShortStr(Base()))) << std::hex << b.GetError();
    EXPECT_EQ(b.MsgCount(), 2);
    EXPECT_EQ(b.HighMsg(), 12);
    EXPECT_TRUE(b.MsgExists(10));
    EXPECT_FALSE(b.MsgExists(11));
    EXPECT_TRUE(b.MsgExists(12));
    struct Seen {
      std::int32_t num;
      std::string from, subject, orig, dest;
      std::vector<std::string> lines;
    };
    std::vector<Seen> seen;
    for (b.SeekMsg(1); b.MsgFound(); b.NextMsg()) {
      ASSERT_TRUE(b.OpenMsg());
      Seen s;
      s.num = b.CurrentMsg();
      ShortStr t;
      b.GetFrom(t);
      s.from = t.str();
      b.GetSubject(t);
      s.subject = t.str();
      FtnAddress o, d;
      b.GetAddrs(o, d);
      s.orig = AddrToStr4D(o).str();
      s.dest = AddrToStr4D(d).str();
      s.lines = msgtest::Lines(b);
      seen.push_back(s);
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].num, 10);
    EXPECT_EQ(seen[0].from, "Ivan");
    EXPECT_EQ(seen[0].orig, "2:5020/1.0");  // "2:5020/1.0" read as written
    EXPECT_EQ(seen[0].dest, "0:0/0.0");     // echomail: no DADDRESS
    EXPECT_EQ(seen[0].lines, (std::vector<std::string>{"\x01MSGID: 2:5020/1 11111111", "Hello"}));
    EXPECT_EQ(seen[1].num, 12);
    EXPECT_EQ(seen[1].subject, "Third");
    EXPECT_EQ(seen[1].orig, "2:5020/1.0");  // "2:5020/1"
    EXPECT_EQ(seen[1].dest, "2:333/4.5");   // DADDRESS, outside a netmail area too
    EXPECT_EQ(seen[1].lines, (std::vector<std::string>{"To a point"}));
    b.SeekMsg(11);
    EXPECT_EQ(b.CurrentMsg(), 12);
    b.PrevMsg();
    EXPECT_EQ(b.CurrentMsg(), 10);
    b.SetCurrent(11);
    EXPECT_FALSE(b.OpenMsg());
    EXPECT_EQ(b.GetLastRead(1), 0);
  }
  Area now = Read();
  EXPECT_EQ(now.jhr, before_.jhr);
  EXPECT_EQ(now.jdx, before_.jdx);
  EXPECT_EQ(now.jdt, before_.jdt);
  EXPECT_FALSE(Exists(File("jlr")));
}

// Posting: the new message is number BaseMsgNum + index records (13), its
// header and text appended, its record after the others; ActiveMsgs and
// ModCounter grow by one; the messages already there keep every byte.
// What is written: no DADDRESS for echomail, addresses without ".0", names
// and subject cut to 100 bytes.
TEST_F(JamForeignTest, PostsWithoutTouchingTheMessagesThere) {
  const std::string longName(150, 'N'), longSubject(200, 'S');
  {
    JamBase b;
    ASSERT_TRUE(b.OpenArea(ShortStr(Base())));
    ASSERT_TRUE(b.CreateMsg());
    EXPECT_EQ(b.CurrentMsg(), 13);
    b.SetAreaFlag(kAreaEchomail, true);
    b.SetOrigAddr(Addr(2, 5020, 9999, 0), true);
    b.SetFrom(ShortStr(longName));
    b.SetDestAddr(Addr(0, 0, 0, 0));
    b.SetTo("All");
    b.SetSubject(ShortStr(longSubject));
    b.WriteLine("Happy birthday!");
    ASSERT_TRUE(b.WriteMsg());
    EXPECT_EQ(b.CurrentMsg(), 13);
    EXPECT_EQ(b.MsgCount(), 3);
    b.CloseMsg();
    // Netmail to a node and to a point.
    for (FtnAddress dest : {Addr(2, 333, 4, 0), Addr(2, 333, 4, 5)}) {
      ASSERT_TRUE(b.CreateMsg());
      b.SetAreaFlag(kAreaNetmail, true);
      b.SetOrigAddr(Addr(2, 5020, 9999, 1), true);
      b.SetFrom("Robot");
      b.SetDestAddr(dest);
      b.SetTo("Vasya");
      b.SetSubject("Card");
      b.WriteLine("Card text");
      ASSERT_TRUE(b.WriteMsg());
      b.CloseMsg();
    }
  }
  ExpectMessagesUntouched();
  const Area a = Read();
  EXPECT_EQ(LE32At(a.jhr, 8), 10u);   // ModCounter 7 + 3
  EXPECT_EQ(LE32At(a.jhr, 12), 5u);   // ActiveMsgs 2 + 3
  EXPECT_EQ(LE32At(a.jhr, 20), kBase);
  ASSERT_EQ(a.jdx.size(), 48u);
  // Index records: UserCRC, then HdrOffset.
  const std::size_t h13 = LE32At(a.jdx, 28), h14 = LE32At(a.jdx, 36), h15 = LE32At(a.jdx, 44);
  EXPECT_EQ(h13, before_.jhr.size());
  EXPECT_EQ(LE32At(a.jdx, 24), jam::Crc("All"));
  EXPECT_EQ(LE32At(a.jhr, h13 + 48), 13u);  // MessageNumber
  EXPECT_EQ(LE32At(a.jhr, h14 + 48), 14u);
  EXPECT_EQ(LE32At(a.jhr, h15 + 48), 15u);
  EXPECT_EQ(LE32At(a.jhr, h13 + 60), before_.jdt.size());  // TxtOffset
  EXPECT_EQ(a.jdt.substr(before_.jdt.size(), 16), "Happy birthday!\r");
  Subfields s13 = SubfieldsAt(a.jhr, h13);
  ASSERT_EQ(s13.size(), 5u);
  EXPECT_EQ(Subfields(s13.begin(), s13.begin() + 4),
            (Subfields{{2, longName.substr(0, 100)},
                       {0, "2:5020/9999"},
                       {3, "All"},
                       {6, longSubject.substr(0, 100)}}));
  EXPECT_EQ(s13[4].first, jam::sf::MsgId);
  EXPECT_EQ(s13[4].second.substr(0, 12), "2:5020/9999 ");
  Subfields s14 = SubfieldsAt(a.jhr, h14), s15 = SubfieldsAt(a.jhr, h15);
  EXPECT_EQ(Subfields(s14.begin(), s14.begin() + 4),
            (Subfields{{2, "Robot"}, {0, "2:5020/9999.1"}, {3, "Vasya"}, {1, "2:333/4"}}));
  EXPECT_EQ(s15[3], (std::pair<std::uint16_t, std::string>{1, "2:333/4.5"}));

  // Read back, the new messages follow the others.
  JamBase r;
  ASSERT_TRUE(r.OpenArea(ShortStr(Base())));
  std::vector<std::int32_t> nums;
  for (r.SeekMsg(1); r.MsgFound(); r.NextMsg()) nums.push_back(r.CurrentMsg());
  EXPECT_EQ(nums, (std::vector<std::int32_t>{10, 12, 13, 14, 15}));
  r.SeekMsg(15);
  ASSERT_TRUE(r.OpenMsg());
  FtnAddress o, d;
  r.GetAddrs(o, d);
  EXPECT_EQ(o, Addr(2, 5020, 9999, 1));
  EXPECT_EQ(d, Addr(2, 333, 4, 5));
}

// Deleting the published way keeps the numbers of the others; a last-read
// value makes the last-read file.
TEST_F(JamForeignTest, DeletesAndStoresLastReadAsOthersDo) {
  {
    JamBase b;
    ASSERT_TRUE(b.OpenArea(ShortStr(Base())));
    b.SeekMsg(10);
    ASSERT_TRUE(b.DeleteMsg());
    b.SetLastRead(3, 12);
    EXPECT_EQ(b.GetLastRead(3), 12);
  }
  const Area a = Read();
  EXPECT_EQ(a.jdx, std::string(16, '\xFF') + before_.jdx.substr(16));
  EXPECT_EQ(LE32At(a.jhr, 12), 1u);  // ActiveMsgs
  EXPECT_EQ(LE32At(a.jhr, 8), 8u);   // ModCounter
  EXPECT_EQ(LE32At(a.jhr, 1024 + 52), 0x81000000u);
  const std::string lr = ReadFile(File("jlr"));
  ASSERT_EQ(lr.size(), 16u);
  EXPECT_EQ(LE32At(lr, 4), 3u);
  EXPECT_EQ(LE32At(lr, 8), 12u);
  EXPECT_EQ(LE32At(lr, 12), 12u);
  JamBase r;
  ASSERT_TRUE(r.OpenArea(ShortStr(Base())));
  r.SeekMsg(1);
  EXPECT_EQ(r.CurrentMsg(), 12);
  ASSERT_TRUE(r.OpenMsg());
  EXPECT_EQ(msgtest::Lines(r).back(), "To a point");
}

}  // namespace
