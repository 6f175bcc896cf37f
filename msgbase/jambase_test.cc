#include "msgbase/jambase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "msgbase/msgbase_testing.h"
#include "tests/testutil.h"
#include "text/littleendian.h"

namespace {

using msgtest::Addr;
using msgtest::Date;
using msgtest::Lines;

using testutil::ReadFile;
using testutil::WriteFile;

void PatchU32(const std::string& file, std::size_t off, std::uint32_t v) {
  std::string b = ReadFile(file);
  SetLE32At(b, off, v);
  WriteFile(file, b);
}

// The subfields of the message header at `off` of a header file.
std::vector<std::pair<std::uint16_t, std::string>> SubfieldsAt(const std::string& hdr,
                                                                 std::size_t off) {
  std::vector<jam::Subfield> subs;
  auto* p = reinterpret_cast<const std::uint8_t*>(hdr.data()) + off;
  EXPECT_EQ(jam::WalkSubfields(p + jam::kMsgHeaderSize, hdr.size() - off - jam::kMsgHeaderSize,
                               LE32At(hdr, off + 8), subs),
            jam::WalkResult::Ok);
  std::vector<std::pair<std::uint16_t, std::string>> out;
  for (const auto& s : subs) out.emplace_back(s.LoID, std::string(s.Data));
  return out;
}

// A message as the posting layer stores it.
struct Post {
  ShortStr from = "Robot", to = "All", subject = "Birthdays";
  FtnAddress orig = Addr(2, 111, 22, 0), dest = Addr(0, 0, 0, 0);
  std::vector<std::string> body = {"Hello"};
};

class JamBaseTest : public ::testing::Test {
 protected:
  std::string Base() const { return dir_ / "area"; }
  std::string File(const char* ext) const { return Base() + "." + ext; }
  std::string Hdr() const { return ReadFile(File("jhr")); }

  // Stores one message through the writer's calling order.
  static void Store(JamBase& b, const Post& p, std::uint32_t areaFlag = kAreaEchomail) {
    ASSERT_TRUE(b.CreateMsg());
    b.SetAreaFlag(areaFlag, true);
    b.SetOrigAddr(p.orig, true);
    b.SetFrom(p.from);
    b.SetDestAddr(p.dest);
    b.SetTo(p.to);
    b.SetSubject(p.subject);
    for (const auto& l : p.body) b.WriteLine(ShortStr(l));
    ASSERT_TRUE(b.WriteMsg());
    EXPECT_TRUE(b.CloseMsg());
  }
  // A closed area holding messages with the given bodies.
  void MakeArea(const std::vector<std::string>& bodies) {
    JamBase b;
    ASSERT_TRUE(b.CreateArea(ShortStr(Base())));
    for (const auto& t : bodies) {
      Post p;
      p.body = {t};
      Store(b, p);
    }
  }
  static std::string Text(JamBase& b) {
    std::string t(static_cast<std::size_t>(b.TextSize()), '\0');
    b.SeekText(0);
    for (std::size_t at = 0; at < t.size(); at += 30000)
      b.ReadText(static_cast<std::uint16_t>(std::min<std::size_t>(30000, t.size() - at)), &t[at]);
    return t;
  }
  // Every file of the area, to check that nothing was written.
  std::vector<std::string> Snapshot() const {
    std::vector<std::string> s;
    for (const char* e : {"jhr", "jdx", "jdt", "jlr"})
      s.push_back(testutil::Exists(File(e)) ? ReadFile(File(e)) : "<missing>");
    return s;
  }

