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
// Every record is kept as its little-endian bytes (DiskRecord); the
// accessors read and write the fields in place, so a record read from the
// files and written back keeps every byte the robot does not set: reserved
// fields and what other programs keep in them survive a rewrite.  Nothing
// here touches a file.
#ifndef MORVELT_MSGBASE_SQUISH_FORMAT_H_
#define MORVELT_MSGBASE_SQUISH_FORMAT_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "msgbase/diskrecord.h"
#include "msgbase/ftnaddr.h"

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

// A NUL-terminated text field of `size` bytes at `off`: at most size - 1
// bytes of `text` are kept, the rest of the field is zero.  A field another
// program filled without a NUL reads (DiskRecord::Text) as all its bytes.
template <std::size_t N>
void SetField(DiskRecord<N>& r, std::size_t off, std::size_t size, std::string_view text) {
  r.SetText(off, size, text.substr(0, std::min(text.size(), size - 1)));
}

// --- Base header (offset 0 of the data file) -------------------------------

class BaseHeader : public DiskRecord<kBaseHeaderSize> {
 public:
  std::uint16_t Len() const { return U16(0); }
  void SetLen(std::uint16_t v) { SetU16(0, v); }
  std::uint32_t NumMsg() const { return U32(4); }
  void SetNumMsg(std::uint32_t v) { SetU32(4, v); }
  std::uint32_t HighMsg() const { return U32(8); }
  void SetHighMsg(std::uint32_t v) { SetU32(8, v); }
  std::uint32_t SkipMsg() const { return U32(12); }
  std::uint32_t HighWater() const { return U32(16); }
  std::uint32_t Uid() const { return U32(20); }
  void SetUid(std::uint32_t v) { SetU32(20, v); }
  std::string_view Base() const { return Text(24, kBaseNameSize); }
  void SetBase(std::string_view v) { SetField(*this, 24, kBaseNameSize, v); }
  std::uint32_t BeginFrame() const { return First(kFrameMessage); }
  std::uint32_t LastFrame() const { return Last(kFrameMessage); }
  std::uint32_t FreeFrame() const { return First(kFrameFree); }
  std::uint32_t LastFreeFrame() const { return Last(kFrameFree); }
  // The ends of the message chain (kFrameMessage: begin_frame, last_frame)
  // or of the free chain (kFrameFree: free_frame, last_free_frame).
  std::uint32_t First(std::uint16_t chain) const { return U32(chain == kFrameFree ? 112 : 104); }
  void SetFirst(std::uint16_t chain, std::uint32_t v) { SetU32(chain == kFrameFree ? 112 : 104, v); }
  std::uint32_t Last(std::uint16_t chain) const { return U32(chain == kFrameFree ? 116 : 108); }
  void SetLast(std::uint16_t chain, std::uint32_t v) { SetU32(chain == kFrameFree ? 116 : 108, v); }
  std::uint32_t EndFrame() const { return U32(120); }
  void SetEndFrame(std::uint32_t v) { SetU32(120, v); }
  std::uint32_t MaxMsg() const { return U32(124); }
  void SetMaxMsg(std::uint32_t v) { SetU32(124, v); }
  std::uint16_t KeepDays() const { return U16(128); }
  void SetKeepDays(std::uint16_t v) { SetU16(128, v); }
  std::uint16_t SzSqhdr() const { return U16(130); }
  void SetSzSqhdr(std::uint16_t v) { SetU16(130, v); }

  // The header of a new, empty area; `base` is the area path without its
  // final "." (cut to 79 bytes).
  static BaseHeader New(std::string_view base);
};

// --- Frame header --------------------------------------------------------

class FrameHeader : public DiskRecord<kFrameHeaderSize> {
 public:
  std::uint32_t Id() const { return U32(0); }
  void SetId(std::uint32_t v) { SetU32(0, v); }
  std::uint32_t NextFrame() const { return U32(4); }
  void SetNextFrame(std::uint32_t v) { SetU32(4, v); }
  std::uint32_t PrevFrame() const { return U32(8); }
  void SetPrevFrame(std::uint32_t v) { SetU32(8, v); }
  std::uint32_t FrameLength() const { return U32(12); }
  void SetFrameLength(std::uint32_t v) { SetU32(12, v); }
  std::uint32_t MsgLength() const { return U32(16); }
  void SetMsgLength(std::uint32_t v) { SetU32(16, v); }
  std::uint32_t Clen() const { return U32(20); }
  void SetClen(std::uint32_t v) { SetU32(20, v); }
  std::uint16_t FrameType() const { return U16(24); }
  void SetFrameType(std::uint16_t v) { SetU16(24, v); }
  std::uint16_t Rsvd() const { return U16(26); }
  void SetRsvd(std::uint16_t v) { SetU16(26, v); }
};

