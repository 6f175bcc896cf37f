/*
 * Tests MacroTable. Each parameterized case adds its pairs to a fresh table in vector order,
 * expands one line and compares the result. The other tests cover the 255-byte cut of a line,
 * several lines expanded in place, SetMacro changing the first matching pair or appending one, one
 * table reused across cards, an empty name, and the MayExpand prefilter. Each test builds its own
 * table, so no state passes between them.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "templates/templates.h"

namespace {

// The pairs are added in vector order, and that order decides which pair replaces a shared name
// first.
struct ExpandCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> pairs;  // in table order
  std::string line;
  std::string expected;
};

// CP866: "@Имя" and the same name in capitals "@ИМЯ"; "ё" and "Ё".
const std::string kNameLower = "@\x88\xac\xef";
const std::string kNameUpper = "@\x88\x8c\x9f";

class ExpandTest : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandTest, ExpandsLine) {
  const ExpandCase& c = GetParam();
  MacroTable table;
  for (const auto& [name, value] : c.pairs) table.AddMacro(name, value);
  TemplateLines lines{ShortStr(c.line)};
  table.ExpandLines(lines);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].str(), c.expected) << c.what;
}

// Trace of "brought-in name replaced": "@A @B" holds both names, so @A gives "@B @B" and then @B
// replaces both to give "b b"; with the line "@A" alone, @B never stood in the original and stays.
INSTANTIATE_TEST_SUITE_P(
    Rules, ExpandTest,
    ::testing::Values(
        ExpandCase{"name in any Latin case", {{"@Date", "7 May"}}, "@DATE, @date, @Date.", "7 May, 7 May, 7 May."},
        ExpandCase{"Cyrillic name in either case", {{kNameLower, "Ivan"}}, "Hi " + kNameUpper + "!", "Hi Ivan!"},
        ExpandCase{"Cyrillic value keeps its case", {{"@x", "\xa0\x80"}}, "@X", "\xa0\x80"},
        ExpandCase{"every occurrence replaced", {{"@ProgName", "Morvelt"}}, "@ProgName and @ProgName", "Morvelt and Morvelt"},
        ExpandCase{"empty value removes the name, line stays", {{"@Comment", ""}}, "Note: @Comment.", "Note: ."},
        ExpandCase{"line that is only the name becomes empty", {{"@Comment", ""}}, "@Comment", ""},
        ExpandCase{"first pair wins", {{"@countofpeople", "12"}, {"@countofpeople", ""}}, "People: @countofpeople", "People: 12"},
        ExpandCase{"first pair wins, empty first", {{"@countofpeople", ""}, {"@countofpeople", "12"}}, "People: @countofpeople", "People: "},
        ExpandCase{"value holding its own name does not loop", {{"@X", "<@X>"}}, "@X @X", "<@X> <@X>"},
        ExpandCase{"name a value brings in is left alone", {{"@A", "@B"}, {"@B", "b"}}, "@A", "@B"},
        ExpandCase{"brought-in name replaced when it stood in the line", {{"@A", "@B"}, {"@B", "b"}}, "@A @B", "b b"},
        ExpandCase{"later pair cannot reach an earlier value", {{"@B", "b"}, {"@A", "@B"}}, "@A @B", "@B b"},
        ExpandCase{"no macro in the line", {{"@Date", "x"}}, "plain @ text", "plain @ text"},
        ExpandCase{"empty table", {}, "@Date", "@Date"}));

// The 241 x's and the 9-byte "@ProgName" make 250 bytes; the 30-byte value would make 271, so the
// line is cut at 255 and keeps 14 bytes of the value.
TEST(MacroTable, LongLineIsCutAt255) {
  MacroTable table;
  table.AddMacro("@ProgName", "Morvelt - full BirthDay Robot.");
  std::string head(241, 'x');
  TemplateLines lines{ShortStr(head + "@ProgName")};  // 250 bytes
  table.ExpandLines(lines);
  ASSERT_EQ(lines[0].size(), 255u);
  EXPECT_EQ(lines[0].str(), head + std::string("Morvelt - full BirthDay Robot.").substr(0, 14));

  // A value that fills the line cuts what stood behind it; an occurrence
  // that survives the cut is still replaced (and cut in its turn).
  MacroTable big;
  // Trace: the first @V gives "ab" plus 250 v's, which pushes "@Vc" into bytes 253 to 255 and cuts
  // off "d@W"; the surviving @V expands and is cut again, leaving 253 v's, and @W is gone before
  // its turn.
  big.AddMacro("@V", std::string(250, 'v'));
  big.AddMacro("@W", "w");
  TemplateLines lines2{ShortStr("ab@V@Vcd@W")};
  big.ExpandLines(lines2);
  EXPECT_EQ(lines2[0].str(), "ab" + std::string(253, 'v'));
}

TEST(MacroTable, ExpandsEveryLineInPlace) {
  MacroTable table;
  table.AddMacro("@Time", "12:00:00");
  TemplateLines lines{ShortStr("at @Time"), ShortStr(" "), ShortStr("@time!")};
  table.ExpandLines(lines);
  EXPECT_EQ(lines, (TemplateLines{ShortStr("at 12:00:00"), ShortStr(" "), ShortStr("12:00:00!")}));
}

// SetMacro matches on the folded name, so "@TONAME" changes only the first of the two "@ToName"
// pairs, and that first pair is the one Find returns.
TEST(MacroTable, SetMacroChangesFirstPairOrAppends) {
  MacroTable table;
  table.AddMacro("@ToName", "first");
  table.AddMacro("@ToName", "second");
  table.SetMacro("@TONAME", "Ivan");
  EXPECT_EQ(table.Count(), 2u);
  ASSERT_NE(table.Find("@toname"), nullptr);
  EXPECT_EQ(*table.Find("@toname"), "Ivan");

  table.SetMacro("@YearsOld", "??");
  EXPECT_EQ(table.Count(), 3u);
  EXPECT_EQ(table.Find("@Missing"), nullptr);

  TemplateLines lines{ShortStr("@ToName is @YearsOld")};
  table.ExpandLines(lines);
  EXPECT_EQ(lines[0], "Ivan is ??");
}

// The cards: one table, SetMacro before each card, a fresh template each time.
TEST(MacroTable, EachCardSeesItsOwnValues) {
  // SetMacro overwrites the same pairs each round, so the count stays at three, and each card
  // expands its own copy of the unchanged template.
  MacroTable table;
  table.AddMacro("@Date", "today");
  const TemplateLines card{ShortStr("Dear @ToName (@Comment), @Date")};
  const std::vector<std::pair<std::string, std::string>> people{{"Ivan", "stamps"}, {"Olga", ""}};
  std::vector<std::string> made;
  for (const auto& [name, comment] : people) {
    table.SetMacro("@ToName", name);
    table.SetMacro("@Comment", comment);
    TemplateLines lines = card;
    table.ExpandLines(lines);
    made.push_back(lines[0].str());
  }
  EXPECT_EQ(made, (std::vector<std::string>{"Dear Ivan (stamps), today", "Dear Olga (), today"}));
  EXPECT_EQ(table.Count(), 3u);
}

// AddMacro marks no start byte for an empty name, and ExpandLine skips it as well.
TEST(MacroTable, EmptyNameMatchesNothing) {
  MacroTable table;
  table.AddMacro("", "x");
  TemplateLines lines{ShortStr("abc")};
  table.ExpandLines(lines);
  EXPECT_EQ(lines[0], "abc");
}

// MayExpand is false on an empty table and on any line without a byte that could begin a known
// name.
TEST(MacroTable, MayExpandOnlyWhereANameCanBegin) {
  MacroTable table;
  EXPECT_FALSE(table.MayExpand("@Date"));  // no names yet
  table.AddMacro("@Date", "today");
  EXPECT_TRUE(table.MayExpand("on @date"));
  EXPECT_FALSE(table.MayExpand("no macro here"));
  EXPECT_FALSE(table.MayExpand(""));
  // A name beginning with a letter: its first byte in either case (Latin
  // and CP866 Cyrillic) may begin it.
  table.AddMacro("x1", "X");
  table.AddMacro(kNameLower.substr(1), "Y");  // "Имя" without the "@"
  EXPECT_TRUE(table.MayExpand("X"));
  EXPECT_TRUE(table.MayExpand("\xa8"));  // small "и"
  EXPECT_FALSE(table.MayExpand("y z"));
  // A line it leaves out is one ExpandLine would leave as it is.
  for (const char* line : {"y z", "plain text", "\xa8\xac\xef!", "x1 and @DATE"}) {
    // The invariant under test: where MayExpand says no, ExpandLine must return the line
    // unchanged.
    ShortStr expanded(line);
    table.ExpandLine(expanded);
    if (!table.MayExpand(line)) {
      EXPECT_EQ(expanded, line) << line;
    }
  }
  ShortStr cyrillic("\xa8\xac\xef!");
  table.ExpandLine(cyrillic);
  EXPECT_EQ(cyrillic, "Y!");
}

}  // namespace