  testutil::TempDir dir_;
};

TEST_F(JamBaseTest, NewAreaHasHeaderInfoAndEmptyFilesInLowerCase) {
  JamBase b;
  ASSERT_TRUE(b.CreateArea(ShortStr(dir_ / "sub/dir/area")));
  EXPECT_TRUE(b.IsOpen());
  EXPECT_EQ(b.MsgCount(), 0);
  b.CloseArea();
  EXPECT_FALSE(b.IsOpen());
  std::string h = ReadFile(dir_ / "sub/dir/area.jhr");
  ASSERT_EQ(h.size(), 1024u);
  EXPECT_EQ(h.substr(0, 4), std::string("JAM\0", 4));
  MsgDateTime now, created;
  GetMsgNow(now);
  UnixToMsgDate(created, static_cast<std::int32_t>(LE32At(h, 4)));
  EXPECT_EQ(created.Year, now.Year);
  EXPECT_EQ(created.Day, now.Day);
  EXPECT_EQ(LE32At(h, 8), 0u);            // ModCounter
  EXPECT_EQ(LE32At(h, 12), 0u);           // ActiveMsgs
  EXPECT_EQ(LE32At(h, 16), 0xFFFFFFFFu);  // PasswordCRC
  EXPECT_EQ(LE32At(h, 20), 1u);           // BaseMsgNum
  EXPECT_EQ(h.substr(24), std::string(1000, '\0'));
  for (const char* e : {"jdx", "jdt", "jlr"}) EXPECT_EQ(ReadFile(dir_ / "sub/dir/area." + e), "") << e;
  // A trailing "." is not doubled.
  JamBase c;
  ASSERT_TRUE(c.OpenArea(ShortStr(dir_ / "sub/dir/area.")));
  EXPECT_EQ(c.GetBasePath(), ShortStr(dir_ / "sub/dir/area."));
}

TEST_F(JamBaseTest, FirstMessageLayout) {
  {
    JamBase b;
    ASSERT_TRUE(b.CreateArea(ShortStr(Base())));
    ASSERT_TRUE(b.CreateMsg());
    EXPECT_EQ(b.CurrentMsg(), 1);
    b.SetAreaFlag(kAreaEchomail, true);
    b.SetOrigAddr(Addr(2, 111, 22, 3), true);
    b.SetFrom("Robot");
    b.SetTo("All");
    b.SetSubject("Hi");
    b.SetDateWritten(Date(2000, 11, 7, 12, 34, 56));
    b.SetDateArrived(Date(2000, 11, 8, 1, 2, 3));
    b.SetAttr(MsgAttr::Local, true);
    b.SetAttr(MsgAttr::Private, true);
    b.WriteLine("Line one");
    b.WriteLine("");
    ASSERT_TRUE(b.WriteMsg());
    b.CloseMsg();
  }
  std::string h = Hdr();
  EXPECT_EQ(LE32At(h, 8), 1u);   // ModCounter
  EXPECT_EQ(LE32At(h, 12), 1u);  // ActiveMsgs
  ASSERT_GE(h.size(), 1024u + 76u);
  const std::size_t m = 1024;
  EXPECT_EQ(h.substr(m, 4), std::string("JAM\0", 4));
  EXPECT_EQ(LE16At(h, m + 4), 1);  // Revision
  auto subs = SubfieldsAt(h, m);
  ASSERT_EQ(subs.size(), 5u);
  std::string msgid = subs[4].second;
  EXPECT_EQ(msgid.substr(0, 11), "2:111/22.3 ");
  // Echomail has no destination: no DADDRESS.
  EXPECT_EQ(subs, (std::vector<std::pair<std::uint16_t, std::string>>{
                      {jam::sf::SenderName, "Robot"},
                      {jam::sf::OAddress, "2:111/22.3"},
                      {jam::sf::ReceiverName, "All"},
                      {jam::sf::Subject, "Hi"},
                      {jam::sf::MsgId, msgid}}));
  std::uint32_t sublen = 0;
  for (const auto& s : subs) sublen += 8 + static_cast<std::uint32_t>(s.second.size());
  EXPECT_EQ(LE32At(h, m + 8), sublen);
  EXPECT_EQ(h.size(), m + 76 + sublen);
  EXPECT_EQ(LE32At(h, m + 12), 0u);                 // TimesRead
  EXPECT_EQ(LE32At(h, m + 16), jam::Crc(msgid));    // MSGIDcrc
  EXPECT_EQ(LE32At(h, m + 20), 0xFFFFFFFFu);        // REPLYcrc
  EXPECT_EQ(LE32At(h, m + 36), 973600496u);         // 2000-11-07 12:34:56
  EXPECT_EQ(LE32At(h, m + 40), 0u);                 // DateReceived
  EXPECT_EQ(LE32At(h, m + 44), 973645323u);         // 2000-11-08 01:02:03
  EXPECT_EQ(LE32At(h, m + 48), 1u);                 // MessageNumber
  EXPECT_EQ(LE32At(h, m + 52), 0x01000005u);        // TYPEECHO, PRIVATE, LOCAL
  EXPECT_EQ(LE32At(h, m + 56), 0u);
  EXPECT_EQ(LE32At(h, m + 60), 0u);                 // TxtOffset
  EXPECT_EQ(LE32At(h, m + 64), 10u);                // TxtLen
  EXPECT_EQ(LE32At(h, m + 68), 0xFFFFFFFFu);        // PasswordCRC
  std::string idx = ReadFile(File("jdx"));
  ASSERT_EQ(idx.size(), 8u);
  EXPECT_EQ(LE32At(idx, 0), jam::Crc("All"));
  EXPECT_EQ(LE32At(idx, 4), 1024u);
  EXPECT_EQ(ReadFile(File("jdt")), "Line one\r\r");
}

// A netmail text: the address lines become OADDRESS and DADDRESS, the MSGID
// and SEEN-BY lines subfields, and only the body reaches the text file.
TEST_F(JamBaseTest, NetmailTextSubfieldsAndReadBack) {
  {
    JamBase b;
    ASSERT_TRUE(b.CreateArea(ShortStr(Base())));
    ASSERT_TRUE(b.CreateMsg());
    b.SetAreaFlag(kAreaEchomail, true);  // the poster sets both in a netmail area
    b.SetAreaFlag(kAreaNetmail, true);
    b.SetFrom("Robot");
    b.SetTo("Vasya");
    b.SetSubject("Card");
    for (const char* l : {"\x01MSGID: 2:111/22 12345678", "\x01INTL 2:333/4 2:111/22", "Hello",
                          "SEEN-BY: 111/22"})
      b.WriteLine(l);
    ASSERT_TRUE(b.WriteMsg());
  }
  std::string h = Hdr();
  EXPECT_EQ(SubfieldsAt(h, 1024), (std::vector<std::pair<std::uint16_t, std::string>>{
                                      {jam::sf::SenderName, "Robot"},
                                      {jam::sf::OAddress, "2:111/22"},  // no ".0" for a node
                                      {jam::sf::ReceiverName, "Vasya"},
                                      {jam::sf::DAddress, "2:333/4"},
                                      {jam::sf::Subject, "Card"},
                                      {jam::sf::MsgId, "2:111/22 12345678"},
                                      {jam::sf::SeenBy2D, "111/22"}}));
  EXPECT_EQ(LE32At(h, 1024 + 16), jam::Crc("2:111/22 12345678"));
  // A netmail message is of that kind only.
  EXPECT_EQ(LE32At(h, 1024 + 52), jam::attr::TypeNet);
  EXPECT_EQ(ReadFile(File("jdt")), "Hello\r");

  JamBase r;
  ASSERT_TRUE(r.OpenArea(ShortStr(Base())));
  r.SeekMsg(1);
  ASSERT_TRUE(r.OpenMsg());
  EXPECT_EQ(Lines(r), (std::vector<std::string>{"\x01MSGID: 2:111/22 12345678", "Hello",
                                                "SEEN-BY: 111/22"}));
  FtnAddress o = Addr(9, 9, 9, 9), d = Addr(9, 9, 9, 9);
  r.GetAddrs(o, d);
  EXPECT_EQ(o, Addr(2, 111, 22, 0));
  EXPECT_EQ(d, Addr(2, 333, 4, 0));  // DADDRESS, though no INTL line is made outside netmail
  r.SetAreaFlag(kAreaNetmail, true);
  ASSERT_TRUE(r.OpenMsg());
  EXPECT_EQ(Lines(r), (std::vector<std::string>{"\x01MSGID: 2:111/22 12345678",
                                                "\x01INTL 2:333/4 2:111/22", "Hello",
                                                "SEEN-BY: 111/22"}));
  r.GetAddrs(o, d);
  EXPECT_EQ(d, Addr(2, 333, 4, 0));
  ShortStr s;
  r.GetTo(s);
  EXPECT_EQ(s, "Vasya");
  EXPECT_TRUE(r.TestAttr(jam::attr::TypeNet));
  EXPECT_FALSE(r.TestAttr(jam::attr::TypeEcho));
}

// Write, then read back, in and out of netmail areas: header values, dates,
// attributes and every kind of line come back in the order the format gives
// them (kludges, body, Via, SEEN-BY, PATH).
TEST_F(JamBaseTest, RoundTrips) {
  struct Case {
    const char* name;
    std::uint32_t flags;
    FtnAddress orig, dest;
    std::vector<std::string> lines;     // written after the address kludges
    std::vector<std::string> expected;  // read back, after the MSGID line
    std::uint32_t attrBits;
  };
  const std::string cp866 = "\x8F\xE0\xA8\xA2\xA5\xE2 \xA2\xE1\xA5\xAC";  // "Привет всем"
  std::vector<Case> cases = {
      {"echomail with every kind of line",
       kAreaEchomail,
       Addr(2, 5020, 1, 0),
       Addr(0, 0, 0, 0),
       {"\x01PID: Morvelt", "\x01REPLY: 2:5020/2 0badf00d", "\x01" "FLAGS: NPD",
        "\x01TZUTC: 0300", "\x01" "FLAGS X", cp866, "SEEN-BY: 5020/1 2", "", "Body",
        "\x01Via 2:5020/1 @20000101", "\x01PATH: 5020/1"},
       {"\x01PID: Morvelt", "\x01REPLY: 2:5020/2 0badf00d", "\x01" "FLAGS: NPD",
        "\x01TZUTC: 0300", "\x01" "FLAGS X", cp866, "", "Body", "\x01Via 2:5020/1 @20000101",
        "SEEN-BY: 5020/1 2", "\x01PATH: 5020/1"},
       jam::attr::TypeEcho},
      {"netmail from a point to a point",
       kAreaEchomail | kAreaNetmail,
       Addr(2, 5020, 1, 7),
       Addr(1, 2, 3, 4),
       {"Hi"},
       {"\x01INTL 1:2/3 2:5020/1", "\x01" "FMPT 7", "\x01TOPT 4", "Hi"},
       jam::attr::TypeNet},
      {"local area", kAreaLocal, Addr(2, 5020, 1, 0), Addr(0, 0, 0, 0), {"x"}, {"x"},
       jam::attr::TypeLocal},
      {"netmail with negative fields", kAreaNetmail, Addr(-1, -2, -3, 0), Addr(2, 1, 1, 0),
       {"y"}, {"\x01INTL 2:1/1 -1:-2/-3", "y"}, jam::attr::TypeNet},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::TempDir dir;
    ShortStr path(dir / "area");
    {
      JamBase b;
      ASSERT_TRUE(b.CreateArea(path));
      ASSERT_TRUE(b.CreateMsg());
      b.SetAreaFlag(c.flags, true);
      b.SetOrigAddr(c.orig, true);
      b.SetFrom("\x80\xAB\xA5\xAA\xE1\xA5\xA9");  // CP866 name: bytes above 0x7F
      b.SetDestAddr(c.dest);
      b.SetTo("All");
      b.SetSubject("Subject");
      b.SetDateWritten(Date(2024, 2, 29, 23, 59, 58));
      b.SetDateArrived(Date(1999, 12, 31, 0, 0, 0));
      b.SetAttr(MsgAttr::Crash, true);
      b.SetAttr(MsgAttr::FileRequest, true);
      for (const auto& l : c.lines) b.WriteLine(ShortStr(l));
      ASSERT_TRUE(b.WriteMsg());
    }
    JamBase r;
    ASSERT_TRUE(r.OpenArea(path));
    r.SetAreaFlag(c.flags, true);
    r.SeekMsg(1);
    ASSERT_TRUE(r.MsgFound());
    ASSERT_TRUE(r.OpenMsg());
    std::vector<std::string> lines = Lines(r);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].substr(0, 8), "\x01MSGID: ");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), c.expected);
    ShortStr s;
    r.GetFrom(s);
    EXPECT_EQ(s, "\x80\xAB\xA5\xAA\xE1\xA5\xA9");
    r.GetSubject(s);
    EXPECT_EQ(s, "Subject");  // also as ENCLOSEDFREQ, the FileRequest attribute being set
    FtnAddress o, d;
    r.GetAddrs(o, d);
    EXPECT_EQ(o, c.orig);
    if (c.flags & kAreaNetmail) {
      EXPECT_EQ(d, c.dest);
    }
    MsgDateTime dt;
    r.GetDateWritten(dt);
    EXPECT_EQ(dt, Date(2024, 2, 29, 23, 59, 58));
    r.GetDateArrived(dt);
    EXPECT_EQ(dt, Date(1999, 12, 31, 0, 0, 0));
    EXPECT_EQ(r.MessageHeader().Attribute(),
              c.attrBits | jam::attr::Crash | jam::attr::FileRequest);
    EXPECT_TRUE(r.TestAttr(MsgAttr::Crash));
    EXPECT_FALSE(r.TestAttr(MsgAttr::Hold));
    // The kludge-only read stops before the body.
    ASSERT_TRUE(r.OpenMsgKludges());
    for (const auto& l : Lines(r)) EXPECT_EQ(l[0], '\x01') << l;
  }
}

