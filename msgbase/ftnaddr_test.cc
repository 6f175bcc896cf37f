/*
 * Checks the address, date and number helpers of the message base against tables of fixed cases,
 * and message-ID serials against expected hex texts. Each table test starts from seeded values, so
 * a field a function should leave alone, or should clear, shows up when it is wrong. Julian days
 * are compared with the civil calendar of std::chrono, whose epoch day is 1970-01-01, so a chrono
 * day count plus 2440588 is the expected Julian day.
 */
#include "msgbase/ftnaddr.h"
#include "msgbase/msgidserial.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "msgbase/msgbase_testing.h"

namespace {

using msgtest::Addr;
using msgtest::Date;

// Compares through the 4D text, so a mismatch reports both addresses in readable form.
std::string Show(const FtnAddress& a) { return AddrToStr4D(a).str(); }

TEST(AddressTest, Texts) {
  struct Case {
    FtnAddress a;
    const char* s3;
    const char* s4;
    const char* s;
  } cases[] = {
      {Addr(2, 111, 22, 0), "2:111/22", "2:111/22.0", "2:111/22"},
      {Addr(2, 111, 22, 1), "2:111/22", "2:111/22.1", "2:111/22.1"},
      {Addr(-1, -1, -1, -1), "-1:-1/-1", "-1:-1/-1.-1", "-1:-1/-1.-1"},
      {Addr(32767, 0, 0, 0), "32767:0/0", "32767:0/0.0", "32767:0/0"},
  };
  // Point 0 makes AddrToStr pick the 3D form; negative fields print with their minus sign in every
  // form.
  for (const Case& c : cases) {
    EXPECT_EQ(AddrToStr3D(c.a), c.s3);
    EXPECT_EQ(AddrToStr4D(c.a), c.s4);
    EXPECT_EQ(AddrToStr(c.a), c.s);
  }
}

// "111/22" replaces net, node and point but keeps the zone; "/22" loses its leading slash and
// reads as a bare node, clearing the point.
TEST(AddressTest, ParseKeepsWhatTheTextDoesNotGive) {
  struct Case {
    FtnAddress start;
    const char* text;
    bool ok;
    FtnAddress want;
  } cases[] = {
      {Addr(2, 333, 1, 5), "111/22", true, Addr(2, 111, 22, 0)},
      {Addr(2, 111, 22, 0), ".7", true, Addr(2, 111, 22, 7)},
      {Addr(2, 111, 22, 0), "111/22.7", true, Addr(2, 111, 22, 7)},
      {Addr(0, 0, 0, 0), "2:111/22.1@othernet", true, Addr(2, 111, 22, 1)},
      {Addr(9, 9, 9, 9), "2:111/22", true, Addr(2, 111, 22, 0)},
      {Addr(2, 111, 1, 3), "/22", true, Addr(2, 111, 22, 0)},
      {Addr(1, 2, 3, 4), "5", true, Addr(1, 2, 5, 0)},
      {Addr(1, 2, 3, 4), "5.6", true, Addr(1, 2, 5, 6)},
      {Addr(0, 0, 0, 0), "-1:-1/-1.-1", true, Addr(-1, -1, -1, -1)},
      {Addr(0, 0, 0, 0), "65537:1/2", true, Addr(1, 1, 2, 0)},  // modulo 65536
      // A colon without a slash names no field.
      {Addr(1, 2, 3, 4), "2:111", true, Addr(1, 2, 3, 4)},
      // Refused: the address stays as it was.
      {Addr(1, 2, 3, 4), "", false, Addr(1, 2, 3, 4)},
      {Addr(1, 2, 3, 4), "2:111/22 ", false, Addr(1, 2, 3, 4)},
      {Addr(1, 2, 3, 4), "@fidonet", false, Addr(1, 2, 3, 4)},
      {Addr(1, 2, 3, 4), "2:111/22.1x", false, Addr(1, 2, 3, 4)},
      {Addr(1, 2, 3, 4), "<abc@host>", false, Addr(1, 2, 3, 4)},
  };
  for (const Case& c : cases) {
    // Starting from a filled address shows which fields a text leaves as they were.
    FtnAddress a = c.start;
    EXPECT_EQ(ParseAddr(c.text, a), c.ok) << c.text;
    EXPECT_EQ(Show(a), Show(c.want)) << c.text;
  }
}

// Fields are compared in turn, so the first difference decides: zone 1 sorts before zone 2
// whatever follows.
TEST(AddressTest, CompareIsSignedFieldByField) {
  EXPECT_EQ(CompareAddr(Addr(2, 111, 22, 0), Addr(2, 111, 22, 0)), 0);
  EXPECT_EQ(CompareAddr(Addr(1, 999, 999, 999), Addr(2, 0, 0, 0)), -1);
  EXPECT_EQ(CompareAddr(Addr(2, 5, 1, 0), Addr(2, 4, 9, 9)), 1);
  EXPECT_EQ(CompareAddr(Addr(2, 5, 1, 1), Addr(2, 5, 1, 0)), 1);
  // Signed comparison puts -1 before 0.
  EXPECT_EQ(CompareAddr(Addr(-1, 0, 0, 0), Addr(0, 0, 0, 0)), -1);
  FtnAddress a = Addr(1, 2, 3, 4);
  ClearAddr(a);
  EXPECT_EQ(a, FtnAddress{});
}

TEST(DateTest, HeaderDateText) {
  EXPECT_EQ(FtsDateText(Date(2000, 1, 5, 9, 8, 7)), "05 Jan 00  09:08:07");
  EXPECT_EQ(FtsDateText(Date(1999, 12, 31, 23, 59, 58)), "31 Dec 99  23:59:58");
  // Day, month, year, two blanks and the time always make 19 characters.
  EXPECT_EQ(FtsDateText(Date(2000, 11, 7, 12, 34, 56)).size(), 19u);
  // An out-of-range month still gives a text of the same shape.
  EXPECT_EQ(FtsDateText(Date(2024, 0, 1)), "01 ??? 24  00:00:00");
}

TEST(DateTest, ParseFourLayouts) {
  struct Case {
    const char* text;
    MsgDateTime want;
  } cases[] = {
      {"07 Nov 00  12:34:56", Date(2000, 11, 7, 12, 34, 56)},
      {"07 Nov 00 12:34:56", Date(2000, 11, 7, 12, 34, 56)},
      {"Tue  7 Nov 00 12:34", Date(2000, 11, 7, 12, 34, 0)},
      {"07-11-99 01:02:03", Date(1999, 11, 7, 1, 2, 3)},
      {"31 dec 70  23:59:59", Date(2070, 12, 31, 23, 59, 59)},
      {"01 Jan 71  00:00:00", Date(1971, 1, 1, 0, 0, 0)},
      // No layout matches: only the year is set.
      {"2000-11-07 12:34:56", Date(2000, 0, 0)},
      {"", Date(2000, 0, 0)},
      // Short and damaged texts read what they can.
      {"07 Nov", Date(2000, 11, 7)},
      {"7", Date(2000, 0, 0)},
      {"xx Xxx xx  xx:xx:xx", Date(2000, 0, 0)},
  };
  for (const Case& c : cases) {
    // Every field, hundredths included, starts nonzero, so one that ParseFtsDate forgets to clear
    // fails the struct comparison.
    MsgDateTime dt = Date(1, 2, 3, 4, 5, 6, 7);
    ParseFtsDate(c.text, dt);
    // The text comparison comes first because its failure message is readable; the struct
    // comparison then also covers hundredths.
    EXPECT_EQ(FtsDateText(dt), FtsDateText(c.want)) << c.text;
    EXPECT_EQ(dt, c.want) << c.text;
  }
}

TEST(DateTest, MonthsAndYears) {
  EXPECT_EQ(MonthAbbrev(1), "Jan");
  EXPECT_EQ(MonthAbbrev(12), "Dec");
  EXPECT_EQ(MonthAbbrev(0), "???");
  EXPECT_EQ(MonthAbbrev(13), "???");
  struct {
    const char* text;
    int month;
  } names[] = {{"nov", 11}, {"NOV", 11}, {"Jan", 1}, {"November", 0}, {"", 0}, {"no", 0}};
  for (const auto& n : names) {
    // Seeded with 99 so a text matching no name must write 0.
    std::uint16_t m = 99;
    MonthFromAbbrev(m, n.text);
    EXPECT_EQ(m, n.month) << n.text;
  }
  EXPECT_EQ(Year2Digit(1999), 99);
  EXPECT_EQ(Year2Digit(2005), 5);
  // 70 is the last year read as 20xx and 71 the first read as 19xx.
  EXPECT_EQ(YearFrom2Digit(70), 2070);
  EXPECT_EQ(YearFrom2Digit(71), 1971);
  EXPECT_EQ(YearFrom2Digit(0), 2000);
}

TEST(DateTest, StampPackings) {
  // The 78 hundredths fit in neither stamp.
  MsgDateTime dt = Date(2000, 11, 7, 12, 34, 56, 78);
  std::uint32_t msg = 0, dos = 0;
  PackMsgStamp(msg, dt);
  PackDosStamp(dos, dt);
  // Date word 7 | 11 << 5 | 20 << 9 = 0x2967 and time word 28 | 34 << 5 | 12 << 11 = 0x645C, in
  // opposite halves.
  EXPECT_EQ(msg, 0x645C2967u);  // date word first in a file
  EXPECT_EQ(dos, 0x2967645Cu);  // time word first
  // Seeded with 42 hundredths, which unpacking must leave in place.
  MsgDateTime back = Date(0, 0, 0, 0, 0, 0, 42);
  UnpackMsgStamp(back, msg);
  EXPECT_EQ(back, Date(2000, 11, 7, 12, 34, 56, 42));  // Sec100 untouched
  back = Date(0, 0, 0, 0, 0, 0, 42);
  UnpackDosStamp(back, dos);
  EXPECT_EQ(back, Date(2000, 11, 7, 12, 34, 56, 42));
  // Odd seconds lose their last bit.
  PackMsgStamp(msg, Date(2000, 11, 7, 12, 34, 57));
  UnpackMsgStamp(back, msg);
  EXPECT_EQ(back.Sec, 56);
}

TEST(DateTest, JulianDaysMatchTheCivilCalendar) {
  using namespace std::chrono;
  EXPECT_EQ(MsgDateToJulian(Date(1970, 1, 1)), 2440588);
  // Steps of 7 years over 1600..2400 on three days of every month, checking both directions;
  // ASSERT stops at the first mismatch.
  for (int y = 1600; y <= 2400; y += 7) {
    for (int m = 1; m <= 12; ++m) {
      for (int d : {1, 15, 28}) {
        int days = sys_days{year{y} / month{static_cast<unsigned>(m)} / day{static_cast<unsigned>(d)}}
                       .time_since_epoch()
                       .count();
        MsgDateTime dt = Date(y, m, d);
        ASSERT_EQ(MsgDateToJulian(dt), days + 2440588) << y << "-" << m << "-" << d;
        std::uint16_t yy, mm, dd;
        JulianToDate(days + 2440588, yy, mm, dd);
        ASSERT_EQ(Date(yy, mm, dd), dt);
      }
    }
  }
  std::uint16_t yy, mm, dd;
  // The day after a leap day in a century year must be March 1.
  JulianToDate(MsgDateToJulian(Date(2000, 2, 29)) + 1, yy, mm, dd);
  EXPECT_EQ(Date(yy, mm, dd), Date(2000, 3, 1));
}

// INT32_MAX is the last second a signed 32-bit time holds; -86400 is exactly one day before 1970.
TEST(DateTest, UnixTimes) {
  struct Case {
    std::int32_t t;
    MsgDateTime dt;
  } cases[] = {
      {0, Date(1970, 1, 1)},
      {973600496, Date(2000, 11, 7, 12, 34, 56)},
      {INT32_MAX, Date(2038, 1, 19, 3, 14, 7)},
      // Before 1970: the day before, with a time of day in range.
      {-1, Date(1969, 12, 31, 23, 59, 59)},
      {-86400, Date(1969, 12, 31)},
  };
  for (const Case& c : cases) {
    // Hundredths seeded with 33 and expected unchanged.
    MsgDateTime dt = Date(0, 0, 0, 0, 0, 0, 33);
    UnixToMsgDate(dt, c.t);
    MsgDateTime want = c.dt;
    want.Sec100 = 33;
    EXPECT_EQ(dt, want) << c.t;
    std::int32_t t = 0;
    // Each case is also turned back into seconds, so both directions agree.
    MsgDateToUnix(t, c.dt);
    EXPECT_EQ(t, c.t);
  }
}

// The seconds since 1970 of the local clock, shifted left by 7 bits, with
// the hundredths in the low bits; the low 32 bits of that.
TEST(SerialTest, ValueOfAMomentAndHexText) {
  struct {
    MsgDateTime dt;
    const char* serial;
  } cases[] = {
      {Date(2000, 11, 7, 12, 34, 56, 78), "03fb784e"},
      {Date(2000, 11, 7, 12, 34, 56, 79), "03fb784f"},
      {Date(1970, 1, 1, 0, 0, 0, 5), "00000005"},
      {Date(1970, 1, 1, 0, 0, 1, 99), "000000e3"},
      // 2^25 seconds after 1970: the first repetition.
      {Date(1971, 1, 24, 8, 40, 31, 99), "ffffffe3"},
      {Date(1971, 1, 24, 8, 40, 32, 0), "00000000"},
      {Date(2024, 2, 29, 23, 59, 59, 99), "f08d3fe3"},
      {Date(2106, 2, 7, 6, 28, 16, 0), "00000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(HexStr32(MsgIdSerialValue(c.dt)), c.serial) << c.serial;
  EXPECT_EQ(HexStr32(0), "00000000");
  EXPECT_EQ(HexStr32(0xABCDEF01u), "abcdef01");
}

// Days that a robot posting every day at the same time meets: the last
// day of a month and the first of the next, the end of December and the
// start of January.  Each gets serials of its own.
TEST(SerialTest, DifferentDaysAtTheSameTimeDiffer) {
  // Month and year boundaries at the same time of day must give serials that differ.
  EXPECT_EQ(HexStr32(MsgIdSerialValue(Date(2027, 1, 31, 12, 0, 0, 0))), "af912000");
  EXPECT_EQ(HexStr32(MsgIdSerialValue(Date(2027, 2, 1, 12, 0, 0, 0))), "b039e000");
  EXPECT_EQ(HexStr32(MsgIdSerialValue(Date(2026, 12, 26, 9, 0, 0, 0))), "97c10800");
  EXPECT_EQ(HexStr32(MsgIdSerialValue(Date(2027, 1, 1, 9, 0, 0, 0))), "9bb58800");
  const int days_in[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Every day of 2026 and 2027 at 12:00:00.00 and 12:00:00.99: no serial
  // twice.
  std::set<std::uint32_t> seen;
  int count = 0;
  // 2026 and 2027 are not leap years, so the fixed month lengths give 730 days and 1460 serials.
  for (int year = 2026; year <= 2027; ++year)
    for (int month = 1; month <= 12; ++month)
      for (int day = 1; day <= days_in[month - 1]; ++day)
        for (int hundredths : {0, 99}) {
          seen.insert(MsgIdSerialValue(Date(year, month, day, 12, 0, 0, hundredths)));
          ++count;
        }
  // A set holding as many values as were inserted means no serial came twice.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(count));
}

TEST(SerialTest, SerialsInARowDiffer) {
  // Consecutive calls must give different 8-digit texts, each equal to the hex text of
  // LastMsgIdSerial.
  ShortStr last = NewMsgIdSerial();
  for (int i = 0; i < 5; ++i) {
    ShortStr next = NewMsgIdSerial();
    EXPECT_NE(next, last);
    EXPECT_EQ(next.size(), 8u);
    EXPECT_EQ(next, HexStr32(LastMsgIdSerial));
    last = next;
  }
}

TEST(NumberTest, StrToWord) {
  struct {
    const char* text;
    int want;
  } cases[] = {{"", 0}, {"abc", 0}, {"12", 12}, {"12x", 0}, {"65535", 65535},
               {"65536", 0}, {"65537", 1}, {"-1", 65535}};
  // The whole text must be a number, so "12x" gives 0; "65536" wraps to 0 and "-1" to 65535.
  for (const auto& c : cases) EXPECT_EQ(StrToWord(c.text), c.want) << c.text;
}

}  // namespace
