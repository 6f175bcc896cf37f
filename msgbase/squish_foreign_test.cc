// Squish areas as other FidoNet programs write them, built here byte by
// byte from the format's layout (not by SquishBase): sz_sqhdr 28, blank
// index records after num_msg, the *.MSG attribute bits.  SquishBase reads
// them, posts into them without changing a byte of the messages already
// there, and writes what those programs read: the index's first num_msg
// records, each naming a frame whose message header starts sz_sqhdr bytes
// into it.  An area of an earlier version of this system (sz_sqhdr 238)
// still opens and reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "msgbase/msgbase_testing.h"
#include "msgbase/squish.h"
#include "tests/testutil.h"
#include "text/littleendian.h"

namespace {

using testutil::ReadFile;
using testutil::WriteFile;

constexpr std::uint32_t kId = 0xAFAE4453u;

// A NUL-padded field of n bytes.
std::string Field(const std::string& text, std::size_t n) {
  std::string f = text.substr(0, n - 1);
  f.resize(n, '\0');
  return f;
}

struct ForeignMsg {
  std::uint32_t umsgid;
  std::uint32_t attr;
  std::string from, to, subj;
  std::string ctrl;  // control information without its closing NUL
  std::string body;
  std::uint32_t slack;  // unused bytes at the end of the frame
};

// The message header (XMSG) of a message, 238 bytes.
std::string Xmsg(const ForeignMsg& m) {
  std::string x;
  AppendLE32(x, m.attr);
  x += Field(m.from, 36) + Field(m.to, 36) + Field(m.subj, 72);
  for (int v : {2, 5020, 1, 0, 2, 5020, 9999, 0}) AppendLE16(x, static_cast<std::uint16_t>(v));
  AppendLE32(x, 0x59872C4Cu);  // date written: 12 Feb 2002 11:12:14
  AppendLE32(x, 0x59872C4Cu);  // date arrived
  AppendLE16(x, 0);            // utc_ofs
  AppendLE32(x, 0);            // replyto
  for (int i = 0; i < 9; ++i) AppendLE32(x, 0);
  AppendLE32(x, m.umsgid);
  x += Field("12 Feb 02  11:12:14", 20);
  EXPECT_EQ(x.size(), 238u);
  return x;
}

struct Area {
  std::string sqd, sqi;
};

// An area of `msgs` in one message chain, as a tosser writes it: sz_sqhdr
// `sz`, uid `uid`, and `blank` blank index records after the num_msg ones.
Area BuildArea(const std::vector<ForeignMsg>& msgs, std::uint16_t sz, std::uint32_t uid, int blank) {
  std::vector<std::uint32_t> ofs;
  std::string frames;
  std::uint32_t at = 256;
  for (const ForeignMsg& m : msgs) {
    ofs.push_back(at);
    at += 28 + 238 + static_cast<std::uint32_t>(m.ctrl.size() + 1 + m.body.size() + 1) + m.slack;
  }
  Area a;
  for (std::size_t i = 0; i < msgs.size(); ++i) {
    const ForeignMsg& m = msgs[i];
    std::uint32_t clen = static_cast<std::uint32_t>(m.ctrl.size() + 1);
    std::uint32_t msg_length = 238 + clen + static_cast<std::uint32_t>(m.body.size() + 1);
    std::string f;
    AppendLE32(f, kId);
    AppendLE32(f, i + 1 < msgs.size() ? ofs[i + 1] : 0);  // next_frame
    AppendLE32(f, i > 0 ? ofs[i - 1] : 0);                // prev_frame
    AppendLE32(f, msg_length + m.slack);                  // frame_length
    AppendLE32(f, msg_length);
    AppendLE32(f, clen);
    AppendLE16(f, 0);  // frame_type: message
    AppendLE16(f, 0);
    f += Xmsg(m) + m.ctrl + '\0' + m.body + '\0' + std::string(m.slack, '\xEE');
    frames += f;
    AppendLE32(a.sqi, ofs[i]);
    AppendLE32(a.sqi, m.umsgid);
    AppendLE32(a.sqi, static_cast<std::uint32_t>(0x1234 + i));
  }
  for (int i = 0; i < blank; ++i) {
    AppendLE32(a.sqi, 0);
    AppendLE32(a.sqi, 0xFFFFFFFFu);
    AppendLE32(a.sqi, 0xFFFFFFFFu);
  }
  std::string& h = a.sqd;
  AppendLE16(h, 256);
  AppendLE16(h, 0);
  AppendLE32(h, static_cast<std::uint32_t>(msgs.size()));  // num_msg
  AppendLE32(h, static_cast<std::uint32_t>(msgs.size()));  // high_msg
  AppendLE32(h, 0);                                        // skip_msg
  AppendLE32(h, 0);                                        // high_water
  AppendLE32(h, uid);
  h += Field("/var/spool/fido/birth", 80);
  AppendLE32(h, msgs.empty() ? 0 : ofs.front());  // begin_frame
  AppendLE32(h, msgs.empty() ? 0 : ofs.back());   // last_frame
  AppendLE32(h, 0);                               // free_frame
  AppendLE32(h, 0);                               // last_free_frame
  AppendLE32(h, at);                              // end_frame
  AppendLE32(h, 0);                               // max_msg
  AppendLE16(h, 0);                               // keep_days
  AppendLE16(h, sz);                              // sz_sqhdr
  h += std::string(124, '\0');
  h += frames;
  return a;
}

const std::vector<ForeignMsg> kMsgs = {
    {5, 0x20000u | 0x0100, "Ivan", "All", "First", "\x01MSGID: 2:5020/1 11111111", "Hello\r", 0},
    // 0x2000 is-return-receipt and 0x8000 file update request, *.MSG bits.
    {7, 0x20000u | 0x2000 | 0x8000, "Petr", "Ivan", "Second",
     "\x01MSGID: 2:5020/1 22222222\x01PID: Tosser", "Reply\rTwo lines\r", 40},
};

// What another reader finds: the first num_msg index records, each frame's
// message header sz_sqhdr bytes into it.  (umsgid, from, subject) each.
struct Seen {
  std::uint32_t umsgid;
  std::string from, subj;
  friend bool operator==(const Seen&, const Seen&) = default;
};
void PrintTo(const Seen& s, std::ostream* os) { *os << s.umsgid << " " << s.from << " " << s.subj; }

std::vector<Seen> ReadAsOthersDo(const Area& a) {
  std::vector<Seen> out;
  std::uint32_t num = LE32At(a.sqd, 4);
  std::uint16_t sz = LE16At(a.sqd, 130);
  for (std::uint32_t i = 0; i < num && 12 * i + 12 <= a.sqi.size(); ++i) {
    std::uint32_t ofs = LE32At(a.sqi, 12 * i);
    if (ofs + sz + 238 > a.sqd.size() || LE32At(a.sqd, ofs) != kId) {
      ADD_FAILURE() << "record " << i << " names no frame";
      continue;
    }
    std::size_t x = ofs + sz;
    out.push_back(Seen{LE32At(a.sqd, x + 214), a.sqd.substr(x + 4, a.sqd.find('\0', x + 4) - x - 4),
                       a.sqd.substr(x + 76, a.sqd.find('\0', x + 76) - x - 76)});
    EXPECT_EQ(LE32At(a.sqi, 12 * i + 4), out.back().umsgid);
  }
  return out;
}

class SquishForeignTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir_ / "birth"; }
  void Write(const Area& a) {
    WriteFile(Path() + ".sqd", a.sqd);
    WriteFile(Path() + ".sqi", a.sqi);
  }
  Area Read() const { return Area{ReadFile(Path() + ".sqd"), ReadFile(Path() + ".sqi")}; }

  // Posts one echomail message; its UMSGID.
  static std::int32_t Post(SquishBase& b, const std::string& subj) {
    EXPECT_TRUE(b.CreateMsg());
    std::int32_t uid = b.CurrentMsg();
    b.SetAreaFlag(kAreaEchomail, true);
    b.SetOrigAddr(msgtest::Addr(2, 5020, 9999, 0), true);
    b.SetFrom("Birthday Robot");
    b.SetTo("All");
    b.SetSubject(ShortStr(subj));
    b.WriteLine("Happy birthday!");
    EXPECT_TRUE(b.WriteMsg());
    b.CloseMsg();
    return uid;
  }

  testutil::TempDir dir_;
};