TEST_F(JamBaseTest, AttributesDatesAndNumbers) {
  MakeArea({"a", "b", "c"});
  JamBase b;
  ASSERT_TRUE(b.OpenArea(ShortStr(Base())));
  EXPECT_EQ(b.HighMsg(), 3);
  EXPECT_EQ(b.MsgCount(), 3);
  EXPECT_TRUE(b.MsgExists(1));
  EXPECT_TRUE(b.MsgExists(3));
  EXPECT_FALSE(b.MsgExists(0));
  EXPECT_FALSE(b.MsgExists(4));
  b.SetMsgUid(2);
  EXPECT_EQ(b.GetMsgUid(), 2);
  ASSERT_TRUE(b.OpenMsg());
  EXPECT_FALSE(b.TestAttr(MsgAttr::IsReturnReceipt));
  b.SetAttr(MsgAttr::IsReturnReceipt, true);  // no place for it
  EXPECT_FALSE(b.TestAttr(MsgAttr::IsReturnReceipt));
  b.SetAttr(jam::attr::TypeNet, true);
  EXPECT_EQ(b.MessageHeader().Attribute() & jam::attr::TypeNet, jam::attr::TypeNet);
  b.SetAttr(jam::attr::TypeEcho, false);
  EXPECT_FALSE(b.TestAttr(jam::attr::TypeEcho));
  EXPECT_TRUE(b.CloseMsg());
  EXPECT_FALSE(b.CloseMsg());  // twice is harmless
}

