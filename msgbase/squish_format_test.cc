/*
 * Checks the Squish records byte by byte against the little-endian layout, without trusting the
 * record accessors to read back their own writes. Raw bytes are read through U32At and U16At, so a
 * wrong offset or byte order in an accessor shows up as a mismatch. The same tests also cover the
 * To-name hash, splitting a message text into control information and body and joining it back,
 * and the attribute-bit mapping. CheckFields runs one pattern-filled record per field and confirms
 * that a setter touches only its own bytes.
 */
#include "msgbase/squish_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace squish {
namespace {

// Read straight from the byte array at a given offset, so the expected values come from the disk
// layout rather than from the record classes under test.
std::uint32_t U32At(const std::uint8_t* p, std::size_t off) { return GetLE32(p + off); }
std::uint16_t U16At(const std::uint8_t* p, std::size_t off) { return GetLE16(p + off); }

TEST(SquishFormat, NewAreaHeaderBytes) {
  // The path is 14 bytes, so the base field holds those 14 bytes and zeros from byte 38 up to byte
  // 103.
  const BaseHeader h = BaseHeader::New("C:\\AREAS\\BIRTH");
  const std::uint8_t* p = h.bytes.data();
  EXPECT_EQ(U16At(p, 0), 256);      // len
  EXPECT_EQ(U16At(p, 2), 0);        // rsvd1
  EXPECT_EQ(U32At(p, 4), 0u);       // num_msg
  EXPECT_EQ(U32At(p, 8), 0u);       // high_msg
  EXPECT_EQ(U32At(p, 12), 0u);      // skip_msg
  EXPECT_EQ(U32At(p, 16), 0u);      // high_water
  EXPECT_EQ(U32At(p, 20), 1u);      // uid
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 24)), "C:\\AREAS\\BIRTH");
  for (std::size_t i = 24 + 14; i < 104; ++i) EXPECT_EQ(p[i], 0) << "base byte " << i;
  // New sets no chain ends, so both the message chain and the free chain of an empty area are 0.
  for (std::size_t off : {104, 108, 112, 116}) EXPECT_EQ(U32At(p, off), 0u) << off;
  EXPECT_EQ(U32At(p, 120), 256u);   // end_frame
  EXPECT_EQ(U32At(p, 124), 65535u); // max_msg
  EXPECT_EQ(U16At(p, 128), 32767);  // keep_days
  EXPECT_EQ(U16At(p, 130), 28);     // sz_sqhdr: the frame header's size
  // Bytes 132 to 255 are never set by New and must stay zero.
  for (std::size_t i = 132; i < 256; ++i) EXPECT_EQ(p[i], 0) << "rsvd2 byte " << i;
  // Little-endian on disk whatever the host: len 256 is 00 01.
  EXPECT_EQ(p[0], 0x00);
  EXPECT_EQ(p[1], 0x01);
}

// A 100-byte path keeps size - 1 = 79 bytes (offsets 24 to 102), byte 103 holds the NUL, and
// begin_frame at 104 is left alone.
TEST(SquishFormat, BaseNameIsCutTo79BytesWithItsNul) {
  std::string long_path(100, 'x');
  BaseHeader h = BaseHeader::New(long_path);
  EXPECT_EQ(h.Base().size(), 79u);
  EXPECT_EQ(h.bytes[24 + 78], 'x');
  EXPECT_EQ(h.bytes[24 + 79], 0);
  EXPECT_EQ(U32At(h.bytes.data(), 104), 0u);  // begin_frame untouched by the name
}

// A numeric field of a record: where it lies, how wide it is, and its
// accessors.
template <typename R>
struct NumField {
  const char* name;
  std::size_t off, width;
  std::function<std::uint32_t(const R&)> get;
  std::function<void(R&, std::uint32_t)> set;
};

