// The stored message format of a *.MSG area (FTS-0001), byte for byte: the
// 190-byte header at the start of every message file.
//
// The header is kept as its little-endian bytes; the accessors read and
// write the fields in place, so a header read from another program's file
// and written back keeps every byte the robot does not set.  Nothing here
// touches a file.
#ifndef MORVELT_MSGBASE_MSGDIR_FORMAT_H_
#define MORVELT_MSGBASE_MSGDIR_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "msgbase/diskrecord.h"

class MsgHeaderRec : public DiskRecord<190> {
 public:
  // Widths of the text fields, their NUL included: a text read is its bytes
  // up to the first NUL, or the whole field when it has none; a text set is
  // cut to width - 1 bytes, and the rest of the field is zeroed.
  static constexpr std::size_t kFromWidth = 36, kToWidth = 36, kSubjectWidth = 72;
  static constexpr std::size_t kDateWidth = 20;

  std::string_view FromUserName() const { return Text(0, kFromWidth); }
  void SetFromUserName(std::string_view s) { SetCutText(0, kFromWidth, s); }
  std::string_view ToUserName() const { return Text(36, kToWidth); }
  void SetToUserName(std::string_view s) { SetCutText(36, kToWidth, s); }
  std::string_view Subject() const { return Text(72, kSubjectWidth); }
  void SetSubject(std::string_view s) { SetCutText(72, kSubjectWidth, s); }
  // "DD Mon YY  HH:MM:SS".
  std::string_view DateTime() const { return Text(144, kDateWidth); }
  void SetDateTime(std::string_view s) { SetCutText(144, kDateWidth, s); }
  std::uint16_t TimesRead() const { return U16(164); }
  std::uint16_t DestNode() const { return U16(166); }
  void SetDestNode(std::uint16_t v) { SetU16(166, v); }
  std::uint16_t OrigNode() const { return U16(168); }
  void SetOrigNode(std::uint16_t v) { SetU16(168, v); }
  std::uint16_t Cost() const { return U16(170); }
  std::uint16_t OrigNet() const { return U16(172); }
  void SetOrigNet(std::uint16_t v) { SetU16(172, v); }
  std::uint16_t DestNet() const { return U16(174); }
  void SetDestNet(std::uint16_t v) { SetU16(174, v); }
  // DOS date and time stamps (date word, then time word).
  std::uint32_t DateWritten() const { return U32(176); }
  void SetDateWritten(std::uint32_t v) { SetU32(176, v); }
  std::uint32_t DateArrived() const { return U32(180); }
  void SetDateArrived(std::uint32_t v) { SetU32(180, v); }
  std::uint16_t ReplyTo() const { return U16(184); }
  std::uint16_t Attribute() const { return U16(186); }
  void SetAttribute(std::uint16_t v) { SetU16(186, v); }
  std::uint16_t NextReply() const { return U16(188); }

 private:
  void SetCutText(std::size_t off, std::size_t width, std::string_view s) {
    SetText(off, width, s.substr(0, width - 1));
  }
};

#endif  // MORVELT_MSGBASE_MSGDIR_FORMAT_H_