// An area whose numbers start above 1 (purged by another program): the
// index positions count from BaseMsgNum.
TEST_F(JamBaseTest, NumbersCountFromBaseMsgNum) {
  MakeArea({"a", "b"});
  PatchU32(File("jhr"), 20, 100);
  JamBase b;
  ASSERT_TRUE(b.OpenArea(ShortStr(Base())));
  EXPECT_EQ(b.HighMsg(), 101);
  EXPECT_FALSE(b.MsgExists(99));
  EXPECT_FALSE(b.MsgExists(102));
  b.SeekMsg(1);
  ASSERT_EQ(b.CurrentMsg(), 100);
  ASSERT_TRUE(b.OpenMsg());
  EXPECT_EQ(Lines(b).back(), "a");
  Post p;
  p.body = {"c"};
  Store(b, p);
  EXPECT_EQ(b.CurrentMsg(), 102);
  EXPECT_EQ(b.MessageHeader().MessageNumber(), 102u);
  b.SetCurrent(101);
  ASSERT_TRUE(b.DeleteMsg());
  b.NextMsg();
  ASSERT_EQ(b.CurrentMsg(), 102);  // numbers stay
  ASSERT_TRUE(b.OpenMsg());
  EXPECT_EQ(Lines(b).back(), "c");
  b.PrevMsg();
  EXPECT_EQ(b.CurrentMsg(), 100);
}

// Dates are signed seconds since 1970, whatever another program stored.
TEST_F(JamBaseTest, DatesAreSignedSeconds) {
  MakeArea({"x"});
  struct {
    std::uint32_t stamp;
    MsgDateTime date;
  } table[] = {
      {0, Date(1970, 1, 1, 0, 0, 0)},
      {0x7FFFFFFF, Date(2038, 1, 19, 3, 14, 7)},
      {0x80000000, Date(1901, 12, 13, 20, 45, 52)},
      {0xFFFFFFFF, Date(1969, 12, 31, 23, 59, 59)},
  };
  for (const auto& t : table) {
    PatchU32(File("jhr"), 1024 + 36, t.stamp);
    PatchU32(File("jhr"), 1024 + 44, t.stamp);
    JamBase b;
    ASSERT_TRUE(b.OpenArea(ShortStr(Base())));
    b.SeekMsg(1);
    ASSERT_TRUE(b.OpenMsg());
    MsgDateTime w, a;
    b.GetDateWritten(w);
    b.GetDateArrived(a);
    EXPECT_EQ(w, t.date) << std::hex << t.stamp;
    EXPECT_EQ(a, t.date) << std::hex << t.stamp;
    b.SetDateWritten(t.date);
    EXPECT_EQ(b.MessageHeader().DateWritten(), t.stamp);
  }
}

// A deleted message keeps its index record, marked, and its number; the
// header gets the deleted attribute; ActiveMsgs counts the others.
TEST_F(JamBaseTest, DeleteKeepsTheNumbers) {
  MakeArea({"one", "two", "three"});
  const std::string hdr0 = Hdr(), idx0 = ReadFile(File("jdx"));
  const std::size_t second = LE32At(idx0, 12);
  {
    JamBase b;
    ASSERT_TRUE(b.OpenArea(ShortStr(Base())));
    b.SeekMsg(2);
    ASSERT_TRUE(b.DeleteMsg());
    EXPECT_EQ(b.MsgCount(), 2);
    EXPECT_EQ(b.HighMsg(), 3);
    EXPECT_FALSE(b.MsgExists(2));
    EXPECT_EQ(b.CurrentMsg(), 2);
    b.NextMsg();
    ASSERT_EQ(b.CurrentMsg(), 3);
    ASSERT_TRUE(b.OpenMsg());
    EXPECT_EQ(Lines(b).back(), "three");
    EXPECT_EQ(b.MessageHeader().MessageNumber(), 3u);
    b.PrevMsg();
    EXPECT_EQ(b.CurrentMsg(), 1);
    b.PrevMsg();
    EXPECT_EQ(b.CurrentMsg(), 0);
    b.SetCurrent(2);
    EXPECT_FALSE(b.DeleteMsg());  // already deleted
    b.SetCurrent(4);
    EXPECT_FALSE(b.DeleteMsg());  // no such message
    // The next message gets the number after the last record.
    Post p;
    p.body = {"four"};
    Store(b, p);
    EXPECT_EQ(b.CurrentMsg(), 4);
    // Deleting the last message: HighMsg passes over it.
    ASSERT_TRUE(b.DeleteMsg());
    EXPECT_EQ(b.HighMsg(), 3);
  }
  std::string h = Hdr(), idx = ReadFile(File("jdx"));
  EXPECT_EQ(LE32At(h, 12), 2u);  // ActiveMsgs
  EXPECT_EQ(LE32At(h, 8), 6u);   // ModCounter: four posts and two deletions
  ASSERT_EQ(idx.size(), 32u);
  EXPECT_EQ(idx.substr(0, 8), idx0.substr(0, 8));
  EXPECT_EQ(idx.substr(8, 8), std::string(8, '\xFF'));
  EXPECT_EQ(idx.substr(16, 8), idx0.substr(16, 8));
  EXPECT_EQ(idx.substr(24, 8), std::string(8, '\xFF'));
  // Message 2's header: the deleted attribute, nothing else changed.
  EXPECT_EQ(LE32At(h, second + 52), LE32At(hdr0, second + 52) | jam::attr::Deleted);
  SetLE32At(h, second + 52, LE32At(hdr0, second + 52));
  EXPECT_EQ(h.substr(24, hdr0.size() - 24), hdr0.substr(24));
  // The header and text of the deleted messages stay in their files.
  EXPECT_EQ(ReadFile(File("jdt")), "one\rtwo\rthree\rfour\r");
}

