/*
 * Pins down the behaviour of ShortStr and the text operations with concrete inputs: the 255-byte
 * cut on each way in, blank-separated and delimited words, the two upper-case foldings, integer
 * parsing and printing, and the editing helpers. Each TEST stands alone, and the expected strings
 * double as worked examples of the 1-based and 0-based position rules.
 */
#include "text/strings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ShortStrTest, EveryWayInCutsAt255) {
  std::string big(300, 'x');
  ShortStr a(big);
  EXPECT_EQ(a.size(), 255u);
  ShortStr b("abc");
  b += big;
  EXPECT_EQ(b.size(), 255u);
  EXPECT_EQ(b.view().substr(0, 3), "abc");
  b.push_back('y');
  EXPECT_EQ(b.size(), 255u);
  // 200 + 200 bytes passes through operator+, which is cut at 255 like an append.
  ShortStr c = ShortStr(std::string(200, 'a')) + std::string(200, 'b');
  EXPECT_EQ(c.size(), 255u);
  // Index 255 is the last byte of the 256-byte buffer, where a full string keeps its NUL.
  EXPECT_EQ(c.c_str()[255], '\0');
  ShortStr self("hello");
  // The view points into self, which is the case assign handles with memmove.
  self = self.view().substr(1);  // assignment from its own bytes
  EXPECT_EQ(self, "ello");
}

TEST(WordsTest, WordRange) {
  const std::string line = "Key  one   two  three ";
  // Word 2 starts at position 6; word 3 from there ("three") starts at 17, and the blanks before
  // it are dropped.
  EXPECT_EQ(WordRange(line, 2, 2), "one   two");
  EXPECT_EQ(WordRange(line, 2, 100), "one   two  three");
  EXPECT_EQ(WordRange("Base.Name  my.lst   ", 2, 1), "my.lst");
  // The third word does not exist, so WordPosition gives 0 and the result is empty.
  EXPECT_EQ(WordRange("Base.Name  my.lst   ", 3, 1), "");
  EXPECT_EQ(WordRange("", 1, 1), "");
  EXPECT_EQ(WordRange("Key\tvalue", 1, 1), "Key\tvalue");  // a tab is no separator
}

TEST(WordsTest, WordPosition) {
  EXPECT_EQ(WordPosition("ab cd", 2, 1), 4);
  EXPECT_EQ(WordPosition("abcd", 1, 3), 3);  // a word begins at start
  EXPECT_EQ(WordPosition("ab", 2, 1), 0);
  EXPECT_EQ(WordPosition("ab", 0, 1), 0);
  EXPECT_EQ(WordPosition("ab", 1, 5), 0);
}

TEST(WordsTest, DelimitedWords) {
  const CharSet quote = MakeCharSet("'");
  const CharSet quote_comma = MakeCharSet("',");
  const CharSet hash = MakeCharSet("#");
  EXPECT_EQ(ExtractWord(1, "'BirthDay Robot',0:0/0.0", quote), "BirthDay Robot");
  EXPECT_EQ(ExtractWord(2, "'BirthDay Robot',0:0/0.0", quote_comma), "0:0/0.0");
  EXPECT_EQ(WordCount("a#b", hash), 2);
  // Leading, doubled and trailing '#' make no empty words, so only "a" and "b" count.
  EXPECT_EQ(WordCount("##a##b#", hash), 2);
  EXPECT_EQ(ExtractWord(2, "##a##b#", hash), "b");
  EXPECT_EQ(WordCount("", hash), 0);
  EXPECT_EQ(ExtractWord(0, "a", hash), "");
  EXPECT_EQ(ExtractWord(3, "a#b", hash), "");
  // Blanks, the tab and each ';' all separate, giving a, b, c and d; the trailing separators add
  // nothing.
  EXPECT_EQ(CountFields("a b\tc;d ;; "), 4);
}

TEST(CaseTest, TwoFoldings) {
  // "ёлка Ok" in CP866
  const std::string yolka = "\xF1\xAB\xAA\xA0 Ok";
  EXPECT_EQ(UpperCase866(yolka), "\xF0\x8B\x8A\x80 OK");
  // UpperAscii folds only a..z, so the bytes above 0x7F pass through unchanged.
  EXPECT_EQ(UpperAscii(yolka), "\xF1\xAB\xAA\xA0 OK");
  EXPECT_EQ(UpCase866('\xE0'), '\x90');  // р -> Р
  EXPECT_EQ(UpCase866('\xEF'), '\x9F');  // я -> Я
}

