#include "text/charset.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/file.h"
#include "tests/testutil.h"
#include "text/textfile.h"

namespace {

// The bytes CP866 gives its Cyrillic letters: А-Я а-п, р-я, Ё ё.
bool IsCp866Letter(int b) { return (b >= 0x80 && b <= 0xAF) || (b >= 0xE0 && b <= 0xF1); }
// Its box-drawing and shading signs, common in templates.
bool IsCp866BoxSign(int b) { return b >= 0xB0 && b <= 0xDF; }

bool IsUtf8(const std::string& text) {
  Utf8Check check;
  check.Feed(text.data(), text.size());
  return check.Finish();
}

// How many of the 65,536 two-byte texts are well-formed UTF-8 with a
// multi-byte sequence, counted among those whose two bytes each pass
// `first` and `second`.
template <class P1, class P2>
int Utf8Pairs(P1 first, P2 second) {
  int n = 0;
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) {
      if (!first(a) || !second(b)) continue;
      const std::string pair{static_cast<char>(a), static_cast<char>(b)};
      Utf8Check check;
      check.Feed(pair.data(), pair.size());
      if (check.Finish() && check.HasMultibyte()) ++n;
    }
  return n;
}

TEST(CharsetTest, Cp866PairsThatFormUtf8) {
  auto any = [](int) { return true; };
  auto letter = [](int b) { return IsCp866Letter(b); };
  auto box = [](int b) { return IsCp866BoxSign(b); };
  auto letter_or_box = [](int b) { return IsCp866Letter(b) || IsCp866BoxSign(b); };
  // Of all pairs, the two-byte sequences: lead 0xC2-0xDF, continuation
  // 0x80-0xBF.
  EXPECT_EQ(Utf8Pairs(any, any), 30 * 64);
  // No pair of Cyrillic letters is UTF-8: the letters are continuation
  // bytes (0x80-0xAF) or leads of three- and four-byte sequences
  // (0xE0-0xF1), never two-byte leads.
  EXPECT_EQ(Utf8Pairs(letter, letter), 0);
  // The pairs that are UTF-8 all begin with a box-drawing sign (╨ ╤ and
  // the like) followed by a letter А-п or another sign: what UTF-8 Cyrillic
  // looks like when shown as CP866.
  EXPECT_EQ(Utf8Pairs(box, letter), 30 * 48);
  EXPECT_EQ(Utf8Pairs(letter_or_box, letter_or_box), 30 * 64);
  EXPECT_EQ(Utf8Pairs(letter, box), 0);
  // Three letters are a UTF-8 sequence more often: one of р-я (0xE0-0xEF,
  // three-byte leads) and two of А-п.  Such a sequence stands for a
  // character above U+0800; only 50 of them are ones CP866 holds (box
  // signs, №, √ and ∙, all led by т, 0xE2), the others would be read as "?"
  // and logged.
  int triples = 0, triples_in_cp866 = 0;
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b)
      for (int c = 0; c < 256; ++c) {
        if (!IsCp866Letter(a) || !IsCp866Letter(b) || !IsCp866Letter(c)) continue;
        const std::string t{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
        if (!IsUtf8(t)) continue;
        ++triples;
        ShortStr back;
        if (Utf8ToCp866(t, back) == 0) ++triples_in_cp866;
      }
  EXPECT_EQ(triples, 16 * 48 + 12 * 48 * 48 + 32 * 48 + 2 * 48 * 48);  // 34,560 of 287,496
  EXPECT_EQ(triples_in_cp866, 50);
  // A capital letter, or one of а-п, after an ASCII byte (the first letter
  // of a word) is a lone continuation byte: text with one is never UTF-8.
  for (int b = 0x80; b <= 0xAF; ++b) EXPECT_FALSE(IsUtf8(std::string(" ") + static_cast<char>(b) + "\xA0\xA0"));
}