// An index another program wrote is read as it is: opening and reading
// change no byte; a deleted record is passed over and keeps the numbers of
// the messages after it; a stray partial record and a wrong count in the
// header change nothing either.
TEST_F(JamBaseTest, ForeignIndexIsReadAsItIs) {
  MakeArea({"one", "two", "three"});
  std::string idx = ReadFile(File("jdx"));
  struct {
    const char* name;
    std::string index;
    std::uint32_t active;
    std::vector<std::int32_t> numbers;
    std::vector<std::string> bodies;
  } cases[] = {
      {"deleted record", idx.substr(0, 8) + std::string(8, '\xFF') + idx.substr(16), 2, {1, 3},
       {"one", "three"}},
      {"partial record at the end", idx + "xyz", 3, {1, 2, 3}, {"one", "two", "three"}},
      {"wrong count in the header", idx, 77, {1, 2, 3}, {"one", "two", "three"}},
      {"empty index", "", 3, {}, {}},
  };
  std::string hdr = Hdr();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(File("jdx"), c.index);
    WriteFile(File("jhr"), hdr);
    PatchU32(File("jhr"), 12, c.active);
    const std::vector<std::string> before = Snapshot();
    {
      JamBase b;
      ASSERT_TRUE(b.OpenArea(ShortStr(Base())));
      EXPECT_EQ(b.MsgCount(), static_cast<std::int32_t>(c.bodies.size()));
      std::vector<std::int32_t> numbers;
      std::vector<std::string> got;
      for (b.SeekMsg(1); b.MsgFound(); b.NextMsg()) {
        ASSERT_TRUE(b.OpenMsg());
        numbers.push_back(b.CurrentMsg());
        got.push_back(Lines(b).back());
      }
      EXPECT_EQ(numbers, c.numbers);
      EXPECT_EQ(got, c.bodies);
    }
    EXPECT_EQ(Snapshot(), before);
  }
}

// Navigation goes along the index: its time does not depend on BaseMsgNum
// (numbers near 2^31 are allowed) and long runs of deleted records are
// passed over in pieces.
TEST_F(JamBaseTest, NavigationOverALargeIndexAndHighNumbers) {
  MakeArea({"only"});
  std::string idx;
  for (std::uint32_t i = 0; i < 10000; ++i) {
    std::uint8_t rec[8];
    jam::IndexRec{i, i % 3 == 0 && i != 0 ? 1024u : jam::kNone}.Encode(rec);
    idx.append(reinterpret_cast<char*>(rec), 8);
  }
  WriteFile(File("jdx"), idx);
  const std::string hdr = Hdr();
  for (std::uint32_t base : {1u, 0x7FFFFFFFu - 10000u}) {
    SCOPED_TRACE(base);
    WriteFile(File("jhr"), hdr);
    PatchU32(File("jhr"), 20, base);
    JamBase b;
    ASSERT_TRUE(b.OpenArea(ShortStr(Base())));
    EXPECT_EQ(b.MsgCount(), 3333);
    const auto first = static_cast<std::int32_t>(base + 3);
    const auto last = static_cast<std::int32_t>(base + 9999);
    EXPECT_EQ(b.HighMsg(), last);
    std::int32_t count = 0, prev = 0;
    for (b.SeekMsg(1); b.MsgFound(); b.NextMsg()) {
      ASSERT_EQ(b.CurrentMsg() - prev, prev == 0 ? b.CurrentMsg() : 3);
      prev = b.CurrentMsg();
      ++count;
    }
    EXPECT_EQ(count, 3333);
    EXPECT_EQ(prev, last);
    b.SeekMsg(last);
    for (count = 0; b.MsgFound(); b.PrevMsg()) ++count;
    EXPECT_EQ(count, 3333);
    b.SeekMsg(first + 1);
    EXPECT_EQ(b.CurrentMsg(), first + 3);
    b.SetCurrent(first);
    ASSERT_TRUE(b.OpenMsg());
    EXPECT_EQ(Lines(b).back(), "only");
    EXPECT_TRUE(b.MsgExists(first));
    EXPECT_FALSE(b.MsgExists(first + 1));
  }
  // An empty area with numbers near 2^31: nothing to walk, at once.
  WriteFile(File("jdx"), "");
  WriteFile(File("jhr"), hdr);
  PatchU32(File("jhr"), 20, 0x7FFFFFF0u);
  JamBase b;
  ASSERT_TRUE(b.OpenArea(ShortStr(Base())));
  b.SeekMsg(1);
  EXPECT_FALSE(b.MsgFound());
  b.SetCurrent(0x7FFFFFF0);
  b.PrevMsg();
  EXPECT_FALSE(b.MsgFound());
  EXPECT_EQ(b.HighMsg(), 0x7FFFFFEF);
}

