// Network addresses, message header dates and the kludge lines every
// message base and poster shares.
//
// An address is zone:net/node.point, each a signed 16-bit number.  A header
// date is a MsgDateTime; it has a 19-character text form (the FTS-0001 date
// field), two packed DOS stamp forms (date word first, or time word first),
// a Julian day number and a Unix time form.  Kludge lines are text lines
// that begin with the byte 0x01.
#ifndef MORVELT_MSGBASE_FTNADDR_H_
#define MORVELT_MSGBASE_FTNADDR_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "text/shortstr.h"

struct FtnAddress {
  std::int16_t Zone = 0;
  std::int16_t Net = 0;
  std::int16_t Node = 0;
  std::int16_t Point = 0;

  friend bool operator==(const FtnAddress&, const FtnAddress&) = default;
};

// A cleared record (all zeros) means no date.
struct MsgDateTime {
  std::uint16_t Hour = 0;
  std::uint16_t Min = 0;
  std::uint16_t Sec = 0;
  std::uint16_t Sec100 = 0;
  std::uint16_t Day = 0;
  std::uint16_t Month = 0;
  std::uint16_t Year = 0;

  friend bool operator==(const MsgDateTime&, const MsgDateTime&) = default;
};

// The zone of a *.MSG message whose header and kludges give none.
inline constexpr std::int16_t DefaultZone = 2;

// Search keys of the kludge lines the system writes and reads.
inline constexpr const char* kKludgeMsgId = "\x01MSGID:";
inline constexpr const char* kKludgeIntl = "\x01INTL";
inline constexpr const char* kKludgeFmpt = "\x01" "FMPT";
inline constexpr const char* kKludgeTopt = "\x01TOPT";
// The character set of the text (FTS-5003), such as "CP866 2".
inline constexpr const char* kKludgeChrs = "\x01" "CHRS:";

// --- Address texts ---------------------------------------------------------

// zone:net/node.point, e.g. 2:111/22.0.
ShortStr AddrToStr4D(const FtnAddress& a);
// zone:net/node; the point is never shown.
ShortStr AddrToStr3D(const FtnAddress& a);
// 3D form for a node (point 0), 4D form for a point.
ShortStr AddrToStr(const FtnAddress& a);
// Reads an address text into `a`: a full address, net/node, a node or a
// ".point" alone; the fields the text does not give keep their values, a
// "@domain" is dropped and a leading "/" ignored.  False (and `a` left as it
// was) for an empty text or one with a byte other than digits, "-", ".",
// "/" and ":".
bool ParseAddr(std::string_view text, FtnAddress& a);
void ClearAddr(FtnAddress& a);
// -1, 0 or 1, comparing Zone, Net, Node, Point in turn as signed numbers.
int CompareAddr(const FtnAddress& a, const FtnAddress& b);

// --- Dates -----------------------------------------------------------------

// Local date and time now; Sec100 in hundredths.
void GetMsgNow(MsgDateTime& dt);
// A local time of the clock as a message date, hundredths included.
MsgDateTime MsgDateOf(const platform::LocalTime& t);
// "07 Nov 00  12:34:56": day, month abbreviation, two-digit year, two
// blanks, time (19 characters).
ShortStr FtsDateText(const MsgDateTime& dt);
// Reads a header date in the layouts "07 Nov 00  12:34:56" (also with one
// blank before the time), "Tue  7 Nov 00 12:34" and "07-11-00 12:34:56";
// a text of no known layout leaves every field 0 but the year.
void ParseFtsDate(std::string_view text, MsgDateTime& dt);

// 32-bit stamp: low word the DOS date word, high word the DOS time word
// (stored little-endian, the date word comes first in a file).
void PackMsgStamp(std::uint32_t& stamp, const MsgDateTime& dt);
void UnpackMsgStamp(MsgDateTime& dt, std::uint32_t stamp);
// 32-bit stamp: low word the DOS time word, high word the DOS date word.
void PackDosStamp(std::uint32_t& stamp, const MsgDateTime& dt);
void UnpackDosStamp(MsgDateTime& dt, std::uint32_t stamp);
// The two DOS words: date = day | month << 5 | (year - 1980) << 9,
// time = sec / 2 | min << 5 | hour << 11.  Packing does not check ranges;
// unpacking leaves Sec100 unchanged.
std::uint16_t DosDateWord(const MsgDateTime& dt);
std::uint16_t DosTimeWord(const MsgDateTime& dt);
void SetFromDosWords(MsgDateTime& dt, std::uint16_t date, std::uint16_t time);

// Julian day number of the date part (1970-01-01 is 2440588) and back.
std::int32_t MsgDateToJulian(const MsgDateTime& dt);
void JulianToDate(std::int32_t jd, std::uint16_t& year, std::uint16_t& month,
                  std::uint16_t& day);
// Seconds since 1970-01-01 00:00:00 of the same clock as the date (no time
// zone shift); Sec100 is ignored and left unchanged.
void UnixToMsgDate(MsgDateTime& dt, std::int32_t t);
void MsgDateToUnix(std::int32_t& t, const MsgDateTime& dt);

// "Jan".."Dec" for 1..12, "???" otherwise.
ShortStr MonthAbbrev(int month);
// 1..12 for a month abbreviation in any letter case, 0 for anything else.
void MonthFromAbbrev(std::uint16_t& month, std::string_view text);
int Year2Digit(int year);
// Years up to 70 are 20xx, later ones 19xx.
int YearFrom2Digit(int year);

// --- Numbers and serials -----------------------------------------------------

// Eight lower-case hexadecimal digits.
ShortStr HexStr32(std::uint32_t v);
// A decimal text as a 16-bit value (modulo 65536); 0 for an empty text or
// one that is no number.
void StrToWord(std::uint16_t& w, std::string_view text);
std::uint16_t StrToWord(std::string_view text);

#endif  // MORVELT_MSGBASE_FTNADDR_H_
