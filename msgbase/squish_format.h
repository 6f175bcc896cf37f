// The on-disk records of a Squish message area, with byte-exact
// little-endian codecs.
//
// An area is three files: the data file (".sqd": a 256-byte base header,
// then frames, each a 28-byte frame header followed by its message), the
// index file (".sqi": one 12-byte record per message) and the last-read
// file (".sql": one 32-bit value per user).  A message inside its frame is
// the 238-byte message header (XMSG), the control information (the leading
// kludge lines joined, NUL-terminated) and the body with a closing NUL.
//
// The records here are plain values; Encode writes exactly the record's
// size in bytes and Decode reads exactly that many, so the callers only
// have to check that the bytes are there.
#ifndef MORVELT_MSGBASE_SQUISH_FORMAT_H_
#define MORVELT_MSGBASE_SQUISH_FORMAT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/littleendian.h"

namespace squish {

inline constexpr std::size_t kBaseHeaderSize = 256;
inline constexpr std::size_t kFrameHeaderSize = 28;
inline constexpr std::size_t kMsgHeaderSize = 238;
inline constexpr std::size_t kIndexRecordSize = 12;

// sz_sqhdr of the base header: the size of a frame header, so that a
// message header starts sz_sqhdr bytes into its frame.  Areas written by
// earlier versions of this system hold the message header's size there
// instead, with the same layout; they are read as if it were 28.
inline constexpr std::uint16_t kOldSzSqhdr = 238;

inline constexpr std::uint32_t kFrameId = 0xAFAE4453u;
inline constexpr std::uint16_t kFrameMessage = 0;
inline constexpr std::uint16_t kFrameFree = 1;

// The buffer the control information of one message must fit, its closing
// NUL included; a reader refuses clen + 1 above it.
inline constexpr std::uint32_t kControlLimit = 65520;
// The longest control information (NUL included) this system writes, so
// that every message it stores passes its own reader's check.
inline constexpr std::uint32_t kMaxClen = kControlLimit - 1;
// The longest kludge line that goes into the control information.
inline constexpr std::size_t kMaxKludgeLine = 16383;

// Attribute bit meaning "the umsgid field is valid"; every new message
// carries it.
inline constexpr std::uint32_t kAttrUmsgid = 0x20000u;

// Field sizes of the message header, closing NUL included.
inline constexpr std::size_t kFromSize = 36;
inline constexpr std::size_t kToSize = 36;
inline constexpr std::size_t kSubjSize = 72;
inline constexpr std::size_t kFtscDateSize = 20;
inline constexpr std::size_t kBaseNameSize = 80;

// --- Base header (offset 0 of the data file) -------------------------------

struct BaseHeader {
  std::uint16_t len = 0;
  std::uint16_t rsvd1 = 0;
  std::uint32_t num_msg = 0;
  std::uint32_t high_msg = 0;
  std::uint32_t skip_msg = 0;
  std::uint32_t high_water = 0;
  std::uint32_t uid = 0;
  std::array<char, kBaseNameSize> base{};
  std::uint32_t begin_frame = 0;
  std::uint32_t last_frame = 0;
  std::uint32_t free_frame = 0;
  std::uint32_t last_free_frame = 0;
  std::uint32_t end_frame = 0;
  std::uint32_t max_msg = 0;
  std::uint16_t keep_days = 0;
  std::uint16_t sz_sqhdr = 0;
  std::array<std::uint8_t, 124> rsvd2{};
};
using BaseHeaderBytes = std::array<std::uint8_t, kBaseHeaderSize>;

// The header of a new, empty area; `base` is the area path without its
// final "." (cut to 79 bytes).
BaseHeader NewBaseHeader(std::string_view base);
BaseHeaderBytes Encode(const BaseHeader& h);
BaseHeader DecodeBaseHeader(const std::uint8_t* p);

// --- Frame header --------------------------------------------------------

struct FrameHeader {
  std::uint32_t id = 0;
  std::uint32_t next_frame = 0;
  std::uint32_t prev_frame = 0;
  std::uint32_t frame_length = 0;
  std::uint32_t msg_length = 0;
  std::uint32_t clen = 0;
  std::uint16_t frame_type = 0;
  std::uint16_t rsvd = 0;
};
using FrameHeaderBytes = std::array<std::uint8_t, kFrameHeaderSize>;

FrameHeaderBytes Encode(const FrameHeader& f);
FrameHeader DecodeFrameHeader(const std::uint8_t* p);

// --- Message header (XMSG) -------------------------------------------------

struct NetAddr {
  std::int16_t zone = 0;
  std::int16_t net = 0;
  std::int16_t node = 0;
  std::int16_t point = 0;
};

struct MsgHeader {
  std::uint32_t attr = 0;
  std::array<char, kFromSize> from{};
  std::array<char, kToSize> to{};
  std::array<char, kSubjSize> subj{};
  NetAddr orig;
  NetAddr dest;
  // DOS date word in the low half (first in the file), time word high.
  std::uint32_t date_written = 0;
  std::uint32_t date_arrived = 0;
  std::uint16_t utc_ofs = 0;
  std::uint32_t replyto = 0;
  std::array<std::uint32_t, 9> replies{};
  std::uint32_t umsgid = 0;
  std::array<char, kFtscDateSize> ftsc_date{};
};
using MsgHeaderBytes = std::array<std::uint8_t, kMsgHeaderSize>;

MsgHeaderBytes Encode(const MsgHeader& m);
MsgHeader DecodeMsgHeader(const std::uint8_t* p);

// Copies `text` into a NUL-terminated field of N bytes: at most N - 1 bytes
// are kept, the rest of the field is zero.
template <std::size_t N>
void PutField(std::array<char, N>& field, std::string_view text) {
  field.fill(0);
  std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
  for (std::size_t i = 0; i < n; ++i) field[i] = text[i];
}
// The text of a NUL-terminated field; a field without a NUL gives all of
// its bytes.
template <std::size_t N>
std::string_view GetField(const std::array<char, N>& field) {
  std::size_t n = 0;
  while (n < N && field[n] != 0) ++n;
  return std::string_view(field.data(), n);
}

// --- Index record ----------------------------------------------------------

// The index holds num_msg records; other programs may leave blank records
// (offset 0, UMSGID 0xFFFFFFFF) after them, which are no messages.
struct IndexRecord {
  std::uint32_t ofs = 0;
  std::uint32_t umsgid = 0;
  std::uint32_t hash = 0;
};
using IndexRecordBytes = std::array<std::uint8_t, kIndexRecordSize>;

IndexRecordBytes Encode(const IndexRecord& r);
IndexRecord DecodeIndexRecord(const std::uint8_t* p);

// The hash of a To name kept in the index: letters A to Z count as a to z,
// every other byte (CP866 letters too) as it is; the top bit is never set.
std::uint32_t NameHash(std::string_view name);

// --- Control information ---------------------------------------------------

struct ControlSplit {
  // The leading kludge lines joined without line ends, each still with its
  // 0x01, and one closing NUL: clen = info.size().
  std::string info;
  // Where the body begins in the text.
  std::size_t body_start = 0;
};

// Splits a message text (lines ending in CR, or CR LF, or NUL) into its
// control information and body.  The control information takes the run of
// kludge lines that starts the text.  A kludge line longer than
// kMaxKludgeLine, or one that would make the control information longer
// than kMaxClen, ends the run: it and everything after it stay in the body,
// so nothing of the text is lost.
ControlSplit SplitControlInfo(std::string_view text);

// The text lines of stored control information: every 0x01 after the first
// byte starts a new line, NUL bytes are dropped, each non-empty line is
// followed by one CR.
std::string ControlInfoToText(std::string_view info);

// --- Attributes ----------------------------------------------------------

// The Squish attribute bit of a generic attribute mask, 0 when the format
// has no place for it.
std::uint32_t SquishAttrBit(std::uint32_t mask);

}  // namespace squish

#endif  // MORVELT_MSGBASE_SQUISH_FORMAT_H_
