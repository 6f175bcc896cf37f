#include <gtest/gtest.h>

#include <string>

#include "calendar/calendar.h"
#include "commands/birthlists.h"
#include "commands/cardmaker.h"
#include "commands/posting.h"

namespace {

TEST(Ages, CompletedYearsOnAndAroundTheBirthday) {
  const Today today{15, 3, 2024};
  struct Case {
    const char* birthday;
    int age;
  };
  const Case cases[] = {
      {"15/03/2014", 10},  // the birthday itself counts
      {"16/03/2014", 9},   // tomorrow
      {"14/03/2014", 10},
      {"01/04/2000", 23},  // a later month
      {"31/12/1923", 100},
      {"29/02/2020", 4},
  };
  for (const Case& c : cases) EXPECT_EQ(AgeOf(c.birthday, today), c.age) << c.birthday;
}

// Cards go out when day and month match; a person born on 29 February
// gets the card on 28 February in the years without that day, with the
// age of that birthday.
TEST(CardDay, DayAndMonthAndTheLeapDay) {
  struct Case {
    const char* birthday;
    Today today;
    bool due;
    int age;  // when due and the date is valid
  };
  const Case cases[] = {
      {"07/03/1975", {7, 3, 2025}, true, 50},
      {"07/03/1975", {8, 3, 2025}, false, 0},
      {"07/03", {7, 3, 2025}, true, 0},            // no year: still due
      {"31/04/1970", {30, 4, 2025}, false, 0},     // no such day, never due
      {"29/02/2000", {29, 2, 2024}, true, 24},     // a leap year: on the day
      {"29/02/2000", {28, 2, 2024}, false, 0},     // ...and not the day before
      {"29/02/2000", {28, 2, 2027}, true, 27},     // no 29 February: the 28th
      {"29/02/2000", {1, 3, 2027}, false, 0},
      {"29/02/2000", {28, 2, 2100}, true, 100},    // 2100 has no 29 February
      {"29/02/1999", {28, 2, 2023}, true, 0},      // an impossible date, still due
      {"28/02/2000", {28, 2, 2027}, true, 27},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsCardDay(c.birthday, c.today), c.due) << c.birthday << " " << c.today.day << "/" << c.today.month;
    if (c.due && IsValidDateText(c.birthday, kDdMmYyyy)) {
      EXPECT_EQ(CardAge(c.birthday, c.today), c.age) << c.birthday << " " << c.today.year;
    }
  }
}

TEST(ZodiacIndex, TheTwentySecondStartsTheNextPeriod) {
  struct Case {
    int month, day, index;
  };
  const Case cases[] = {
      {3, 21, 3}, {3, 22, 4}, {12, 25, 1}, {12, 21, 12}, {12, 22, 1},
      {1, 1, 1},  {1, 21, 1}, {1, 22, 2},  {2, 29, 3},   {11, 30, 12},
  };
  for (const Case& c : cases) EXPECT_EQ(ZodiacIndex(c.month, c.day), c.index) << c.month << "/" << c.day;
}

TEST(ShowDate, DisplayModes) {
  RussianNames = false;
  CreateCalendar();
  struct Case {
    int mode;
    const char* birthday;
    const char* shown;
  };
  const Case cases[] = {
      {0, "07/11/1970", "07/11/1970"},
      {1, "07/11/1970", "7 Nov,1970"},
      {2, "07/11/1970", "7 Nov,1970 Sat"},
      {3, "07/11/1970", "7 November,1970"},
      {4, "07/11/1970", "7 November,1970 Saturday"},
      {5, "07/11/1970", "07/11/1970"},
      {-1, "07/11/1970", "07/11/1970"},
      {4, "15/03", "15/03"},
      {4, "", ""},
      {2, "29/02/2021", "29/02/2021"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShowDate(c.birthday, c.mode).str(), c.shown) << c.mode << " " << c.birthday;
}

TEST(RecordLine, AnyOfNameBirthdayOrAddressTokens) {
  EXPECT_TRUE(IsRecordLine("  N@@@@"));
  EXPECT_TRUE(IsRecordLine("b@"));
  EXPECT_TRUE(IsRecordLine("mail: m@@@"));
  EXPECT_TRUE(IsRecordLine("bob@home"));  // holds B@
  EXPECT_FALSE(IsRecordLine("A@@ Y@ C@@@@"));
  EXPECT_FALSE(IsRecordLine("@countofpeople"));
}

TEST(AreaItems, CommaSeparatedTagsTrimmed) {
  EXPECT_EQ(AreaCount(" ECHO , NET.MAIL,TXT "), 3);
  EXPECT_EQ(AreaName(" ECHO , NET.MAIL,TXT ", 2).str(), "NET.MAIL");
  EXPECT_EQ(AreaName(",,ECHO,,", 1).str(), "ECHO");
  EXPECT_TRUE(NamesAnyArea(" , ECHO"));
  EXPECT_FALSE(NamesAnyArea(""));
  EXPECT_FALSE(NamesAnyArea(" , ,"));
}

TEST(BadAreaWait, SixHundredMillisecondsAUnit) {
  EXPECT_EQ(BadAreaWaitMs(5), 3000u);
  EXPECT_EQ(BadAreaWaitMs(0), 0u);
  EXPECT_EQ(BadAreaWaitMs(-3), 0u);
  EXPECT_EQ(BadAreaWaitMs(2147483647), 0xFFFFFFFFu);  // no overflow
}

}  // namespace
