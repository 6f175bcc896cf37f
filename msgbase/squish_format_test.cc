#include "msgbase/squish_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace squish {
namespace {

std::uint32_t U32At(const std::uint8_t* p, std::size_t off) { return GetLE32(p + off); }
std::uint16_t U16At(const std::uint8_t* p, std::size_t off) { return GetLE16(p + off); }

TEST(SquishFormat, NewAreaHeaderBytes) {
  BaseHeaderBytes b = Encode(NewBaseHeader("C:\\AREAS\\BIRTH"));
  const std::uint8_t* p = b.data();
  EXPECT_EQ(U16At(p, 0), 256);      // len
  EXPECT_EQ(U16At(p, 2), 0);        // rsvd1
  EXPECT_EQ(U32At(p, 4), 0u);       // num_msg
  EXPECT_EQ(U32At(p, 8), 0u);       // high_msg
  EXPECT_EQ(U32At(p, 12), 0u);      // skip_msg
  EXPECT_EQ(U32At(p, 16), 0u);      // high_water
  EXPECT_EQ(U32At(p, 20), 1u);      // uid
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 24)), "C:\\AREAS\\BIRTH");
  for (std::size_t i = 24 + 14; i < 104; ++i) EXPECT_EQ(p[i], 0) << "base byte " << i;
  for (std::size_t off : {104, 108, 112, 116}) EXPECT_EQ(U32At(p, off), 0u) << off;
  EXPECT_EQ(U32At(p, 120), 256u);   // end_frame
  EXPECT_EQ(U32At(p, 124), 65535u); // max_msg
  EXPECT_EQ(U16At(p, 128), 32767);  // keep_days
  EXPECT_EQ(U16At(p, 130), 28);     // sz_sqhdr: the frame header's size
  for (std::size_t i = 132; i < 256; ++i) EXPECT_EQ(p[i], 0) << "rsvd2 byte " << i;
  // Little-endian on disk whatever the host: len 256 is 00 01.
  EXPECT_EQ(p[0], 0x00);
  EXPECT_EQ(p[1], 0x01);
}

TEST(SquishFormat, BaseNameIsCutTo79BytesWithItsNul) {
  std::string long_path(100, 'x');
  BaseHeader h = NewBaseHeader(long_path);
  BaseHeaderBytes b = Encode(h);
  EXPECT_EQ(GetField(h.base).size(), 79u);
  EXPECT_EQ(b[24 + 78], 'x');
  EXPECT_EQ(b[24 + 79], 0);
  EXPECT_EQ(U32At(b.data(), 104), 0u);  // begin_frame untouched by the name
}

TEST(SquishFormat, BaseHeaderRoundTripKeepsEveryField) {
  BaseHeader h = NewBaseHeader("AREA");
  h.rsvd1 = 0x1234;
  h.num_msg = 0x01020304;
  h.high_msg = 7;
  h.skip_msg = 8;
  h.high_water = 9;
  h.uid = 0xA0B0C0D0;
  h.begin_frame = 256;
  h.last_frame = 0x11223344;
  h.free_frame = 0x55667788;
  h.last_free_frame = 0x99AABBCC;
  h.end_frame = 0xDDEEFF00;
  h.rsvd2[0] = 1;
  h.rsvd2[123] = 0xFE;
  BaseHeaderBytes b = Encode(h);
  EXPECT_EQ(b[4], 0x04);  // num_msg low byte first
  EXPECT_EQ(b[7], 0x01);
  EXPECT_EQ(b[255], 0xFE);
  BaseHeader d = DecodeBaseHeader(b.data());
  EXPECT_EQ(Encode(d), b);
  EXPECT_EQ(d.uid, 0xA0B0C0D0u);
  EXPECT_EQ(d.last_free_frame, 0x99AABBCCu);
}

