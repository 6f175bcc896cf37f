// The JAM message base format, byte for byte: the header info block at the
// start of the header file, the fixed message header and its subfields, the
// index and last-read records, the JAM CRC, the attribute bits, and the
// conversion between kludge lines of a message text and subfields.
//
// Every record is kept as its little-endian bytes; the accessors read and
// write the fields in place, so what is written is exactly what was read
// apart from the fields that were set.  Nothing here touches a file.
#ifndef MORVELT_MSGBASE_JAM_FORMAT_H_
#define MORVELT_MSGBASE_JAM_FORMAT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "msgbase/diskrecord.h"
#include "text/littleendian.h"
#include "text/shortstr.h"

namespace jam {

inline constexpr std::size_t kHeaderInfoSize = 1024;
inline constexpr std::size_t kMsgHeaderSize = 76;
// Room for subfields in the header buffer of the open message.
inline constexpr std::size_t kSubfieldRoom = 12288;
inline constexpr std::size_t kSubfieldHeadSize = 8;  // LoID, HiID, datlen
inline constexpr std::size_t kIndexRecSize = 8;
inline constexpr std::size_t kLastReadRecSize = 16;

// Signature of the header info and of every message header.
inline constexpr std::string_view kSignature{"JAM\0", 4};
// A CRC field without a value, and the HdrOffset of a deleted index record.
inline constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// A fixed-size JAM record: the header info and the message header begin
// with the signature.
template <std::size_t N>
class Record : public DiskRecord<N> {
 public:
  bool SignatureOk() const { return std::string_view(this->data(), 4) == kSignature; }
  void SetSignature() {
    for (std::size_t i = 0; i < 4; ++i) this->bytes[i] = static_cast<std::uint8_t>(kSignature[i]);
  }
};

// The first 1024 bytes of the header file.
class HeaderInfo : public Record<kHeaderInfoSize> {
 public:
  std::uint32_t DateCreated() const { return U32(4); }
  void SetDateCreated(std::uint32_t v) { SetU32(4, v); }
  std::uint32_t ModCounter() const { return U32(8); }
  void SetModCounter(std::uint32_t v) { SetU32(8, v); }
  std::uint32_t ActiveMsgs() const { return U32(12); }
  void SetActiveMsgs(std::uint32_t v) { SetU32(12, v); }
  std::uint32_t PasswordCRC() const { return U32(16); }
  void SetPasswordCRC(std::uint32_t v) { SetU32(16, v); }
  std::uint32_t BaseMsgNum() const { return U32(20); }
  void SetBaseMsgNum(std::uint32_t v) { SetU32(20, v); }

  // The header info of a new area created at `created`.
  static HeaderInfo New(std::uint32_t created);
};

// The 76 fixed bytes of a message header; SubfieldLen bytes of subfields
// follow it in the header file.
class MsgHeader : public Record<kMsgHeaderSize> {
 public:
  std::uint16_t Revision() const { return U16(4); }
  void SetRevision(std::uint16_t v) { SetU16(4, v); }
  std::uint16_t ReservedWord() const { return U16(6); }
  std::uint32_t SubfieldLen() const { return U32(8); }
  void SetSubfieldLen(std::uint32_t v) { SetU32(8, v); }
  std::uint32_t TimesRead() const { return U32(12); }
  std::uint32_t MsgIdCrc() const { return U32(16); }
  void SetMsgIdCrc(std::uint32_t v) { SetU32(16, v); }
  std::uint32_t ReplyCrc() const { return U32(20); }
  void SetReplyCrc(std::uint32_t v) { SetU32(20, v); }
  std::uint32_t ReplyTo() const { return U32(24); }
  std::uint32_t Reply1st() const { return U32(28); }
  std::uint32_t ReplyNext() const { return U32(32); }
  std::uint32_t DateWritten() const { return U32(36); }
  void SetDateWritten(std::uint32_t v) { SetU32(36, v); }
  std::uint32_t DateReceived() const { return U32(40); }
  std::uint32_t DateProcessed() const { return U32(44); }
  void SetDateProcessed(std::uint32_t v) { SetU32(44, v); }
  std::uint32_t MessageNumber() const { return U32(48); }
  void SetMessageNumber(std::uint32_t v) { SetU32(48, v); }
  std::uint32_t Attribute() const { return U32(52); }
  void SetAttribute(std::uint32_t v) { SetU32(52, v); }
  std::uint32_t Attribute2() const { return U32(56); }
  std::uint32_t TxtOffset() const { return U32(60); }
  void SetTxtOffset(std::uint32_t v) { SetU32(60, v); }
  std::uint32_t TxtLen() const { return U32(64); }
  void SetTxtLen(std::uint32_t v) { SetU32(64, v); }
  std::uint32_t PasswordCRC() const { return U32(68); }
  void SetPasswordCRC(std::uint32_t v) { SetU32(68, v); }
  std::uint32_t Cost() const { return U32(72); }

  // A new message header: signature, revision 1, no CRCs, the number.
  static MsgHeader New(std::uint32_t number);
};

struct IndexRec {
  std::uint32_t UserCRC = kNone;
  std::uint32_t HdrOffset = kNone;

  bool Deleted() const { return HdrOffset == kNone; }
  void Encode(std::uint8_t* p) const;
  static IndexRec Decode(const std::uint8_t* p);
  friend bool operator==(const IndexRec&, const IndexRec&) = default;
};

struct LastReadRec {
  std::uint32_t UserCRC = 0;
  std::uint32_t UserID = 0;
  std::uint32_t LastReadMsg = 0;
  std::uint32_t HighReadMsg = 0;

