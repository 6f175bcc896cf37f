/*
 * Builds and encodes JAM records: new header info and message headers, index and last-read records
 * as little-endian bytes, subfield packing and walking, the case-folded CRC, attribute mapping,
 * and the mapping between kludge lines and subfields. A writer fills SubfieldWriter in order and
 * stores its Length as the header's SubfieldLen; a reader passes that SubfieldLen to
 * WalkSubfields, whose views point into the caller's buffer. ClassifyLine, PlaceOf and LineOf
 * share one keyword table, so a line stored as a subfield comes back under the same keyword.
 */
#include "msgbase/jam_format.h"

#include <algorithm>

namespace jam {

HeaderInfo HeaderInfo::New(std::uint32_t created) {
  HeaderInfo h;
  h.SetSignature();
  h.SetDateCreated(created);
  h.SetModCounter(0);
  h.SetActiveMsgs(0);
  h.SetPasswordCRC(kNone);
  // A new area starts at base 1; areas written elsewhere may carry a higher base, and the number
  // of a message is this base plus its index position.
  h.SetBaseMsgNum(1);
  return h;
}

MsgHeader MsgHeader::New(std::uint32_t number) {
  MsgHeader m;
  m.SetSignature();
  m.SetRevision(1);
  m.SetMsgIdCrc(kNone);
  m.SetReplyCrc(kNone);
  m.SetPasswordCRC(kNone);
  m.SetMessageNumber(number);
  return m;
}

void IndexRec::Encode(std::uint8_t* p) const {
  PutLE32(p, UserCRC);
  PutLE32(p + 4, HdrOffset);
}

IndexRec IndexRec::Decode(const std::uint8_t* p) { return IndexRec{GetLE32(p), GetLE32(p + 4)}; }

void LastReadRec::Encode(std::uint8_t* p) const {
  PutLE32(p, UserCRC);
  PutLE32(p + 4, UserID);
  PutLE32(p + 8, LastReadMsg);
  PutLE32(p + 12, HighReadMsg);
}

LastReadRec LastReadRec::Decode(const std::uint8_t* p) {
  return LastReadRec{GetLE32(p), GetLE32(p + 4), GetLE32(p + 8), GetLE32(p + 12)};
}

bool SubfieldWriter::Add(std::uint16_t loId, std::string_view data) {
  // The 8-byte head counts against the room too: with room 12288 and 12280 bytes used, a subfield
  // with one data byte is refused and nothing is appended.
  if (bytes_.size() + kSubfieldHeadSize + data.size() > room_) return false;
  std::uint8_t head[kSubfieldHeadSize];
  PutLE16(head, loId);
  PutLE16(head + 2, 0);
  PutLE32(head + 4, static_cast<std::uint32_t>(data.size()));
  bytes_.insert(bytes_.end(), head, head + kSubfieldHeadSize);
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  return true;
}

WalkResult WalkSubfields(const std::uint8_t* area, std::size_t held,
                         std::uint32_t subfieldLen, std::vector<Subfield>& out) {
  out.clear();
  const std::size_t total = subfieldLen;
  // The walk stops at the smallest of the bytes read, the declared SubfieldLen and the buffer
  // room, but only the declared length decides whether the header is damaged.
  const std::size_t limit = std::min({held, total, kSubfieldRoom});
  std::size_t pos = 0;
  while (pos + kSubfieldHeadSize <= limit) {
    const std::uint8_t* p = area + pos;
    // Widened to 64 bits so that pos + 8 + datlen cannot wrap, even when datlen is 0xFFFFFFFF.
    const std::uint64_t datlen = GetLE32(p + 4);
    const std::uint64_t end = pos + kSubfieldHeadSize + datlen;
    // With SubfieldLen 100 and 50 bytes held, a subfield ending at 60 stops the walk with Ok,
    // while one ending at 120 returns Damaged.
    if (end > total) return WalkResult::Damaged;
    if (end > limit) break;  // in the file, but beyond the buffer
    out.push_back(Subfield{GetLE16(p), GetLE16(p + 2),
                           std::string_view(reinterpret_cast<const char*>(p + kSubfieldHeadSize),
                                            static_cast<std::size_t>(datlen))});
    pos = static_cast<std::size_t>(end);
  }
  return WalkResult::Ok;
}

namespace {

struct CrcTable {
  std::uint32_t t[256];
  // Each entry is its byte index shifted through eight rounds of the reflected polynomial, so the
  // table is filled at compile time.
  constexpr CrcTable() : t{} {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      t[i] = c;
    }
  }
};
constexpr CrcTable kCrcTable;

}  // namespace