TEST(SquishFormat, FrameHeaderLayout) {
  FrameHeader f{kFrameId, 0x11111111, 0x22222222, 300, 278, 33, kFrameFree, 0};
  FrameHeaderBytes b = Encode(f);
  const std::uint8_t* p = b.data();
  EXPECT_EQ(p[0], 0x53);  // "SD", then AE AF
  EXPECT_EQ(p[1], 0x44);
  EXPECT_EQ(p[2], 0xAE);
  EXPECT_EQ(p[3], 0xAF);
  EXPECT_EQ(U32At(p, 4), 0x11111111u);
  EXPECT_EQ(U32At(p, 8), 0x22222222u);
  EXPECT_EQ(U32At(p, 12), 300u);
  EXPECT_EQ(U32At(p, 16), 278u);
  EXPECT_EQ(U32At(p, 20), 33u);
  EXPECT_EQ(U16At(p, 24), 1);
  EXPECT_EQ(U16At(p, 26), 0);
  FrameHeader d = DecodeFrameHeader(p);
  EXPECT_EQ(Encode(d), b);
}

TEST(SquishFormat, MessageHeaderLayout) {
  MsgHeader m;
  m.attr = 0x20001;
  PutField(m.from, "Robot");
  PutField(m.to, "All");
  PutField(m.subj, "Birthdays");
  m.orig = NetAddr{2, 5020, 1042, 7};
  m.dest = NetAddr{-1, 2, 3, 4};
  m.date_written = 0x645C2967;  // 2000-11-07 12:34:56: date word first
  m.date_arrived = 0x01020304;
  m.utc_ofs = 0;
  m.replyto = 0;
  m.umsgid = 42;
  PutField(m.ftsc_date, "07 Nov 00  12:34:56");
  MsgHeaderBytes b = Encode(m);
  const std::uint8_t* p = b.data();
  EXPECT_EQ(U32At(p, 0), 0x20001u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 4)), "Robot");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 40)), "All");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 76)), "Birthdays");
  EXPECT_EQ(U16At(p, 148), 2);
  EXPECT_EQ(U16At(p, 150), 5020);
  EXPECT_EQ(U16At(p, 152), 1042);
  EXPECT_EQ(U16At(p, 154), 7);
  EXPECT_EQ(U16At(p, 156), 0xFFFF);  // zone -1
  EXPECT_EQ(U16At(p, 162), 4);
  EXPECT_EQ(U16At(p, 164), 0x2967);  // date word
  EXPECT_EQ(U16At(p, 166), 0x645C);  // time word
  EXPECT_EQ(U32At(p, 168), 0x01020304u);
  EXPECT_EQ(U32At(p, 214), 42u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 218)), "07 Nov 00  12:34:56");
  EXPECT_EQ(p[237], 0);
  MsgHeader d = DecodeMsgHeader(p);
  EXPECT_EQ(Encode(d), b);
  EXPECT_EQ(d.dest.zone, -1);
}

TEST(SquishFormat, NameFieldsNeverSpillIntoTheNextField) {
  MsgHeader m;
  PutField(m.from, std::string(50, 'F'));
  PutField(m.to, std::string(50, 'T'));
  PutField(m.subj, std::string(100, 'S'));
  MsgHeaderBytes b = Encode(m);
  EXPECT_EQ(GetField(m.from).size(), 35u);
  EXPECT_EQ(GetField(m.to).size(), 35u);
  EXPECT_EQ(GetField(m.subj).size(), 71u);
  EXPECT_EQ(b[4 + 35], 0);
  EXPECT_EQ(b[40], 'T');
  EXPECT_EQ(b[40 + 35], 0);
  EXPECT_EQ(b[76], 'S');
  EXPECT_EQ(b[76 + 71], 0);
  EXPECT_EQ(U16At(b.data(), 148), 0);  // orig untouched
  // A field another program filled without a NUL reads as its full width.
  MsgHeader raw;
  raw.to.fill('x');
  EXPECT_EQ(GetField(raw.to).size(), 36u);
}

