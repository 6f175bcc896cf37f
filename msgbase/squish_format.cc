#include "msgbase/squish_format.h"

#include <cstring>

namespace squish {

namespace {

void PutI16(std::uint8_t* p, std::int16_t v) { PutLE16(p, static_cast<std::uint16_t>(v)); }
std::int16_t GetI16(const std::uint8_t* p) { return static_cast<std::int16_t>(GetLE16(p)); }

void PutAddr(std::uint8_t* p, const NetAddr& a) {
  PutI16(p, a.zone);
  PutI16(p + 2, a.net);
  PutI16(p + 4, a.node);
  PutI16(p + 6, a.point);
}

NetAddr GetAddr(const std::uint8_t* p) {
  return NetAddr{GetI16(p), GetI16(p + 2), GetI16(p + 4), GetI16(p + 6)};
}

template <std::size_t N>
void PutChars(std::uint8_t* p, const std::array<char, N>& a) {
  std::memcpy(p, a.data(), N);
}

template <std::size_t N>
void GetChars(std::array<char, N>& a, const std::uint8_t* p) {
  std::memcpy(a.data(), p, N);
}

// Where a line that starts at `pos` ends (its CR, NUL or the end of the
// text) and where the next one starts.
void FindLineEnd(std::string_view text, std::size_t pos, std::size_t* end, std::size_t* next) {
  std::size_t i = pos;
  while (i < text.size() && text[i] != '\r' && text[i] != '\0') ++i;
  *end = i;
  if (i >= text.size()) {
    *next = text.size();
  } else if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
    *next = i + 2;
  } else {
    *next = i + 1;
  }
}

}  // namespace

// --- Base header -----------------------------------------------------------

BaseHeader NewBaseHeader(std::string_view base) {
  BaseHeader h;
  h.len = kBaseHeaderSize;
  h.uid = 1;
  PutField(h.base, base);
  h.end_frame = kBaseHeaderSize;
  h.max_msg = 65535;
  h.keep_days = 32767;
  h.sz_sqhdr = kFrameHeaderSize;
  return h;
}

BaseHeaderBytes Encode(const BaseHeader& h) {
  BaseHeaderBytes b{};
  std::uint8_t* p = b.data();
  PutLE16(p + 0, h.len);
  PutLE16(p + 2, h.rsvd1);
  PutLE32(p + 4, h.num_msg);
  PutLE32(p + 8, h.high_msg);
  PutLE32(p + 12, h.skip_msg);
  PutLE32(p + 16, h.high_water);
  PutLE32(p + 20, h.uid);
  PutChars(p + 24, h.base);
  PutLE32(p + 104, h.begin_frame);
  PutLE32(p + 108, h.last_frame);
  PutLE32(p + 112, h.free_frame);
  PutLE32(p + 116, h.last_free_frame);
  PutLE32(p + 120, h.end_frame);
  PutLE32(p + 124, h.max_msg);
  PutLE16(p + 128, h.keep_days);
  PutLE16(p + 130, h.sz_sqhdr);
  std::memcpy(p + 132, h.rsvd2.data(), h.rsvd2.size());
  return b;
}

BaseHeader DecodeBaseHeader(const std::uint8_t* p) {
  BaseHeader h;
  h.len = GetLE16(p + 0);
  h.rsvd1 = GetLE16(p + 2);
  h.num_msg = GetLE32(p + 4);
  h.high_msg = GetLE32(p + 8);
  h.skip_msg = GetLE32(p + 12);
  h.high_water = GetLE32(p + 16);
  h.uid = GetLE32(p + 20);
  GetChars(h.base, p + 24);
  h.begin_frame = GetLE32(p + 104);
  h.last_frame = GetLE32(p + 108);
  h.free_frame = GetLE32(p + 112);
  h.last_free_frame = GetLE32(p + 116);
  h.end_frame = GetLE32(p + 120);
  h.max_msg = GetLE32(p + 124);
  h.keep_days = GetLE16(p + 128);
  h.sz_sqhdr = GetLE16(p + 130);
  std::memcpy(h.rsvd2.data(), p + 132, h.rsvd2.size());
  return h;
}

// --- Frame header ------------------------------------------------------------

FrameHeaderBytes Encode(const FrameHeader& f) {
  FrameHeaderBytes b{};
  std::uint8_t* p = b.data();
  PutLE32(p + 0, f.id);
  PutLE32(p + 4, f.next_frame);
  PutLE32(p + 8, f.prev_frame);
  PutLE32(p + 12, f.frame_length);
  PutLE32(p + 16, f.msg_length);
  PutLE32(p + 20, f.clen);
  PutLE16(p + 24, f.frame_type);
  PutLE16(p + 26, f.rsvd);
  return b;
}