std::uint32_t Crc(std::string_view text) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char ch : text) {
    auto b = static_cast<std::uint8_t>(ch);
    // Only ASCII capitals are lowered, so "All" and "ALL" give the same CRC; bytes above 0x7F are
    // used unchanged.
    if (b >= 'A' && b <= 'Z') b = static_cast<std::uint8_t>(b - 'A' + 'a');
    crc = (crc >> 8) ^ kCrcTable.t[(crc ^ b) & 0xFF];
  }
  return crc;
}

std::uint32_t AttrBit(std::uint32_t mask) {
  // Exactly one mask is mapped at a time; a combined mask such as 0x0003 falls through to default
  // and yields 0.
  switch (mask) {
    case 0x0001: return attr::Private;
    case 0x0002: return attr::Crash;
    case 0x0004: return attr::Read;
    case 0x0008: return attr::Sent;
    case 0x0010: return attr::FileAttach;
    case 0x0020: return attr::InTransit;
    case 0x0040: return attr::Orphan;
    case 0x0080: return attr::KillSent;
    case 0x0100: return attr::Local;
    case 0x0200: return attr::Hold;
    case 0x0400: return attr::FileRequest;
    case 0x0800: return attr::ReceiptReq;
    case 0x2000: return attr::ConfirmReq;
    case attr::TypeLocal:
    case attr::TypeEcho:
    case attr::TypeNet: return mask;
    default: return 0;
  }
}

namespace {

struct Keyword {
  std::string_view prefix;
  std::uint16_t loId;
  LinePlace place;
};
// Kludge-like subfields and their lines, in the order lines are tested.
constexpr Keyword kKeywords[] = {
    {"\x01MSGID: ", sf::MsgId, LinePlace::Kludge},
    {"\x01REPLY: ", sf::ReplyId, LinePlace::Kludge},
    {"\x01PID: ", sf::Pid, LinePlace::Kludge},
    {"\x01" "FLAGS: ", sf::Flags, LinePlace::Kludge},
    {"\x01Via ", sf::Trace, LinePlace::Trace},
    {"SEEN-BY: ", sf::SeenBy2D, LinePlace::SeenBy},
    {"\x01PATH: ", sf::Path2D, LinePlace::Path},
    {"\x01", sf::FtsKludge, LinePlace::Kludge},
};
constexpr std::string_view kDropped[] = {"\x01INTL", "\x01" "FMPT", "\x01TOPT"};

}  // namespace

LineKind ClassifyLine(std::string_view line) {
  LineKind k;
  for (const Keyword& kw : kKeywords) {
    // The dropped prefixes are tested only on reaching the catch-all "\x01" entry, after every
    // named kludge has failed to match, so INTL, FMPT and TOPT never become FtsKludge subfields.
    if (kw.loId == sf::FtsKludge) {
      for (std::string_view d : kDropped)
        if (line.starts_with(d)) {
          k.kind = LineKind::Dropped;
          return k;
        }
    }
    if (line.starts_with(kw.prefix)) {
      k.kind = LineKind::Subfield;
      k.loId = kw.loId;
      k.data = line.substr(kw.prefix.size());
      return k;
    }
  }
  return k;
}

LinePlace PlaceOf(std::uint16_t loId) {
  for (const Keyword& kw : kKeywords)
    if (kw.loId == loId) return kw.place;
  return LinePlace::None;
}

ShortStr LineOf(std::uint16_t loId, std::string_view data) {
  for (const Keyword& kw : kKeywords) {
    if (kw.loId != loId) continue;
    // For MsgId, data "2:5020/1 1111\rjunk" gives the line "\x01MSGID: 2:5020/1 1111".
    std::size_t cut = data.find_first_of(std::string_view("\r\0", 2));
    if (cut != std::string_view::npos) data = data.substr(0, cut);
    ShortStr s(kw.prefix);
    s += data;
    return s;
  }
  return ShortStr();
}

}  // namespace jam
