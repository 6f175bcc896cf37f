#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "templates/templates.h"

namespace {

struct FillCase {
  const char* what;
  std::string line, token, value, expected;
};

class FillColumnTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillColumnTest, Fills) {
  const FillCase& c = GetParam();
  ShortStr got = FillColumn(c.value, c.token, c.line);
  EXPECT_EQ(got.str(), c.expected) << c.what;
  EXPECT_EQ(got.size(), ShortStr(c.line).size()) << c.what << ": the line keeps its length";
}

INSTANTIATE_TEST_SUITE_P(
    Columns, FillColumnTest,
    ::testing::Values(
        FillCase{"value cut to the width", "[N@@@@]", "N@", "Alexander", "[Alexa]"},
        FillCase{"value padded to the width", "[N@@@@]", "N@", "Bo", "[Bo   ]"},
        FillCase{"two-wide age column", "Y@ years", "Y@", "104", "10 years"},
        FillCase{"ten-wide column", "N@@@@@@@@@|", "N@", "Ivan Petrov", "Ivan Petro|"},
        FillCase{"lower-case token counts", "n@@@|", "N@", "Olga", "Olga|"},
        FillCase{"empty value blanks the column", "<C@@>", "C@", "", "<   >"},
        FillCase{"missing token leaves the line", "no tokens here", "M@", "9:999/1", "no tokens here"},
        FillCase{"only the first occurrence", "A@@ A@@", "A@", "xyz", "xyz A@@"},
        FillCase{"later columns stay in place", "N@@ B@@@@@@@@@ M@@", "N@", "Alexander", "Ale B@@@@@@@@@ M@@"},
        FillCase{"a lone letter is no token", "Name: N@@@", "N@", "Bo", "Name: Bo  "}));

// The lists fill N@, B@, M@, A@, Y@, C@ in this order, each on the line as
// the earlier ones left it.
ShortStr FillRecord(std::string_view pattern, std::string_view name, std::string_view birthday,
                    std::string_view address, std::string_view aka, std::string_view age,
                    std::string_view comment) {
  ShortStr line(pattern);
  line = FillColumn(name, "N@", line);
  line = FillColumn(birthday, "B@", line);
  line = FillColumn(address, "M@", line);
  line = FillColumn(aka, "A@", line);
  line = FillColumn(age, "Y@", line);
  line = FillColumn(comment, "C@", line);
  return line;
}

TEST(FillColumn, RecordLineWithFrames) {
  const std::string pattern = "|N@@@@@@@@@|B@@@@@@@@@|M@@@@@@|Y@|C@@@@@@@@@|";
  ShortStr line = FillRecord(pattern, "Ivan Petrov", "07/03/1975", "9:999/1", "", "49", "collects stamps");
  EXPECT_EQ(line, "|Ivan Petro|07/03/1975|9:999/1|49|collects s|");
}

TEST(FillColumn, ValueHoldingALaterTokenTakesItsColumn) {
  // "bob@home" contains "b@", a B@ column of width 2 that the B@ fill
  // finds first; the template's own B@ column stays as text.
  ShortStr line = FillRecord("N@@@@@@@@@ B@@@@@@@@@", "bob@home", "07/03/1975", "", "", "", "");
  EXPECT_EQ(line, "bo07home   B@@@@@@@@@");
}

TEST(FillColumn, FullLengthLineKeepsItsLength) {
  std::string pattern(250, '.');
  pattern += "C@@@@";
  ShortStr line = FillColumn("0123456789", "C@", pattern);
  EXPECT_EQ(line.str(), std::string(250, '.') + "01234");
}

TEST(TokenWidth, ExactCaseAndPosition) {
  struct Case {
    std::string line, token;
    int width, position;
  } cases[] = {
      {"N@", "N@", 2, 1},
      {"ab N@@@@@@@@@ x", "N@", 10, 4},
      {"c@@@ C@@", "C@", 3, 6},   // the lower-case c@ is passed over
      {"c@@@", "C@", 0, 0},
      {"C", "C@", 0, 0},
      {"xx C@@@@", "C@", 5, 4},
  };
  for (const Case& c : cases) {
    int pos = -1;
    EXPECT_EQ(TokenWidth(c.line, c.token, &pos), c.width) << c.line;
    EXPECT_EQ(pos, c.position) << c.line;
  }
}

std::vector<std::string> Continuations(const std::string& comment, const std::string& pattern) {
  TemplateLines lines;
  AppendContinuationLines(comment, pattern, lines);
  std::vector<std::string> out;
  for (const ShortStr& l : lines) out.push_back(l.str());
  return out;
}