TEST(CharsetTest, Recognition) {
  struct Case {
    const char* what;
    std::string text;
    Charset expected;
  } cases[] = {
      {"ASCII alone", "Name Ivan Petrov\r\nEnd\r\n", Charset::Cp866},
      {"UTF-8 Cyrillic", "Name \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\nEnd\n", Charset::Utf8},
      {"CP866 Cyrillic", "Name \x88\xA2\xA0\xAD \x8F\xA5\xE2\xE0\xAE\xA2\r\n", Charset::Cp866},
      // "уже" and "ребр" in CP866 are well-formed three-byte sequences, but
      // the capital letter of the name is not.
      {"CP866 that partly looks like UTF-8", "Comment \xE3\xA6\xA5 \x88\xA2\xA0\xAD\n", Charset::Cp866},
      {"CP866 box signs forming UTF-8 next to others", "\xC4\xBF \xDA\xC4\xC4\xBF\n", Charset::Cp866},
      {"byte-order mark, ASCII after it", "\xEF\xBB\xBFName Ivan\n", Charset::Utf8},
      {"sequence cut at the end", "Name \xD0\x98\xD0", Charset::Cp866},
      {"overlong form", "Name \xC0\xAF\xD0\x98", Charset::Cp866},
      {"surrogate", "Name \xED\xA0\x80\xD0\x98", Charset::Cp866},
      {"UTF-8 mixed with CP866", "Name \xD0\x98\xD0\xB2\nName \x88\xA2\n", Charset::Cp866},
      {"UTF-8 before a Ctrl-Z, CP866 after it", "Name \xD0\x98\n\x1A\x88\xA2", Charset::Utf8},
  };
  testutil::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testutil::WriteFile(dir / "t.txt", c.text);
    platform::File file;
    ASSERT_TRUE(file.Open(dir / "t.txt", platform::Access::Read, platform::Disposition::OpenExisting));
    EXPECT_EQ(DetectCharset(file, CharsetChoice::Auto), c.expected);
    // A forced choice wins whatever the text is.
    EXPECT_EQ(DetectCharset(file, CharsetChoice::Cp866), Charset::Cp866);
    EXPECT_EQ(DetectCharset(file, CharsetChoice::Utf8), Charset::Utf8);
    // The file is left at its start.
    char first = 0;
    EXPECT_EQ(file.Read(&first, 1), 1);
    EXPECT_EQ(first, c.text[0]);
  }
}

TEST(CharsetTest, LineEndOfTheFirstLine) {
  struct Case {
    std::string text;
    bool lf_alone;
  } cases[] = {
      {"Name\nEnd\r\n", true},   {"Name\r\nEnd\n", false}, {"ab\r\n", false},  // CR and LF in two reads
      {"abc\n", true},             {"no line end", false},   {"", false},
      {"\xEF\xBB\xBF\n", true}, {"x\x1A\n", false},      // after a Ctrl-Z nothing counts
  };
  testutil::TempDir dir;
  for (const Case& c : cases) {
    testutil::WriteFile(dir / "t.txt", c.text);
    platform::File file;
    ASSERT_TRUE(file.Open(dir / "t.txt", platform::Access::Read, platform::Disposition::OpenExisting));
    for (CharsetChoice choice : {CharsetChoice::Auto, CharsetChoice::Cp866}) {
      bool lf_alone = !c.lf_alone;
      DetectCharset(file, choice, nullptr, &lf_alone);
      EXPECT_EQ(lf_alone, c.lf_alone) << c.text;
    }
  }
}

TEST(CharsetTest, Utf8CheckTakesSequencesCutBetweenPieces) {
  const std::string text = "\xD0\x98\xE2\x94\x80\xF0\x9F\x98\x80 ok";
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    Utf8Check check;
    check.Feed(text.data(), cut);
    check.Feed(text.data() + cut, text.size() - cut);
    EXPECT_TRUE(check.Finish()) << cut;
    EXPECT_TRUE(check.HasMultibyte());
  }
}

TEST(CharsetTest, ConversionToCp866) {
  struct Case {
    const char* utf8;
    const char* cp866;
    char32_t lost;
  } cases[] = {
      {"Ivan", "Ivan", 0},
      {"\xD0\x9C\xD0\xB0\xD1\x80\xD0\xB8\xD1\x8F \xD0\x81\xD0\xB6",  // Мария Ёж
       "\x8C\xA0\xE0\xA8\xEF \xF0\xA6", 0},
      {"\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 \xE2\x84\x96 \xC2\xB0", "\xC9\xCD\xBB \xFC \xF8", 0},  // ╔═╗ № °
      {"Ren\xC3\xA9 \xE2\x82\xAC", "Ren? ?", 0x00E9},  // é and € are not in CP866
      {"\xF0\x9F\x8E\x82!", "?!", 0x1F382},            // a four-byte character
      {"a\xD0" "b", "a?b", 0xFFFD},                    // a broken sequence
      {"\x88\xA2", "??", 0xFFFD},                      // CP866 bytes taken as UTF-8
  };
  for (const Case& c : cases) {
    ShortStr out;
    char32_t lost = 0;
    Utf8ToCp866(c.utf8, out, &lost);
    EXPECT_EQ(out, c.cp866) << c.utf8;
    EXPECT_EQ(lost, c.lost) << c.utf8;
    if (c.lost == 0) {
      // Without loss the way back gives the text again.
      std::string back;
      Cp866ToUtf8(out.view(), back);
      EXPECT_EQ(back, c.utf8);
    }
  }
  // Every CP866 byte goes to UTF-8 and back unchanged.
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string utf8;
  Cp866ToUtf8(all, utf8);
  ShortStr back;
  EXPECT_EQ(Utf8ToCp866(utf8, back), 0u);
  EXPECT_EQ(back.view(), all);
  EXPECT_EQ(CodePointName(0x416), "U+0416");
  EXPECT_EQ(CodePointName(0x1F382), "U+1F382");
}