// Each field, set in a record full of other bytes, reads back, lies
// little-endian at its offset, and changes no other byte of the record.
template <typename R>
void CheckFields(const std::vector<NumField<R>>& fields) {
  for (const NumField<R>& f : fields) {
    SCOPED_TRACE(f.name);
    R r;
    // The varied pattern differs from the value written, so any byte a setter changes outside its
    // field is caught in the loop below.
    for (std::size_t i = 0; i < R::kSize; ++i) r.bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    const R before = r;
    // Four distinct bytes make a swapped order or a shifted offset read back wrong. A 16-bit field
    // gets only the low half, 0xC3D4.
    const std::uint32_t v = f.width == 4 ? 0xA1B2C3D4u : 0xC3D4u;
    f.set(r, v);
    EXPECT_EQ(f.get(r), v);
    // The round trip alone could pass with getter and setter agreeing on a wrong offset, so the
    // raw bytes at the documented offset are checked as well.
    EXPECT_EQ(f.width == 4 ? U32At(r.bytes.data(), f.off) : U16At(r.bytes.data(), f.off), v);
    for (std::size_t i = 0; i < R::kSize; ++i) {
      const bool inside = i >= f.off && i < f.off + f.width;
      EXPECT_TRUE(inside || r.bytes[i] == before.bytes[i]) << "byte " << i;
    }
  }
}

// Get and Set are expression fragments pasted after "r.", so a 16-bit setter brings its own cast
// of v.
#define FIELD(R, name, off, width, Get, Set)                                  \
  NumField<R> {                                                               \
    name, off, width, [](const R& r) -> std::uint32_t { return r.Get; },      \
        [](R& r, std::uint32_t v) { r.Set; }                                  \
  }

// begin_frame and the other chain ends are read with the named getters but written through
// SetFirst and SetLast, which checks the chain-to-offset mapping: message chain 104 and 108, free
// chain 112 and 116.
TEST(SquishFormat, EveryFieldLiesWhereTheFormatPutsIt) {
  using H = BaseHeader;
  CheckFields<H>({
      FIELD(H, "len", 0, 2, Len(), SetLen(static_cast<std::uint16_t>(v))),
      FIELD(H, "num_msg", 4, 4, NumMsg(), SetNumMsg(v)),
      FIELD(H, "high_msg", 8, 4, HighMsg(), SetHighMsg(v)),
      FIELD(H, "uid", 20, 4, Uid(), SetUid(v)),
      FIELD(H, "begin_frame", 104, 4, BeginFrame(), SetFirst(kFrameMessage, v)),
      FIELD(H, "last_frame", 108, 4, LastFrame(), SetLast(kFrameMessage, v)),
      FIELD(H, "free_frame", 112, 4, FreeFrame(), SetFirst(kFrameFree, v)),
      FIELD(H, "last_free_frame", 116, 4, LastFreeFrame(), SetLast(kFrameFree, v)),
      FIELD(H, "end_frame", 120, 4, EndFrame(), SetEndFrame(v)),
      FIELD(H, "max_msg", 124, 4, MaxMsg(), SetMaxMsg(v)),
      FIELD(H, "keep_days", 128, 2, KeepDays(), SetKeepDays(static_cast<std::uint16_t>(v))),
      FIELD(H, "sz_sqhdr", 130, 2, SzSqhdr(), SetSzSqhdr(static_cast<std::uint16_t>(v))),
  });
  using F = FrameHeader;
  CheckFields<F>({
      FIELD(F, "id", 0, 4, Id(), SetId(v)),
      FIELD(F, "next_frame", 4, 4, NextFrame(), SetNextFrame(v)),
      FIELD(F, "prev_frame", 8, 4, PrevFrame(), SetPrevFrame(v)),
      FIELD(F, "frame_length", 12, 4, FrameLength(), SetFrameLength(v)),
      FIELD(F, "msg_length", 16, 4, MsgLength(), SetMsgLength(v)),
      FIELD(F, "clen", 20, 4, Clen(), SetClen(v)),
      FIELD(F, "frame_type", 24, 2, FrameType(), SetFrameType(static_cast<std::uint16_t>(v))),
      FIELD(F, "rsvd", 26, 2, Rsvd(), SetRsvd(static_cast<std::uint16_t>(v))),
  });
  using M = MsgHeader;
  CheckFields<M>({
      FIELD(M, "attr", 0, 4, Attr(), SetAttr(v)),
      FIELD(M, "date_written", 164, 4, DateWritten(), SetDateWritten(v)),
      FIELD(M, "date_arrived", 168, 4, DateArrived(), SetDateArrived(v)),
      FIELD(M, "utc_ofs", 172, 2, UtcOfs(), SetUtcOfs(static_cast<std::uint16_t>(v))),
      FIELD(M, "umsgid", 214, 4, Umsgid(), SetUmsgid(v)),
  });
  using I = IndexRecord;
  CheckFields<I>({
      FIELD(I, "ofs", 0, 4, Ofs(), SetOfs(v)),
      FIELD(I, "umsgid", 4, 4, Umsgid(), SetUmsgid(v)),
      FIELD(I, "hash", 8, 4, Hash(), SetHash(v)),
  });
}