TEST(ContinuationLine, LongCommentContinuesInItsColumn) {
  const std::string comment = "abcdefghijklmnopqrstuvwxy";  // 25 characters
  const std::string pattern = "C@@@@@@@@@";                  // width 10
  EXPECT_EQ(FillColumn(comment, "C@", pattern), "abcdefghij");
  EXPECT_EQ(Continuations(comment, pattern), (std::vector<std::string>{"klmnopqrst", "uvwxy     "}));
  // Exactly twice the width: one continuation line.
  EXPECT_EQ(Continuations(comment.substr(0, 20), pattern), (std::vector<std::string>{"klmnopqrst"}));
  // Three times the width: two lines, nothing blank after them.
  EXPECT_EQ(Continuations(std::string(30, 'z'), pattern),
            (std::vector<std::string>{std::string(10, 'z'), std::string(10, 'z')}));
  // A comment that fits gets none.
  EXPECT_TRUE(Continuations("short", pattern).empty());
  EXPECT_TRUE(Continuations("abcdefghij", pattern).empty());
}

TEST(ContinuationLine, FramesStayAndOtherColumnsGoBlank) {
  const std::string pattern = "| N@@@@@ | Y@ | C@@@@@@@@@ |";
  const std::string comment = "likes cats and dogs and more";
  EXPECT_EQ(Continuations(comment, pattern),
            (std::vector<std::string>{"|        |    |  and dogs  |", "|        |    | and more   |"}));
}

TEST(ContinuationLine, TemplateTextFollowsTheMaskRules) {
  // Capitals N C B D A M Y and "@" become blanks anywhere; other letters
  // stay; a "!" of the template's own text takes a comment character, ahead
  // of the column when it stands left of it.
  const std::string pattern = "Do! Mind C@@@@ ok";
  ShortStr comment("12345abcdefgh");
  bool last = true;
  ShortStr line = ContinuationLine(comment, pattern, last);
  EXPECT_EQ(line, " oa  ind bcdef ok");
  EXPECT_EQ(comment, "abcdefgh");
  EXPECT_FALSE(last);

  line = ContinuationLine(comment, pattern, last);
  EXPECT_EQ(line, " of  ind gh    ok");
  EXPECT_EQ(comment, "fgh");
  EXPECT_TRUE(last);
}

TEST(ContinuationLine, NoExactCaseCommentColumnMeansNoContinuation) {
  EXPECT_TRUE(Continuations(std::string(40, 'x'), "N@@@ c@@@").empty());
  EXPECT_TRUE(Continuations(std::string(40, 'x'), "N@@@ A@@@").empty());

  // Called directly without a column, it reports the last line at once
  // instead of never finishing.
  ShortStr comment(std::string(40, 'x'));
  bool last = false;
  ShortStr line = ContinuationLine(comment, "N@@@ |", last);
  EXPECT_TRUE(last);
  EXPECT_EQ(line, "     |");
  EXPECT_EQ(comment.size(), 40u);
}

TEST(RecordPattern, FillsAndContinuesAsTheTokenRulesDo) {
  // The pattern made once must give what FillColumn over N@ B@ M@ A@ Y@
  // C@ and AppendContinuationLines give, also where a value holds "@" and
  // brings or takes a token.
  const std::string patterns[] = {
      "| N@@@@@@@@ | B@@@@@@ | M@@@ | A@@ | Y@ | C@@@@@@ |",
      "n@@@ c@@@ b@",             // lower case tokens fill too; c@ does not continue
      "C@@@@N@@ ! # * Y@@",       // mask characters in the template's own text
      "no tokens at all",
      "N@B@M@A@Y@C@",             // columns side by side
      std::string(240, '-') + "C@@@@@@@@@@@@@",  // a column at the line's end
  };
  const std::vector<std::string> value_sets[] = {
      {"Ivan Petrov", "07/03/1975", "2:5020/1", "2:5020/1.5", "51", "collects stamps and coins"},
      {"", "", "", "", "??", ""},
      {"bob@home", "07/03/1975", "a@b", "x", "1", "c@@ long comment here"},
      {"N", "B@", "M", "A", "Y", "the comment is long, very long, even longer than that"},
      {std::string(255, 'n'), std::string(255, 'b'), "m", "a", "99", std::string(255, 'c')},
  };
  static_assert(RecordPattern::kColumns == 6);
  for (const std::string& pattern : patterns) {
    const RecordPattern made(pattern);
    for (const auto& values : value_sets) {
      SCOPED_TRACE(pattern + " / " + values[0]);
      ShortStr want(pattern);
      for (int k = 0; k < RecordPattern::kColumns; ++k)
        want = FillColumn(values[static_cast<std::size_t>(k)], RecordPattern::kTokens[k], want.view());
      const std::string_view views[RecordPattern::kColumns] = {values[0], values[1], values[2],
                                                               values[3], values[4], values[5]};
      EXPECT_EQ(made.Fill(views), want);

      TemplateLines want_more;
      AppendContinuationLines(values[5], pattern, want_more);
      TemplateLines got_more;
      made.ForEachContinuation(values[5], [&got_more](std::string_view l) { got_more.emplace_back(l); });
      EXPECT_EQ(got_more, want_more);
    }
  }
}

}  // namespace