// --- Message header (XMSG) -------------------------------------------------

class MsgHeader : public DiskRecord<kMsgHeaderSize> {
 public:
  std::uint32_t Attr() const { return U32(0); }
  void SetAttr(std::uint32_t v) { SetU32(0, v); }
  std::string_view From() const { return Text(4, kFromSize); }
  void SetFrom(std::string_view v) { SetField(*this, 4, kFromSize, v); }
  std::string_view To() const { return Text(40, kToSize); }
  void SetTo(std::string_view v) { SetField(*this, 40, kToSize, v); }
  std::string_view Subj() const { return Text(76, kSubjSize); }
  void SetSubj(std::string_view v) { SetField(*this, 76, kSubjSize, v); }
  FtnAddress Orig() const { return Addr(148); }
  void SetOrig(const FtnAddress& a) { SetAddr(148, a); }
  FtnAddress Dest() const { return Addr(156); }
  void SetDest(const FtnAddress& a) { SetAddr(156, a); }
  // DOS date word in the low half (first in the file), time word high.
  std::uint32_t DateWritten() const { return U32(164); }
  void SetDateWritten(std::uint32_t v) { SetU32(164, v); }
  std::uint32_t DateArrived() const { return U32(168); }
  void SetDateArrived(std::uint32_t v) { SetU32(168, v); }
  std::uint16_t UtcOfs() const { return U16(172); }
  void SetUtcOfs(std::uint16_t v) { SetU16(172, v); }
  std::uint32_t ReplyTo() const { return U32(174); }
  // replies[i], i < 9.
  std::uint32_t Reply(std::size_t i) const { return U32(178 + 4 * i); }
  std::uint32_t Umsgid() const { return U32(214); }
  void SetUmsgid(std::uint32_t v) { SetU32(214, v); }
  std::string_view FtscDate() const { return Text(218, kFtscDateSize); }
  void SetFtscDate(std::string_view v) { SetField(*this, 218, kFtscDateSize, v); }

 private:
  std::int16_t I16(std::size_t off) const { return static_cast<std::int16_t>(U16(off)); }
  FtnAddress Addr(std::size_t off) const {
    return FtnAddress{I16(off), I16(off + 2), I16(off + 4), I16(off + 6)};
  }
  void SetAddr(std::size_t off, const FtnAddress& a) {
    SetU16(off, static_cast<std::uint16_t>(a.Zone));
    SetU16(off + 2, static_cast<std::uint16_t>(a.Net));
    SetU16(off + 4, static_cast<std::uint16_t>(a.Node));
    SetU16(off + 6, static_cast<std::uint16_t>(a.Point));
  }
};

// --- Index record ----------------------------------------------------------

// The index holds num_msg records; other programs may leave blank records
// (offset 0, UMSGID 0xFFFFFFFF) after them, which are no messages.
class IndexRecord : public DiskRecord<kIndexRecordSize> {
 public:
  IndexRecord() = default;
  IndexRecord(std::uint32_t ofs, std::uint32_t umsgid, std::uint32_t hash) {
    SetOfs(ofs);
    SetUmsgid(umsgid);
    SetHash(hash);
  }
  std::uint32_t Ofs() const { return U32(0); }
  void SetOfs(std::uint32_t v) { SetU32(0, v); }
  std::uint32_t Umsgid() const { return U32(4); }
  void SetUmsgid(std::uint32_t v) { SetU32(4, v); }
  std::uint32_t Hash() const { return U32(8); }
  void SetHash(std::uint32_t v) { SetU32(8, v); }
};

// A record read from `p`, which holds at least R::kSize bytes.
template <typename R>
R RecordAt(const void* p) {
  R r;
  std::memcpy(r.bytes.data(), p, R::kSize);
  return r;
}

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
