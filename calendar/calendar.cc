/*
 * Turns birth-date text in eight field layouts into day, month and year, and day numbers back into
 * text, long dates and weekday names. One Calendar held by Current supplies the separator, the
 * century pivot and the month and weekday names that every formatter and reader here uses;
 * CreateCalendar rebuilds it from RussianNames, so a change of that flag shows only after that
 * call. Reading runs DateTextFields: a fast path for the base's own form, otherwise
 * NormalizeDateText pads each part to its width and the first eight digits are read at the
 * format's positions. The day, month, year and validity helpers all go through DateTextFields.
 */
#include "calendar/calendar.h"

#include <string>

namespace {

// Russian names in CP866.
constexpr const char* kRussianMonths[12] = {
    "\x9F\xAD\xA2\xA0\xE0\xEC",              // January
    "\x94\xA5\xA2\xE0\xA0\xAB\xEC",          // February
    "\x8C\xA0\xE0\xE2",                      // March
    "\x80\xAF\xE0\xA5\xAB\xEC",              // April
    "\x8C\xA0\xA9",                          // May
    "\x88\xEE\xAD\xEC",                      // June
    "\x88\xEE\xAB\xEC",                      // July
    "\x80\xA2\xA3\xE3\xE1\xE2",              // August
    "\x91\xA5\xAD\xE2\xEF\xA1\xE0\xEC",      // September
    "\x8E\xAA\xE2\xEF\xA1\xE0\xEC",          // October
    "\x8D\xAE\xEF\xA1\xE0\xEC",              // November
    "\x84\xA5\xAA\xA0\xA1\xE0\xEC",          // December
};
constexpr const char* kRussianWeekdays[7] = {
    "\x82\xAE\xE1\xAA\xE0\xA5\xE1\xA5\xAD\xEC\xA5",  // Sunday
    "\x8F\xAE\xAD\xA5\xA4\xA5\xAB\xEC\xAD\xA8\xAA",  // Monday
    "\x82\xE2\xAE\xE0\xAD\xA8\xAA",                  // Tuesday
    "\x91\xE0\xA5\xA4\xA0",                          // Wednesday
    "\x97\xA5\xE2\xA2\xA5\xE0\xA3",                  // Thursday
    "\x8F\xEF\xE2\xAD\xA8\xE6\xA0",                  // Friday
    "\x91\xE3\xA1\xA1\xAE\xE2\xA0",                  // Saturday
};
constexpr const char* kEnglishMonths[12] = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December",
};
constexpr const char* kEnglishWeekdays[7] = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday",
};

// The mark of a missing field: two CP866 0xF9 bytes.
constexpr std::string_view kMissing = "\xF9\xF9";

// How each format lays out its fields.
struct FormatInfo {
  const char* tokens[3];  // pattern tokens in order; nullptr when absent
  int widths[3];          // field widths in order (0 when absent)
  int day_from, day_to;   // digit positions counting from 1; 0 = no day
  int month_from, month_to;
  int year_from, year_to;
};

// Indexed by format number; the digit positions count digits only, so format 7 (YYYY MM DD) reads
// the year from digits 1 to 4, the month from 5 and 6, and the day from 7 and 8. The even entries
// are those with a two-digit year.
constexpr FormatInfo kFormats[8] = {
    {{"MM", "DD", "YY"}, {2, 2, 2}, 3, 4, 1, 2, 5, 6},
    {{"MM", "DD", "YYYY"}, {2, 2, 4}, 3, 4, 1, 2, 5, 8},
    {{"MM", "YY", nullptr}, {2, 2, 0}, 0, 0, 1, 2, 3, 4},
    {{"MM", "YYYY", nullptr}, {2, 4, 0}, 0, 0, 1, 2, 3, 6},
    {{"DD", "MM", "YY"}, {2, 2, 2}, 1, 2, 3, 4, 5, 6},
    {{"DD", "MM", "YYYY"}, {2, 2, 4}, 1, 2, 3, 4, 5, 8},
    {{"YY", "MM", "DD"}, {2, 2, 2}, 5, 6, 3, 4, 1, 2},
    {{"YYYY", "MM", "DD"}, {4, 2, 2}, 7, 8, 5, 6, 1, 4},
};