TEST(SquishFormat, FrameHeaderLayout) {
  FrameHeader f;
  f.SetId(kFrameId);
  f.SetFrameType(kFrameFree);
  const std::uint8_t* p = f.bytes.data();
  // kFrameId 0xAFAE4453 written little-endian gives 53 44 AE AF. kFrameFree (1) lies at offset 24.
  EXPECT_EQ(p[0], 0x53);  // "SD", then AE AF
  EXPECT_EQ(p[1], 0x44);
  EXPECT_EQ(p[2], 0xAE);
  EXPECT_EQ(p[3], 0xAF);
  EXPECT_EQ(U16At(p, 24), 1);
}

TEST(SquishFormat, MessageHeaderLayout) {
  MsgHeader m;
  m.SetAttr(0x20001);
  m.SetFrom("Robot");
  m.SetTo("All");
  m.SetSubj("Birthdays");
  m.SetOrig(FtnAddress{2, 5020, 1042, 7});
  m.SetDest(FtnAddress{-1, 2, 3, 4});
  m.SetDateWritten(0x645C2967);  // 2000-11-07 12:34:56: date word first
  m.SetDateArrived(0x01020304);
  m.SetUmsgid(42);
  m.SetFtscDate("07 Nov 00  12:34:56");
  const std::uint8_t* p = m.bytes.data();
  EXPECT_EQ(U32At(p, 0), 0x20001u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 4)), "Robot");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 40)), "All");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 76)), "Birthdays");
  EXPECT_EQ(U16At(p, 148), 2);
  EXPECT_EQ(U16At(p, 150), 5020);
  EXPECT_EQ(U16At(p, 152), 1042);
  EXPECT_EQ(U16At(p, 154), 7);
  // Zone -1 is stored as the two's-complement word 0xFFFF, and Dest() reads it back signed as -1.
  EXPECT_EQ(U16At(p, 156), 0xFFFF);  // zone -1
  EXPECT_EQ(U16At(p, 162), 4);
  EXPECT_EQ(U16At(p, 164), 0x2967);  // date word
  EXPECT_EQ(U16At(p, 166), 0x645C);  // time word
  EXPECT_EQ(U32At(p, 168), 0x01020304u);
  EXPECT_EQ(U32At(p, 214), 42u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 218)), "07 Nov 00  12:34:56");
  // The date text has 19 bytes in a 20-byte field (218 to 237), so its last byte is the NUL.
  EXPECT_EQ(p[237], 0);
  EXPECT_EQ(m.Orig(), (FtnAddress{2, 5020, 1042, 7}));
  EXPECT_EQ(m.Dest().Zone, -1);
  EXPECT_EQ(m.From(), "Robot");
  EXPECT_EQ(m.FtscDate(), "07 Nov 00  12:34:56");
}

TEST(SquishFormat, NameFieldsNeverSpillIntoTheNextField) {
  MsgHeader m;
  m.SetFrom(std::string(50, 'F'));
  m.SetTo(std::string(50, 'T'));
  m.SetSubj(std::string(100, 'S'));
  const auto& b = m.bytes;
  // Each name field keeps one byte less than its size: 36 - 1 = 35 for From and To, 72 - 1 = 71
  // for Subj.
  EXPECT_EQ(m.From().size(), 35u);
  EXPECT_EQ(m.To().size(), 35u);
  EXPECT_EQ(m.Subj().size(), 71u);
  EXPECT_EQ(b[4 + 35], 0);
  // To still starts with its own text at 40, so the 50-byte From was cut before reaching it.
  EXPECT_EQ(b[40], 'T');
  EXPECT_EQ(b[40 + 35], 0);
  EXPECT_EQ(b[76], 'S');
  EXPECT_EQ(b[76 + 71], 0);
  EXPECT_EQ(U16At(b.data(), 148), 0);  // orig untouched
  // A shorter text clears what a longer one left in the field.
  m.SetTo("Al");
  // SetText zeroes the whole field, so no 'T' from the 35-byte name remains after "Al".
  EXPECT_EQ(b[40 + 2], 0);
  EXPECT_EQ(b[40 + 34], 0);
  // A field another program filled without a NUL reads as its full width.
  MsgHeader raw;
  // The To field (bytes 40 to 75) is filled with no NUL at all. Text then returns all 36 bytes.
  std::fill(raw.bytes.begin() + 40, raw.bytes.begin() + 76, 'x');
  EXPECT_EQ(raw.To().size(), 36u);
}