// Reading: header fields, kludges, body and attributes of each message;
// the walk goes over the UMSGIDs the index holds.
TEST_F(SquishForeignTest, ReadsAnAreaOfAnotherProgram) {
  Write(BuildArea(kMsgs, 28, 8, 0));
  const Area before = Read();
  {
    SquishBase b;
    ASSERT_TRUE(b.OpenArea(Path())) << std::hex << b.GetError();
    EXPECT_EQ(b.MsgCount(), 2);
    std::vector<std::int32_t> uids;
    std::vector<std::vector<std::string>> texts;
    for (b.SeekMsg(1); b.MsgFound(); b.NextMsg()) {
      ASSERT_TRUE(b.OpenMsg());
      uids.push_back(b.CurrentMsg());
      texts.push_back(msgtest::Lines(b));
    }
    EXPECT_EQ(uids, (std::vector<std::int32_t>{5, 7}));
    EXPECT_EQ(texts[0], (std::vector<std::string>{"\x01MSGID: 2:5020/1 11111111", "Hello"}));
    EXPECT_EQ(texts[1], (std::vector<std::string>{"\x01MSGID: 2:5020/1 22222222", "\x01PID: Tosser",
                                                  "Reply", "Two lines"}));
    b.SeekMsg(7);
    ASSERT_TRUE(b.OpenMsg());
    ShortStr s;
    b.GetFrom(s);
    EXPECT_EQ(s, "Petr");
    b.GetSubject(s);
    EXPECT_EQ(s, "Second");
    EXPECT_TRUE(b.TestAttr(MsgAttr::IsReturnReceipt));
    EXPECT_TRUE(b.TestAttr(MsgAttr::FileUpdateRequest));
    EXPECT_FALSE(b.TestAttr(MsgAttr::AuditRequest));
    EXPECT_FALSE(b.TestAttr(MsgAttr::Local));
    MsgDateTime dt;
    b.GetDateWritten(dt);
    EXPECT_EQ(dt, msgtest::Date(2002, 2, 12, 11, 12, 14));
  }
  // Reading changed nothing.
  EXPECT_EQ(Read().sqd, before.sqd);
  EXPECT_EQ(Read().sqi, before.sqi);
}

