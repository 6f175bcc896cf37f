/*
 * Checks the JAM record and text rules byte by byte. It covers the case-folding CRC, the
 * little-endian layouts of the header info, message header, index and last-read records, and the
 * subfield writer and walker with their bounds. It also covers the mapping of program attribute
 * masks to JAM bits and the two-way mapping between kludge lines and subfields. Records are built
 * through the jam namespace and compared as hex strings from Hex, or as decoded values, so a moved
 * field shows up as a differing byte.
 */
#include "msgbase/jam_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace jam;

// Renders n bytes as lowercase two-digit hex in memory order, separated by single spaces with none
// trailing. For example, bytes 0x4a 0x41 give "4a 41".
std::string Hex(const std::uint8_t* p, std::size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}

TEST(JamCrc, KnownValues) {
  EXPECT_EQ(Crc("abc"), 0xCADBBE3Du);
  EXPECT_EQ(Crc("ABC"), 0xCADBBE3Du);  // ASCII letters are lowered
  EXPECT_EQ(Crc(""), 0xFFFFFFFFu);
  // The complement of the ordinary CRC-32 of the lowered text.
  EXPECT_EQ(Crc("The Quick Brown Fox"), Crc("the quick brown fox"));
  EXPECT_EQ(Crc("123456789"), ~0xCBF43926u);
  // CP866 letters are not folded: capital А (0x80) and small а (0xA0) differ.
  EXPECT_NE(Crc("\x80"), Crc("\xA0"));
}

TEST(JamRecords, NewHeaderInfoBytes) {
  // New takes the creation stamp. The expected bytes show it little-endian at offset 4 (34 12 5e
  // 5f), zeros through offset 15, then 0xFFFFFFFF at 16 and 1 at 20.
  HeaderInfo h = HeaderInfo::New(0x5F5E1234u);
  EXPECT_EQ(Hex(h.bytes.data(), 24),
            "4a 41 4d 00 34 12 5e 5f 00 00 00 00 00 00 00 00 ff ff ff ff 01 00 00 00");
  // Every byte from 24 up to kHeaderInfoSize must be zero; streaming i into the failure message
  // names the offending offset.
  for (std::size_t i = 24; i < kHeaderInfoSize; ++i) ASSERT_EQ(h.bytes[i], 0) << i;
  EXPECT_TRUE(h.SignatureOk());
  // SetActiveMsgs writes offset 12 little-endian, so 0x01020304 becomes 04 03 02 01.
  h.SetActiveMsgs(0x01020304);
  EXPECT_EQ(Hex(h.bytes.data() + 12, 4), "04 03 02 01");
  // Changing the fourth signature byte alone must make SignatureOk fail.
  h.bytes[3] = ' ';
  EXPECT_FALSE(h.SignatureOk());
}

TEST(JamRecords, NewMessageHeaderBytes) {
  // MsgHeader::New(7) sets the message number. Each setter below must touch only its own field,
  // which the expected hex checks against every other byte of the fixed header.
  MsgHeader m = MsgHeader::New(7);
  m.SetSubfieldLen(0x1234);
  m.SetDateWritten(0x80000001u);
  m.SetAttribute(attr::TypeEcho | attr::Local);
  m.SetTxtOffset(0x10);
  m.SetTxtLen(0x20);
  std::string expect =
      "4a 41 4d 00 01 00 00 00 34 12 00 00 00 00 00 00 "  // sig, rev, resv, sflen, timesread
      "ff ff ff ff ff ff ff ff 00 00 00 00 00 00 00 00 "  // msgidcrc, replycrc, replyto, reply1st
      "00 00 00 00 01 00 00 80 00 00 00 00 00 00 00 00 "  // replynext, written, received, processed
      "07 00 00 00 01 00 00 01 00 00 00 00 10 00 00 00 "  // number, attr, attr2, txtoffset
      "20 00 00 00 ff ff ff ff 00 00 00 00";              // txtlen, password, cost
  EXPECT_EQ(Hex(m.bytes.data(), kMsgHeaderSize), expect);
  // A stamp with its top bit set must read back unchanged, so the date is kept unsigned.
  EXPECT_EQ(m.DateWritten(), 0x80000001u);
  EXPECT_EQ(m.MessageNumber(), 7u);
}