// A format number outside 0..7 is read as the base's own format.
const FormatInfo& Info(int format) {
  if (format < 0 || format > 7) format = kDdMmYyyy;
  return kFormats[format];
}

bool TwoDigitYear(int format) {
  if (format < 0 || format > 7) format = kDdMmYyyy;
  // Matches kFormats: formats 0, 2, 4 and 6 carry YY, the odd ones YYYY.
  return format % 2 == 0;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The length of a format's pattern: its fields and a one-character
// separator between each two.
std::size_t PatternLength(const FormatInfo& f) {
  std::size_t n = 0;
  // For DD MM YYYY this gives 2 + (2+1) + (4+1) = 10; for MM YY it gives 2 + (2+1) = 5.
  for (int i = 0; i < 3 && f.tokens[i]; ++i) n += static_cast<std::size_t>(f.widths[i]) + (i > 0);
  return n;
}

// Decimal digits of a value (with "-" for negatives).
std::string Decimal(std::int64_t v) { return std::to_string(v); }

// The day or month text of FormatDate.
ShortStr TwoDigitField(std::int32_t v) {
  // Zero and negatives print as the missing mark; a value of three digits or more keeps its first
  // two, so 123 gives "12".
  if (v < 1) return ShortStr(kMissing);
  std::string s = Decimal(v);
  if (v < 10) s.insert(s.begin(), '0');
  return ShortStr(std::string_view(s).substr(0, 2));
}

std::int32_t Truncate32(std::int64_t v) { return static_cast<std::int32_t>(v); }

Calendar& Current() {
  static Calendar calendar(false);
  return calendar;
}

ShortStr Cut(std::string_view text, std::size_t n) {
  return ShortStr(text.substr(0, n < text.size() ? n : text.size()));
}

}  // namespace

bool RussianNames = false;

// With pivot 20, a two-digit year below 20 reads as 20xx and any other as 19xx (see
// DateTextFields).
Calendar::Calendar(bool russian) : century_pivot_(20), separator_('/') {
  for (int i = 0; i < 12; ++i)
    month_names_[i] = Cut(russian ? kRussianMonths[i] : kEnglishMonths[i], kNameMax);
  for (int i = 0; i < 7; ++i)
    weekday_names_[i] = Cut(russian ? kRussianWeekdays[i] : kEnglishWeekdays[i], kNameMax);
}

// The whole object is replaced, so the names, pivot and separator afterwards are exactly those the
// constructor gives.
void CreateCalendar() { Current() = Calendar(RussianNames); }

const Calendar& CurrentCalendar() { return Current(); }

ShortStr MonthName(int month) {
  // An out-of-range month falls back to the first name, just as DayName falls back to weekday 0.
  if (month < 1 || month > 12) month = 1;
  return Current().Month(month);
}

ShortStr DayName(int weekday) {
  if (weekday < 0 || weekday > 6) weekday = 0;
  return Current().Weekday(weekday);
}

ShortStr DatePattern(int format) {
  const FormatInfo& f = Info(format);
  ShortStr pattern;
  for (int i = 0; i < 3 && f.tokens[i]; ++i) {
    if (i > 0) pattern.push_back(Current().Separator());
    pattern.append(f.tokens[i]);
  }
  return pattern;
}

// Width is clamped to 0..255; longer text keeps its left part, so "1975" at width 2 becomes "19",
// not "75".
ShortStr PadLeft(std::string_view text, int width, char fill) {
  if (width < 0) width = 0;
  if (width > 255) width = 255;
  std::size_t w = static_cast<std::size_t>(width);
  if (text.size() > w) return ShortStr(text.substr(0, w));
  ShortStr result(w - text.size(), fill);
  result.append(text);
  return result;
}

// Counts digits only, from 1; non-digits are skipped, and '\0' comes back when the text has fewer
// than n digits.
char NthDigit(std::string_view text, int n) {
  if (n < 1) return '\0';
  int seen = 0;
  for (char c : text) {
    if (IsDigit(c) && ++seen == n) return c;
  }
  return '\0';
}