TEST_F(JamBaseTest, LastRead) {
  JamBase b;
  ASSERT_TRUE(b.CreateArea(ShortStr(Base())));
  EXPECT_EQ(b.GetLastRead(5), 0);
  b.SetLastRead(5, 17);
  EXPECT_EQ(b.GetLastRead(5), 17);
  b.SetLastRead(9, 3);
  b.SetLastRead(5, 20);  // in place
  EXPECT_EQ(b.GetLastRead(9), 3);
  EXPECT_EQ(b.GetLastRead(5), 20);
  std::string lr = ReadFile(File("jlr"));
  ASSERT_EQ(lr.size(), 32u);
  EXPECT_EQ(LE32At(lr, 0), 5u);
  EXPECT_EQ(LE32At(lr, 4), 5u);
  EXPECT_EQ(LE32At(lr, 8), 20u);
  EXPECT_EQ(LE32At(lr, 12), 20u);
  EXPECT_EQ(LE32At(lr, 16), 9u);
  // A stray partial record is passed over, and a new record starts where the
  // whole ones end.
  b.CloseArea();
  WriteFile(File("jlr"), lr + "abc");
  ASSERT_TRUE(b.OpenArea(ShortStr(Base())));
  b.SetLastRead(1, 2);
  EXPECT_EQ(ReadFile(File("jlr")).size(), 48u);
  EXPECT_EQ(b.GetLastRead(1), 2);
}

// The subfields that do not fit the 12288 bytes of the header buffer are
// left out whole; the body is never cut and the message is stored.
TEST_F(JamBaseTest, SubfieldsBeyondTheRoomAreLeftOut) {
  std::string longBody(20000, 'b');  // longer than any kludge line limit
  {
    JamBase b;
    ASSERT_TRUE(b.CreateArea(ShortStr(Base())));
    ASSERT_TRUE(b.CreateMsg());
    b.SetAreaFlag(kAreaEchomail, true);
    b.SetOrigAddr(Addr(2, 1, 1, 0), true);
    b.SetTo("All");
    for (int i = 0; i < 100; ++i) b.WriteLine(ShortStr("SEEN-BY: " + std::string(200, '1')));
    b.WriteLine("text");
    b.WriteText(static_cast<std::uint16_t>(longBody.size()), longBody.data());
    b.WriteText(1, "\r");
    ASSERT_TRUE(b.WriteMsg());
  }
  std::string h = Hdr();
  std::uint32_t sublen = LE32At(h, 1024 + 8);
  EXPECT_LE(sublen, 12288u);
  EXPECT_GT(sublen, 12288u - 217u);  // as many whole SEEN-BY subfields as fit
  auto subs = SubfieldsAt(h, 1024);
  EXPECT_EQ(subs.back().first, jam::sf::SeenBy2D);
  EXPECT_EQ(ReadFile(File("jdt")), "text\r" + longBody + "\r");
  JamBase r;
  ASSERT_TRUE(r.OpenArea(ShortStr(Base())));
  r.SeekMsg(1);
  ASSERT_TRUE(r.OpenMsg());
  std::string t = Text(r);
  EXPECT_NE(t.find("text\r" + longBody + "\r"), std::string::npos);
}

// An area's files are never replaced by CreateArea: it opens what is there
// and makes only the missing index or text file.
TEST_F(JamBaseTest, CreateKeepsAnExistingArea) {
  MakeArea({"kept"});
  const std::string hdr = Hdr(), txt = ReadFile(File("jdt"));
  std::remove(File("jdx").c_str());
  JamBase b;
  EXPECT_FALSE(b.AreaExists(ShortStr(Base())));
  EXPECT_FALSE(b.OpenArea(ShortStr(Base())));
  EXPECT_EQ(b.GetError(), 0x2001);
  ASSERT_TRUE(b.CreateArea(ShortStr(Base())));
  EXPECT_TRUE(b.AreaExists(ShortStr(Base())));
  EXPECT_EQ(b.MsgCount(), 0);
  b.CloseArea();
  EXPECT_EQ(Hdr(), hdr);
  EXPECT_EQ(ReadFile(File("jdt")), txt);
  EXPECT_EQ(ReadFile(File("jdx")), "");
}

// Files of an area written with upper-case extensions are found.
TEST_F(JamBaseTest, FindsUpperCaseFiles) {
  MakeArea({"upper"});
  for (const char* e : {"jhr", "jdx", "jdt", "jlr"}) {
    std::string up = e;
    for (char& ch : up) ch = static_cast<char>(ch - 'a' + 'A');
    std::rename(File(e).c_str(), (Base() + "." + up).c_str());
  }
  JamBase b;
  EXPECT_TRUE(b.AreaExists(ShortStr(Base())));
  ASSERT_TRUE(b.OpenArea(ShortStr(Base())));
  b.SeekMsg(1);
  ASSERT_TRUE(b.OpenMsg());
  EXPECT_EQ(Lines(b).back(), "upper");
}

