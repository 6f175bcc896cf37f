/*
 * Tests the calendar against fixed tables of texts, dates and day numbers: reading fields,
 * normalizing, validating, day-number round trips, formatting, names and log stamps. Every name,
 * the century pivot and the separator come from the current calendar, which only CreateCalendar
 * replaces, so the fixture rebuilds the English calendar around each test. One test rebuilds the
 * expected fields from NormalizeDateText, NthDigit and DigitsValue, so the one-pass DateTextFields
 * must agree with the per-field functions on every text in every format.
 */
#include "calendar/calendar.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Restores English names after a test that switched to Russian.
class CalendarTest : public ::testing::Test {
 protected:
  // Resets the flag before building, so each test starts with English names whatever an earlier
  // test left behind.
  void SetUp() override {
    RussianNames = false;
    CreateCalendar();
  }
  // Setting RussianNames alone changes nothing until CreateCalendar runs, so both steps are needed
  // to undo a test that switched languages and then failed midway.
  void TearDown() override {
    RussianNames = false;
    CreateCalendar();
  }
};

// Expected values as DateTextDay, DateTextMonth and DateTextYear return them; a year such as 75
// means a two-digit text in a four-digit format is not widened.
struct FieldCase {
  const char* text;
  int format;
  int day, month, year;
};

TEST_F(CalendarTest, ReadsFieldsOfDateTexts) {
  // Example: "07/03/19" in format 4 reads year digits 19, below the pivot 20, so 2019;
  // "15/03/1975" in format 4 is first cut to "15/03/19", so its year is 2019 as well.
  const FieldCase cases[] = {
      {"7/3/1975", 5, 7, 3, 1975},
      {"15031975", 5, 15, 3, 1975},    // eight digits, no separators
      {"15/03/75", 5, 15, 3, 75},      // four-digit format: 75 is the year 75
      {"15.3.75", 5, 15, 3, 75},       // normalized to 15.03.0075
      {"07/03/19", 4, 7, 3, 2019},     // below the pivot: 20xx
      {"07/03/20", 4, 7, 3, 1920},     // at the pivot: 19xx
      {"07/03/99", 4, 7, 3, 1999},
      {"07/03/00", 4, 7, 3, 2000},
      {"07/03", 4, 7, 3, 2000},        // missing two-digit year reads as 2000
      {"15/03/1975", 4, 15, 3, 2019},  // part 3 cut to its first two digits
      {"03/15/1975", 1, 15, 3, 1975},
      {"3/15/75", 0, 15, 3, 1975},
      {"3/1975", 3, 1, 3, 1975},       // no day field: day is 1
      {"03/75", 2, 1, 3, 1975},
      {"75/3/15", 6, 15, 3, 1975},
      {"1975/3/15", 7, 15, 3, 1975},
      {"15/03", 5, 15, 3, 0},          // one separator: part 3 is all zeros
      {"", 5, 0, 0, 0},
      {"abc", 5, 0, 0, 0},
      {"15/03/1975 approx", 5, 15, 3, 1975},
  };
  for (const FieldCase& c : cases) {
    // The trace names the text and format, so a failing row can be found among the twenty.
    SCOPED_TRACE(std::string(c.text) + " format " + std::to_string(c.format));
    EXPECT_EQ(DateTextDay(c.text, c.format), c.day);
    EXPECT_EQ(DateTextMonth(c.text, c.format), c.month);
    EXPECT_EQ(DateTextYear(c.text, c.format), c.year);
  }
}