TEST(JamRecords, IndexAndLastReadRoundTrip) {
  std::uint8_t b[16];
  // An index record is 8 bytes: the CRC, then the header offset, each little-endian (1024 is 00 04
  // 00 00).
  IndexRec{0xCADBBE3Du, 1024}.Encode(b);
  EXPECT_EQ(Hex(b, 8), "3d be db ca 00 04 00 00");
  EXPECT_EQ(IndexRec::Decode(b), (IndexRec{0xCADBBE3Du, 1024}));
  // A record counts as deleted only when both fields are kNone; a kNone CRC with a real offset is
  // still live.
  EXPECT_TRUE((IndexRec{kNone, kNone}).Deleted());
  EXPECT_FALSE((IndexRec{kNone, 1024}).Deleted());

  // Four little-endian 32-bit fields, 16 bytes in all; 17 appears as 11.
  LastReadRec{5, 5, 17, 0x01020304}.Encode(b);
  EXPECT_EQ(Hex(b, 16), "05 00 00 00 05 00 00 00 11 00 00 00 04 03 02 01");
  EXPECT_EQ(LastReadRec::Decode(b), (LastReadRec{5, 5, 17, 0x01020304}));
}

TEST(JamSubfields, WriterLayoutAndRoom) {
  // The writer gets a room of 40 bytes. Each Add appends an 8-byte head (16-bit id, 16-bit zero,
  // 32-bit length) plus the data, or nothing at all.
  SubfieldWriter w(40);
  EXPECT_TRUE(w.Add(sf::SenderName, "Bob"));
  // An empty datum still costs its 8-byte head: 11 + 8 = 19 bytes.
  EXPECT_TRUE(w.Add(sf::FtsKludge, ""));
  EXPECT_EQ(Hex(w.Bytes().data(), w.Length()),
            "02 00 00 00 03 00 00 00 42 6f 62 d0 07 00 00 00 00 00 00");
  // 19 bytes used, 21 left: a subfield of 8 + 14 bytes is left out whole,
  // one of 8 + 13 still fits exactly.
  EXPECT_FALSE(w.Add(sf::Subject, std::string(14, 'x')));
  EXPECT_EQ(w.Length(), 19u);
  EXPECT_TRUE(w.Add(sf::Subject, std::string(13, 'x')));
  EXPECT_EQ(w.Length(), 40u);
}

// One WalkSubfields input: the subfield area, how much of it is held in memory, the SubfieldLen a
// header claims, and the expected result and data.
struct WalkCase {
  const char* name;
  std::vector<std::uint8_t> area;
  std::size_t held;  // bytes of `area` that were read
  std::uint32_t subfieldLen;
  WalkResult result;
  std::vector<std::string> data;  // data of the subfields found
};

