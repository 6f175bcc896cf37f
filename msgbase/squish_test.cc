/*
 * Exercises SquishBase, which keeps a message area as a data file (.sqd: a 256-byte base header
 * followed by linked frames), an index file (.sqi: 12-byte records) and a last-read file (.sql).
 * Each test drives SquishBase through its public calls, then reads the raw files back through Load
 * into a Files value to check header fields, frame chains and index records byte by byte. Post,
 * Text and Walk wrap the usual call orders: CreateMsg, set the fields, WriteText, WriteMsg,
 * CloseMsg to store; SeekText(0) then ReadText to read. Damaged-area tests start from the good
 * area MakeArea builds, overwrite chosen little-endian fields, then check for a refusal code or
 * that reading, posting and deleting still end.
 */
#include "msgbase/squish.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "msgbase/squish_format.h"
#include "tests/testutil.h"
#include "text/littleendian.h"

namespace {

using namespace squish;
using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

// The files of an area, decoded.
struct Files {
  // Raw bytes of both files; base and index are decoded from them by Load.
  std::string sqd, sqi;
  BaseHeader base;
  std::vector<IndexRecord> index;

  // Takes ofs as given; the tests pass only offsets found in the area's own base header, index
  // records or chains.
  FrameHeader Frame(std::uint32_t ofs) const {
    return RecordAt<FrameHeader>(sqd.data() + ofs);
  }
  // The message header starts right after the frame header, 28 bytes past the frame's offset in
  // the areas built here.
  MsgHeader Xmsg(std::uint32_t ofs) const {
    return RecordAt<MsgHeader>(sqd.data() + ofs + kFrameHeaderSize);
  }
  // Frame offsets along a chain from `first`, at most `limit` steps.
  std::vector<std::uint32_t> Chain(std::uint32_t first, int limit = 100) const {
    std::vector<std::uint32_t> out;
    // A next link of 0 ends the chain; limit stops a looped chain, so a frame linking to itself
    // gives 100 copies of its offset instead of an endless loop.
    for (std::uint32_t ofs = first; ofs != 0 && limit-- > 0; ofs = Frame(ofs).NextFrame())
      out.push_back(ofs);
    return out;
  }
};

// Reads both files whole; the base header is decoded only when the data file holds at least a full
// header, otherwise base keeps its default value.
Files Load(const std::string& base) {
  Files f;
  f.sqd = ReadFile(base + ".sqd");
  f.sqi = ReadFile(base + ".sqi");
  if (f.sqd.size() >= kBaseHeaderSize)
    f.base = RecordAt<BaseHeader>(f.sqd.data());
  // Only whole 12-byte records are decoded, so a 41-byte index yields three records and the last 5
  // bytes are dropped.
  for (std::size_t i = 0; i + kIndexRecordSize <= f.sqi.size(); i += kIndexRecordSize)
    f.index.push_back(RecordAt<IndexRecord>(f.sqi.data() + i));
  return f;
}

// Defaults for tests that just need some message stored; the text ends in "\r" as a body line
// does.
struct Msg {
  std::string from = "Birthday Robot";
  std::string to = "All";
  std::string subj = "Birthdays";
  std::string text = "Hello\r";
};

// Stores a new message with a raw text; returns its UMSGID.
std::int32_t Post(SquishBase& b, const Msg& m) {
  // CreateMsg hands out the number at once, so CurrentMsg gives the UMSGID before anything is
  // written.
  EXPECT_TRUE(b.CreateMsg());
  std::int32_t uid = b.CurrentMsg();
  b.SetFrom(m.from);
  b.SetTo(m.to);
  b.SetSubject(m.subj);
  // WriteText takes a 16-bit length, so the text goes in pieces of at most 60000 bytes: 72001
  // bytes become calls of 60000 and 12001. An empty text makes no call at all.
  for (std::size_t i = 0; i < m.text.size(); i += 60000) {
    std::string part = m.text.substr(i, 60000);
    b.WriteText(static_cast<std::uint16_t>(part.size()), part.data());
  }
  EXPECT_TRUE(b.WriteMsg());
  EXPECT_TRUE(b.CloseMsg());
  return uid;
}

std::string Text(SquishBase& b) {
  // The buffer is sized from TextSize first; SeekText(0) is needed because the text position may
  // have been left anywhere by earlier writes or reads.
  std::string out(static_cast<std::size_t>(b.TextSize()), '\0');
  b.SeekText(0);
  for (std::size_t i = 0; i < out.size(); i += 60000) {
    std::size_t n = std::min<std::size_t>(60000, out.size() - i);
    // Same 60000-byte pieces as Post, for the 16-bit length ReadText takes.
    b.ReadText(static_cast<std::uint16_t>(n), out.data() + i);
  }
  return out;
}

std::vector<std::int32_t> Walk(SquishBase& b) {
  std::vector<std::int32_t> out;
  // Walks forward from the lowest number with NextMsg; the cap of 1000 ends a walk over a damaged
  // area whose order loops.
  for (b.SeekMsg(1); b.MsgFound() && out.size() < 1000; b.NextMsg()) out.push_back(b.CurrentMsg());
  return out;
}

class SquishTest : public ::testing::Test {
 protected:
  // Gives a base name without extension inside the test's directory; the files are this plus
  // ".sqd", ".sqi" or ".sql".
  std::string Path(const std::string& name = "birth") { return dir_ / name; }