TEST(SquishFormat, IndexRecordLayout) {
  IndexRecordBytes b = Encode(IndexRecord{256, 1, 0x7B0A60});
  EXPECT_EQ(U32At(b.data(), 0), 256u);
  EXPECT_EQ(U32At(b.data(), 4), 1u);
  EXPECT_EQ(U32At(b.data(), 8), 0x7B0A60u);
  IndexRecord r = DecodeIndexRecord(b.data());
  EXPECT_EQ(r.ofs, 256u);
  EXPECT_EQ(r.umsgid, 1u);
  EXPECT_EQ(r.hash, 0x7B0A60u);
}

TEST(SquishFormat, NameHash) {
  // s y s o p: ((((0x73 << 4) + 0x79) << 4 + 0x73) << 4 + 0x6f) << 4 + 0x70.
  EXPECT_EQ(NameHash("Sysop"), 0x7B0A60u);
  EXPECT_EQ(NameHash("SYSOP"), NameHash("sysop"));
  EXPECT_EQ(NameHash(""), 0u);
  // CP866 "Иван Петров": the Cyrillic bytes enter as stored, so the
  // capitals and the small letters hash differently.
  const std::string mixed = "\x88\xa2\xa0\xad\x20\x8f\xa5\xe2\xe0\xae\xa2";
  const std::string capitals = "\x88\x82\x80\x8d\x20\x8f\x85\x92\x90\x8e\x82";
  EXPECT_EQ(NameHash(mixed), 0x79A4CBF2u);
  EXPECT_EQ(NameHash(capitals), 0x79FEB9F2u);
  // A long name runs through the high-nibble fold; the top bit stays clear.
  EXPECT_EQ(NameHash("Vasily Pupkin the Great"), 0x776FFFF4u);
  EXPECT_EQ(NameHash(std::string(200, '\xff')) & 0x80000000u, 0u);
}

TEST(SquishFormat, ControlInfoOfTextWithKludges) {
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
  EXPECT_EQ(s.info.size(), 5u * 12000 + 1);
  EXPECT_LE(s.info.size(), kMaxClen);
  EXPECT_EQ(text.substr(s.body_start), line + "\rBody\r");
  // Nothing is lost: control lines and body give back the whole text.
  EXPECT_EQ(ControlInfoToText(s.info) + text.substr(s.body_start), text);
}

TEST(SquishFormat, OverlongKludgeLineStaysWholeInTheBody) {
  std::string big(kMaxKludgeLine + 1, 'x');
  big[0] = '\x01';
  const std::string text = "\x01" "A\r" + big + "\rBody\r";
  ControlSplit s = SplitControlInfo(text);
  EXPECT_EQ(s.info, std::string("\x01" "A") + '\0');
  EXPECT_EQ(text.substr(s.body_start), big + "\rBody\r");
  // A line of exactly the limit is still control information.
  big.pop_back();
  s = SplitControlInfo(big + "\r");
  EXPECT_EQ(s.info.size(), kMaxKludgeLine + 1);
}

TEST(SquishFormat, ControlInfoToTextLines) {
  EXPECT_EQ(ControlInfoToText(std::string("\x01MSGID: 1:2/3 abc\x01PID: X\0", 24)),
            "\x01MSGID: 1:2/3 abc\r\x01PID: X\r");
  EXPECT_EQ(ControlInfoToText(std::string("\0", 1)), "");
  EXPECT_EQ(ControlInfoToText(""), "");
  // Bytes before the first 0x01 form a line of their own; NULs inside vanish.
  EXPECT_EQ(ControlInfoToText(std::string("ab\x01" "C\0D", 6)), "ab\r\x01" "CD\r");
}

TEST(SquishFormat, AttributeMapping) {
  struct { std::uint32_t mask, bit; } table[] = {
      {0x0001, 0x0001}, {0x0002, 0x0002}, {0x0080, 0x0080}, {0x0100, 0x0100},
      {0x0200, 0x0200}, {0x0400, 0x0800}, {0x0800, 0x1000}, {0x1000, 0x2000},
      {0x2000, 0x4000}, {0x4000, 0x8000}, {0x8000, 0x10000}, {0x10000, 0},
      {0, 0},
  };
  for (const auto& t : table) EXPECT_EQ(SquishAttrBit(t.mask), t.bit) << std::hex << t.mask;
}

}  // namespace
}  // namespace squish