// Any non-digit, or empty text, gives 0; the value wraps modulo 65536, so "70000" gives 4464.
std::uint16_t DigitsValue(std::string_view text) {
  if (text.empty()) return 0;
  std::uint32_t value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return 0;
    value = (value * 10 + static_cast<std::uint32_t>(c - '0')) & 0xFFFFu;
  }
  return static_cast<std::uint16_t>(value);
}

ShortStr NormalizeDateText(std::string_view text, int format) {
  // Text already of pattern length is returned untouched whatever stands at its separator places,
  // as is text with no non-digit at all.
  if (text.size() == PatternLength(Info(format))) return ShortStr(text);
  std::size_t sep1 = 0;
  while (sep1 < text.size() && IsDigit(text[sep1])) ++sep1;
  if (sep1 == text.size()) return ShortStr(text);

  std::string_view part1 = text.substr(0, sep1);
  char separator1 = text[sep1];
  std::string_view rest = text.substr(sep1 + 1);

  std::size_t sep2 = 0;
  while (sep2 < rest.size() && IsDigit(rest[sep2])) ++sep2;
  std::string_view part2 = rest.substr(0, sep2);
  std::string_view part3;
  // With a single separator in the text, the first one stands in for the
  // missing second one; only digits are read from the result anyway.
  char separator2 = separator1;
  if (sep2 < rest.size()) {
    separator2 = rest[sep2];
    // At most four characters follow the second separator, and they are kept even when not digits.
    part3 = rest.substr(sep2 + 1, 4);
  }

  // Each part is padded or cut to its field width. In DD/MM/YYYY, "1/2/1975" becomes "01/02/1975",
  // while "12/1975" becomes "12/19/0000": the second part is cut to two digits and the missing
  // third is all zeros, so its year reads as 0.
  const FormatInfo& f = Info(format);
  ShortStr result = PadLeft(part1, f.widths[0], '0');
  result.push_back(separator1);
  result.append(PadLeft(part2, f.widths[1], '0'));
  if (f.tokens[2]) {
    result.push_back(separator2);
    result.append(PadLeft(part3, f.widths[2], '0'));
  }
  return result;
}

DateFields DateTextFields(std::string_view text, int format) {
  const FormatInfo& f = Info(format);
  // The form every birth date of the base should have, DD/MM/YYYY with
  // any single separators, is read straight from its places.
  if (&f == &kFormats[kDdMmYyyy] && text.size() == 10 && !IsDigit(text[2]) && !IsDigit(text[5])) {
    const char* t = text.data();
    bool digits = true;
    for (int i : {0, 1, 3, 4, 6, 7, 8, 9}) digits = digits && IsDigit(t[i]);
    if (digits) {
      auto two = [t](int i) { return static_cast<std::uint16_t>((t[i] - '0') * 10 + (t[i + 1] - '0')); };
      DateFields r;
      r.day = two(0);
      r.month = two(3);
      r.year = static_cast<std::uint16_t>(two(6) * 100 + two(8));
      return r;
    }
  }
  // A text as long as the format's pattern is its own normalized form.
  ShortStr normalized;
  std::string_view n = text;
  // Only text of another length is normalized first, so pattern-length text is read straight from
  // its digits.
  if (text.size() != PatternLength(f)) {
    normalized = NormalizeDateText(text, format);
    n = normalized.view();
  }
  // The first eight digits are all any format reads.
  char digits[8];
  int count = 0;
  for (std::size_t i = 0; i < n.size() && count < 8; ++i)
    if (IsDigit(n[i])) digits[count++] = n[i];
  // The value of digits from..to (counting from 1); 0 when one is missing.
  auto value = [&digits, count](int from, int to) -> std::uint16_t {
    // A field whose digits run past those found reads as 0.
    if (to > count) return 0;
    std::uint32_t v = 0;
    for (int i = from; i <= to; ++i) v = v * 10 + static_cast<std::uint32_t>(digits[i - 1] - '0');
    return static_cast<std::uint16_t>(v & 0xFFFFu);
  };
  DateFields r;
  // Month-year formats have no day, so day 1 is set, letting IsValidDate accept them.
  r.day = f.day_from == 0 ? 1 : value(f.day_from, f.day_to);
  r.month = value(f.month_from, f.month_to);
  r.year = value(f.year_from, f.year_to);
  // With pivot 20, "05" gives 2005 and "75" gives 1975; a two-digit year absent from the text
  // reads as 0 and so becomes 2000.
  if (r.year <= 99 && f.year_to - f.year_from + 1 <= 2) {
    std::uint8_t pivot = Current().CenturyPivot();
    r.year = static_cast<std::uint16_t>(r.year < pivot ? r.year + 2000 : r.year + 1900);
  }
  return r;
}