// Builds one raw subfield: a head with the id, a zero second word and the given datlen, then the
// data. The data need not match datlen, so damaged lengths can be built.
std::vector<std::uint8_t> Sub(std::uint16_t id, std::uint32_t datlen, std::string data) {
  std::uint8_t head[8];
  PutLE16(head, id);
  PutLE16(head + 2, 0);
  PutLE32(head + 4, datlen);
  std::vector<std::uint8_t> v(head, head + 8);
  for (char c : data) v.push_back(static_cast<std::uint8_t>(c));
  return v;
}
// Returns a copy of a with b appended.
std::vector<std::uint8_t> Cat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(JamSubfields, WalkChecksEveryLength) {
  // 8 + 3 + 8 + 2 = 21 bytes.
  auto two = Cat(Sub(2, 3, "Bob"), Sub(6, 2, "Hi"));  // 21 bytes
  // In the last case only 15 bytes are held, so the second subfield (bytes 11 to 21) is not whole
  // in memory and is skipped, while SubfieldLen 21 is still valid. In the wrap case, 8 +
  // 0xFFFFFFF8 comes to 0 in 32-bit arithmetic and must be reported as Damaged.
  std::vector<WalkCase> cases = {
      {"two subfields", two, two.size(), 21, WalkResult::Ok, {"Bob", "Hi"}},
      {"SubfieldLen ends inside the second data: damaged", two, two.size(), 20,
       WalkResult::Damaged, {}},
      {"SubfieldLen 0", two, two.size(), 0, WalkResult::Ok, {}},
      {"trailing bytes too short for a head are passed over", Cat(two, {1, 2, 3}), 24, 24,
       WalkResult::Ok, {"Bob", "Hi"}},
      {"datlen 0xFFFFFFFF", Sub(4, 0xFFFFFFFFu, "abc"), 11, 11, WalkResult::Damaged, {}},
      {"datlen that wraps 32 bits when added", Sub(4, 0xFFFFFFF8u, ""), 8, 4096,
       WalkResult::Damaged, {}},
      {"a subfield beyond the bytes held is passed over", two, 15, 21, WalkResult::Ok,
       {"Bob"}},
  };
  for (const auto& c : cases) {
    std::vector<Subfield> out;
    EXPECT_EQ(WalkSubfields(c.area.data(), c.held, c.subfieldLen, out), c.result) << c.name;
    // Subfields from a damaged walk are not compared.
    if (c.result != WalkResult::Ok) continue;
    std::vector<std::string> got;
    for (const auto& s : out) got.emplace_back(s.Data);
    EXPECT_EQ(got, c.data) << c.name;
  }
}

TEST(JamSubfields, WalkStopsAtTheRoomOfTheBuffer) {
  // A header whose subfields run past 12288 bytes: the ones held inside the
  // room are read, the one across its end is passed over.
  std::vector<std::uint8_t> area = Sub(2, 12270, std::string(12270, 'a'));  // 12278
  area = Cat(area, Sub(3, 5, "Alice"));                                  // ends at 12291
  std::vector<Subfield> out;
  // Held is only kSubfieldRoom while SubfieldLen claims all 12291 bytes, so only the first
  // subfield is whole inside what is held.
  ASSERT_EQ(WalkSubfields(area.data(), kSubfieldRoom, static_cast<std::uint32_t>(area.size()), out),
            WalkResult::Ok);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].LoID, sf::SenderName);
}

TEST(JamAttributes, MappingTable) {
  struct {
    std::uint32_t mask, bit;
  } table[] = {
      {0x0001, 0x00000004}, {0x0002, 0x00000100}, {0x0004, 0x00000008}, {0x0008, 0x00000010},
      {0x0010, 0x00002000}, {0x0020, 0x00000002}, {0x0040, 0x00040000}, {0x0080, 0x00000020},
      {0x0100, 0x00000001}, {0x0200, 0x00000080}, {0x0400, 0x00001000}, {0x0800, 0x00010000},
      {0x2000, 0x00020000}, {0x800000, 0x800000}, {0x1000000, 0x1000000},
      {0x2000000, 0x2000000}, {0x1000, 0},        {0x4000, 0},          {0x8000, 0},
      {0x0003, 0},          {0x10000, 0},
  };
  // Each mask is one program attribute bit. A combined mask such as 0x0003, or an unmapped one,
  // must give 0, so AttrBit maps exactly one bit at a time.
  for (const auto& t : table) EXPECT_EQ(AttrBit(t.mask), t.bit) << std::hex << t.mask;
}