TEST(CharsetTest, MixOfCharsets) {
  struct Case {
    const char* what;
    std::string text;
    CharsetMix expected;
  } cases[] = {
      {"CP866 alone", "Name \x88\xA2\xA0\xAD\nEnd\n", {false, 0, 1}},
      {"UTF-8 alone", "Name \xD0\x98\nEnd\n", {false, 1, 0}},
      {"ASCII", "Name Ivan\n", {false, 0, 0}},
      {"UTF-8 lines added to a CP866 base", "Name \x88\xA2\nEnd\nName \xD0\x9F\xD1\x91\xD1\x82\xD1\x80\n",
       {true, 3, 1}},
      {"CP866 line in a UTF-8 base", "Name \xD0\x98\nEnd\n\nComment \xAC\xA8\xE0\n", {true, 1, 4}},
      // A sign outside CP866 formed by chance (─┐ is U+013F) is no UTF-8 text.
      {"CP866 box signs", "\xC4\xBF \x88\n", {false, 0, 1}},
      {"sequence cut by a line end", "\xD0\n\xD0\x98\n", {true, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CharsetMix mix = FindCharsetMix(c.text);
    EXPECT_EQ(mix.mixed, c.expected.mixed);
    EXPECT_EQ(mix.utf8_line, c.expected.utf8_line);
    EXPECT_EQ(mix.cp866_line, c.expected.cp866_line);
  }
  testutil::TempDir dir;
  testutil::WriteFile(dir / "b.lst", "Name \x88\xA2\nEnd\nName \xD0\x9F\n");
  CharsetMix mix;
  ASSERT_TRUE(FindFileCharsetMix(dir / "b.lst", &mix));
  EXPECT_TRUE(mix.mixed);
  EXPECT_EQ(mix.utf8_line, 3);
  EXPECT_FALSE(FindFileCharsetMix(dir / "none.lst", &mix));
}

TEST(CharsetTest, ChoiceWords) {
  CharsetChoice c = CharsetChoice::Auto;
  EXPECT_TRUE(ParseCharsetChoice("utf-8", &c));
  EXPECT_EQ(c, CharsetChoice::Utf8);
  EXPECT_TRUE(ParseCharsetChoice("Cp866", &c));
  EXPECT_EQ(c, CharsetChoice::Cp866);
  EXPECT_TRUE(ParseCharsetChoice("AUTO", &c));
  EXPECT_EQ(c, CharsetChoice::Auto);
  EXPECT_FALSE(ParseCharsetChoice("KOI8-R", &c));
}

// The line reader gives a UTF-8 text in CP866: the byte-order mark left
// out, the 255-byte cut counted in CP866 bytes, the first lost character
// told once with its line.
TEST(CharsetTest, TextReaderReadsUtf8AsCp866) {
  testutil::TempDir dir;
  std::string long_line;
  for (int i = 0; i < 300; ++i) long_line += "\xD0\x96";  // Ж
  testutil::WriteFile(dir / "t.tpl", "\xEF\xBB\xBF\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\r\n" +
                                         long_line + "\nRen\xC3\xA9 \xE2\x82\xAC\n");
  TextReader reader;
  ASSERT_TRUE(reader.Open(dir / "t.tpl", CharsetChoice::Auto));
  EXPECT_EQ(reader.TextCharset(), Charset::Utf8);
  ShortStr line;
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, "\x8F\xE0\xA8\xA2\xA5\xE2");  // Привет
  long at = 0;
  char32_t cp = 0;
  EXPECT_FALSE(reader.TakeLostCharacter(&at, &cp));
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line.view(), std::string(255, '\x86'));
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, "Ren? ?");
  ASSERT_TRUE(reader.TakeLostCharacter(&at, &cp));
  EXPECT_EQ(at, 3);
  EXPECT_EQ(cp, 0xE9u);
  EXPECT_FALSE(reader.TakeLostCharacter(&at, &cp));
  EXPECT_FALSE(reader.ReadLine(line));
  // Asked for CP866, the same file gives its bytes.
  ASSERT_TRUE(reader.Open(dir / "t.tpl", CharsetChoice::Cp866));
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line.view().substr(0, 3), "\xEF\xBB\xBF");
}

}  // namespace