TEST(NumbersTest, Parsing) {
  struct Case {
    const char* text;
    int to_int;
    int or_zero;
  } cases[] = {
      {" 42 ", 42, 0}, {"42", 42, 42},  {"4x", 0, 0},          {"$1F", 31, 31},
      {"-7", -7, -7},  {"+5", 5, 5},    {"", 0, 0},            {"2147483648", 0, 0},
      {"-2147483648", -2147483647 - 1, -2147483647 - 1},      {"$", 0, 0},
      {"  12", 12, 12}, {"$ff", 255, 255},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextToInt(c.text), c.to_int) << c.text;
    EXPECT_EQ(NumberOrZero(c.text), c.or_zero) << c.text;
  }
  EXPECT_EQ(IntToText(-15), "-15");
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(2147483647), "2147483647");
  EXPECT_EQ(IntToText(-2147483647 - 1), "-2147483648");
  // The halves round away from zero in both signs.
  EXPECT_EQ(FloatText(2.5, 0), "3");
  EXPECT_EQ(FloatText(-2.5, 0), "-3");
  EXPECT_EQ(FloatText(1.25, 1), "1.3");
}

TEST(EditTest, StripAndPad) {
  EXPECT_EQ(StripChar('R', '0', "1.500"), "1.5");
  EXPECT_EQ(StripChar('a', '-', "a-b-c"), "abc");
  EXPECT_EQ(StripChar('L', ' ', "  x "), "x ");
  EXPECT_EQ(StripChar('b', ' ', "  x "), "x");
  EXPECT_EQ(StripChar('Q', '-', "a-b"), "a-b");
  EXPECT_EQ(TrimBlanks("  a b  "), "a b");
  EXPECT_EQ(PadRight("abc", 5), "abc  ");
  // Padding to a width below the length leaves all 60 bytes.
  EXPECT_EQ(PadRight(std::string(60, 'x'), 50).size(), 60u);
  EXPECT_EQ(PadRightWith("ab", '.', 4), "ab..");
  EXPECT_EQ(FormatMask("0102", "##/##/####", '_'), "01/02/____");
}

TEST(EditTest, RepeatAndReplace) {
  ShortStr r = RepeatText(std::string(100, 'a'), 3);
  EXPECT_EQ(r.size(), 255u);
  EXPECT_EQ(RepeatText("ab", 3), "ababab");
  EXPECT_EQ(ReplacedText("Name NAME name", "name", "x"), "x x x");
  // Each inserted "aa" is skipped over, so the replacement never feeds on itself.
  EXPECT_EQ(ReplacedText("banana", "a", "aa"), "baanaanaa");
  EXPECT_EQ(ReplacedText("aXa", "x", ""), "aa");
  EXPECT_EQ(ReplaceChar("a.b.c", '.', '/'), "a/b/c");
  // The cut at 255 also stops a growing replacement.
  ShortStr big(std::string(200, 'a'));
  ReplaceAll(big, "a", "bb");
  // 200 replacements of one byte by two would make 400 bytes; the cut stops the result at 255.
  EXPECT_EQ(big.size(), 255u);
}

TEST(EditTest, CopyDeleteInsert) {
  // The skip counts bytes before the copy, so 2 starts at 'c'.
  EXPECT_EQ(CopyAfter("abcdef", 2, 3), "cde");
  EXPECT_EQ(CopyAfter("abcdef", 4, 10), "ef");
  EXPECT_EQ(CopyAfter("abc", 3, 1), "");
  EXPECT_EQ(DeleteAfter("abcdef", 2, 2), "abef");
  EXPECT_EQ(DeleteAfter("abc", 5, 2), "abc");
  EXPECT_EQ(InsertAfter("XY", "abc", 1), "aXYbc");
  EXPECT_EQ(InsertAfter("XY", "abc", 9), "abcXY");
}

}  // namespace