TEST(SquishFormat, IndexRecordLayout) {
  // 0x7B0A60 is the hash NameHash gives "Sysop".
  const IndexRecord r(256, 1, 0x7B0A60);
  EXPECT_EQ(U32At(r.bytes.data(), 0), 256u);
  EXPECT_EQ(U32At(r.bytes.data(), 4), 1u);
  EXPECT_EQ(U32At(r.bytes.data(), 8), 0x7B0A60u);
  // RecordAt copies exactly kSize bytes, so the copy must match byte for byte.
  const auto d = RecordAt<IndexRecord>(r.bytes.data());
  EXPECT_EQ(d.bytes, r.bytes);
}

TEST(SquishFormat, NameHash) {
  // s y s o p: ((((0x73 << 4) + 0x79) << 4 + 0x73) << 4 + 0x6f) << 4 + 0x70.
  EXPECT_EQ(NameHash("Sysop"), 0x7B0A60u);
  EXPECT_EQ(NameHash("SYSOP"), NameHash("sysop"));
  // An empty name skips the loop and returns the initial 0.
  EXPECT_EQ(NameHash(""), 0u);
  // CP866 "Иван Петров": the Cyrillic bytes enter as stored, so the
  // capitals and the small letters hash differently.
  const std::string mixed = "\x88\xa2\xa0\xad\x20\x8f\xa5\xe2\xe0\xae\xa2";
  const std::string capitals = "\x88\x82\x80\x8d\x20\x8f\x85\x92\x90\x8e\x82";
  EXPECT_EQ(NameHash(mixed), 0x79A4CBF2u);
  EXPECT_EQ(NameHash(capitals), 0x79FEB9F2u);
  // A long name runs through the high-nibble fold; the top bit stays clear.
  EXPECT_EQ(NameHash("Vasily Pupkin the Great"), 0x776FFFF4u);
  // The fold can set bit 31, but the final mask with 0x7FFFFFFF always clears it.
  EXPECT_EQ(NameHash(std::string(200, '\xff')) & 0x80000000u, 0u);
}

TEST(SquishFormat, ControlInfoOfTextWithKludges) {
  // The MSGID kludge is 25 bytes and the PID kludge 7. Their CRs are dropped, so info holds 32
  // bytes plus the NUL.
  const std::string text = "\x01MSGID: 2:111/22 12345678\r\x01PID: X\rHello\r";
  ControlSplit s = SplitControlInfo(text);
  EXPECT_EQ(s.info, std::string("\x01MSGID: 2:111/22 12345678\x01PID: X", 32) + '\0');
  EXPECT_EQ(s.info.size(), 33u);
  EXPECT_EQ(text.substr(s.body_start), "Hello\r");
}

struct SplitCase {
  const char* what;
  std::string text;
  std::string info;  // without the closing NUL
  std::string body;
};

class ControlSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ControlSplitTest, Splits) {
  const SplitCase& c = GetParam();
  ControlSplit s = SplitControlInfo(c.text);
  EXPECT_EQ(s.info, c.info + '\0') << c.what;
  EXPECT_EQ(c.text.substr(s.body_start), c.body) << c.what;
}