std::uint16_t DateTextDay(std::string_view text, int format) {
  return DateTextFields(text, format).day;
}

std::uint16_t DateTextMonth(std::string_view text, int format) {
  return DateTextFields(text, format).month;
}

std::uint16_t DateTextYear(std::string_view text, int format) {
  return DateTextFields(text, format).year;
}

bool IsValidDateFields(const DateFields& f) {
  // IsValidDate accepts any year, so year 0, from text lacking a four-digit year, is refused here.
  if (f.year == 0) return false;
  return IsValidDate(f.month, f.day, f.year);
}

std::int32_t DateFieldsToDayNumber(const DateFields& f) {
  return DateToDayNumber(f.month, f.day, f.year);
}

bool IsValidDateText(std::string_view text, int format) {
  return IsValidDateFields(DateTextFields(text, format));
}

std::int32_t DateTextToDayNumber(std::string_view text, int format) {
  return DateFieldsToDayNumber(DateTextFields(text, format));
}

std::int32_t DateToDayNumber(std::int32_t month, std::int32_t day, std::int32_t year) {
  // Fliegel and Van Flandern; C++ division truncates toward zero as the
  // formula wants.  64-bit so that no argument can overflow.
  std::int64_t m = month, d = day, y = year;
  // January and February count as months 13 and 14 of the year before (a = -1), so 1 January 2000
  // gives 2451545.
  std::int64_t a = m < 3 ? -1 : 0;
  std::int64_t n = (1461 * (y + 4800 + a)) / 4 + (367 * (m - 2 - 12 * a)) / 12 -
                   (3 * ((y + 4900 + a) / 100)) / 4 + d - 32075;
  return Truncate32(n);
}

void DayNumberToDate(std::int32_t day_number, std::int32_t& month, std::int32_t& day,
                     std::int32_t& year) {
  // Day number 0 gives all zeros, which FormatDate prints as missing marks in every field.
  if (day_number == 0) {
    month = day = year = 0;
    return;
  }
  // The inverse of DateToDayNumber: 2451545 gives month 1, day 1, year 2000.
  std::int64_t l = static_cast<std::int64_t>(day_number) + 68569;
  std::int64_t k = (4 * l) / 146097;
  l = l - (146097 * k + 3) / 4;
  std::int64_t i = (4000 * (l + 1)) / 1461001;
  l = l - (1461 * i) / 4 + 31;
  std::int64_t j = (80 * l) / 2447;
  day = Truncate32(l - (2447 * j) / 80);
  l = j / 11;
  month = Truncate32(j + 2 - 12 * l);
  year = Truncate32(100 * (k - 49) + i + l);
}

std::int32_t TodayDayNumber() {
  platform::LocalTime t = platform::Now();
  return DateToDayNumber(t.month, t.day, t.year);
}

int DayOfWeek(std::int32_t day_number) {
  std::int32_t month, day, year;
  DayNumberToDate(day_number, month, day, year);
  std::int64_t m = month, d = day, y = year;
  std::int64_t s;
  // Counts days from a fixed base, with January and February taken into the year before; 1 January
  // 2000 gives s = 730563, minus 621049 is 109514, and 109514 % 7 = 6, Saturday in the
  // Sunday-first order of the name tables.
  if (m <= 2)
    s = (1461 * (y - 1)) / 4 + (153 * (m + 13)) / 5 + d;
  else
    s = (1461 * y) / 4 + (153 * (m + 1)) / 5 + d;
  s -= 621049;
  if (s < 0) s = -s;
  return static_cast<int>(s % 7);
}