FrameHeader DecodeFrameHeader(const std::uint8_t* p) {
  FrameHeader f;
  f.id = GetLE32(p + 0);
  f.next_frame = GetLE32(p + 4);
  f.prev_frame = GetLE32(p + 8);
  f.frame_length = GetLE32(p + 12);
  f.msg_length = GetLE32(p + 16);
  f.clen = GetLE32(p + 20);
  f.frame_type = GetLE16(p + 24);
  f.rsvd = GetLE16(p + 26);
  return f;
}

// --- Message header ----------------------------------------------------------

MsgHeaderBytes Encode(const MsgHeader& m) {
  MsgHeaderBytes b{};
  std::uint8_t* p = b.data();
  PutLE32(p + 0, m.attr);
  PutChars(p + 4, m.from);
  PutChars(p + 40, m.to);
  PutChars(p + 76, m.subj);
  PutAddr(p + 148, m.orig);
  PutAddr(p + 156, m.dest);
  PutLE32(p + 164, m.date_written);
  PutLE32(p + 168, m.date_arrived);
  PutLE16(p + 172, m.utc_ofs);
  PutLE32(p + 174, m.replyto);
  for (std::size_t i = 0; i < m.replies.size(); ++i) PutLE32(p + 178 + 4 * i, m.replies[i]);
  PutLE32(p + 214, m.umsgid);
  PutChars(p + 218, m.ftsc_date);
  return b;
}

MsgHeader DecodeMsgHeader(const std::uint8_t* p) {
  MsgHeader m;
  m.attr = GetLE32(p + 0);
  GetChars(m.from, p + 4);
  GetChars(m.to, p + 40);
  GetChars(m.subj, p + 76);
  m.orig = GetAddr(p + 148);
  m.dest = GetAddr(p + 156);
  m.date_written = GetLE32(p + 164);
  m.date_arrived = GetLE32(p + 168);
  m.utc_ofs = GetLE16(p + 172);
  m.replyto = GetLE32(p + 174);
  for (std::size_t i = 0; i < m.replies.size(); ++i) m.replies[i] = GetLE32(p + 178 + 4 * i);
  m.umsgid = GetLE32(p + 214);
  GetChars(m.ftsc_date, p + 218);
  return m;
}

// --- Index record --------------------------------------------------------------

IndexRecordBytes Encode(const IndexRecord& r) {
  IndexRecordBytes b{};
  PutLE32(b.data() + 0, r.ofs);
  PutLE32(b.data() + 4, r.umsgid);
  PutLE32(b.data() + 8, r.hash);
  return b;
}

IndexRecord DecodeIndexRecord(const std::uint8_t* p) {
  return IndexRecord{GetLE32(p + 0), GetLE32(p + 4), GetLE32(p + 8)};
}

std::uint32_t NameHash(std::string_view name) {
  std::uint32_t h = 0;
  for (char c : name) {
    std::uint32_t b = static_cast<unsigned char>(c);
    if (b >= 'A' && b <= 'Z') b += 'a' - 'A';
    h = (h << 4) + b;
    std::uint32_t g = h & 0xF0000000u;
    if (g != 0) h = h | (g >> 24) | g;
  }
  return h & 0x7FFFFFFFu;
}

// --- Control information --------------------------------------------------------

ControlSplit SplitControlInfo(std::string_view text) {
  ControlSplit out;
  std::size_t pos = 0;
  out.body_start = text.size();
  while (pos < text.size()) {
    std::size_t end = 0, next = 0;
    FindLineEnd(text, pos, &end, &next);
    std::size_t len = end - pos;
    bool kludge = len > 0 && text[pos] == '\x01';
    // One byte stays reserved for the closing NUL.
    if (!kludge || len > kMaxKludgeLine || out.info.size() + len + 1 > kMaxClen) {
      out.body_start = pos;
      break;
    }
    out.info.append(text.substr(pos, len));
    pos = next;
  }
  out.info.push_back('\0');
  return out;
}

std::string ControlInfoToText(std::string_view info) {
  std::string out;
  std::string line;
  auto flush = [&] {
    if (!line.empty()) {
      out += line;
      out.push_back('\r');
    }
    line.clear();
  };
  for (std::size_t i = 0; i < info.size(); ++i) {
    char c = info[i];
    if (c == '\x01' && i > 0) flush();
    if (c != '\0') line.push_back(c);
  }
  flush();
  return out;
}

// --- Attributes ------------------------------------------------------------

std::uint32_t SquishAttrBit(std::uint32_t mask) {
  // The low 16 bits are those of a *.MSG header.
  if (mask >= 0x0001 && mask <= 0x0200) return mask;
  switch (mask) {
    case 0x0400: return 0x0800;   // file request
    case 0x0800: return 0x1000;   // return receipt request
    case 0x1000: return 0x2000;   // is a return receipt
    case 0x2000: return 0x4000;   // audit request
    case 0x4000: return 0x8000;   // file update request
    case 0x8000: return 0x10000;  // scanned
    default: return 0;
  }
}

}  // namespace squish