// Posting: the new message's record goes at position num_msg, its frame at
// the end of the message chain; of the existing frames only the last one's
// next_frame link changes.  Other readers find all three messages.
TEST_F(SquishForeignTest, PostsIntoAnAreaOfAnotherProgram) {
  struct Case {
    const char* name;
    std::uint16_t sz;
    int blank;  // blank index records after num_msg
  };
  for (const Case& c : {Case{"sz_sqhdr 28", 28, 0}, Case{"blank records after num_msg", 28, 3},
                        Case{"earlier version of this system, sz_sqhdr 238", 238, 0}}) {
    SCOPED_TRACE(c.name);
    Write(BuildArea(kMsgs, c.sz, 8, c.blank));
    const Area before = Read();
    const std::uint32_t last = LE32At(before.sqd, 108);
    {
      SquishBase b;
      ASSERT_TRUE(b.OpenArea(Path())) << std::hex << b.GetError();
      EXPECT_EQ(b.MsgCount(), 2);
      EXPECT_EQ(Post(b, "Birthdays"), 8);
      EXPECT_EQ(b.MsgCount(), 3);
    }
    const Area after = Read();
    // The base header: counts, uid, chain ends, end_frame; sz_sqhdr 28.
    EXPECT_EQ(LE32At(after.sqd, 4), 3u);   // num_msg
    EXPECT_EQ(LE32At(after.sqd, 8), 3u);   // high_msg
    EXPECT_EQ(LE32At(after.sqd, 20), 9u);  // uid
    EXPECT_EQ(LE32At(after.sqd, 104), 256u);
    EXPECT_EQ(LE32At(after.sqd, 108), before.sqd.size());
    EXPECT_EQ(LE32At(after.sqd, 120), after.sqd.size());
    EXPECT_EQ(LE16At(after.sqd, 130), 28);
    // The messages already there, byte for byte, but the link to the new one.
    std::string old = after.sqd.substr(256, before.sqd.size() - 256);
    EXPECT_EQ(LE32At(old, last - 256 + 4), before.sqd.size());
    SetLE32At(old, last - 256 + 4, 0);
    EXPECT_EQ(old, before.sqd.substr(256));
    // The index: the old records as they were, the new one at num_msg, over
    // the first blank record; the others stay blank.
    EXPECT_EQ(after.sqi.substr(0, 24), before.sqi.substr(0, 24));
    EXPECT_EQ(after.sqi.size(), std::max<std::size_t>(36, before.sqi.size()));
    EXPECT_EQ(LE32At(after.sqi, 24), before.sqd.size());
    EXPECT_EQ(LE32At(after.sqi, 28), 8u);
    EXPECT_EQ(after.sqi.substr(36), before.sqi.substr(std::min<std::size_t>(36, before.sqi.size())));
    // The new frame: linked back, its message header 28 bytes in.
    const std::size_t f = before.sqd.size();
    EXPECT_EQ(LE32At(after.sqd, f), kId);
    EXPECT_EQ(LE32At(after.sqd, f + 8), last);
    EXPECT_EQ(ReadAsOthersDo(after), (std::vector<Seen>{{5, "Ivan", "First"},
                                                        {7, "Petr", "Second"},
                                                        {8, "Birthday Robot", "Birthdays"}}));
    SquishBase r;
    ASSERT_TRUE(r.OpenArea(Path()));
    r.SeekMsg(8);
    ASSERT_TRUE(r.OpenMsg());
    EXPECT_EQ(msgtest::Lines(r).back(), "Happy birthday!");
  }
}

