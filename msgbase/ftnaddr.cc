/*
 * Converts network addresses between zone:net/node.point text and FtnAddress, and moves header
 * dates between MsgDateTime and the forms message bases store: the 19-character header text, two
 * DOS word orders, Julian day numbers and Unix seconds. Unix times pass through the Julian pair:
 * UnixToMsgDate splits seconds into days and a time of day and turns the days into a date with
 * JulianToDate, and MsgDateToUnix comes back through MsgDateToJulian. Text parsing splits on
 * delimiter sets and reads each word with StrToWord, so an unreadable word becomes 0 instead of
 * failing.
 */
#include "msgbase/ftnaddr.h"

#include <cstdio>

#include "platform/clock.h"
#include "text/strings.h"

namespace {

// Goes through the 16-bit wrap of StrToWord, then reads the bits as signed: "65537" gives 1, and
// "-1" gives 65535, which becomes -1.
std::int16_t ToField(std::string_view word) {
  return static_cast<std::int16_t>(StrToWord(word));
}

bool HasChar(std::string_view s, char c) { return s.find(c) != std::string_view::npos; }

// The byte at 1-based position `pos`, NUL past the end.
char CharAt(std::string_view s, std::size_t pos) {
  // Position 0 and positions past the end both give NUL, so ParseFtsDate can test layout bytes of
  // a short or empty text without a size check.
  return pos >= 1 && pos <= s.size() ? s[pos - 1] : '\0';
}

// The decimal text of n cut to two characters, with a "0" before a single
// digit.
ShortStr Pad2(int n) {
  ShortStr s = IntToText(n);
  // Keeps the first two characters, not the last: 123 gives "12".
  s.resize(s.size() > 2 ? 2 : s.size());
  if (s.size() == 1) s = "0" + s;
  return s;
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  // Division truncates toward zero; stepping down when there is a remainder and the signs differ
  // rounds toward minus infinity instead, so -1 / 86400 gives -1, not 0.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

// --- Address texts ---------------------------------------------------------

ShortStr AddrToStr3D(const FtnAddress& a) {
  return IntToText(a.Zone) + ":" + IntToText(a.Net) + "/" + IntToText(a.Node);
}

ShortStr AddrToStr4D(const FtnAddress& a) {
  return AddrToStr3D(a) + "." + IntToText(a.Point);
}

ShortStr AddrToStr(const FtnAddress& a) {
  return a.Point == 0 ? AddrToStr3D(a) : AddrToStr4D(a);
}

bool ParseAddr(std::string_view text, FtnAddress& a) {
  // Every check comes before the first field is written, so a refused text leaves `a` as it was.
  if (text.empty()) return false;
  if (text[0] == '/') text.remove_prefix(1);
  std::size_t at = text.find('@');
  if (at != std::string_view::npos) text = text.substr(0, at);
  if (text.empty()) return false;
  // Any other byte refuses the whole text, so "2:111/22 " fails on its trailing blank.
  for (char c : text) {
    bool ok = (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '/' || c == ':';
    if (!ok) return false;
  }
  bool colon = HasChar(text, ':');
  bool slash = HasChar(text, '/');
  if (!colon && !slash) {
    // Dots only: ".7" sets just the point, "5.6" sets node and point, and a missing second word
    // reads as 0, so "5" also clears the point.
    if (text[0] == '.') {
      a.Point = ToField(text.substr(1));
    } else {
      static const CharSet dot = MakeCharSet(".");
      a.Node = ToField(ExtractWord(1, text, dot));
      a.Point = ToField(ExtractWord(2, text, dot));
    }
  } else if (slash && !colon) {
    static const CharSet sl = MakeCharSet("/");
    static const CharSet dot_sl = MakeCharSet("./");
    a.Net = ToField(ExtractWord(1, text, sl));
    a.Node = ToField(ExtractWord(2, text, dot_sl));
    a.Point = ToField(ExtractWord(3, text, dot_sl));
  } else if (colon && slash) {
    // All four fields are replaced; a text with no ".point" sets the point to 0.
    static const CharSet all = MakeCharSet(".:/");
    a.Zone = ToField(ExtractWord(1, text, all));
    a.Net = ToField(ExtractWord(2, text, all));
    a.Node = ToField(ExtractWord(3, text, all));
    a.Point = ToField(ExtractWord(4, text, all));
  }
  // A colon without a slash names no field.
  return true;
}

void ClearAddr(FtnAddress& a) { a = FtnAddress{}; }

int CompareAddr(const FtnAddress& a, const FtnAddress& b) {
  // Zone first, as signed numbers, so zone -1 sorts before zone 0.
  const std::int16_t x[4] = {a.Zone, a.Net, a.Node, a.Point};
  const std::int16_t y[4] = {b.Zone, b.Net, b.Node, b.Point};
  for (int i = 0; i < 4; ++i) {
    if (x[i] < y[i]) return -1;
    if (x[i] > y[i]) return 1;
  }
  return 0;
}

// --- Dates -----------------------------------------------------------------

MsgDateTime MsgDateOf(const platform::LocalTime& t) {
  MsgDateTime dt;
  dt.Year = static_cast<std::uint16_t>(t.year);
  dt.Month = static_cast<std::uint16_t>(t.month);
  dt.Day = static_cast<std::uint16_t>(t.day);
  dt.Hour = static_cast<std::uint16_t>(t.hour);
  dt.Min = static_cast<std::uint16_t>(t.minute);
  dt.Sec = static_cast<std::uint16_t>(t.second);
  dt.Sec100 = static_cast<std::uint16_t>(t.hundredths);
  return dt;
}

void GetMsgNow(MsgDateTime& dt) { dt = MsgDateOf(platform::Now()); }

ShortStr FtsDateText(const MsgDateTime& dt) {
  return Pad2(dt.Day) + " " + MonthAbbrev(dt.Month) + " " + Pad2(Year2Digit(dt.Year)) + "  " +
         Pad2(dt.Hour) + ":" + Pad2(dt.Min) + ":" + Pad2(dt.Sec);
}

void ParseFtsDate(std::string_view text_in, MsgDateTime& dt) {
  static const CharSet blank = MakeCharSet(" ");
  static const CharSet colon = MakeCharSet(":");
  static const CharSet blank_colon = MakeCharSet(" :");
  ShortStr text(text_in);
  std::string_view t = text.view();
  // Cleared first, so each field that no layout reads ends up 0, not the caller's value.
  dt = MsgDateTime{};
  // The layout is told by the 1-based bytes 3, 4 and 11: blank at 3 is day first, blank at 4 has a
  // weekday, dash at 3 is the numeric form.
  char p3 = CharAt(t, 3), p4 = CharAt(t, 4), p11 = CharAt(t, 11);
  if (p3 == ' ') {
    // Day, month name, two-digit year, one or two blanks, hh:mm:ss.
    dt.Day = StrToWord(ExtractWord(1, t, blank));
    MonthFromAbbrev(dt.Month, ExtractWord(2, t, blank));
    dt.Year = StrToWord(ExtractWord(3, t, blank));
    // In "07 Nov 00  12:34:56" byte 11 is the second blank, so 11 bytes are skipped; with one
    // blank it is the hour's first digit and 10 are skipped.
    std::size_t skip = p11 == ' ' ? 11 : 10;
    std::string_view time = t.size() > skip ? t.substr(skip) : std::string_view();
    dt.Hour = StrToWord(ExtractWord(1, time, colon));
    dt.Min = StrToWord(ExtractWord(2, time, colon));
    dt.Sec = StrToWord(ExtractWord(3, time, blank_colon));
  } else if (p4 == ' ') {
    // Weekday, day, month name, two-digit year, hh:mm.
    std::string_view rest = t.substr(4);
    dt.Day = StrToWord(ExtractWord(1, rest, blank));
    MonthFromAbbrev(dt.Month, ExtractWord(2, rest, blank));
    dt.Year = StrToWord(ExtractWord(3, rest, blank));
    // After the weekday, " 7 Nov 00 " and "17 Nov 00 " are both 10 bytes, so the time starts at
    // the same offset for either day width.
    std::string_view time = rest.size() > 10 ? rest.substr(10) : std::string_view();
    dt.Hour = StrToWord(ExtractWord(1, time, colon));
    dt.Min = StrToWord(ExtractWord(2, time, colon));
    dt.Sec = 0;
  } else if (p3 == '-') {
    // dd-mm-yy hh:mm:ss with a numeric month.
    ShortStr s = ReplaceChar(ReplaceChar(t, '-', ' '), ':', ' ');
    dt.Day = StrToWord(ExtractWord(1, s, blank));
    dt.Month = StrToWord(ExtractWord(2, s, blank));
    dt.Year = StrToWord(ExtractWord(3, s, blank));
    dt.Hour = StrToWord(ExtractWord(4, s, blank));
    dt.Min = StrToWord(ExtractWord(5, s, blank));
    dt.Sec = StrToWord(ExtractWord(6, s, blank));
  }
  // Runs for every text, so one of no known layout gets year 0 turned into 2000.
  dt.Year = static_cast<std::uint16_t>(YearFrom2Digit(dt.Year));
}

std::uint16_t DosDateWord(const MsgDateTime& dt) {
  // Example: 2000-11-07 gives 7 | 11 << 5 | 20 << 9 = 0x2967.
  return static_cast<std::uint16_t>((dt.Day & 0x1F) | ((dt.Month & 0x0F) << 5) |
                                    (((dt.Year - 1980) & 0x7F) << 9));
}

std::uint16_t DosTimeWord(const MsgDateTime& dt) {
  // Seconds are kept in two-second steps: 12:34:56 gives 28 | 34 << 5 | 12 << 11 = 0x645C, and 57
  // seconds packs like 56.
  return static_cast<std::uint16_t>(((dt.Sec / 2) & 0x1F) | ((dt.Min & 0x3F) << 5) |
                                    ((dt.Hour & 0x1F) << 11));
}

void SetFromDosWords(MsgDateTime& dt, std::uint16_t date, std::uint16_t time) {
  dt.Day = date & 0x1F;
  dt.Month = (date >> 5) & 0x0F;
  dt.Year = static_cast<std::uint16_t>((date >> 9) + 1980);
  dt.Sec = static_cast<std::uint16_t>((time & 0x1F) * 2);
  dt.Min = (time >> 5) & 0x3F;
  dt.Hour = time >> 11;
}

void PackMsgStamp(std::uint32_t& stamp, const MsgDateTime& dt) {
  stamp = DosDateWord(dt) | (static_cast<std::uint32_t>(DosTimeWord(dt)) << 16);
}

void UnpackMsgStamp(MsgDateTime& dt, std::uint32_t stamp) {
  SetFromDosWords(dt, static_cast<std::uint16_t>(stamp & 0xFFFF),
                  static_cast<std::uint16_t>(stamp >> 16));
}

void PackDosStamp(std::uint32_t& stamp, const MsgDateTime& dt) {
  stamp = DosTimeWord(dt) | (static_cast<std::uint32_t>(DosDateWord(dt)) << 16);
}

void UnpackDosStamp(MsgDateTime& dt, std::uint32_t stamp) {
  SetFromDosWords(dt, static_cast<std::uint16_t>(stamp >> 16),
                  static_cast<std::uint16_t>(stamp & 0xFFFF));
}

std::int32_t MsgDateToJulian(const MsgDateTime& dt) {
  // Counts years from March so the leap day ends a counting year; January and February become
  // months 13 and 14 of the year before.
  std::int64_t m = dt.Month, y = dt.Year;
  if (m <= 2) {
    y -= 1;
    m += 12;
  }
  m -= 3;
  std::int64_t c = y / 100, r = y % 100;
  // 146097 days per 400 years and 1461 per 4 years count the days before the year, (153m + 2) / 5
  // the days before the March-based month; the sum gives 2440588 for 1970-01-01.
  return static_cast<std::int32_t>((146097 * c) / 4 + (1461 * r) / 4 + (153 * m + 2) / 5 + dt.Day +
                                   1721119);
}

void JulianToDate(std::int32_t jd, std::uint16_t& year, std::uint16_t& month, std::uint16_t& day) {
  std::int64_t j = static_cast<std::int64_t>(jd) - 1721119;
  // Floor division keeps the cycle count right when 4j - 1 is negative.
  std::int64_t y = FloorDiv(4 * j - 1, 146097);
  j = 4 * j - 1 - 146097 * y;
  std::int64_t d = j / 4;
  j = (4 * d + 3) / 1461;
  d = 4 * d + 3 - 1461 * j;
  d = (d + 4) / 4;
  std::int64_t m = (5 * d - 3) / 153;
  d = 5 * d - 3 - 153 * m;
  d = (d + 5) / 5;
  y = 100 * y + j;
  if (m < 10) {
    m += 3;
  } else {
    m -= 9;
    y += 1;
  }
  year = static_cast<std::uint16_t>(y);
  month = static_cast<std::uint16_t>(m);
  day = static_cast<std::uint16_t>(d);
}

void UnixToMsgDate(MsgDateTime& dt, std::int32_t t) {
  // Floor division, so that times before 1970 give the previous day and a
  // time of day in range.
  std::int64_t days = FloorDiv(t, 86400);
  // The remainder is always 0..86399: t = -1 gives days -1 and s = 86399, that is 1969-12-31
  // 23:59:59.
  std::int64_t s = static_cast<std::int64_t>(t) - days * 86400;
  JulianToDate(static_cast<std::int32_t>(days + 2440588), dt.Year, dt.Month, dt.Day);
  dt.Hour = static_cast<std::uint16_t>(s / 3600);
  dt.Min = static_cast<std::uint16_t>((s % 3600) / 60);
  dt.Sec = static_cast<std::uint16_t>(s % 60);
}

void MsgDateToUnix(std::int32_t& t, const MsgDateTime& dt) {
  std::int64_t v = (static_cast<std::int64_t>(MsgDateToJulian(dt)) - 2440588) * 86400 +
                   static_cast<std::int64_t>(dt.Hour) * 3600 + dt.Min * 60 + dt.Sec;
  // Only the low 32 bits of the 64-bit sum are kept, read as a signed number.
  t = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

ShortStr MonthAbbrev(int month) {
  static const char* const kNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (month < 1 || month > 12) return ShortStr("???");
  return ShortStr(kNames[month - 1]);
}

void MonthFromAbbrev(std::uint16_t& month, std::string_view text) {
  static const char* const kNames[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  // The whole upper-cased text must match, so "November" or "no" gives 0.
  ShortStr up = UpperAscii(text);
  month = 0;
  for (int i = 0; i < 12; ++i)
    if (up == kNames[i]) month = static_cast<std::uint16_t>(i + 1);
}

int Year2Digit(int year) { return year >= 2000 ? year - 2000 : year - 1900; }

// 70 is the last two-digit year read as 20xx; 71..99 are 19xx.
int YearFrom2Digit(int year) { return year <= 70 ? year + 2000 : year + 1900; }

// --- Numbers and serials -----------------------------------------------------

ShortStr HexStr32(std::uint32_t v) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(v));
  return ShortStr(buf);
}

void StrToWord(std::uint16_t& w, std::string_view text) {
  std::int32_t v = 0;
  // A failed or empty parse gives 0; otherwise only the low 16 bits stay, so "65537" gives 1 and
  // "-1" gives 65535.
  if (text.empty() || !ParseInteger(text, &v)) v = 0;
  w = static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) & 0xFFFFu);
}

std::uint16_t StrToWord(std::string_view text) {
  std::uint16_t w;
  StrToWord(w, text);
  return w;
}