  // Each test object owns its own dir_, so areas of different tests do not meet.
  TempDir dir_;
};

TEST_F(SquishTest, CreateAreaWritesAnEmptyArea) {
  // The path runs through the subdirectories areas/sub below the temporary directory.
  const std::string path = dir_ / "areas/sub/birth";
  SquishBase b;
  ASSERT_TRUE(b.CreateArea(path));
  EXPECT_TRUE(b.IsOpen());
  // The base path is reported with a trailing "." after the name.
  EXPECT_EQ(b.GetBasePath(), path + ".");
  b.CloseArea();
  std::string sqd = ReadFile(path + ".sqd");
  const BaseHeader want = BaseHeader::New(path);
  // An empty area's data file is exactly the header BaseHeader::New builds for that path, with no
  // frame after it.
  EXPECT_EQ(sqd, std::string(want.data(), want.kSize));
  EXPECT_TRUE(testutil::Exists(path + ".sqi"));
  EXPECT_EQ(ReadFile(path + ".sqi"), "");
  EXPECT_TRUE(b.AreaExists(path));
  EXPECT_TRUE(b.AreaExists(path + "."));

  // A path that ends in "." names the same files and the same base name.
  SquishBase c;
  ASSERT_TRUE(c.CreateArea(path + "."));
  c.CloseArea();
  // Creating with a trailing "." writes the same bytes, so the name stored in the header does not
  // carry the dot.
  EXPECT_EQ(ReadFile(path + ".sqd"), sqd);
  EXPECT_FALSE(c.AreaExists(dir_ / "missing"));
}

TEST_F(SquishTest, FirstMessageLayout) {
  SquishBase b;
  ASSERT_TRUE(b.CreateArea(Path()));
  b.SetAreaFlag(kAreaNetmail, true);
  ASSERT_TRUE(b.CreateMsg());
  EXPECT_EQ(b.CurrentMsg(), 1);
  b.SetOrigAddr(FtnAddress{2, 5020, 1042, 7}, true);
  b.SetFrom("Birthday Robot");
  b.SetDestAddr(FtnAddress{2, 111, 22, 0});
  b.SetTo("Sysop");
  b.SetSubject("Happy birthday");
  MsgDateTime dt{12, 34, 57, 0, 7, 11, 2000};
  b.SetDateWritten(dt);
  b.SetDateArrived(dt);
  b.SetAttr(MsgAttr::Private, true);
  b.SetAttr(MsgAttr::Local, true);
  b.WriteLine("Hello");
  ASSERT_TRUE(b.WriteMsg());
  std::string text = Text(b);
  b.CloseMsg();
  b.CloseArea();

  Files f = Load(Path());
  // The first frame sits right after the 256-byte base header; a lone message is both the first
  // and the last of the chain.
  EXPECT_EQ(f.base.BeginFrame(), 256u);
  EXPECT_EQ(f.base.LastFrame(), 256u);
  EXPECT_EQ(f.base.NumMsg(), 1u);
  EXPECT_EQ(f.base.HighMsg(), 1u);
  // Uid is the next number to hand out: 2 once message 1 exists.
  EXPECT_EQ(f.base.Uid(), 2u);
  EXPECT_EQ(f.base.EndFrame(), f.sqd.size());
  EXPECT_EQ(f.base.FreeFrame(), 0u);
  ASSERT_EQ(f.index.size(), 1u);
  // One message gives one 12-byte record holding the frame offset, the UMSGID and a hash of the To
  // name.
  EXPECT_EQ(f.sqi.size(), 12u);
  EXPECT_EQ(f.index[0].Ofs(), 256u);
  EXPECT_EQ(f.index[0].Umsgid(), 1u);
  EXPECT_EQ(f.index[0].Hash(), NameHash("Sysop"));

  FrameHeader fr = f.Frame(256);
  ControlSplit ctrl = SplitControlInfo(text);
  EXPECT_EQ(fr.Id(), kFrameId);
  EXPECT_EQ(fr.NextFrame(), 0u);
  EXPECT_EQ(fr.PrevFrame(), 0u);
  EXPECT_EQ(fr.FrameType(), kFrameMessage);
  EXPECT_EQ(fr.Clen(), ctrl.info.size());
  // The message takes the 238-byte message header, the control information, "Hello\r" (6 bytes)
  // and one NUL; a frame appended fresh is exactly as long as its message.
  EXPECT_EQ(fr.MsgLength(), 238 + fr.Clen() + 6 + 1);
  EXPECT_EQ(fr.FrameLength(), fr.MsgLength());
  // File size: 256-byte base header, 28-byte frame header, then the message.
  EXPECT_EQ(f.sqd.size(), 256 + 28 + fr.MsgLength());

  MsgHeader x = f.Xmsg(256);
  // Besides Private (0x0001) and Local (0x0100), the stored word carries 0x20000, which no SetAttr
  // call here asked for.
  EXPECT_EQ(x.Attr(), 0x20000u | 0x0001 | 0x0100);
  EXPECT_EQ(x.From(), "Birthday Robot");
  EXPECT_EQ(x.To(), "Sysop");
  EXPECT_EQ(x.Subj(), "Happy birthday");
  // The addresses come from the MSGID, INTL, FMPT and TOPT lines.
  EXPECT_EQ(x.Orig().Zone, 2);
  EXPECT_EQ(x.Orig().Net, 5020);
  EXPECT_EQ(x.Orig().Node, 1042);
  EXPECT_EQ(x.Orig().Point, 7);
  EXPECT_EQ(x.Dest().Net, 111);
  EXPECT_EQ(x.Dest().Node, 22);
  EXPECT_EQ(x.Dest().Point, 0);
  // Worked: the low word 0x2967 is (2000-1980)<<9 | 11<<5 | 7 and the high word 0x645C is 12<<11 |
  // 34<<5 | 57/2, seconds being kept in 2-second units.
  EXPECT_EQ(x.DateWritten(), 0x645C2967u);  // date word first; seconds 57 stored as 56
  EXPECT_EQ(x.DateArrived(), 0x645C2967u);
  EXPECT_EQ(x.Umsgid(), 1u);
  // Day, month name, two-digit year, two spaces, then the time: 19 characters.
  EXPECT_EQ(x.FtscDate(), "07 Nov 00  12:34:56");
  // The byte right after those 19 characters, counted from offset 218 of the message header, is a
  // NUL.
  EXPECT_EQ(x.bytes[218 + 19], 0);

  // Control information, then the body and one NUL.
  std::size_t at = 256 + 28 + 238;
  EXPECT_EQ(f.sqd.substr(at, fr.Clen()), ctrl.info);
  EXPECT_EQ(f.sqd.substr(at, 7), "\x01MSGID:");
  // The control information holds an MSGID kludge built from the origin address, though the text
  // written held only "Hello".
  EXPECT_EQ(f.sqd.substr(at + fr.Clen()), std::string("Hello\r") + '\0');
}

TEST_F(SquishTest, LengthsOfTextWithKludges) {
  struct Case {
    const char* what;
    std::string text;
    std::uint32_t clen, msg_length;
  } cases[] = {
      {"kludges and body", "\x01MSGID: 2:111/22 12345678\r\x01PID: X\rHello\r", 33, 278},
      {"only kludges: empty body", "\x01MSGID: 2:111/22 12345678\r\x01PID: X\r", 33, 238 + 33 + 1},
      {"no kludges", "Hello\r", 1, 238 + 1 + 6 + 1},
  };
  for (const Case& c : cases) {
    SquishBase b;
    ASSERT_TRUE(b.CreateArea(Path()));
    Msg m;
    m.text = c.text;
    Post(b, m);
    b.CloseArea();
    FrameHeader fr = Load(Path()).Frame(256);
    // The area is re-created at the same path for each case, so the single message always sits at
    // offset 256.
    EXPECT_EQ(fr.Clen(), c.clen) << c.what;
    EXPECT_EQ(fr.MsgLength(), c.msg_length) << c.what;
  }
}

TEST_F(SquishTest, WriteThenReadRoundTrip) {
  std::string big_kludges;
  // Six kludges of 12003 bytes each make 72018 bytes, more than a 16-bit length can hold; the
  // whole text must still read back unchanged.
  for (int i = 0; i < 6; ++i) big_kludges += "\x01X" + std::string(12000, 'k') + "\r";
  // Bytes above 0x7F in names must pass through unchanged.
  const std::string cyr_name = "\x88\xa2\xa0\xad \x8f\xa5\xe2\xe0\xae\xa2";  // CP866
  struct Case {
    const char* what;
    Msg m;
    std::string from, to, subj;  // as read back
  } cases[] = {
      {"plain", {"Robot", "All", "List", "\x01MSGID: 2:5020/1042 0badf00d\rLine 1\rLine 2\r"},
       "Robot", "All", "List"},
      {"Cyrillic name", {"Robot", cyr_name, "\xa2\xa0\xe1", "Body\r"}, "Robot", cyr_name, "\xa2\xa0\xe1"},
      {"long fields are cut", {std::string(40, 'f'), std::string(40, 't'), std::string(90, 's'), "x\r"},
       std::string(35, 'f'), std::string(35, 't'), std::string(71, 's')},
      {"control information past its limit stays in the text",
       {"Robot", "All", "Big", big_kludges + "Body\r"}, "Robot", "All", "Big"},
      {"empty text", {"Robot", "All", "Empty", ""}, "Robot", "All", "Empty"},
  };
  SquishBase w;
  ASSERT_TRUE(w.CreateArea(Path()));
  for (const Case& c : cases) Post(w, c.m);
  w.CloseArea();

  SquishBase r;
  ASSERT_TRUE(r.OpenArea(Path()));
  // The five cases were stored as messages 1 to 5.
  EXPECT_EQ(r.MsgCount(), 5);
  EXPECT_EQ(r.HighMsg(), 5);
  r.SeekMsg(1);
  for (const Case& c : cases) {
    ASSERT_TRUE(r.MsgFound()) << c.what;
    ASSERT_TRUE(r.OpenMsg()) << c.what;
    ShortStr s;
    r.GetFrom(s);
    EXPECT_EQ(s.str(), c.from) << c.what;
    r.GetTo(s);
    EXPECT_EQ(s.str(), c.to) << c.what;
    r.GetSubject(s);
    EXPECT_EQ(s.str(), c.subj) << c.what;
    EXPECT_EQ(Text(r), c.m.text) << c.what;
    EXPECT_TRUE(r.CloseMsg());
    // A second CloseMsg fails because no message is open any more.
    EXPECT_FALSE(r.CloseMsg());
    r.NextMsg();
  }
  // NextMsg past the fifth message leaves nothing current.
  EXPECT_FALSE(r.MsgFound());

  // The first message again, kludges only.
  r.SeekMsg(1);
  // OpenMsgKludges gives only the control information, turned back into "\r"-ended kludge lines.
  ASSERT_TRUE(r.OpenMsgKludges());
  EXPECT_EQ(Text(r), "\x01MSGID: 2:5020/1042 0badf00d\r");
  FtnAddress orig{9, 9, 9, 9}, dest{9, 9, 9, 9};
  r.GetAddrs(orig, dest);
  // The origin comes from the MSGID address; no FMPT kludge is present, so the point is 0.
  EXPECT_EQ(orig, (FtnAddress{2, 5020, 1042, 0}));
  EXPECT_EQ(dest, (FtnAddress{0, 0, 0, 0}));  // cleared, no kludge gives it
}

TEST_F(SquishTest, HeaderFieldsRoundTrip) {
  SquishBase w;
  ASSERT_TRUE(w.CreateArea(Path()));
  ASSERT_TRUE(w.CreateMsg());
  MsgDateTime written{23, 59, 58, 0, 31, 12, 2099};
  // 1980-01-01 packs to a year offset of 0 and 2099 to 119; both seconds values are even, so the
  // 2-second storage keeps them exactly.
  MsgDateTime arrived{0, 0, 0, 0, 1, 1, 1980};
  w.SetDateWritten(written);
  w.SetDateArrived(arrived);
  for (std::uint32_t mask : {0x0001u, 0x0080u, 0x0200u, 0x0400u, 0x0800u, 0x1000u, 0x2000u,
                             0x4000u, 0x8000u})
    w.SetAttr(mask, true);
  // Setting 0x0080 and clearing it again leaves it off in the stored word.
  w.SetAttr(0x0080, false);
  ASSERT_TRUE(w.WriteMsg());
  w.CloseMsg();
  w.CloseArea();

  // The low 16 bits are those of *.MSG: 0x2000 is-return-receipt, 0x8000
  // file update request.
  EXPECT_EQ(Load(Path()).Xmsg(256).Attr(),
            0x20000u | 0x0001 | 0x0200 | 0x0800 | 0x1000 | 0x2000 | 0x4000 | 0x8000 | 0x10000);
  SquishBase r;
  ASSERT_TRUE(r.OpenArea(Path()));
  r.SeekMsg(1);
  ASSERT_TRUE(r.OpenMsg());
  MsgDateTime dt;
  r.GetDateWritten(dt);
  EXPECT_EQ(dt, written);
  r.GetDateArrived(dt);
  EXPECT_EQ(dt, arrived);
  struct { std::uint32_t mask; bool on; } attrs[] = {
      {0x0001, true}, {0x0080, false}, {0x0200, true}, {0x0400, true}, {0x0800, true},
      {0x1000, true}, {0x2000, true}, {0x4000, true}, {0x8000, true}, {0x0002, false},
  };
  for (const auto& a : attrs) EXPECT_EQ(r.TestAttr(a.mask), a.on) << std::hex << a.mask;
}

TEST_F(SquishTest, NavigationByUmsgidOverGaps) {
  SquishBase b;
  ASSERT_TRUE(b.CreateArea(Path()));
  for (int i = 1; i <= 9; ++i) Post(b, Msg{});
  // Nine messages, then six deleted: only 2, 4 and 9 remain, and the gaps are what SeekMsg has to
  // step over.
  for (int gone : {1, 3, 5, 6, 7, 8}) {
    b.SeekMsg(gone);
    ASSERT_EQ(b.CurrentMsg(), gone);
    ASSERT_TRUE(b.DeleteMsg());
  }
  EXPECT_EQ(Walk(b), (std::vector<std::int32_t>{2, 4, 9}));
  // Seeking a deleted number lands on the next one that exists: 5 gives 9.
  b.SeekMsg(5);
  EXPECT_EQ(b.CurrentMsg(), 9);
  EXPECT_FALSE(b.MsgExists(5));
  EXPECT_TRUE(b.MsgExists(4));
  // Seeking past the highest number finds nothing.
  b.SeekMsg(10);
  EXPECT_FALSE(b.MsgFound());
  EXPECT_EQ(b.MsgCount(), 3);
  EXPECT_EQ(b.HighMsg(), 9);  // uid - 1: numbers are never handed out twice

  b.SeekMsg(9);
  b.PrevMsg();
  EXPECT_EQ(b.CurrentMsg(), 4);
  // The value is opaque here; it only has to bring the same message back through SetMsgUid.
  std::int32_t pos = b.GetMsgUid();
  EXPECT_EQ(pos, 12);
  // From 4 one step back reaches 2, a second steps before the first message and leaves nothing
  // current.
  b.PrevMsg();
  b.PrevMsg();
  EXPECT_FALSE(b.MsgFound());
  b.SetMsgUid(pos);
  EXPECT_EQ(b.CurrentMsg(), 4);
  // Values that no saved position gives leave nothing current, after which GetMsgUid reports 0.
  for (std::int32_t bad : {-12, 5, 36, 1200}) {
    b.SetMsgUid(bad);
    EXPECT_FALSE(b.MsgFound()) << bad;
    EXPECT_EQ(b.GetMsgUid(), 0);
  }
  // The next new message gets the next number.
  EXPECT_EQ(Post(b, Msg{}), 10);
}

TEST_F(SquishTest, DeleteMovesTheFrameToTheFreeChain) {
  SquishBase b;
  ASSERT_TRUE(b.CreateArea(Path()));
  for (int i = 0; i < 4; ++i) Post(b, Msg{});
  Files before = Load(Path());
  // Frame offsets of messages 2 and 3, which should end up on the free chain.
  std::uint32_t second = before.index[1].Ofs(), third = before.index[2].Ofs();

  b.SeekMsg(2);
  ASSERT_TRUE(b.DeleteMsg());
  b.NextMsg();
  // After deleting 2, NextMsg yields 3, so the message after a deleted one is not skipped.
  EXPECT_EQ(b.CurrentMsg(), 3);  // the follower moved into the freed place
  b.SeekMsg(3);
  ASSERT_TRUE(b.DeleteMsg());
  Files after = Load(Path());

  // Two records of 12 bytes left the index.
  EXPECT_EQ(after.sqi.size(), before.sqi.size() - 24);
  ASSERT_EQ(after.index.size(), 2u);
  EXPECT_EQ(after.index[0].Umsgid(), 1u);
  EXPECT_EQ(after.index[1].Umsgid(), 4u);
  EXPECT_EQ(after.base.NumMsg(), 2u);
  // The header's high_msg field counts the messages left, 2, whereas SquishBase::HighMsg gave uid
  // - 1 in the navigation test.
  EXPECT_EQ(after.base.HighMsg(), 2u);
  // Message chain 1 -> 4, free chain second -> third, in the order deleted.
  EXPECT_EQ(after.Chain(after.base.BeginFrame()),
            (std::vector<std::uint32_t>{after.index[0].Ofs(), after.index[1].Ofs()}));
  EXPECT_EQ(after.Frame(after.index[1].Ofs()).PrevFrame(), after.index[0].Ofs());
  // Freed frames join the free chain at its tail, in the order deleted, and keep their back links.
  EXPECT_EQ(after.Chain(after.base.FreeFrame()), (std::vector<std::uint32_t>{second, third}));
  EXPECT_EQ(after.base.LastFreeFrame(), third);
  EXPECT_EQ(after.Frame(third).PrevFrame(), second);
  EXPECT_EQ(after.Frame(second).FrameType(), kFrameFree);
  EXPECT_EQ(after.Frame(third).FrameType(), kFrameFree);
  // Deleting never shrinks the data file; frames stay where they are and change type.
  EXPECT_EQ(after.sqd.size(), before.sqd.size());

  // Deleting the first and the last ends of the chain.
  b.SeekMsg(1);
  ASSERT_TRUE(b.DeleteMsg());
  b.SeekMsg(4);
  ASSERT_TRUE(b.DeleteMsg());
  // A message created but not yet stored has no frame or record, so DeleteMsg refuses it.
  b.CreateMsg();  // nothing stored: nothing to delete
  EXPECT_FALSE(b.DeleteMsg());
  b.CloseMsg();
  b.CloseArea();
  Files empty = Load(Path());
  EXPECT_EQ(empty.base.BeginFrame(), 0u);
  EXPECT_EQ(empty.base.LastFrame(), 0u);
  EXPECT_EQ(empty.sqi, "");
  // With every message gone the message chain is empty and all four frames are on the free chain.
  EXPECT_EQ(empty.Chain(empty.base.FreeFrame()).size(), 4u);
}

TEST_F(SquishTest, NewMessageTakesTheFirstFreeFrameThatFits) {
  SquishBase b;
  ASSERT_TRUE(b.CreateArea(Path()));
  Post(b, Msg{"R", "All", "s", "small\r"});
  Post(b, Msg{"R", "All", "s", std::string(500, 'b') + "\r"});
  Post(b, Msg{"R", "All", "s", std::string(500, 'c') + "\r"});
  Post(b, Msg{"R", "All", "s", "keep\r"});
  for (int n : {1, 2, 3}) {
    b.SeekMsg(n);
    ASSERT_TRUE(b.DeleteMsg());
  }
  Files before = Load(Path());
  std::vector<std::uint32_t> free_chain = before.Chain(before.base.FreeFrame());
  ASSERT_EQ(free_chain.size(), 3u);
  std::uint32_t small = free_chain[0], big1 = free_chain[1], big2 = free_chain[2];
  // Worked: "small\r" needs 238 + 1 + 6 + 1 = 246 bytes, each 500-byte body 238 + 1 + 501 + 1 =
  // 741.
  std::uint32_t big_len = before.Frame(big1).FrameLength();

  // 100 bytes do not fit the small frame: the first big one is taken,
  // keeping its length; the file does not grow.
  std::int32_t uid = Post(b, Msg{"R", "Sysop", "s", std::string(100, 'n') + "\r"});
  Files after = Load(Path());
  EXPECT_EQ(after.sqd.size(), before.sqd.size());
  EXPECT_EQ(after.base.EndFrame(), before.base.EndFrame());
  EXPECT_EQ(after.index.back().Ofs(), big1);
  EXPECT_EQ(after.index.back().Umsgid(), static_cast<std::uint32_t>(uid));
  EXPECT_EQ(after.Frame(big1).FrameLength(), big_len);
  EXPECT_EQ(after.Frame(big1).FrameType(), kFrameMessage);
  // big1 left the free chain; big2's back link now names small, which precedes it.
  EXPECT_EQ(after.Chain(after.base.FreeFrame()), (std::vector<std::uint32_t>{small, big2}));
  EXPECT_EQ(after.Frame(big2).PrevFrame(), small);
  // The message chain: the kept message, then the new one at the end.
  EXPECT_EQ(after.Chain(after.base.BeginFrame()),
            (std::vector<std::uint32_t>{after.index[0].Ofs(), big1}));
  EXPECT_EQ(after.base.LastFrame(), big1);

  // Too big for every free frame: appended.
  Post(b, Msg{"R", "All", "s", std::string(2000, 'x') + "\r"});
  Files grown = Load(Path());
  EXPECT_EQ(grown.index.back().Ofs(), after.sqd.size());
  EXPECT_EQ(grown.base.EndFrame(), grown.sqd.size());
  EXPECT_EQ(grown.Chain(grown.base.FreeFrame()).size(), 2u);

  b.SeekMsg(uid);
  ASSERT_TRUE(b.OpenMsg());
  // The message stored in a reused frame reads back in full, its shorter length taken from
  // msg_length, not from the frame's length.
  EXPECT_EQ(Text(b), std::string(100, 'n') + "\r");
}

TEST_F(SquishTest, RewritingAStoredMessage) {
  SquishBase b;
  ASSERT_TRUE(b.CreateArea(Path()));
  // Each message needs 238 + 1 + 16 + 1 = 256 bytes, so each frame is 256 bytes long.
  for (int i = 0; i < 3; ++i) Post(b, Msg{"R", "All", "s", "text of message\r"});
  Files before = Load(Path());
  std::uint32_t mid = before.index[1].Ofs();

  // Shorter: stays in its frame, which keeps its length.
  b.SeekMsg(2);
  ASSERT_TRUE(b.OpenMsg());
  b.SeekText(0);
  b.TruncateText();
  b.WriteLine("short");
  ASSERT_TRUE(b.WriteMsg());
  b.CloseMsg();
  Files same = Load(Path());
  EXPECT_EQ(same.index[1].Ofs(), mid);
  EXPECT_EQ(same.Frame(mid).FrameLength(), before.Frame(mid).FrameLength());
  // "short\r" needs 246 of the frame's 256 bytes; msg_length shrinks while the frame length stays.
  EXPECT_EQ(same.Frame(mid).MsgLength(), 238u + 1 + 6 + 1);
  EXPECT_EQ(same.sqd.size(), before.sqd.size());

  // Longer: moves to a new frame in the same place of the chain; the old
  // frame becomes free.
  b.SeekMsg(2);
  ASSERT_TRUE(b.OpenMsg());
  b.SeekText(b.TextSize());
  // Worked: the new text is 207 bytes, so the message needs 238 + 1 + 207 + 1 = 447 bytes, more
  // than 256: it must move.
  b.WriteLine(std::string(200, 'L'));
  ASSERT_TRUE(b.WriteMsg());
  b.CloseMsg();
  Files moved = Load(Path());
  std::uint32_t now = moved.index[1].Ofs();
  // The moved message was appended at the old end of file, and its index record keeps both its
  // place and its number.
  EXPECT_EQ(now, before.sqd.size());
  EXPECT_EQ(moved.index[1].Umsgid(), 2u);
  EXPECT_EQ(moved.Chain(moved.base.BeginFrame()),
            (std::vector<std::uint32_t>{moved.index[0].Ofs(), now, moved.index[2].Ofs()}));
  EXPECT_EQ(moved.Frame(moved.index[2].Ofs()).PrevFrame(), now);
  EXPECT_EQ(moved.Chain(moved.base.FreeFrame()), (std::vector<std::uint32_t>{mid}));
  EXPECT_EQ(moved.Frame(mid).FrameType(), kFrameFree);
  EXPECT_EQ(moved.base.NumMsg(), 3u);
  b.SeekMsg(2);
  ASSERT_TRUE(b.OpenMsg());
  EXPECT_EQ(Text(b), "short\r" + std::string(200, 'L') + "\r");
}

TEST_F(SquishTest, NewMessageStoredTwiceKeepsOneFrameAndOneRecord) {
  SquishBase b;
  ASSERT_TRUE(b.CreateArea(Path()));
  Post(b, Msg{});
  // Message 2 is written three times without closing; only one frame and one record may result.
  ASSERT_TRUE(b.CreateMsg());
  b.WriteLine("first");
  ASSERT_TRUE(b.WriteMsg());
  // "first\r" filled a 246-byte frame; 301 more bytes make 547, so the message moves.
  b.WriteLine(std::string(300, 'g'));  // no longer fits its frame
  ASSERT_TRUE(b.WriteMsg());
  b.SeekText(0);
  b.TruncateText();
  // "x\r" fits the 547-byte frame it now has, so it stays there rather than moving back.
  b.WriteLine("x");  // fits the frame it has now
  ASSERT_TRUE(b.WriteMsg());
  b.CloseMsg();
  b.CloseArea();
  Files f = Load(Path());
  ASSERT_EQ(f.index.size(), 2u);
  std::vector<std::uint32_t> chain = f.Chain(f.base.BeginFrame());
  EXPECT_EQ(chain, (std::vector<std::uint32_t>{f.index[0].Ofs(), f.index[1].Ofs()}));
  EXPECT_EQ(f.Frame(f.index[1].Ofs()).NextFrame(), 0u);
  EXPECT_EQ(f.base.LastFrame(), f.index[1].Ofs());
  // The 246-byte frame it outgrew is the only free one.
  EXPECT_EQ(f.Chain(f.base.FreeFrame()).size(), 1u);  // the outgrown first frame
  EXPECT_EQ(f.base.NumMsg(), 2u);
}

TEST_F(SquishTest, MovingAboutWhileAMessageIsOpen) {
  SquishBase b;
  ASSERT_TRUE(b.CreateArea(Path()));
  for (const char* t : {"one\r", "two\r", "three\r"}) Post(b, Msg{"R", "All", "s", t});

  // A read message stored after the cursor moved goes back to its own place.
  b.SeekMsg(2);
  ASSERT_TRUE(b.OpenMsg());
  // The cursor moves to message 1 while message 2 is open; the write below must still land on
  // message 2.
  b.SeekMsg(1);
  b.SeekText(0);
  b.TruncateText();
  const std::string big = std::string(400, '2') + "\r";
  b.WriteText(static_cast<std::uint16_t>(big.size()), big.data());  // outgrows its frame: moves
  ASSERT_TRUE(b.WriteMsg());
  b.CloseMsg();
  // So does a new one.
  ASSERT_TRUE(b.CreateMsg());
  b.WriteLine("four");
  // The cursor is taken past the end before the new message is stored.
  b.SeekMsg(3);
  b.NextMsg();
  ASSERT_TRUE(b.WriteMsg());
  b.CloseMsg();
  // After the end of the area nothing is current and nothing opens.
  EXPECT_FALSE(b.MsgFound());
  EXPECT_FALSE(b.OpenMsg());

  // Deleting a message before the open one, then the open one itself.
  b.SeekMsg(3);
  ASSERT_TRUE(b.OpenMsg());
  b.SeekMsg(1);
  // Deleting message 1 while message 3 is open must leave 3 writable.
  ASSERT_TRUE(b.DeleteMsg());
  b.SeekText(b.TextSize());
  b.WriteLine("more");
  ASSERT_TRUE(b.WriteMsg());
  b.SeekMsg(3);
  ASSERT_TRUE(b.DeleteMsg());
  // Once the open message is deleted, neither its text nor its header can be written.
  EXPECT_FALSE(b.WriteMsg());  // it is gone, and so is its text
  EXPECT_FALSE(b.WriteMsgHeader());

  std::vector<std::string> texts;
  for (b.SeekMsg(1); b.MsgFound(); b.NextMsg()) {
    ASSERT_TRUE(b.OpenMsg());
    texts.push_back(Text(b));
  }
  // Message 2 holds the big text; message 3 is gone and 4 holds "four\r".
  EXPECT_EQ(texts, (std::vector<std::string>{big, "four\r"}));
  b.CloseArea();
  Files f = Load(Path());
  ASSERT_EQ(f.index.size(), 2u);
  EXPECT_EQ(f.index[0].Umsgid(), 2u);
  EXPECT_EQ(f.index[1].Umsgid(), 4u);
  EXPECT_EQ(f.Chain(f.base.BeginFrame()), (std::vector<std::uint32_t>{f.index[0].Ofs(), f.index[1].Ofs()}));
  EXPECT_EQ(f.base.NumMsg(), 2u);
}

TEST_F(SquishTest, RewriteAfterItsNeighbourWasDeleted) {
  SquishBase b;
  ASSERT_TRUE(b.CreateArea(Path()));
  for (const char* t : {"one\r", "two\r", "three\r", "four\r"}) Post(b, Msg{"R", "All", "s", t});
  b.SeekMsg(2);
  ASSERT_TRUE(b.OpenMsg());
  b.SeekMsg(3);
  // The next frame of the open message 2 is deleted, so its stored links no longer match the
  // chain.
  ASSERT_TRUE(b.DeleteMsg());
  b.SeekText(0);
  b.TruncateText();
  b.WriteLine("2");  // in place, with the links the frame has now
  ASSERT_TRUE(b.WriteMsg());
  b.CloseMsg();
  b.CloseArea();
  Files f = Load(Path());
  ASSERT_EQ(f.index.size(), 3u);
  EXPECT_EQ(f.Chain(f.base.BeginFrame()),
            (std::vector<std::uint32_t>{f.index[0].Ofs(), f.index[1].Ofs(), f.index[2].Ofs()}));
  EXPECT_EQ(f.base.LastFrame(), f.index[2].Ofs());
  // Message 4's back link names message 2, so the rewrite did not restore the link to the deleted
  // frame.
  EXPECT_EQ(f.Frame(f.index[2].Ofs()).PrevFrame(), f.index[1].Ofs());
}

TEST_F(SquishTest, WriteMsgHeader) {
  SquishBase b;
  ASSERT_TRUE(b.CreateArea(Path()));
  ASSERT_TRUE(b.CreateMsg());
  // Not stored yet: refused, and the base header stays intact.
  EXPECT_FALSE(b.WriteMsgHeader());
  // The failure is reported as kErrFrameIo.
  EXPECT_EQ(b.GetError(), SquishBase::kErrFrameIo);
  ASSERT_TRUE(b.WriteMsg());
  b.CloseMsg();
  b.SeekMsg(1);
  ASSERT_TRUE(b.OpenMsg());
  b.SetAttr(MsgAttr::Sent, true);
  b.SetSubject("changed");
  EXPECT_TRUE(b.WriteMsgHeader());
  b.CloseArea();
  Files f = Load(Path());
  // The base header still carries the area's name after the refused header write and the later
  // one.
  EXPECT_EQ(f.base.Base(), Path());
  // 0x0008 is the Sent bit in the stored attribute word.
  EXPECT_EQ(f.Xmsg(256).Attr() & 0x0008, 0x0008u);
  EXPECT_EQ(f.Xmsg(256).Subj(), "changed");
}

TEST_F(SquishTest, LastRead) {
  SquishBase b;
  {
    // No area named yet: no file is made anywhere.
    testutil::ScopedCwd cwd(dir_.path());
    b.SetLastRead(1, 5);
    EXPECT_EQ(b.GetLastRead(1), 0);
    EXPECT_FALSE(testutil::Exists(dir_ / "sql"));
  }
  ASSERT_TRUE(b.CreateArea(Path()));
  EXPECT_EQ(b.GetLastRead(0), 0);  // no file
  b.SetLastRead(3, 42);
  // Worked: entries of 4 bytes for numbers 0 to 3 make the 16-byte file.
  EXPECT_EQ(ReadFile(Path() + ".sql").size(), 16u);
  EXPECT_EQ(b.GetLastRead(3), 42);
  // Entry 0 was filled with 0 when the file grew to hold entry 3.
  EXPECT_EQ(b.GetLastRead(0), 0);
  // Numbers outside the file, above it or negative, read as 0.
  EXPECT_EQ(b.GetLastRead(4), 0);  // beyond the end
  EXPECT_EQ(b.GetLastRead(-1), 0);
  b.SetLastRead(0, 7);
  EXPECT_EQ(b.GetLastRead(0), 7);
  EXPECT_EQ(b.GetLastRead(3), 42);
}

TEST_F(SquishTest, OpenAreaDeniesOtherWriters) {
  SquishBase first;
  ASSERT_TRUE(first.CreateArea(Path()));
  SquishBase second;
  // While one object holds the area, another cannot open it: kErrOpenData.
  EXPECT_FALSE(second.OpenArea(Path()));
  EXPECT_EQ(second.GetError(), SquishBase::kErrOpenData);
  EXPECT_FALSE(second.IsOpen());
  // Creating over a held area fails without emptying it.
  Post(first, Msg{});
  // CreateArea over the held area fails with kErrCreateData, and the message posted through first
  // survives.
  EXPECT_FALSE(second.CreateArea(Path()));
  EXPECT_EQ(second.GetError(), SquishBase::kErrCreateData);
  first.CloseArea();
  ASSERT_TRUE(second.OpenArea(Path()));
  EXPECT_EQ(second.MsgCount(), 1);
}

TEST_F(SquishTest, FilesFoundInAnyLetterCase) {
  {
    SquishBase b;
    ASSERT_TRUE(b.CreateArea(Path("echo")));
    Post(b, Msg{});
  }
  // Both files are renamed to mixed letter case; the base name opened below stays in lower case.
  std::rename(Path("echo.sqd").c_str(), Path("ECHO.SQD").c_str());
  std::rename(Path("echo.sqi").c_str(), Path("Echo.Sqi").c_str());
  SquishBase b;
  EXPECT_TRUE(b.AreaExists(Path("ECHO")));
  ASSERT_TRUE(b.OpenArea(Path("echo")));
  Post(b, Msg{});
  b.CloseArea();
#ifndef _WIN32  // there every letter case names the one file
  // The post went into ECHO.SQD; no new lower-case data file was made.
  EXPECT_FALSE(testutil::Exists(Path("echo.sqd")));
#endif
  EXPECT_EQ(RecordAt<BaseHeader>(ReadFile(Path("ECHO.SQD")).data()).NumMsg(), 2u);
}

// --- Damaged areas ----------------------------------------------------------------

// A good area of three messages, each with a kludge and a body.
void MakeArea(const std::string& path) {
  SquishBase b;
  ASSERT_TRUE(b.CreateArea(path));
  for (int i = 0; i < 3; ++i)
    Post(b, Msg{"R", "All", "s", "\x01MSGID: 2:5020/1 0000000" + std::to_string(i) + "\rBody\r"});
}

using Damage = std::function<void(std::string& sqd, std::string& sqi)>;

// MakeArea at `path`, then `damage` done to its files; sqd and sqi get the
// bytes written.
void MakeDamagedArea(const std::string& path, const Damage& damage, std::string& sqd, std::string& sqi) {
  // The good area is closed before its bytes are read, since the SquishBase inside MakeArea ends
  // with it.
  MakeArea(path);
  sqd = ReadFile(path + ".sqd");
  sqi = ReadFile(path + ".sqi");
  // The damage changes the copies in memory; the changed bytes are written back and also left in
  // sqd and sqi for later comparison.
  damage(sqd, sqi);
  WriteFile(path + ".sqd", sqd);
  WriteFile(path + ".sqi", sqi);
}

struct RefusedCase {
  const char* what;
  Damage damage;
  std::int32_t code;
};

// Gives gtest the case description to print instead of raw bytes.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.what; }

class SquishRefusedTest : public SquishTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(SquishRefusedTest, RefusedAndLeftUntouched) {
  const RefusedCase& c = GetParam();
  std::string sqd, sqi;
  MakeDamagedArea(Path(), c.damage, sqd, sqi);
  SquishBase b;
  // A refused open must report the case's code and leave the object closed.
  EXPECT_FALSE(b.OpenArea(Path()));
  EXPECT_EQ(b.GetError(), c.code);
  EXPECT_FALSE(b.IsOpen());
  // Without an open area no message can be created or written.
  EXPECT_FALSE(b.CreateMsg());
  EXPECT_FALSE(b.WriteMsg());
  b.CloseArea();
  // Neither file was changed by the refused open or by the calls after it.
  EXPECT_EQ(ReadFile(Path() + ".sqd"), sqd);
  EXPECT_EQ(ReadFile(Path() + ".sqi"), sqi);
}

INSTANTIATE_TEST_SUITE_P(
    Damaged, SquishRefusedTest,
    ::testing::Values(
        RefusedCase{"data file shorter than its header", [](std::string& d, std::string&) { d.resize(100); }, 0x3004},
        RefusedCase{"empty data file", [](std::string& d, std::string&) { d.clear(); }, 0x3004},
        RefusedCase{"len not 256", [](std::string& d, std::string&) { d[0] = 0; d[1] = 2; }, 0x3005},
        RefusedCase{"sz_sqhdr neither 28 nor 238", [](std::string& d, std::string&) { d[130] = 100; }, 0x3005},
        RefusedCase{"begin_frame past the end", [](std::string& d, std::string&) { SetLE32At(d, 104, 0x7FFFFFF0); }, 0x3006},
        RefusedCase{"begin_frame inside the header", [](std::string& d, std::string&) { SetLE32At(d, 104, 100); }, 0x3006},
        RefusedCase{"last_frame past the end", [](std::string& d, std::string&) { SetLE32At(d, 108, static_cast<std::uint32_t>(d.size())); }, 0x3006},
        RefusedCase{"frame header cut by the end", [](std::string& d, std::string&) { SetLE32At(d, 108, static_cast<std::uint32_t>(d.size() - 27)); }, 0x3006},
        RefusedCase{"free_frame past the end", [](std::string& d, std::string&) { SetLE32At(d, 112, 0xFFFFFFFF); }, 0x3006},
        RefusedCase{"last_free_frame past the end", [](std::string& d, std::string&) { SetLE32At(d, 116, 1u << 30); }, 0x3006},
        RefusedCase{"end_frame past the end", [](std::string& d, std::string&) { SetLE32At(d, 120, static_cast<std::uint32_t>(d.size() + 1)); }, 0x3006}));

TEST_F(SquishTest, MissingFilesAreRefused) {
  SquishBase b;
  // With neither file present the data file is reported missing.
  EXPECT_FALSE(b.OpenArea(Path()));
  EXPECT_EQ(b.GetError(), SquishBase::kErrNoDataFile);
  MakeArea(Path());
  std::remove((Path() + ".sqi").c_str());
  EXPECT_FALSE(b.OpenArea(Path()));
  EXPECT_EQ(b.GetError(), SquishBase::kErrNoIndexFile);
  // Without the index file the area does not count as existing, and a failed open leaves no base
  // path behind.
  EXPECT_FALSE(b.AreaExists(Path()));
  EXPECT_EQ(b.GetBasePath(), "");
}

struct DamagedCase {
  const char* what;
  Damage damage;
  // Messages (1-based positions of the index) that still read back intact.
  std::vector<int> readable;
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.what; }

class SquishDamagedTest : public SquishTest, public ::testing::WithParamInterface<DamagedCase> {};

// The area opens; reading every message ends without a crash (a damaged one
// fails with a format code), and posting still works and reads back.
TEST_P(SquishDamagedTest, FailsCleanlyAndKeepsWorking) {
  const DamagedCase& c = GetParam();
  std::string sqd, sqi;
  MakeDamagedArea(Path(), c.damage, sqd, sqi);

  SquishBase b;
  ASSERT_TRUE(b.OpenArea(Path())) << c.what;
  std::vector<int> ok;
  b.SeekMsg(1);
  for (int n = 1; b.MsgFound() && n <= 10; ++n, b.NextMsg()) {
    // The error is cleared before each message, so a code left by an earlier message is not taken
    // for this one's.
    b.SetError(0);
    if (b.OpenMsg()) {
      if (Text(b).ends_with("Body\r")) ok.push_back(n);
    } else {
      // A message that will not open must fail without a code or with 0x3007 or 0x3008.
      EXPECT_TRUE(b.GetError() == 0 || (b.GetError() >= 0x3007 && b.GetError() <= 0x3008))
          << c.what << " error " << std::hex << b.GetError();
    }
    b.CloseMsg();
  }
  EXPECT_EQ(ok, c.readable) << c.what;

  // Two posts (one small, one large) still work and read back.
  std::int32_t small = Post(b, Msg{"R", "All", "new", "fresh\r"});
  std::int32_t large = Post(b, Msg{"R", "All", "new", std::string(5000, 'z') + "\r"});
  b.CloseArea();
  SquishBase r;
  ASSERT_TRUE(r.OpenArea(Path())) << c.what;
  // Both messages are found again by number after the area is closed and reopened.
  r.SeekMsg(small);
  ASSERT_EQ(r.CurrentMsg(), small) << c.what;
  ASSERT_TRUE(r.OpenMsg()) << c.what;
  EXPECT_EQ(Text(r), "fresh\r") << c.what;
  r.SeekMsg(large);
  ASSERT_TRUE(r.OpenMsg()) << c.what;
  EXPECT_EQ(Text(r), std::string(5000, 'z') + "\r") << c.what;
}

// Offsets of the three frames of MakeArea.
std::uint32_t FrameOfs(const std::string& sqi, int n) {
  // Each index record is 12 bytes with the frame offset in its first 4, so record n starts at 12 *
  // (n - 1).
  return LE32At(sqi, 12 * static_cast<std::size_t>(n - 1));
}

INSTANTIATE_TEST_SUITE_P(
    Damaged, SquishDamagedTest,
    ::testing::Values(
        DamagedCase{"wrong frame id", [](std::string& d, std::string& i) { d[FrameOfs(i, 1)] = 'X'; }, {2, 3}},
        DamagedCase{"free frame where a message should be",
                    [](std::string& d, std::string& i) { d[FrameOfs(i, 2) + 24] = 1; }, {1, 3}},
        DamagedCase{"huge clen",
                    [](std::string& d, std::string& i) { SetLE32At(d, FrameOfs(i, 1) + 20, 0xFFFFFFF0); }, {2, 3}},
        DamagedCase{"clen of 65520",
                    [](std::string& d, std::string& i) { SetLE32At(d, FrameOfs(i, 1) + 20, 65520); }, {2, 3}},
        DamagedCase{"clen larger than the message",
                    [](std::string& d, std::string& i) { SetLE32At(d, FrameOfs(i, 2) + 20, 200); }, {1, 3}},
        DamagedCase{"msg_length past the end of the file",
                    [](std::string& d, std::string& i) {
                      // Both the frame length and msg_length of message 3 reach far past the end
                      // of the file.
                      SetLE32At(d, FrameOfs(i, 3) + 12, 0x7FFFFFFF);
                      SetLE32At(d, FrameOfs(i, 3) + 16, 0x7FFFFFFF);
                    }, {1, 2}},
        DamagedCase{"msg_length below the message header",
                    [](std::string& d, std::string& i) { SetLE32At(d, FrameOfs(i, 1) + 16, 10); }, {2, 3}},
        DamagedCase{"index record past the end of the data file",
                    [](std::string&, std::string& i) { SetLE32At(i, 0, 0x40000000); }, {2, 3}},
        DamagedCase{"index record inside the base header",
                    [](std::string&, std::string& i) { SetLE32At(i, 12, 100); }, {1, 3}},
        DamagedCase{"index record at offset 0",
                    [](std::string&, std::string& i) { SetLE32At(i, 24, 0); }, {1, 2}},
        DamagedCase{"partial record at the end of the index",
                    [](std::string&, std::string& i) { i += "abcde"; }, {1, 2, 3}},
        DamagedCase{"message chain looping back",
                    [](std::string& d, std::string& i) { SetLE32At(d, FrameOfs(i, 3) + 4, FrameOfs(i, 1)); }, {1, 2, 3}},
        DamagedCase{"last_frame pointing at itself",
                    [](std::string& d, std::string& i) {
                      // The last frame's next and prev both name itself.
                      SetLE32At(d, FrameOfs(i, 3) + 4, FrameOfs(i, 3));
                      SetLE32At(d, FrameOfs(i, 3) + 8, FrameOfs(i, 3));
                    }, {1, 2, 3}},
        DamagedCase{"free chain looping on itself",
                    [](std::string& d, std::string& i) {
                      // Message 2's frame turned free, its links to itself.
                      std::uint32_t f = FrameOfs(i, 2);
                      d[f + 24] = 1;
                      SetLE32At(d, f + 4, f);
                      SetLE32At(d, f + 8, f);
                      SetLE32At(d, 112, f);
                      SetLE32At(d, 116, f);
                    }, {1, 3}},
        DamagedCase{"free chain of two frames pointing at each other",
                    [](std::string& d, std::string& i) {
                      std::uint32_t f1 = FrameOfs(i, 1), f2 = FrameOfs(i, 2);
                      d[f1 + 24] = 1;
                      d[f2 + 24] = 1;
                      SetLE32At(d, f1 + 4, f2);
                      SetLE32At(d, f2 + 4, f1);
                      SetLE32At(d, 112, f1);
                      SetLE32At(d, 116, f2);
                    }, {3}},
        DamagedCase{"looping free chain where no frame fits",
                    [](std::string& d, std::string& i) {
                      std::uint32_t f1 = FrameOfs(i, 1), f2 = FrameOfs(i, 2);
                      for (std::uint32_t f : {f1, f2}) {
                        d[f + 24] = 1;
                        SetLE32At(d, f + 12, 30);
                      }
                      SetLE32At(d, f1 + 4, f2);
                      SetLE32At(d, f2 + 4, f1);
                      SetLE32At(d, f1 + 8, f2);
                      SetLE32At(d, f2 + 8, f1);
                      SetLE32At(d, 112, f1);
                      SetLE32At(d, 116, f2);
                    }, {3}},
        DamagedCase{"free chain leading into a message frame",
                    [](std::string& d, std::string& i) {
                      // free_frame names message 2: it must not be reused.
                      SetLE32At(d, 112, FrameOfs(i, 2));
                      SetLE32At(d, 116, FrameOfs(i, 2));
                    }, {1, 2, 3}},
        DamagedCase{"free frame whose length runs past the end",
                    [](std::string& d, std::string& i) {
                      std::uint32_t f = FrameOfs(i, 1);
                      d[f + 24] = 1;
                      // A free frame claims 0x10000000 bytes, far past the end of the file.
                      SetLE32At(d, f + 12, 0x10000000);
                      SetLE32At(d, 112, f);
                      SetLE32At(d, 116, f);
                    }, {2, 3}}));

// Random damage to the fields that steer the reading and writing code: the
// base header's frame pointers, frame headers and index records.  Whatever
// an area looks like, opening, reading, posting, rewriting and deleting end
// (the sanitizer build also checks that nothing is read out of bounds).
TEST_F(SquishTest, RandomDamageNeverCrashesOrHangs) {
  // The damage is always done to copies of this one good area, so each round starts from the same
  // bytes.
  MakeArea(Path("good"));
  const std::string good_sqd = ReadFile(Path("good") + ".sqd");
  const std::string good_sqi = ReadFile(Path("good") + ".sqi");
  // A fixed seed gives the same 300 rounds on every run.
  std::mt19937 rng(20261213);
  int opened = 0;
  for (int round = 0; round < 300; ++round) {
    std::string sqd = good_sqd, sqi = good_sqi;
    // One to six fields are hit per round.
    int hits = 1 + static_cast<int>(rng() % 6);
    for (int h = 0; h < hits; ++h) {
      std::uint32_t value = 0;
      // The new value is an offset inside the data file, the offset of a real frame, any 32-bit
      // number, or 0, 1 or 2.
      switch (rng() % 4) {
        case 0: value = static_cast<std::uint32_t>(rng() % sqd.size()); break;  // an offset
        case 1: value = FrameOfs(good_sqi, 1 + static_cast<int>(rng() % 3)); break;  // a real frame
        case 2: value = static_cast<std::uint32_t>(rng()); break;
        default: value = static_cast<std::uint32_t>(rng() % 3); break;         // 0, 1, 2
      }
      switch (rng() % 3) {
        // 104 + 4 * (0 to 4) covers the five frame pointers of the base header.
        case 0: SetLE32At(sqd, 104 + 4 * (rng() % 5), value); break;  // frame pointers
        case 1: {
          std::uint32_t f = FrameOfs(good_sqi, 1 + static_cast<int>(rng() % 3));
          SetLE32At(sqd, f + 4 * (rng() % 6), value);  // next, prev, lengths, clen
          // One time in four the frame's type byte becomes 0, 1 or 2 as well.
          if (rng() % 4 == 0) sqd[f + 24] = static_cast<char>(rng() % 3);
          break;
        }
        // Any 4-byte word of the index: its offsets, UMSGIDs or hashes.
        default: SetLE32At(sqi, 4 * (rng() % (sqi.size() / 4)), value); break;
      }
    }
    WriteFile(Path() + ".sqd", sqd);
    WriteFile(Path() + ".sqi", sqi);
    SquishBase b;
    // Refused areas are skipped; only the ones that open go on to read and write.
    if (!b.OpenArea(Path())) continue;
    ++opened;
    int n = 0;
    // The cap of 20 ends a walk over an area whose order loops.
    for (b.SeekMsg(1); b.MsgFound() && n < 20; b.NextMsg(), ++n) {
      // Even steps open kludges only, odd steps the whole message.
      if (n % 2 ? b.OpenMsg() : b.OpenMsgKludges()) Text(b);
    }
    Post(b, Msg{"R", "All", "s", "small\r"});
    Post(b, Msg{"R", "All", "s", std::string(3000, 'L') + "\r"});
    b.SeekMsg(1);
    if (b.OpenMsg()) {
      b.SeekText(b.TextSize());
      b.WriteLine(std::string(200, 'g'));
      // The result is not checked: the message may have been cut by the damage, and the write may
      // move it to a new frame.
      b.WriteMsg();
    }
    b.SeekMsg(2);
    b.DeleteMsg();
    Post(b, Msg{"R", "All", "s", "after\r"});
    b.CloseArea();
    // Whatever the damage, the files written back must open again.
    ASSERT_TRUE(b.OpenArea(Path())) << "round " << round;
    n = 0;
    for (b.SeekMsg(1); b.MsgFound() && n < 20; b.NextMsg(), ++n) {
      if (b.OpenMsg()) Text(b);
    }
  }
  EXPECT_GT(opened, 50);  // the damage did not only hit the refusal checks
}

}  // namespace