TEST_F(CalendarTest, FieldsReadTogetherAsEachAlone) {
  // DateTextFields against the field rule itself: normalize, take the
  // field's digits with NthDigit, DigitsValue of them, the century pivot
  // for two-digit years.
  struct Digits {
    int day_from, day_to, month_from, month_to, year_from, year_to;
  };
  // Indexed by format: inclusive ranges of digit positions, counted as NthDigit counts them, in
  // the normalized text; a day range starting at 0 marks a format without a day, read as 1. Format
  // 5 (DD/MM/YYYY) takes day 1-2, month 3-4 and year 5-8.
  const Digits digits[8] = {{3, 4, 1, 2, 5, 6}, {3, 4, 1, 2, 5, 8}, {0, 0, 1, 2, 3, 4},
                            {0, 0, 1, 2, 3, 6}, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 8},
                            {5, 6, 3, 4, 1, 2}, {7, 8, 5, 6, 1, 4}};
  // A position past the last digit adds a NUL, and DigitsValue of any text holding a NUL is 0, so
  // a field that is short of digits reads as 0.
  auto field = [](const ShortStr& normalized, int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i) text += NthDigit(normalized.view(), i);
    return DigitsValue(text);
  };
  const char* texts[] = {"07/03/1975", "7/3/1975", "15031975", "15/03", "15/03/75", "1/2/3",
                         "31.12.2000", "99/99/9999", "ab/cd/efgh", "", "5", "12-5-2019x",
                         "1/22/333/4444", "07/03/19", "/03/1975", "07//1975", "2000/01/02",
                         "0000000000", "12345678901234", "07/03/1975 approx"};
  for (int format = 0; format < 8; ++format) {
    const Digits& d = digits[format];
    for (const char* text : texts) {
      SCOPED_TRACE(std::string(text) + " in format " + std::to_string(format));
      const ShortStr n = NormalizeDateText(text, format);
      const int day = d.day_from == 0 ? 1 : field(n, d.day_from, d.day_to);
      const int month = field(n, d.month_from, d.month_to);
      int year = field(n, d.year_from, d.year_to);
      // Only a year field at most two digits wide is widened: 19 gives 2019 and 75 gives 1975,
      // while 75 read from a four-digit field stays 75.
      if (year <= 99 && d.year_to - d.year_from + 1 <= 2) year += year < 20 ? 2000 : 1900;
      const DateFields f = DateTextFields(text, format);
      EXPECT_EQ(f.day, day);
      EXPECT_EQ(f.month, month);
      EXPECT_EQ(f.year, year);
      EXPECT_EQ(DateTextDay(text, format), day);
      EXPECT_EQ(DateTextMonth(text, format), month);
      EXPECT_EQ(DateTextYear(text, format), year);
      // Validity and day number are checked against the text-based functions rather than fixed
      // values, so invalid and garbage texts are covered too.
      EXPECT_EQ(IsValidDateFields(f), IsValidDateText(text, format));
      EXPECT_EQ(DateFieldsToDayNumber(f), DateToDayNumber(month, day, year));
    }
  }
}

// Each numeric part is padded with '0' to its width in the pattern, and the separators are kept as
// written: "1/2-3" in format 7 becomes "0001/02-03".
TEST_F(CalendarTest, NormalizesDateTexts) {
  struct Case {
    const char* text;
    int format;
    const char* normalized;
  } cases[] = {
      {"5/3/1975", 5, "05/03/1975"},
      {"15.3.75", 5, "15.03.0075"},
      {"15/03/1975", 4, "15/03/19"},
      {"1/2-3", 7, "0001/02-03"},
      {"ab/cd/ef", 4, "ab/cd/ef"},          // as long as the pattern: unchanged
      {"15031975", 5, "15031975"},          // no separator: unchanged
      {"3/1975/12", 3, "03/1975"},          // two-field format drops part 3
      {"1/2/1234567", 5, "01/02/1234"},     // at most 4 characters of part 3
      {"5/3", 5, "05/03/0000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NormalizeDateText(c.text, c.format), c.normalized);
  }
}

TEST_F(CalendarTest, ValidatesDates) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"29/02/2000", true}, {"29/02/1900", false}, {"31/04/2000", false},
      {"15/03/0000", false}, {"28/02/1900", true}, {"29/02/2004", true},
      {"31/12/1999", true}, {"00/01/2000", false}, {"01/13/2000", false},
      {"32/01/2000", false}, {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsValidDateText(c.text, kDdMmYyyy), c.valid);
  }
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(1996));
  EXPECT_FALSE(IsLeapYear(1999));
}