bool IsLeapYear(std::int32_t year) {
  // Gregorian rule: 1900 is not a leap year, 2000 is.
  return year % 4 == 0 && (year % 400 == 0 || year % 100 != 0);
}

bool IsValidDate(std::int32_t month, std::int32_t day, std::int32_t year) {
  // Only month and day are checked; the year matters only for 29 February.
  if (day < 1 || day > 31 || month < 1 || month > 12) return false;
  switch (month) {
    case 4: case 6: case 9: case 11:
      return day <= 30;
    case 2:
      return day <= 28 || (day == 29 && IsLeapYear(year));
    default:
      return true;
  }
}

ShortStr FormatDate(std::int32_t month, std::int32_t day, std::int32_t year, int format) {
  if (format < 0 || format > 7) format = kDdMmYyyy;
  ShortStr day_text = TwoDigitField(day);
  ShortStr month_text = TwoDigitField(month);

  std::int64_t y = year;
  // Two-digit formats keep the last two digits, so 1975 prints "75" and 2005 prints "05".
  if (TwoDigitYear(format) && (y > 99 || y < -99)) y %= 100;
  ShortStr year_text;
  if (y == 0) {
    year_text = kMissing;
  } else {
    std::string s = Decimal(y);
    if (y < 10) s.insert(s.begin(), '0');
    // Four-digit formats keep at most four characters, so year 12345 prints "1234".
    year_text = std::string_view(s).substr(0, 4);
  }

  const ShortStr* order[3];
  switch (format) {
    case 0: case 1: order[0] = &month_text; order[1] = &day_text; order[2] = &year_text; break;
    case 2: case 3: order[0] = &month_text; order[1] = &year_text; order[2] = nullptr; break;
    case 4: case 5: order[0] = &day_text; order[1] = &month_text; order[2] = &year_text; break;
    // Formats 6 and 7 and anything the range check above has already mapped into 0..7 land in one
    // of these four orders; default covers the year-first pair.
    default: order[0] = &year_text; order[1] = &month_text; order[2] = &day_text; break;
  }
  char sep = Current().Separator();
  ShortStr result = *order[0];
  result.push_back(sep);
  result.append(*order[1]);
  if (order[2]) {
    result.push_back(sep);
    result.append(*order[2]);
  }
  return result;
}

ShortStr FormatDayNumber(std::int32_t day_number, int format) {
  std::int32_t month, day, year;
  DayNumberToDate(day_number, month, day, year);
  return FormatDate(month, day, year, format);
}

ShortStr LongDate(std::int32_t day_number, bool full_names, bool with_weekday) {
  std::int32_t month, day, year;
  DayNumberToDate(day_number, month, day, year);
  // Short names are the first three bytes of the calendar's name; 1 January 2000 with the English
  // names and a weekday prints "1 Jan,2000 Sat".
  std::size_t name_len = full_names ? ShortStr::kMax : 3;
  ShortStr result(Decimal(day));
  result.push_back(' ');
  result.append(Cut(MonthName(month), name_len));
  result.push_back(',');
  result.append(Decimal(year));
  if (with_weekday) {
    result.push_back(' ');
    result.append(Cut(DayName(DayOfWeek(day_number)), name_len));
  }
  return result;
}

ShortStr TimeStamp(const platform::LocalTime& t) {
  // Each time field is zero-padded to two digits, while DateStamp prints day, month and year
  // without padding, day first.
  auto two = [](int v) {
    std::string s = std::to_string(v);
    if (v < 10) s.insert(s.begin(), '0');
    return s;
  };
  return ShortStr(two(t.hour) + ":" + two(t.minute) + ":" + two(t.second));
}

ShortStr DateStamp(const platform::LocalTime& t) {
  return ShortStr(std::to_string(t.day) + "/" + std::to_string(t.month) + "/" +
                  std::to_string(t.year));
}

ShortStr TimeStamp() { return TimeStamp(platform::Now()); }
ShortStr DateStamp() { return DateStamp(platform::Now()); }