// With blank records after num_msg, every new record takes the next one;
// past them the index grows.  A deletion closes the gap among the
// messages, and nothing beyond num_msg is ever taken for a message.
TEST_F(SquishForeignTest, BlankRecordsAreTakenInTurn) {
  Write(BuildArea(kMsgs, 28, 8, 2));
  SquishBase b;
  ASSERT_TRUE(b.OpenArea(Path()));
  EXPECT_EQ(Post(b, "a"), 8);
  EXPECT_EQ(Read().sqi.size(), 48u);
  EXPECT_EQ(Post(b, "b"), 9);
  EXPECT_EQ(Read().sqi.size(), 48u);
  EXPECT_EQ(Post(b, "c"), 10);
  EXPECT_EQ(Read().sqi.size(), 60u);
  b.SeekMsg(7);
  ASSERT_TRUE(b.DeleteMsg());
  std::vector<std::int32_t> uids;
  for (b.SeekMsg(1); b.MsgFound(); b.NextMsg()) uids.push_back(b.CurrentMsg());
  EXPECT_EQ(uids, (std::vector<std::int32_t>{5, 8, 9, 10}));
  b.CloseArea();
  const Area a = Read();
  EXPECT_EQ(ReadAsOthersDo(a), (std::vector<Seen>{{5, "Ivan", "First"},
                                                  {8, "Birthday Robot", "a"},
                                                  {9, "Birthday Robot", "b"},
                                                  {10, "Birthday Robot", "c"}}));

  // num_msg below the records held: the records after it are not messages,
  // and the next post goes over the first of them.
  Area fewer = BuildArea(kMsgs, 28, 8, 0);
  SetLE32At(fewer.sqd, 4, 1);
  SetLE32At(fewer.sqd, 8, 1);
  Write(fewer);
  SquishBase c;
  ASSERT_TRUE(c.OpenArea(Path()));
  EXPECT_EQ(c.MsgCount(), 1);
  EXPECT_FALSE(c.MsgExists(7));
  c.SeekMsg(6);
  EXPECT_FALSE(c.MsgFound());
  EXPECT_EQ(Post(c, "d"), 8);
  c.CloseArea();
  EXPECT_EQ(LE32At(Read().sqi, 16), 8u);
  EXPECT_EQ(LE32At(Read().sqd, 4), 2u);
}

