// End-to-end tests of the language compiler: the built mvtlng runs in a
// temporary directory and its console lines, exit code, "lang.inc" and
// language file are checked byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "lang/langfile.h"
#include "lang/loader.h"
#include "tests/testutil.h"

namespace {

using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

// The four lines mvtlng prints first on every run, the empty one included; every expected console
// output below starts with them, also on runs that end in an error.
const std::vector<std::string> kBanner = {
    "Morvelt language compiler for [Win32].",
    "Builds the robot's language file and lang.inc from a language source.",
    " use : mvtlng.exe ( morvelt.src )",
    "",
};

// Splits console output at each LF and drops every CR, so CRLF and LF output compare alike; a last
// piece without LF is kept only when not empty: "a\r\nb\n" gives {"a", "b"} and "a\n\nb" gives
// {"a", "", "b"}.
std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  std::string cur;
  for (char c : out) {
    if (c == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else if (c != '\r') {
      cur += c;
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

std::vector<std::string> BannerAnd(const std::vector<std::string>& rest) {
  std::vector<std::string> all = kBanner;
  all.insert(all.end(), rest.begin(), rest.end());
  return all;
}

// Four bytes, lowest first: U32(1002) gives 0xEA, 0x03, 0x00, 0x00.
std::string U32(std::uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

// The 20 bytes the language file starts with, as five U32 values: the fixed 1002 and 50, the
// message count, the limit, and the fixed 20.
std::string Header(std::uint32_t count, std::uint32_t limit) {
  return U32(1002) + U32(50) + U32(count) + U32(limit) + U32(20);
}

// One message record: U32(201), one byte holding the text length, then the text, so the texts used
// here stay below 256 bytes (the longest is 250).
std::string Entry(const std::string& text) {
  return U32(201) + static_cast<char>(text.size()) + text;
}

// The expected lang.inc, every line ending in CRLF, the constants in source order.
std::string Inc(const std::vector<std::string>& constants) {
  std::string s = "(* Language const for Morvelt *)\r\nconst\r\n";
  for (const std::string& c : constants) s += c + "\r\n";
  return s;
}

// The name is padded with blanks to 50 characters and a longer name stays whole: Const("msgFirst",
// 1) is "msgFirst", 42 blanks, then " = 1;".
std::string Const(const std::string& name, int n) {
  std::string padded = name;
  if (padded.size() < 50) padded.resize(50, ' ');
  return padded + " = " + std::to_string(n) + ";";
}

// The temporary directory is the current directory, so lang.inc and the language file are written
// there.
testutil::RunResult Mvtlng(const TempDir& dir, const std::vector<std::string>& args) {
  return testutil::Run(testutil::MvtlngExe(), args, dir.path());
}

TEST(MvtlngTest, CompilesMessagesAndSkipsComments) {
  TempDir dir;
  // An older, longer lang.inc is replaced.
  WriteFile(dir / "lang.inc", std::string(2000, 'x'));
  // Lines starting with ";" or "//" and empty lines give no message; the first word is the name
  // and the rest the text, trailing blanks cut and inner runs of blanks kept; a name alone gives
  // an empty text; numbers count from 1.
  WriteFile(dir / "test.src",
            "; Test source\r\n"
            "msgFirst First message\r\n"
            "\r\n"
            "// another comment\r\n"
            "msgHello Hello,   %S !   \r\n"
            "msgNameOnly\r\n");
  auto r = Mvtlng(dir, {"test.src"});
  EXPECT_EQ(r.exit_code, 0);
  // The language file is named after the source (test.src to test.LNG), and RC=0 reports it
  // written.
  EXPECT_EQ(Lines(r.out), BannerAnd({"", "test.LNG RC=0", "Done."}));
  // The old 2000-byte lang.inc must be gone entirely, so the file is written over from its start
  // and not patched.
  EXPECT_EQ(ReadFile(dir / "lang.inc"),
            Inc({Const("msgFirst", 1), Const("msgHello", 2), Const("msgNameOnly", 3)}));
  EXPECT_EQ(ReadFile(dir / "test.LNG"),
            Header(3, 20) + Entry("First message") + Entry("Hello,   %S !") + Entry(""));
}

TEST(MvtlngTest, WhatCountsAsAMessageLine) {
  TempDir dir;
  // Longer than the 50-character padding of Const, hence written out below as long_name + " = 6;".
  const std::string long_name(60, 'N');
  WriteFile(dir / "edge.src",
            "//note\n"
            ";note\n"
            "  ;note\n"                       // leading blanks: a message named ";note"
            "   \n"                           // blanks only: empty name, empty text
            "/single slash\n"                 // one "/" is no comment
            "\tTabbed\ttext  with tab\n"       // a tab belongs to the word
            "msgCr Carriage\rReturn\r\r\n"    // CR bytes are dropped wherever they stand
            + long_name + " Long name\n"
            "msgCyr \x8f\xe0\xa8\xa2\xa5\xe2, %S!\n"
            "msgLast Last"                    // no line end before Ctrl-Z
            "\x1a"
            "msgAfter Ctrl-Z ends the text\n");
  auto r = Mvtlng(dir, {"edge.src"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(Lines(r.out), BannerAnd({"", "edge.LNG RC=0", "Done."}));
  EXPECT_EQ(ReadFile(dir / "lang.inc"),
            Inc({Const(";note", 1), Const("", 2), Const("/single", 3), Const("\tTabbed\ttext", 4),
                 Const("msgCr", 5), long_name + " = 6;", Const("msgCyr", 7), Const("msgLast", 8)}));
  // Blanks before the name are skipped, as are those before the text ("text  with tab" gives "with
  // tab"); nothing after Ctrl-Z is read, so msgAfter is missing and the count is 8.
  EXPECT_EQ(ReadFile(dir / "edge.LNG"),
            Header(8, 20) + Entry("") + Entry("") + Entry("slash") + Entry("with tab") +
                Entry("CarriageReturn") + Entry("Long name") + Entry("\x8f\xe0\xa8\xa2\xa5\xe2, %S!") +
                Entry("Last"));
}

TEST(MvtlngTest, LimitFollowsTheMessageCount) {
  struct Case { int count; std::uint32_t limit; };
  // The limit is the count rounded up to a multiple of 20, at least 20: 0 gives 20, 21 gives 40,
  // 41 gives 60.
  for (Case c : {Case{0, 20}, Case{20, 20}, Case{21, 40}, Case{41, 60}}) {
    SCOPED_TRACE(c.count);
    TempDir dir;
    // With a count of 0 the source holds only this comment, and both files are still written: a
    // header with count 0 and a lang.inc with no constants.
    std::string source = "; only comments when empty\r\n";
    std::string entries;
    std::vector<std::string> constants;
    for (int i = 1; i <= c.count; ++i) {
      source += "m" + std::to_string(i) + " Text " + std::to_string(i) + "\r\n";
      entries += Entry("Text " + std::to_string(i));
      constants.push_back(Const("m" + std::to_string(i), i));
    }
    WriteFile(dir / "n.src", source);
    auto r = Mvtlng(dir, {"n.src"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(ReadFile(dir / "n.LNG"), Header(static_cast<std::uint32_t>(c.count), c.limit) + entries);
    EXPECT_EQ(ReadFile(dir / "lang.inc"), Inc(constants));
  }
}

// The language file takes the source name up to its last dot, with "/" and "\\" both ending the
// directory part: "RUS" has no dot and so gives ".LNG", and ".src" gives ".LNG" as well.
TEST(MvtlngTest, LanguageFileIsNamedAfterTheSourceInTheCurrentDirectory) {
  struct Case { std::string source; std::string lng; };
  const std::vector<Case> cases = {
      {"sub/RUS.SRC", "RUS.LNG"},
      {"sub\\RUS.SRC", "RUS.LNG"},
      {"RUS", ".LNG"},
      {"my.lang.src", "my.lang.LNG"},
      {".src", ".LNG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    TempDir dir;
    std::filesystem::create_directory(dir / "sub");
    std::string on_disk = c.source;
    // On disk the backslash path is written with "/" so that the file lies in sub on POSIX too;
    // the compiler still receives the backslash form.
    for (char& ch : on_disk) {
      if (ch == '\\') ch = '/';
    }
    WriteFile(dir / on_disk, "msgOne One\r\n");
    auto r = Mvtlng(dir, {c.source});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(Lines(r.out), BannerAnd({"", c.lng + " RC=0", "Done."}));
    EXPECT_EQ(ReadFile(dir / c.lng), Header(1, 20) + Entry("One"));
    EXPECT_TRUE(testutil::Exists(dir / "lang.inc"));
    EXPECT_FALSE(testutil::Exists(dir / ("sub/" + c.lng)));
  }
}

// With no argument or with two, the banner is all that appears: the exit code is 0 and neither
// file is written.
TEST(MvtlngTest, WithoutExactlyOneArgumentOnlyTheBannerAppears) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"a.src", "b.src"}}) {
    SCOPED_TRACE(args.size());
    TempDir dir;
    WriteFile(dir / "a.src", "msgOne One\r\n");
    auto r = Mvtlng(dir, args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(Lines(r.out), kBanner);
    EXPECT_FALSE(testutil::Exists(dir / "lang.inc"));
    EXPECT_FALSE(testutil::Exists(dir / "a.LNG"));
  }
}

TEST(MvtlngTest, MissingSourceWritesNothing) {
  TempDir dir;
  auto r = Mvtlng(dir, {"nosuch.src"});
  EXPECT_EQ(r.exit_code, 0);
  // The error line stands in place of the empty line, and no RC or "Done." follows; no lang.inc is
  // written either, so the source is looked for before lang.inc is made.
  EXPECT_EQ(Lines(r.out), BannerAnd({"error [m_lng] : nosuch.src not found."}));
  EXPECT_FALSE(testutil::Exists(dir / "lang.inc"));
  EXPECT_FALSE(testutil::Exists(dir / "nosuch.LNG"));
}

// A failing language file leaves the exit code at 0 and lang.inc whole; only the RC differs, -2
// when the file cannot be created and -4 when it is stored in part.
TEST(MvtlngTest, LanguageFileFailuresShowOnlyInTheStatus) {
  struct Case { std::string what; std::string rc; };
  for (const Case& c : {Case{"cannot be created", "-2"}, Case{"stored only in part", "-4"}}) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // Five long messages: lang.inc takes some 330 bytes, the language file
    // some 1300.
    std::string source;
    for (int i = 1; i <= 5; ++i) source += "m" + std::to_string(i) + " " + std::string(250, 'x') + "\r\n";
    WriteFile(dir / "t.src", source);
    testutil::RunResult r;
    if (c.rc == "-2") {
      // A directory with the language file's name makes its creation fail.
      std::filesystem::create_directory(dir / "t.LNG");
      r = Mvtlng(dir, {"t.src"});
    } else {
#ifdef _WIN32
      continue;  // no file size limit on Win32
#endif
      // A file size limit of one block: lang.inc fits, the language file
      // is cut by the system after its first bytes.
      r = testutil::Run("/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" t.src", testutil::MvtlngExe()},
                        dir.path());
    }
    EXPECT_EQ(r.exit_code, 0);
    // lang.inc comes out whole in both cases, so it is finished before the language file is
    // opened.
    EXPECT_EQ(Lines(r.out), BannerAnd({"", "t.LNG RC=" + c.rc, "Done."}));
    EXPECT_EQ(ReadFile(dir / "lang.inc"),
              Inc({Const("m1", 1), Const("m2", 2), Const("m3", 3), Const("m4", 4), Const("m5", 5)}));
  }
}

TEST(MvtlngTest, IncludeFileOrSourceFailureEndsWithTheErrorNumber) {
  {
    SCOPED_TRACE("lang.inc cannot be created");
    TempDir dir;
    WriteFile(dir / "t.src", "msgOne One\r\n");
    // A directory in lang.inc's place makes the run end with exit code 5 and a run-time error line
    // in place of the status lines.
    std::filesystem::create_directory(dir / "lang.inc");
    auto r = Mvtlng(dir, {"t.src"});
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_EQ(Lines(r.out), BannerAnd({"mvtlng: run-time error 5 (file access denied)."}));
    // The language file is never begun, so it comes after lang.inc.
    EXPECT_FALSE(testutil::Exists(dir / "t.LNG"));
  }
  {
    SCOPED_TRACE("source cannot be opened");
    TempDir dir;
    // A directory as source is not reported as not found, unlike nosuch.src; it fails on opening
    // with error 5 before lang.inc is made.
    std::filesystem::create_directory(dir / "dir.src");
    auto r = Mvtlng(dir, {"dir.src"});
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_EQ(Lines(r.out), BannerAnd({"mvtlng: run-time error 5 (file access denied)."}));
    EXPECT_FALSE(testutil::Exists(dir / "lang.inc"));
    EXPECT_FALSE(testutil::Exists(dir / "dir.LNG"));
  }
}

// The bundled sources: both compile to the full catalogue with the same
// names in the same order and the same placeholders per message, and the
// robot's loader accepts what the compiler wrote.
TEST(MvtlngTest, BundledSourcesCompileToTheSameCatalogue) {
  // Counts "%S" without regard to case by upper-casing a copy; the search goes on two bytes
  // further, so "%S%S" counts 2 and "%s" counts 1.
  auto placeholders = [](std::string text) {
    int n = 0;
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (std::size_t p = text.find("%S"); p != std::string::npos; p = text.find("%S", p + 2)) ++n;
    return n;
  };
  std::string english_inc;
  std::vector<int> english_counts;
  for (const char* language : {"english", "russian"}) {
    SCOPED_TRACE(language);
    TempDir dir;
    auto r = Mvtlng(dir, {testutil::SourceDir() + "/lang/" + language + "/MORVELT.SRC"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(Lines(r.out), BannerAnd({"", "MORVELT.LNG RC=0", "Done."}));

    // Read through the robot's own loader, without touching the table of
    // this process.
    langfile::LangTable table;
    ASSERT_EQ(ReadLanguageFile(dir / "MORVELT.LNG", &table), LoadStatus::kOk);
    langfile::LangTable built;
    // The MORVELT.LNG of the build directory is the reference: the freshly compiled file must hold
    // as many texts, namely 50.
    ASSERT_EQ(ReadLanguageFile(testutil::BinaryDir() + "/MORVELT.LNG", &built), LoadStatus::kOk);
    ASSERT_EQ(table.Texts.size(), built.Texts.size());
    ASSERT_EQ(table.Texts.size(), 50u);
    std::vector<int> counts;
    for (const ShortStr& t : table.Texts) counts.push_back(placeholders(t.str()));

    std::string inc = ReadFile(dir / "lang.inc");
    // Only the first pass, english, finds english_inc empty, since every lang.inc holds at least
    // its comment and "const" lines; the russian run must then match its lang.inc and placeholder
    // counts.
    if (english_inc.empty()) {
      english_inc = inc;
      english_counts = counts;
    } else {
      EXPECT_EQ(inc, english_inc);
      EXPECT_EQ(counts, english_counts);
    }
  }
}

}  // namespace