  void Encode(std::uint8_t* p) const;
  static LastReadRec Decode(const std::uint8_t* p);
  friend bool operator==(const LastReadRec&, const LastReadRec&) = default;
};

// The JAM format's longest SENDERNAME, RECEIVERNAME and SUBJECT.
inline constexpr std::size_t kMaxNameField = 100;

// Subfield kinds (LoID).
namespace sf {
inline constexpr std::uint16_t OAddress = 0;
inline constexpr std::uint16_t DAddress = 1;
inline constexpr std::uint16_t SenderName = 2;
inline constexpr std::uint16_t ReceiverName = 3;
inline constexpr std::uint16_t MsgId = 4;
inline constexpr std::uint16_t ReplyId = 5;
inline constexpr std::uint16_t Subject = 6;
inline constexpr std::uint16_t Pid = 7;
inline constexpr std::uint16_t Trace = 8;
inline constexpr std::uint16_t EnclosedFile = 9;
inline constexpr std::uint16_t EnclosedFreq = 11;
inline constexpr std::uint16_t FtsKludge = 2000;
inline constexpr std::uint16_t SeenBy2D = 2001;
inline constexpr std::uint16_t Path2D = 2002;
inline constexpr std::uint16_t Flags = 2003;
}  // namespace sf

// The subfields of a message being stored, in the order they are added.
class SubfieldWriter {
 public:
  explicit SubfieldWriter(std::size_t room = kSubfieldRoom) : room_(room) {}
  // Appends one subfield (HiID 0); a subfield that would not fit the room
  // is left out whole and the result is false.
  bool Add(std::uint16_t loId, std::string_view data);
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  std::uint32_t Length() const { return static_cast<std::uint32_t>(bytes_.size()); }
  void Clear() { bytes_.clear(); }

 private:
  std::size_t room_;
  std::vector<std::uint8_t> bytes_;
};

struct Subfield {
  std::uint16_t LoID = 0;
  std::uint16_t HiID = 0;
  std::string_view Data;  // points into the walked buffer
};

enum class WalkResult {
  Ok,       // every subfield lies inside SubfieldLen
  Damaged,  // a subfield's datlen runs past SubfieldLen
};

// Walks the subfields of a header.  `area` holds the bytes that follow the
// fixed header as far as they were read (at most kSubfieldRoom of them);
// `subfieldLen` is the header's SubfieldLen, already known to lie inside
// the file.  Subfields that lie beyond the bytes held are passed over, as
// are trailing bytes too short for a subfield head.
WalkResult WalkSubfields(const std::uint8_t* area, std::size_t held,
                         std::uint32_t subfieldLen, std::vector<Subfield>& out);

// JamCrc: CRC-32 (reflected, polynomial 0xEDB88320) of the text with ASCII
// letters lowered, started at 0xFFFFFFFF and not inverted at the end.
std::uint32_t Crc(std::string_view text);

// JAM attribute bits, and the generic MsgAttr masks mapped to them.
namespace attr {
inline constexpr std::uint32_t Local = 0x00000001;
inline constexpr std::uint32_t InTransit = 0x00000002;
inline constexpr std::uint32_t Private = 0x00000004;
inline constexpr std::uint32_t Read = 0x00000008;
inline constexpr std::uint32_t Sent = 0x00000010;
inline constexpr std::uint32_t KillSent = 0x00000020;
inline constexpr std::uint32_t Hold = 0x00000080;
inline constexpr std::uint32_t Crash = 0x00000100;
inline constexpr std::uint32_t FileRequest = 0x00001000;
inline constexpr std::uint32_t FileAttach = 0x00002000;
inline constexpr std::uint32_t ReceiptReq = 0x00010000;
inline constexpr std::uint32_t ConfirmReq = 0x00020000;
inline constexpr std::uint32_t Orphan = 0x00040000;
inline constexpr std::uint32_t TypeLocal = 0x00800000;
inline constexpr std::uint32_t TypeEcho = 0x01000000;
inline constexpr std::uint32_t TypeNet = 0x02000000;
inline constexpr std::uint32_t Deleted = 0x80000000;
}  // namespace attr
// The JAM bit of a MsgAttr mask (or of one of the three type bits, which
// map to themselves); 0 when the format has no place for it.
std::uint32_t AttrBit(std::uint32_t mask);

// How a line of a message text is stored.
struct LineKind {
  enum Kind { Body, Subfield, Dropped } kind = Body;
  std::uint16_t loId = 0;       // for Subfield
  std::string_view data;        // the subfield's data (points into the line)
};
// `line` is the line cut to its first 255 bytes.  MSGID, REPLY, PID,
// FLAGS, Via, SEEN-BY and PATH lines become their subfields (data after the
// keyword), INTL, FMPT and TOPT lines are dropped (the addresses have their
// own subfields), any other kludge line becomes an FTSKLUDGE subfield
// without its 0x01, everything else is body text.
LineKind ClassifyLine(std::string_view line);

// Where the line of a subfield goes when a message is read.
enum class LinePlace { None, Kludge, Trace, SeenBy, Path };
LinePlace PlaceOf(std::uint16_t loId);
// The text line of a kludge-like subfield: its keyword and the data, cut at
// the first CR or NUL of the data (so one subfield gives one line) and at
// 255 bytes in all.  Empty for kinds that give no line.
ShortStr LineOf(std::uint16_t loId, std::string_view data);

}  // namespace jam

#endif  // MORVELT_MSGBASE_JAM_FORMAT_H_