// A zero-length line is no kludge, and a first line that is no kludge gives empty info (clen 1)
// and body_start 0, so later kludges stay in the body.
INSTANTIATE_TEST_SUITE_P(
    Cases, ControlSplitTest,
    ::testing::Values(
        SplitCase{"empty text", "", "", ""},
        SplitCase{"only kludges: empty body", "\x01" "A\r\x01" "B\r", "\x01" "A\x01" "B", ""},
        SplitCase{"last kludge without CR", "\x01" "A", "\x01" "A", ""},
        SplitCase{"no kludges", "Hi\r\x01" "A\r", "", "Hi\r\x01" "A\r"},
        SplitCase{"CR LF ends a kludge", "\x01" "A\r\n\x01" "B\r\nText\r\n", "\x01" "A\x01" "B", "Text\r\n"},
        SplitCase{"empty line ends the run", "\x01" "A\r\r\x01" "B\r", "\x01" "A", "\r\x01" "B\r"},
        SplitCase{"NUL ends a line", std::string("\x01" "A\0Body", 7), "\x01" "A", "Body"}));

TEST(SquishFormat, ControlInfoThatWouldOverflowLeavesWholeLinesInTheBody) {
  // 6 kludge lines of 12000 bytes: five fit (60000 + NUL), the sixth would
  // pass 65519 and stays in the body with everything after it.
  std::string text;
  std::string line(12000, 'k');
  line[0] = '\x01';
  for (int i = 0; i < 6; ++i) text += line + "\r";
  text += "Body\r";
  ControlSplit s = SplitControlInfo(text);
  // Five lines make 60000 bytes. The sixth would need 60000 + 12000 + 1 = 72001, above kMaxClen
  // (65519).
  EXPECT_EQ(s.info.size(), 5u * 12000 + 1);
  EXPECT_LE(s.info.size(), kMaxClen);
  EXPECT_EQ(text.substr(s.body_start), line + "\rBody\r");
  // Nothing is lost: control lines and body give back the whole text.
  EXPECT_EQ(ControlInfoToText(s.info) + text.substr(s.body_start), text);
}

TEST(SquishFormat, OverlongKludgeLineStaysWholeInTheBody) {
  // kMaxKludgeLine + 1 = 16384 bytes is one over the limit, so this line ends the run.
  std::string big(kMaxKludgeLine + 1, 'x');
  big[0] = '\x01';
  const std::string text = "\x01" "A\r" + big + "\rBody\r";
  ControlSplit s = SplitControlInfo(text);
  EXPECT_EQ(s.info, std::string("\x01" "A") + '\0');
  EXPECT_EQ(text.substr(s.body_start), big + "\rBody\r");
  // A line of exactly the limit is still control information.
  big.pop_back();
  s = SplitControlInfo(big + "\r");
  // A 16383-byte line plus the closing NUL gives clen 16384.
  EXPECT_EQ(s.info.size(), kMaxKludgeLine + 1);
}

TEST(SquishFormat, ControlInfoToTextLines) {
  EXPECT_EQ(ControlInfoToText(std::string("\x01MSGID: 1:2/3 abc\x01PID: X\0", 24)),
            "\x01MSGID: 1:2/3 abc\r\x01PID: X\r");
  // A lone NUL is dropped, so the only line is empty and no CR is written.
  EXPECT_EQ(ControlInfoToText(std::string("\0", 1)), "");
  EXPECT_EQ(ControlInfoToText(""), "");
  // Bytes before the first 0x01 form a line of their own; NULs inside vanish.
  EXPECT_EQ(ControlInfoToText(std::string("ab\x01" "C\0D", 6)), "ab\r\x01" "CD\r");
}

TEST(SquishFormat, AttributeMapping) {
  // Masks 0x0001 to 0x0200 pass through unchanged, 0x0400 to 0x8000 move up one bit, and 0x10000
  // and 0 have no Squish bit.
  struct { std::uint32_t mask, bit; } table[] = {
      {0x0001, 0x0001}, {0x0002, 0x0002}, {0x0080, 0x0080}, {0x0100, 0x0100},
      {0x0200, 0x0200}, {0x0400, 0x0800}, {0x0800, 0x1000}, {0x1000, 0x2000},
      {0x2000, 0x4000}, {0x4000, 0x8000}, {0x8000, 0x10000}, {0x10000, 0},
      {0, 0},
  };
  // std::hex makes a failing mask print in hex, as the table is written.
  for (const auto& t : table) EXPECT_EQ(SquishAttrBit(t.mask), t.bit) << std::hex << t.mask;
}

}  // namespace
}  // namespace squish