// Bytes another program keeps in the base header and in a message header
// (reserved fields, fields the robot never sets, what follows the NUL of a
// name) are written back as they were whenever the robot rewrites the
// record: only the fields the store sets change.
TEST_F(SquishForeignTest, UnknownBytesSurviveARewrite) {
  using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;  // [from, to)
  // Fills the ranges of `bytes` from `at` on with bytes no program writes
  // there itself.
  auto plant = [](std::string& bytes, std::size_t at, const Ranges& ranges) {
    for (const auto& [from, to] : ranges)
      for (std::size_t i = from; i < to; ++i) bytes[at + i] = static_cast<char>(0xA0 + i % 32);
  };
  // rsvd1, skip_msg and high_water, the base name after its NUL, max_msg
  // and keep_days, rsvd2.
  const Ranges base_kept = {{2, 4}, {12, 20}, {46, 104}, {124, 130}, {132, 256}};
  // From, To and subject of message 7 after their NULs; replyto, replies.
  const Ranges xmsg_kept = {{9, 40}, {45, 76}, {83, 148}, {174, 214}};

  struct Case {
    const char* what;
    std::function<void(SquishBase&)> store;
    Ranges base_set, xmsg_set;  // the bytes the store sets
  };
  const Case cases[] = {
      {"header of message 7 rewritten",
       [](SquishBase& b) {
         b.SeekMsg(7);
         ASSERT_TRUE(b.OpenMsg());
         b.SetAttr(MsgAttr::Sent, true);
         ASSERT_TRUE(b.WriteMsgHeader());
       },
       {}, {{0, 4}}},
      {"message 7 stored again in its frame",
       [](SquishBase& b) {
         b.SeekMsg(7);
         ASSERT_TRUE(b.OpenMsg());
         b.SetSubject("Again");
         ASSERT_TRUE(b.WriteMsg());
       },
       {}, {{76, 148}, {156, 164}}},  // the subject; dest, no kludge gives one
      {"new message posted",
       [](SquishBase& b) { EXPECT_EQ(Post(b, "Birthdays"), 8); },
       {{4, 12}, {20, 24}, {108, 112}, {120, 124}}, {}},  // counts, uid, last_frame, end_frame
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Area a = BuildArea(kMsgs, 28, 8, 0);
    const std::size_t x = LE32At(a.sqi, 12) + 28;  // message 7's header
    plant(a.sqd, 0, base_kept);
    plant(a.sqd, x, xmsg_kept);
    Write(a);
    {
      SquishBase b;
      ASSERT_TRUE(b.OpenArea(Path())) << std::hex << b.GetError();
      c.store(b);
    }
    const Area after = Read();
    auto set = [](const Ranges& ranges, std::size_t i) {
      for (const auto& [from, to] : ranges)
        if (i >= from && i < to) return true;
      return false;
    };
    for (std::size_t i = 0; i < 256; ++i)
      EXPECT_TRUE(set(c.base_set, i) || after.sqd[i] == a.sqd[i]) << "base header byte " << i;
    for (std::size_t i = 0; i < 238; ++i)
      EXPECT_TRUE(set(c.xmsg_set, i) || after.sqd[x + i] == a.sqd[x + i]) << "message header byte " << i;
  }
}

// A created message that is never stored leaves the files as they were.
TEST_F(SquishForeignTest, UnstoredMessageChangesNothing) {
  Write(BuildArea(kMsgs, 238, 8, 1));
  const Area before = Read();
  {
    SquishBase b;
    ASSERT_TRUE(b.OpenArea(Path()));
    ASSERT_TRUE(b.CreateMsg());
    b.WriteLine("never stored");
  }
  EXPECT_EQ(Read().sqd, before.sqd);
  EXPECT_EQ(Read().sqi, before.sqi);
}

}  // namespace