// A created message that is never stored leaves no count behind.
TEST_F(JamBaseTest, UnstoredMessageDoesNotCount) {
  MakeArea({"one"});
  const std::vector<std::string> before = Snapshot();
  {
    JamBase b;
    ASSERT_TRUE(b.OpenArea(ShortStr(Base())));
    ASSERT_TRUE(b.CreateMsg());
    EXPECT_EQ(b.CurrentMsg(), 2);
    EXPECT_EQ(b.MsgCount(), 1);
    EXPECT_FALSE(b.MsgExists(2));
    EXPECT_FALSE(b.WriteMsgHeader());  // nothing of it in the file yet
  }
  EXPECT_EQ(Snapshot(), before);
  // Created, then a message deleted, then stored: the record still follows
  // the others, and the deleted one keeps its number.
  JamBase b;
  ASSERT_TRUE(b.OpenArea(ShortStr(Base())));
  ASSERT_TRUE(b.CreateMsg());
  b.WriteLine("two");
  b.SetCurrent(1);
  ASSERT_TRUE(b.DeleteMsg());
  ASSERT_TRUE(b.WriteMsg());
  EXPECT_EQ(b.CurrentMsg(), 2);
  b.CloseArea();
  EXPECT_EQ(LE32At(Hdr(), 12), 1u);
  EXPECT_EQ(ReadFile(File("jdx")).size(), 16u);
  ASSERT_TRUE(b.OpenArea(ShortStr(Base())));
  b.SeekMsg(1);
  EXPECT_EQ(b.CurrentMsg(), 2);
  ASSERT_TRUE(b.OpenMsg());
  EXPECT_EQ(Lines(b).back(), "two");
  EXPECT_EQ(b.MessageHeader().MessageNumber(), 2u);
}

// A stored message read again and changed: WriteMsgHeader changes its header
// in place; WriteMsg appends a new header and text and the index follows.
TEST_F(JamBaseTest, RewritingAReadMessage) {
  MakeArea({"one", "two"});
  std::size_t hdrSize = Hdr().size();
  JamBase b;
  ASSERT_TRUE(b.OpenArea(ShortStr(Base())));
  b.SeekMsg(1);
  ASSERT_TRUE(b.OpenMsg());
  b.SetAttr(MsgAttr::Received, true);
  ASSERT_TRUE(b.WriteMsgHeader());
  EXPECT_EQ(Hdr().size(), hdrSize);
  EXPECT_EQ(LE32At(Hdr(), 1024 + 52) & jam::attr::Read, jam::attr::Read);
  b.SeekText(b.TextSize());
  b.WriteLine("more");
  ASSERT_TRUE(b.WriteMsg());
  EXPECT_EQ(LE32At(ReadFile(File("jdx")), 4), hdrSize);
  b.CloseArea();
  ASSERT_TRUE(b.OpenArea(ShortStr(Base())));
  EXPECT_EQ(b.MsgCount(), 2);
  b.SeekMsg(1);
  ASSERT_TRUE(b.OpenMsg());
  std::vector<std::string> lines = Lines(b);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
            (std::vector<std::string>{"one", "more"}));
  EXPECT_TRUE(b.TestAttr(MsgAttr::Received));
}

// Messages written by another program: a MSGID line is never made up for a
// message without one, nor is a MSGID that is not an address rewritten (the
// origin then comes from OADDRESS), while an address MSGID gets OADDRESS and
// keeps its serial; a body without a closing CR still ends before the
// trailing lines; subfield data holding a CR gives one line; unknown
// subfields are passed over.
TEST_F(JamBaseTest, ForeignMessages) {
  struct Foreign {
    const char* msgid;  // nullptr: none
    std::vector<std::string> kludges;  // read back, before the CHRS line
  };
  const Foreign msgs[] = {
      {nullptr, {}},
      {"<1234@gate.example.org> 5a5a5a5a", {"\x01MSGID: <1234@gate.example.org> 5a5a5a5a"}},
      {"2:5020/1.4@fidonet 0badcafe", {"\x01MSGID: 2:5020/1.4 0badcafe"}},
  };
  jam::HeaderInfo info = jam::HeaderInfo::New(0);
  info.SetActiveMsgs(3);
  std::string hdr(reinterpret_cast<const char*>(info.bytes.data()), 1024), idx, txt;
  for (const Foreign& f : msgs) {
    jam::SubfieldWriter subs;
    subs.Add(jam::sf::OAddress, "2:5020/1.4@fidonet");
    subs.Add(jam::sf::DAddress, "1:2/3");
    subs.Add(jam::sf::SenderName, "Ivan");
    subs.Add(10, "unknown kind");
    if (f.msgid) subs.Add(jam::sf::MsgId, f.msgid);
    subs.Add(jam::sf::FtsKludge, "CHRS: CP866 2\rInjected");
    subs.Add(jam::sf::SeenBy2D, "5020/1");
    std::string body = "Privet\rLast line without CR";
    jam::MsgHeader m = jam::MsgHeader::New(1);
    m.SetSubfieldLen(subs.Length());
    m.SetTxtOffset(static_cast<std::uint32_t>(txt.size()));
    m.SetTxtLen(static_cast<std::uint32_t>(body.size()));
    std::uint8_t rec[8];
    jam::IndexRec{0, static_cast<std::uint32_t>(hdr.size())}.Encode(rec);
    idx.append(reinterpret_cast<char*>(rec), 8);
    hdr.append(reinterpret_cast<const char*>(m.bytes.data()), 76);
    hdr.append(reinterpret_cast<const char*>(subs.Bytes().data()), subs.Length());
    txt += body;
  }
  WriteFile(File("jhr"), hdr);
  WriteFile(File("jdx"), idx);
  WriteFile(File("jdt"), txt);
  WriteFile(File("jlr"), "");

  for (std::uint32_t flags : {kAreaEchomail, kAreaNetmail}) {
    JamBase b;
    ASSERT_TRUE(b.OpenArea(ShortStr(Base())));
    b.SetAreaFlag(flags, true);
    for (int n = 1; n <= 3; ++n) {
      SCOPED_TRACE(n);
      b.SetCurrent(n);
      ASSERT_TRUE(b.OpenMsg());
      std::vector<std::string> expect = msgs[n - 1].kludges;
      expect.insert(expect.end(), {"\x01" "CHRS: CP866 2", "Privet", "Last line without CR",
                                   "SEEN-BY: 5020/1"});
      if (flags == kAreaNetmail) {
        auto at = expect.begin() + static_cast<std::ptrdiff_t>(msgs[n - 1].kludges.size());
        expect.insert(at + 1, {"\x01INTL 1:2/3 2:5020/1", "\x01" "FMPT 4"});
      }
      EXPECT_EQ(Lines(b), expect);
      FtnAddress o, d;
      b.GetAddrs(o, d);
      EXPECT_EQ(o, Addr(2, 5020, 1, 4));
      b.GetOrigAddr(o);
      EXPECT_EQ(o, Addr(2, 5020, 1, 4));
    }
  }
}

