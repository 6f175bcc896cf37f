// The calendar: date texts in eight fixed formats, Julian day numbers,
// weekdays, month and weekday names (Russian in CP866, or English), dates
// in words, and the time and date stamps of the run log.
//
// Every operation reads the current calendar, which CreateCalendar builds
// in the language RussianNames chooses; the rest are pure functions of
// their arguments and the local clock.  Nothing here fails: a field that
// cannot be read is 0, out-of-range names give the first name of a table.
#ifndef MORVELT_CALENDAR_CALENDAR_H_
#define MORVELT_CALENDAR_CALENDAR_H_

#include <cstdint>
#include <string_view>

#include "platform/clock.h"
#include "text/shortstr.h"

// The date text formats.  Formats 0, 2, 4 and 6 have a two-digit year.
enum DateFormat : std::uint8_t {
  kMmDdYy = 0,      // MM/DD/YY
  kMmDdYyyy = 1,    // MM/DD/YYYY
  kMmYy = 2,        // MM/YY (day is 1)
  kMmYyyy = 3,      // MM/YYYY (day is 1)
  kDdMmYy = 4,      // DD/MM/YY
  kDdMmYyyy = 5,    // DD/MM/YYYY, the form of every birth date in the base
  kYyMmDd = 6,      // YY/MM/DD
  kYyyyMmDd = 7,    // YYYY/MM/DD
};

class Calendar {
 public:
  static constexpr std::size_t kNameMax = 20;

  // Names in Russian (CP866) or English.
  explicit Calendar(bool russian = false);

  std::uint8_t CenturyPivot() const { return century_pivot_; }
  char Separator() const { return separator_; }
  // month 1..12, weekday 0 (Sunday)..6; no range check here.
  const ShortStr& Month(int month) const { return month_names_[month - 1]; }
  const ShortStr& Weekday(int weekday) const { return weekday_names_[weekday]; }

 private:
  std::uint8_t century_pivot_;
  char separator_;
  ShortStr month_names_[12];
  ShortStr weekday_names_[7];
};

// Chooses the language of the next calendar CreateCalendar builds; false
// at program start.
extern bool RussianNames;

// Builds a new calendar from RussianNames and makes it the current one.
void CreateCalendar();
// The calendar every operation reads (English until CreateCalendar runs).
const Calendar& CurrentCalendar();

// Month 1..12; any other number gives January's name.
ShortStr MonthName(int month);
// Weekday 0..6; any other number gives Sunday's name.
ShortStr DayName(int weekday);
// "DD/MM/YYYY" and so on, with the calendar's separator.
ShortStr DatePattern(int format);

// Exactly `width` characters: right-aligned and filled on the left, or the
// first `width` characters of a longer text.
ShortStr PadLeft(std::string_view text, int width, char fill);
// The n-th decimal digit of the text (from 1); NUL when there are fewer.
char NthDigit(std::string_view text, int n);
// The value of a text made only of decimal digits, cut to 16 bits; 0 for an
// empty text or anything else.
std::uint16_t DigitsValue(std::string_view text);

// The text with each numeric field padded with "0" to its width.
ShortStr NormalizeDateText(std::string_view text, int format);
std::uint16_t DateTextDay(std::string_view text, int format);
// Day, month and year of a date text, each as DateTextDay, DateTextMonth and
// DateTextYear give it, read with one pass over the text.
struct DateFields {
  std::uint16_t day = 0;
  std::uint16_t month = 0;
  std::uint16_t year = 0;
};
DateFields DateTextFields(std::string_view text, int format);
std::uint16_t DateTextMonth(std::string_view text, int format);
// Two-digit years below the century pivot are 20xx, the others 19xx.
std::uint16_t DateTextYear(std::string_view text, int format);
bool IsValidDateText(std::string_view text, int format);
// IsValidDateText and DateTextToDayNumber of fields read with DateTextFields.
bool IsValidDateFields(const DateFields& f);
std::int32_t DateFieldsToDayNumber(const DateFields& f);
// Unchecked: test with IsValidDateText first where it matters.
std::int32_t DateTextToDayNumber(std::string_view text, int format);

// Julian day number of a Gregorian date (argument order month, day, year);
// 1 January 2000 is 2451545.  No range check.
std::int32_t DateToDayNumber(std::int32_t month, std::int32_t day, std::int32_t year);
// Day number 0 gives 0, 0, 0.
void DayNumberToDate(std::int32_t day_number, std::int32_t& month, std::int32_t& day,
                     std::int32_t& year);
std::int32_t TodayDayNumber();
// 0 = Sunday.  Right for 1 March 1900 to 28 February 2100.
int DayOfWeek(std::int32_t day_number);
bool IsLeapYear(std::int32_t year);
bool IsValidDate(std::int32_t month, std::int32_t day, std::int32_t year);

// A missing field (day or month below 1, year 0) prints as two 0xF9 bytes.
ShortStr FormatDate(std::int32_t month, std::int32_t day, std::int32_t year, int format);
ShortStr FormatDayNumber(std::int32_t day_number, int format);
// "7 November,2000 Tuesday"; short names keep their first 3 characters.
ShortStr LongDate(std::int32_t day_number, bool full_names, bool with_weekday);

// hh:mm:ss and d/m/yyyy of the local clock, or of a given time.
ShortStr TimeStamp();
ShortStr DateStamp();
ShortStr TimeStamp(const platform::LocalTime& t);
ShortStr DateStamp(const platform::LocalTime& t);

#endif  // MORVELT_CALENDAR_CALENDAR_H_