TEST(JamKludges, LinesToSubfields) {
  struct {
    std::string line;
    LineKind::Kind kind;
    std::uint16_t loId;
    std::string data;
  } table[] = {
      {"\x01MSGID: 2:111/22 12345678", LineKind::Subfield, sf::MsgId, "2:111/22 12345678"},
      {"\x01REPLY: 2:5/6 abcdef01", LineKind::Subfield, sf::ReplyId, "2:5/6 abcdef01"},
      {"\x01PID: Morvelt 1.0", LineKind::Subfield, sf::Pid, "Morvelt 1.0"},
      {"\x01" "FLAGS: DIR IMM", LineKind::Subfield, sf::Flags, "DIR IMM"},
      {"\x01Via 2:111/22 @20000101", LineKind::Subfield, sf::Trace, "2:111/22 @20000101"},
      {"SEEN-BY: 111/22 333/4", LineKind::Subfield, sf::SeenBy2D, "111/22 333/4"},
      {"\x01PATH: 111/22", LineKind::Subfield, sf::Path2D, "111/22"},
      {"\x01INTL 2:333/4 2:111/22", LineKind::Dropped, 0, ""},
      {"\x01" "FMPT 3", LineKind::Dropped, 0, ""},
      {"\x01TOPT 4", LineKind::Dropped, 0, ""},
      // Keywords are exact, case and colon included.
      {"\x01" "FLAGS DIR", LineKind::Subfield, sf::FtsKludge, "FLAGS DIR"},
      {"\x01msgid: 1:2/3 x", LineKind::Subfield, sf::FtsKludge, "msgid: 1:2/3 x"},
      {"\x01TZUTC: 0300", LineKind::Subfield, sf::FtsKludge, "TZUTC: 0300"},
      {"\x01", LineKind::Subfield, sf::FtsKludge, ""},
      {"SEEN-BY:111/22", LineKind::Body, 0, ""},
      {"Hello", LineKind::Body, 0, ""},
      {"", LineKind::Body, 0, ""},
  };
  // Only Subfield rows check loId and data; for Dropped and Body rows the rest of the row is
  // unused.
  for (const auto& t : table) {
    LineKind k = ClassifyLine(t.line);
    EXPECT_EQ(k.kind, t.kind) << t.line;
    if (t.kind != LineKind::Subfield) continue;
    EXPECT_EQ(k.loId, t.loId) << t.line;
    EXPECT_EQ(std::string(k.data), t.data) << t.line;
  }
}

TEST(JamKludges, SubfieldsToLines) {
  EXPECT_EQ(LineOf(sf::MsgId, "2:1/2 abc"), "\x01MSGID: 2:1/2 abc");
  EXPECT_EQ(LineOf(sf::ReplyId, "x"), "\x01REPLY: x");
  EXPECT_EQ(LineOf(sf::Pid, "p"), "\x01PID: p");
  // The literal is split so that F is not read as part of the \x01 escape.
  EXPECT_EQ(LineOf(sf::Flags, "DIR"), "\x01" "FLAGS: DIR");
  EXPECT_EQ(LineOf(sf::Trace, "2:1/2"), "\x01Via 2:1/2");
  EXPECT_EQ(LineOf(sf::SeenBy2D, "1/2"), "SEEN-BY: 1/2");
  EXPECT_EQ(LineOf(sf::Path2D, "1/2"), "\x01PATH: 1/2");
  EXPECT_EQ(LineOf(sf::FtsKludge, "TZUTC: 0300"), "\x01TZUTC: 0300");
  // One subfield gives one line: data from another program is cut at a CR
  // or NUL, and the line at 255 bytes.
  EXPECT_EQ(LineOf(sf::FtsKludge, std::string_view("A\rB", 3)), "\x01" "A");
  EXPECT_EQ(LineOf(sf::FtsKludge, std::string_view("A\0B", 3)), "\x01" "A");
  // 300 bytes of data are cut so that the whole line, leading \x01 included, is 255 bytes.
  EXPECT_EQ(LineOf(sf::FtsKludge, std::string(300, 'k')).size(), 255u);
  // Header subfields, and an id with no line form, give an empty string.
  for (std::uint16_t id : {sf::OAddress, sf::DAddress, sf::SenderName, sf::ReceiverName,
                           sf::Subject, sf::EnclosedFile, sf::EnclosedFreq, std::uint16_t(10)})
    EXPECT_TRUE(LineOf(id, "x").empty()) << id;
  // Trace, SEEN-BY and PATH lines each have their own place, other kludges share one, and header
  // subfields have none.
  EXPECT_EQ(PlaceOf(sf::Trace), LinePlace::Trace);
  EXPECT_EQ(PlaceOf(sf::SeenBy2D), LinePlace::SeenBy);
  EXPECT_EQ(PlaceOf(sf::Path2D), LinePlace::Path);
  EXPECT_EQ(PlaceOf(sf::MsgId), LinePlace::Kludge);
  EXPECT_EQ(PlaceOf(sf::Subject), LinePlace::None);
}

}  // namespace