// Damaged areas fail cleanly with the format's error codes.  An area whose
// header info cannot be right is not opened and its files stay as they are;
// a damaged message fails alone and the area stays usable.
TEST_F(JamBaseTest, DamagedAreas) {
  MakeArea({"first", "second"});
  const std::vector<std::string> good = Snapshot();
  const std::size_t second = LE32At(good[1], 12);  // header offset of message 2
  const std::string hdr = File("jhr"), idx = File("jdx"), txt = File("jdt");
  using Patch = std::function<void()>;
  auto u32 = [](const std::string& f, std::size_t off, std::uint32_t v) {
    return [=] { PatchU32(f, off, v); };
  };
  struct Case {
    const char* name;
    Patch damage;
    bool opens;
    std::int32_t error;
  };
  std::vector<Case> cases = {
      {"header file shorter than the header info", [&] { WriteFile(hdr, good[0].substr(0, 1000)); },
       false, 0x2009},
      {"empty header file", [&] { WriteFile(hdr, ""); }, false, 0x2009},
      {"wrong signature", [&] { WriteFile(hdr, "JAM!" + good[0].substr(4)); }, false, 0x2009},
      {"BaseMsgNum at the top of the numbers", u32(hdr, 20, 0x7FFFFFFF), false, 0x2009},
      {"BaseMsgNum beyond the signed numbers", u32(hdr, 20, 0x80000000), false, 0x2009},
      {"header file missing", [&] { std::remove(hdr.c_str()); }, false, 0x2000},
      {"index missing", [&] { std::remove(idx.c_str()); }, false, 0x2001},
      {"text file missing", [&] { std::remove(txt.c_str()); }, false, 0x2002},
      {"header offset beyond the file", u32(idx, 12, 1 << 20), true, 0x2007},
      {"header offset of a deleted record", u32(idx, 12, 0xFFFFFFFF), true, 0x2007},
      {"header offset inside the header info", u32(idx, 12, 0), true, 0x2007},
      {"header offset 0x80000000", u32(idx, 12, 0x80000000), true, 0x2007},
      {"fixed header cut by the end of the file",
       [&] { PatchU32(idx, 12, static_cast<std::uint32_t>(good[0].size() - 40)); }, true, 0x2007},
      {"no message header there", u32(idx, 12, static_cast<std::uint32_t>(second + 4)), true,
       0x2007},
      {"SubfieldLen beyond the file", u32(hdr, second + 8, 1 << 20), true, 0x200E},
      {"SubfieldLen 0xFFFFFFFF", u32(hdr, second + 8, 0xFFFFFFFF), true, 0x200E},
      {"datlen beyond SubfieldLen", u32(hdr, second + 76 + 4, 5000), true, 0x200E},
      {"datlen 0xFFFFFFFF", u32(hdr, second + 76 + 4, 0xFFFFFFFF), true, 0x200E},
      {"TxtOffset beyond the text file", u32(hdr, second + 60, 1000), true, 0x2008},
      {"TxtOffset 0xFFFFFFFF", u32(hdr, second + 60, 0xFFFFFFFF), true, 0x2008},
      {"TxtLen beyond the text file", u32(hdr, second + 64, 8), true, 0x2008},
      {"TxtLen 0xFFFFFFFF", u32(hdr, second + 64, 0xFFFFFFFF), true, 0x2008},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(hdr, good[0]);
    WriteFile(idx, good[1]);
    WriteFile(txt, good[2]);
    c.damage();
    const std::vector<std::string> damaged = Snapshot();
    {
      JamBase b;
      bool opened = b.OpenArea(ShortStr(Base()));
      ASSERT_EQ(opened, c.opens);
      if (!opened) {
        EXPECT_EQ(b.GetError(), c.error);
        EXPECT_FALSE(b.IsOpen());
        ASSERT_TRUE(b.CreateMsg() == false);
        continue;
      }
      b.SetCurrent(2);
      EXPECT_FALSE(b.OpenMsg());
      EXPECT_EQ(b.GetError(), c.error);
      EXPECT_FALSE(b.OpenMsgKludges());
      EXPECT_EQ(b.GetError(), c.error);
      // The rest of the area is usable: the first message reads, and a new
      // one is stored and read back.
      b.SetCurrent(1);
      ASSERT_TRUE(b.OpenMsg());
      EXPECT_EQ(Lines(b).back(), "first");
      Post p;
      p.body = {"third"};
      Store(b, p);
      ASSERT_TRUE(b.OpenMsg());
      EXPECT_EQ(Lines(b).back(), "third");
    }
    if (!c.opens) {
      EXPECT_EQ(Snapshot(), damaged);
    }
  }
  // An area refused at opening is not replaced by CreateArea either.
  WriteFile(hdr, "JAM!" + good[0].substr(4));
  const std::vector<std::string> before = Snapshot();
  JamBase b;
  EXPECT_FALSE(b.CreateArea(ShortStr(Base())));
  EXPECT_EQ(b.GetError(), 0x2009);
  EXPECT_EQ(Snapshot(), before);
}

// While the area is open, its header, index and text files are held
// against other writers.
TEST_F(JamBaseTest, OpenAreaHoldsItsFiles) {
  MakeArea({"x"});
  JamBase a, b;
  ASSERT_TRUE(a.OpenArea(ShortStr(Base())));
  EXPECT_FALSE(b.OpenArea(ShortStr(Base())));
  EXPECT_EQ(b.GetError(), 0x2003);
  EXPECT_EQ(b.GetBasePath(), ShortStr());
  a.CloseArea();
  EXPECT_TRUE(b.OpenArea(ShortStr(Base())));
}

}  // namespace