// Each row checks both directions and the weekday: 1 January 2000 is 2451545 and weekday 6, and 31
// December 1999, one day earlier, is 2451544 and weekday 5.
TEST_F(CalendarTest, DayNumbersRoundTrip) {
  struct Case {
    int month, day, year;
    std::int32_t number;
    int weekday;
  } cases[] = {
      {1, 1, 2000, 2451545, 6},
      {3, 15, 1975, 2442487, 6},
      {11, 7, 2000, 2451856, 2},
      {3, 1, 1900, 2415080, 4},
      {2, 28, 2100, 2488128, 0},
      {12, 31, 1999, 2451544, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(DateToDayNumber(c.month, c.day, c.year), c.number);
    std::int32_t m, d, y;
    DayNumberToDate(c.number, m, d, y);
    EXPECT_EQ(m, c.month);
    EXPECT_EQ(d, c.day);
    EXPECT_EQ(y, c.year);
    EXPECT_EQ(DayOfWeek(c.number), c.weekday);
  }
  // No century correction: 28 February 1900 was a Wednesday, the formula
  // says Tuesday.
  EXPECT_EQ(DayOfWeek(DateToDayNumber(2, 28, 1900)), 2);

  // Starting at 9 shows that day number 0 writes zeros into all three outputs rather than leaving
  // them untouched.
  std::int32_t m = 9, d = 9, y = 9;
  DayNumberToDate(0, m, d, y);
  EXPECT_EQ(m, 0);
  EXPECT_EQ(d, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(DateTextToDayNumber("15/03/1975", kDdMmYyyy), 2442487);
}

TEST_F(CalendarTest, ArbitraryArgumentsDoNotOverflow) {
  // Values far outside any real date still give a number (checked under
  // the sanitizers for signed overflow).
  DateToDayNumber(65535, 65535, 65535);
  // The extreme int32 values appear in every argument position, including the sign mixes, where
  // the month and year terms could overflow.
  DateToDayNumber(-2147483647, 2147483647, -2147483647);
  std::int32_t m, d, y;
  DayNumberToDate(2147483647, m, d, y);
  DayNumberToDate(-2147483647, m, d, y);
  DayOfWeek(-2147483647);
  FormatDayNumber(2147483647, kDdMmYy);
  LongDate(-2147483647, true, true);
}

TEST_F(CalendarTest, FormatsDates) {
  // The two-byte marker that FormatDate prints in place of a missing field.
  const std::string missing = "\xF9\xF9";
  struct Case {
    int month, day, year, format;
    std::string text;
  } cases[] = {
      {3, 5, 1975, 5, "05/03/1975"},
      {3, 15, 0, 5, "15/" "03/" + missing},
      {0, 0, 0, 5, missing + "/" + missing + "/" + missing},
      {3, 15, 1975, 0, "03/15/75"},
      {3, 15, 1975, 1, "03/15/1975"},
      {3, 15, 1975, 2, "03/75"},
      {3, 15, 1975, 3, "03/1975"},
      {3, 15, 2005, 4, "15/03/05"},
      {3, 15, 1975, 6, "75/03/15"},
      {3, 15, 1975, 7, "1975/03/15"},
      {3, 15, 2000, 4, "15/03/" + missing},  // a multiple of 100 prints as missing
      {3, 15, 75, 5, "15/03/75"},
      {3, 15, 5, 5, "15/03/05"},
      {12, 123, 1975, 5, "12/12/1975"},      // at most 2 characters
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Compared as std::string, because the expected texts that hold the marker are built by
    // concatenation.
    EXPECT_EQ(FormatDate(c.month, c.day, c.year, c.format).str(), c.text);
  }
  EXPECT_EQ(FormatDayNumber(0, kDdMmYyyy).str(), missing + "/" + missing + "/" + missing);
  EXPECT_EQ(FormatDayNumber(2442487, kDdMmYyyy), "15/03/1975");
}

TEST_F(CalendarTest, PatternsAndTextHelpers) {
  const char* patterns[8] = {"MM/DD/YY", "MM/DD/YYYY", "MM/YY",      "MM/YYYY",
                             "DD/MM/YY", "DD/MM/YYYY", "YY/MM/DD", "YYYY/MM/DD"};
  // The English calendar uses '/' as its separator, so the patterns match these literals.
  for (int f = 0; f < 8; ++f) EXPECT_EQ(DatePattern(f), patterns[f]);

  EXPECT_EQ(PadLeft("7", 3, '0'), "007");
  EXPECT_EQ(PadLeft("12345", 3, '0'), "123");
  EXPECT_EQ(PadLeft("", 2, '0'), "00");
  EXPECT_EQ(PadLeft("x", 0, '0'), "");
  // A width of 300 yields 255 characters.
  EXPECT_EQ(PadLeft("ab", 300, '.').size(), 255u);

  EXPECT_EQ(NthDigit("a1b2c3", 2), '2');
  EXPECT_EQ(NthDigit("a1b2c3", 4), '\0');
  EXPECT_EQ(NthDigit("123", 0), '\0');

  EXPECT_EQ(DigitsValue("0042"), 42);
  EXPECT_EQ(DigitsValue(""), 0);
  EXPECT_EQ(DigitsValue("4x"), 0);
  EXPECT_EQ(DigitsValue(std::string("1\0", 2)), 0);
  // 65536 wraps to 0 in 16 bits, and 65537 to 1.
  EXPECT_EQ(DigitsValue("65536"), 0);  // cut to 16 bits
  EXPECT_EQ(DigitsValue("65537"), 1);
}

TEST_F(CalendarTest, EnglishNamesAndLongDates) {
  // Numbers outside 1..12 and 0..6 fall back to the first entry of each table: January and Sunday.
  EXPECT_EQ(MonthName(1), "January");
  EXPECT_EQ(MonthName(12), "December");
  EXPECT_EQ(MonthName(0), "January");
  EXPECT_EQ(MonthName(13), "January");
  EXPECT_EQ(DayName(3), "Wednesday");
  EXPECT_EQ(DayName(7), "Sunday");
  EXPECT_EQ(DayName(-1), "Sunday");

  std::int32_t n = DateToDayNumber(11, 7, 2000);
  EXPECT_EQ(LongDate(n, true, true), "7 November,2000 Tuesday");
  // Short names are the first three characters of the full ones, "Nov" and "Tue", and the weekday
  // is that of 7 November 2000.
  EXPECT_EQ(LongDate(n, false, true), "7 Nov,2000 Tue");
  EXPECT_EQ(LongDate(n, true, false), "7 November,2000");
  EXPECT_EQ(LongDate(DateToDayNumber(5, 1, 1975), false, false), "1 May,1975");
}

TEST_F(CalendarTest, RussianNamesAreCp866AndChosenWhenBuilt) {
  RussianNames = true;
  // The flag is read only when a calendar is built, so names stay English until CreateCalendar
  // runs.
  EXPECT_EQ(MonthName(1), "January");  // not before CreateCalendar
  CreateCalendar();
  EXPECT_EQ(MonthName(1), "\x9F\xAD\xA2\xA0\xE0\xEC");
  EXPECT_EQ(MonthName(9), "\x91\xA5\xAD\xE2\xEF\xA1\xE0\xEC");
  EXPECT_EQ(DayName(0), "\x82\xAE\xE1\xAA\xE0\xA5\xE1\xA5\xAD\xEC\xA5");
  EXPECT_EQ(DayName(5), "\x8F\xEF\xE2\xAD\xA8\xE6\xA0");
  std::int32_t n = DateToDayNumber(11, 7, 2000);
  EXPECT_EQ(LongDate(n, false, true), "7 \x8D\xAE\xEF,2000 \x82\xE2\xAE");
  // The pivot and the separator in the Russian calendar have the values the English tests rely on.
  EXPECT_EQ(CurrentCalendar().CenturyPivot(), 20);
  EXPECT_EQ(CurrentCalendar().Separator(), '/');

  RussianNames = false;
  CreateCalendar();
  EXPECT_EQ(MonthName(11), "November");
}

TEST_F(CalendarTest, StampsOfAGivenTime) {
  platform::LocalTime t;
  t.year = 2000; t.month = 11; t.day = 7;
  t.hour = 9; t.minute = 5; t.second = 3;
  // Time fields are padded to two digits; the date stamp, however, prints day and month unpadded,
  // "7/11/2000".
  EXPECT_EQ(TimeStamp(t), "09:05:03");
  EXPECT_EQ(DateStamp(t), "7/11/2000");
  t.hour = 23; t.minute = 59; t.second = 59; t.day = 31; t.month = 12;
  EXPECT_EQ(TimeStamp(t), "23:59:59");
  EXPECT_EQ(DateStamp(t), "31/12/2000");
}

TEST_F(CalendarTest, ClockStampsAgreeWithToday) {
  ShortStr stamp = TimeStamp();
  ASSERT_EQ(stamp.size(), 8u);
  EXPECT_EQ(stamp[2], ':');
  EXPECT_EQ(stamp[5], ':');
  // Today's day number and the date stamp describe the same day (unless
  // midnight passes between the two calls).
  std::int32_t today = TodayDayNumber();
  std::int32_t m, d, y;
  DayNumberToDate(today, m, d, y);
  ShortStr date = DateStamp();
  // A second TodayDayNumber call detects a midnight crossing between the two readings, and the
  // comparison is then skipped rather than failed.
  if (TodayDayNumber() == today) {
    EXPECT_EQ(date.str(), std::to_string(d) + "/" + std::to_string(m) + "/" + std::to_string(y));
  }
}

}  // namespace
