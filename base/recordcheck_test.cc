/*
 * Tests the rules for birthday base records at three levels: IsFtnAddress and BirthDateProblem
 * against tables of texts, CheckRecordFields against whole records, and BaseCheck driven by a real
 * BaseReader over a file in a temporary directory. Each table pairs an input with what must come
 * out. ProblemsOf turns a base text into (line, message) pairs, so the line each problem is blamed
 * on is checked too. The last test reads a large base in two parts and rebuilds whole-file line
 * numbers from each part's own count.
 */
#include "base/recordcheck.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/baseparts.h"
#include "lang/msgnames.h"
#include "tests/testutil.h"

namespace {

// A fixed "now" keeps results off the clock: 31/12/2026 passes, any date in 2027 is in the future.
constexpr int kYear = 2026;

TEST(RecordCheck, FtnAddresses) {
  // 32767 is the largest part and 32768 fails; zone 0 fails; a "." or "@" with nothing after it
  // fails; a trailing tab fails because the node part stops there and neither ".", "@" nor the end
  // follows.
  const std::pair<const char*, bool> cases[] = {
      {"2:5020/101", true},        {"2:5020/101.5", true},   {"1:234/0", true},
      {"2:5020/101@fidonet", true}, {"32767:1/1", true},     {"", false},
      {"garbage", false},          {"5020/101", false},      {"2:5020", false},
      {"0:5020/101", false},       {"2:5020/101.", false},   {"2:5020/101.5.1", false},
      {"2:50a0/1", false},         {"2:5020/101@", false},   {"32768:1/1", false},
      {"2:5020/101\t", false},     {"2::5020/1", false},     {"-2:5020/1", false},
  };
  for (const auto& [text, ok] : cases) EXPECT_EQ(IsFtnAddress(text), ok) << text;
}

TEST(RecordCheck, BirthDates) {
  // "31/02/2090" must give msgChkBadDate, not msgChkFutureYear, because the calendar is checked
  // before the year. "29/02" passes because a date without a year is judged in 2000, a leap year.
  // "07031975" fails because Digits takes at most two digits and then meets a third.
  const std::pair<const char*, int> cases[] = {
      {"07/03/1975", 0},
      {"7/3/1975", 0},
      {"07.03.1975", 0},
      {"29/02/2000", 0},
      {"29/02", 0},  // no year: a leap day may be meant
      {"07/03", 0},
      {"01/01/1900", 0},
      {"31/12/2026", 0},
      {"31/02/1990", msgChkBadDate},
      {"29/02/1999", msgChkBadDate},
      {"00/01/1990", msgChkBadDate},
      {"01/13/1990", msgChkBadDate},
      {"31/04", msgChkBadDate},
      {"07/03/75", msgChkBadDate},
      {"7/3/1975x", msgChkBadDate},
      {"07031975", msgChkBadDate},
      {"??", msgChkBadDate},
      {"01/01/2027", msgChkFutureYear},
      {"31/02/2090", msgChkBadDate},
      {"01/02/2090", msgChkFutureYear},
      {"31/12/1899", msgChkEarlyYear},
  };
  for (const auto& [text, msg] : cases) EXPECT_EQ(BirthDateProblem(text, kYear), msg) << text;
}

// problems is listed in the order CheckRecordFields adds them: Name, BirthDay, Address, each Aka
// word, then the length checks.
struct FieldCase {
  const char* what;
  BirthRecord record;
  std::vector<std::pair<std::string, int>> problems;  // field, message
};

TEST(RecordCheck, FieldsOfARecord) {
  // One byte over the longest value a field may have, so the name is the only problem expected.
  const std::string long_name(247, 'n');
  // Records are given field by field as Name, BirthDay, Address, Aka, Comment; in "each bad aka
  // word", "Vanya" and "x" each give a problem while 2:5020/1.1 passes.
  const FieldCase cases[] = {
      {"a good record", {"Ivan", "07/03/1975", "2:5020/1", "2:5020/1.1 2:5020/2", "x"}, {}},
      {"no name", {"", "07/03/1975", "2:5020/1", "", ""}, {{"Name", msgChkNoName}}},
      {"no birth date", {"Ivan", "", "2:5020/1", "", ""}, {{"BirthDay", msgChkNoBirthDay}}},
      {"no address", {"Ivan", "07/03/1975", "", "", ""}, {{"Address", msgChkNoAddress}}},
      {"address garbage", {"Ivan", "07/03/1975", "garbage", "", ""},
       {{"Address", msgChkBadAddress}}},
      {"each bad aka word", {"Ivan", "07/03/1975", "2:5020/1", "2:5020/1.1 Vanya x", ""},
       {{"Aka", msgChkBadAka}, {"Aka", msgChkBadAka}}},
      {"a name too long for its line", {ShortStr(long_name), "07/03/1975", "2:5020/1", "", ""},
       {{"Name", msgChkTooLong}}},
      {"everything at once", {"", "31/02/2090", "garbage", "", ""},
       {{"Name", msgChkNoName}, {"BirthDay", msgChkBadDate}, {"Address", msgChkBadAddress}}},
  };
  for (const FieldCase& c : cases) {
    std::vector<std::pair<std::string, int>> got;
    // Only field and message are compared; the argument text is not.
    for (const FieldProblem& p : CheckRecordFields(c.record, kYear)) got.emplace_back(p.field, p.msg);
    EXPECT_EQ(got, c.problems) << c.what;
  }
}

// The problems a base text gives, as (line, message) pairs.
std::vector<std::pair<std::int64_t, int>> ProblemsOf(const std::string& text, bool duplicates = true) {
  testutil::TempDir dir;
  const std::string path = dir / "PEOPLE.LST";
  testutil::WriteFile(path, text);
  BaseReader reader(path);
  // keep is 1000 so that no problem of these short bases is dropped.
  BaseCheck check(kYear, duplicates, 1000);
  reader.SetCheck(&check);
  while (reader.Read()) {
  }
  std::vector<std::pair<std::int64_t, int>> out;
  for (const BaseProblem& p : check.Kept()) out.emplace_back(p.line, p.msg);
  // With no sink, Report keeps every problem until keep is reached, so the count must equal what
  // was kept.
  EXPECT_EQ(check.Count(), static_cast<std::int64_t>(out.size()));
  return out;
}

// substr(0, 5) is "Name " and substr(9) starts at the CR after "Ivan", so the clean case builds a
// second person, Anna, and not a duplicate.
const std::string kGood = "Name Ivan\r\nBirthDay 07/03/1975\r\nAddress 2:5020/1\r\nEnd\r\n";

struct BaseCase {
  const char* what;
  std::string text;
  std::vector<std::pair<std::int64_t, int>> problems;
};

TEST(RecordCheck, LinesOfABase) {
  const BaseCase cases[] = {
      {"a clean base", "; people\r\n\r\n" + kGood + "\r\n" + kGood.substr(0, 5) + "Anna" + kGood.substr(9), {}},
      {"a tab after BirthDay", "Name Ivan\nBirthDay\t07/03/1975\nAddress 2:5020/1\nEnd\n",
       {{2, msgChkTabKeyword}, {2, msgChkNoBirthDay}}},
      {"a tab after Name", "Name\tIvan\nBirthDay 07/03/1975\nAddress 2:5020/1\nEnd\n",
       {{1, msgChkTabKeyword}, {1, msgChkNoName}}},
      {"a keyword in lower case", "Name Ivan\nbirthday 07/03/1975\nAddress 2:5020/1\nEnd\n",
       {{2, msgChkKeywordCase}, {1, msgChkNoBirthDay}}},
      {"a record begun in lower case is lost", "name Ivan\nBirthDay 07/03/1975\nEnd\n",
       {{1, msgChkKeywordCase}}},
      {"a line that sets nothing", "Name Ivan\nBirthDay 07/03/1975\nAddress 2:5020/1\nsysop\nEnd\n",
       {{4, msgChkNoField}}},
      {"blank and comment lines in a record are fine",
       "Name Ivan\n\n  \n; note\nBirthDay 07/03/1975\nAddress 2:5020/1\nEnd\n", {}},
      {"a line longer than 255 bytes",
       "Name Ivan\nBirthDay 07/03/1975\nAddress 2:5020/1\nComment " + std::string(250, 'c') + "\nEnd\n",
       {{4, msgChkLongLine}, {1, msgChkTooLong}}},
      {"a long line outside a record", std::string(300, ';') + "\n" + kGood, {{1, msgChkLongLine}}},
      {"no End before the next Name",
       "Name Ivan\nBirthDay 07/03/1975\nAddress 2:5020/1\nName Anna\nBirthDay 01/02/1980\nEnd\n",
       {{4, msgChkNoEnd}}},
      {"the file ends inside a record", kGood + "Name Anna\nBirthDay 01/02/1980\nAddress 2:5020/2\n",
       {{5, msgChkNoEndAtEof}}},
      {"the same person twice", kGood + kGood, {{5, msgChkDuplicate}}},
      {"a date that is no date", "Name Ivan\nBirthDay 31/02/1990\nAddress 2:5020/1\nEnd\n",
       {{2, msgChkBadDate}}},
      {"a year in the future", "Name Ivan\nBirthDay 01/02/2090\nAddress 2:5020/1\nEnd\n",
       {{2, msgChkFutureYear}}},
      {"a year before 1900", "Name Ivan\nBirthDay 01/02/1812\nAddress 2:5020/1\nEnd\n",
       {{2, msgChkEarlyYear}}},
      {"an address that is no address", "Name Ivan\nBirthDay 07/03/1975\nAddress here\nEnd\n",
       {{3, msgChkBadAddress}}},
      {"an aka that is no address",
       "Name Ivan\nBirthDay 07/03/1975\nAddress 2:5020/1\nAka 2:5020/1.1 home\nEnd\n",
       {{4, msgChkBadAka}}},
      {"no name", "Name\nBirthDay 07/03/1975\nAddress 2:5020/1\nEnd\n", {{1, msgChkNoName}}},
      {"lines count with CR LF, lone CR and a last line without LF",
       "\r\n\r\r\nName Ivan\r\nBirthDay 31/02/1990\r\nAddress 2:5020/1\r\nEnd",
       {{4, msgChkBadDate}}},
  };
  for (const BaseCase& c : cases) EXPECT_EQ(ProblemsOf(c.text), c.problems) << c.what;
}

// The same person twice is only looked for when asked (it keeps every
// person in memory).
TEST(RecordCheck, DuplicatesOnlyWhenAsked) {
  // With duplicates off, SeenBefore is never called and the second record passes.
  EXPECT_TRUE(ProblemsOf(kGood + kGood, false).empty());
}

// A base read in two parts at once: the second part's lines are counted on
// from the first part's, so the numbers are those of the whole file.
TEST(RecordCheck, LineNumbersOfABaseReadInTwoParts) {
  std::string text;
  std::int64_t lines = 0;
  std::vector<std::int64_t> bad;
  for (int i = 0; i < 40000; ++i) {
    // The broken records are i = 5, 9978, 19951, 29924 and 39897, so there are five, well inside
    // the default keep of 20.
    const bool broken = i % 9973 == 5;
    text += "Name Person " + std::to_string(i) + "\r\nBirthDay " +
            (broken ? std::string("31/02/1990") : std::string("07/03/1975")) +
            "\r\nAddress 2:5020/" + std::to_string(i % 30000) + "\r\nEnd\r\n";
    if (broken) bad.push_back(lines + 2);
    lines += 4;
  }
  testutil::TempDir dir;
  const std::string path = dir / "PEOPLE.LST";
  testutil::WriteFile(path, text);
  BaseReader reader(path);
  BaseCheck checks[2] = {BaseCheck(kYear), BaseCheck(kYear)};
  // Each part gets its own BaseCheck, whose line numbers start again from 1.
  const int parts = ReadBaseInParts(reader, path, [&](int part, BaseReader& r) {
    r.SetCheck(&checks[part]);
    while (r.Read()) {
    }
  });
  ASSERT_EQ(parts, 2);
  std::vector<std::int64_t> got;
  for (const BaseProblem& p : checks[0].Kept()) got.push_back(p.line);
  // Part 2's lines plus reader.LinesRead() must give the whole-file numbers gathered in bad.
  for (const BaseProblem& p : checks[1].Kept()) got.push_back(p.line + reader.LinesRead());
  EXPECT_EQ(got, bad);
}

}  // namespace
