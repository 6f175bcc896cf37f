/*
 * Tests the language file and table: the encoder's exact bytes, the decoder's answers to
 * hand-built damaged files, the failure lines, the lookup of the installed file, the exit of a
 * refused load and Msg's placeholder filling. Test files are put together from U32, Header and
 * Entry, so each field can be given a wrong value without going through Encode.
 */
#include "lang/language.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lang/langfile.h"
#include "lang/loader.h"
#include "platform/file.h"
#include "tests/testutil.h"

namespace {

using langfile::DecodeStatus;
using langfile::LangTable;

std::string U32(std::uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

// Every field takes an unsigned value, so a negative Count such as 0xFFFFFFFF can be written as
// its bit pattern.
std::string Header(std::uint32_t system_id, std::uint32_t tag, std::uint32_t count,
                   std::uint32_t limit, std::uint32_t delta = 20) {
  return U32(system_id) + U32(tag) + U32(count) + U32(limit) + U32(delta);
}

std::string Entry(const std::string& text, std::uint32_t tag = 201) {
  return U32(tag) + static_cast<char>(text.size()) + text;
}

// Decodes from a heap block of exactly the file's size, so that the
// sanitizer build catches any read past the data.
DecodeStatus DecodeExact(const std::string& bytes, LangTable* table) {
  std::unique_ptr<char[]> block(new char[bytes.size()]);
  std::memcpy(block.get(), bytes.data(), bytes.size());
  return langfile::Decode(std::string_view(block.get(), bytes.size()), table);
}

// Loads a table made of `texts` through the real loader.
class LoadedTable : public ::testing::Test {
 protected:
  // The real loader is used, so a file it refused would end the test process; TearDown frees the
  // table so no test sees another's messages.
  void Load(const std::vector<ShortStr>& texts) {
    std::string path = dir_ / "MORVELT.LNG";
    testutil::WriteFile(path, langfile::Encode(langfile::kSystemWin32, texts));
    LoadLanguage(path);
  }
  void TearDown() override { FreeLanguage(); }
  testutil::TempDir dir_;
};

TEST(LangFileTest, EncodeWritesHeaderAndEntriesLittleEndian) {
  std::vector<ShortStr> texts = {"One", "", std::string("\x8f\xe0\xa8\xa2\xa5\xe2 %S")};
  std::string expected = Header(1002, 50, 3, 20) + Entry("One") + Entry("") +
                         Entry("\x8f\xe0\xa8\xa2\xa5\xe2 %S");
  EXPECT_EQ(langfile::Encode(1002, texts), expected);
  EXPECT_EQ(expected.substr(0, 8), std::string("\xea\x03\0\0\x32\0\0\0", 8));
}

TEST(LangFileTest, LimitGrowsInStepsOfTwenty) {
  struct Case { std::size_t count; std::int32_t limit; };
  // Count 0 still gives the minimum of 20, and 21 is the first count that needs a second step.
  for (Case c : {Case{0, 20}, Case{1, 20}, Case{20, 20}, Case{21, 40}, Case{40, 40}, Case{41, 60}}) {
    EXPECT_EQ(langfile::ListLimit(c.count), c.limit) << c.count;
  }
}

TEST(LangFileTest, DecodeReadsBackWhatEncodeWrote) {
  std::vector<ShortStr> texts;
  // 255 bytes is the most one length byte can give; the text with NUL and line-end bytes shows
  // that no byte ends a text early, and the 30 further texts take Count past 20.
  texts.emplace_back(std::string(255, '\xdb'));
  texts.emplace_back("");
  texts.emplace_back(std::string("a\0b\x1a\r\nc", 7));
  for (int i = 0; i < 30; ++i) texts.emplace_back("text " + std::to_string(i));
  LangTable table;
  ASSERT_EQ(DecodeExact(langfile::Encode(1002, texts), &table), DecodeStatus::kOk);
  EXPECT_EQ(table.SystemId, 1002u);
  EXPECT_EQ(table.Texts, texts);
}

TEST(LangFileTest, DecodeRefusesForeignAndDamagedFiles) {
  const std::string good_entries = Entry("first") + Entry("second");
  struct Case {
    const char* what;
    std::string bytes;
    DecodeStatus status;
    std::uint32_t system_id;
  };
  // "unknown system" holds only the four identifier bytes yet is kForeign, so the identifier is
  // judged before the rest of the header is needed; "huge count, no data" shows Count is checked
  // against the bytes before anything is built from it.
  const std::vector<Case> cases = {
      {"empty file", "", DecodeStatus::kDamaged, 0},
      {"system id cut short", U32(1002).substr(0, 3), DecodeStatus::kDamaged, 0},
      {"built for DOS-32", Header(1001, 50, 2, 20) + good_entries, DecodeStatus::kForeign, 1001},
      {"unknown system", U32(7), DecodeStatus::kForeign, 7},
      {"header cut short", Header(1002, 50, 2, 20).substr(0, 15), DecodeStatus::kDamaged, 1002},
      {"wrong list tag", Header(1002, 51, 2, 20) + good_entries, DecodeStatus::kDamaged, 1002},
      {"negative count", Header(1002, 50, 0xFFFFFFFFu, 20) + good_entries, DecodeStatus::kDamaged, 1002},
      {"limit below count", Header(1002, 50, 2, 1) + good_entries, DecodeStatus::kDamaged, 1002},
      {"count beyond the entries", Header(1002, 50, 3, 20) + good_entries, DecodeStatus::kDamaged, 1002},
      {"huge count, no data", Header(1002, 50, 0x7FFFFFFF, 0x7FFFFFFF), DecodeStatus::kDamaged, 1002},
      {"wrong entry tag", Header(1002, 50, 2, 20) + Entry("first") + Entry("second", 200),
       DecodeStatus::kDamaged, 1002},
      {"entry head cut short", Header(1002, 50, 2, 20) + Entry("first") + U32(201).substr(0, 2),
       DecodeStatus::kDamaged, 1002},
      {"entry text one byte short", Header(1002, 50, 2, 20) + Entry("first") + U32(201) + '\x06' + "short",
       DecodeStatus::kDamaged, 1002},
      {"no messages", Header(1002, 50, 0, 20), DecodeStatus::kOk, 1002},
      {"bytes after the last entry are left alone", Header(1002, 50, 2, 20) + good_entries + "xyz",
       DecodeStatus::kOk, 1002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LangTable table;
    // A stale text goes in first, so a refusal that left old entries behind would fail the
    // emptiness check.
    table.Texts.emplace_back("stale");
    EXPECT_EQ(DecodeExact(c.bytes, &table), c.status);
    EXPECT_EQ(table.SystemId, c.system_id);
    if (c.status != DecodeStatus::kOk) {
      EXPECT_TRUE(table.Texts.empty());
    }
  }
}

TEST(LangFileTest, OsNames) {
  EXPECT_EQ(OsName(1000), "DOS/DPMI-16");
  EXPECT_EQ(OsName(1001), "DOS-32");
  EXPECT_EQ(OsName(1002), "WIN32");
  EXPECT_EQ(OsName(1003), "OS/2");
  EXPECT_EQ(OsName(7), "Unknown OS.");
  EXPECT_EQ(OsName(0), "Unknown OS.");
}

TEST(LangFileTest, RefusalLines) {
  EXPECT_EQ(LoadFailureLine(LoadStatus::kMissing, "MORVELT.LNG", 0),
            "error [m_lng]: MORVELT.LNG not found.");
  EXPECT_EQ(LoadFailureLine(LoadStatus::kForeign, "MORVELT.LNG", 1001),
            "error [M_LNG]: Bad language file.(lng for DOS-32)");
  EXPECT_EQ(LoadFailureLine(LoadStatus::kForeign, "MORVELT.LNG", 7),
            "error [M_LNG]: Bad language file.(lng for Unknown OS.)");
  EXPECT_EQ(LoadFailureLine(LoadStatus::kDamaged, "MORVELT.LNG", 1002),
            "error [M_LNG]: Bad language file.(lng for WIN32)");
}

// The installed language file is found from the program's own path: the
// data directory is named relative to the program's directory.
TEST(LanguageFileLookup, DataDirectoryBesideTheProgram) {
  struct Case {
    const char* program;
    const char* relative;
    const char* expected;  // "/" stands for the system's separator
  };
  // Traced: "/usr/bin/morvelt" gives the directory "/usr/bin", ".." makes it "/usr", then "share"
  // and "morvelt" follow. "/bin/morvelt" with three ".." stops at the root, held as empty text.
  // "C:\\MORVELT.EXE" leaves "C:", which counts as the top, so ".." is ignored. "morvelt" holds no
  // separator and gives the empty result.
  const Case cases[] = {
      {"/usr/bin/morvelt", "../share/morvelt", "/usr/share/morvelt/MORVELT.LNG"},
      {"/opt/fido/bin/morvelt", "../share/morvelt", "/opt/fido/share/morvelt/MORVELT.LNG"},
      {"/opt/fido/bin/morvelt", "./../share//morvelt/", "/opt/fido/share/morvelt/MORVELT.LNG"},
      {"/usr/local/libexec/x/morvelt", "../../share/morvelt", "/usr/local/share/morvelt/MORVELT.LNG"},
      {"/morvelt", "../share/morvelt", "/share/morvelt/MORVELT.LNG"},
      {"/bin/morvelt", "../../../share/morvelt", "/share/morvelt/MORVELT.LNG"},
      {"C:\\FIDO\\BIN\\MORVELT.EXE", "..\\share\\morvelt", "C:/FIDO/share/morvelt/MORVELT.LNG"},
      {"C:\\MORVELT.EXE", "../share/morvelt", "C:/share/morvelt/MORVELT.LNG"},
      {"/usr/bin/morvelt", "", "/usr/bin/MORVELT.LNG"},
      {"morvelt", "../share/morvelt", ""},
      {"", "../share/morvelt", ""},
  };
  for (const Case& c : cases) {
    std::string expected = c.expected;
    // The program path's separators are converted as well, so the case with backslashes also
    // expects the system's separator throughout.
    for (char& ch : expected)
      if (ch == '/') ch = platform::Separator();
    EXPECT_EQ(FileBesideProgram(c.program, c.relative, "MORVELT.LNG"), expected)
        << c.program << " " << c.relative;
  }
}

// The current directory comes first; without a file there and none
// installed beside the test program the name itself comes back.
TEST(LanguageFileLookup, CurrentDirectoryFirst) {
  testutil::TempDir dir;
  testutil::ScopedCwd cwd(dir.path());
  EXPECT_EQ(FindLanguageFile("MORVELT.LNG"), "MORVELT.LNG");
  testutil::WriteFile(dir / "MORVELT.LNG", "x");
  // Both calls give the bare name: the first because nothing is found anywhere, the second because
  // the file now lies in the current directory.
  EXPECT_EQ(FindLanguageFile("MORVELT.LNG"), "MORVELT.LNG");
}

// All three refusals, missing, foreign and damaged, must print their line and end the process with
// exit code 4.
TEST(LangFileDeathTest, RefusedFileEndsTheRunWithCodeFour) {
  testutil::TempDir dir;
  const std::string foreign = dir / "DOS.LNG";
  const std::string damaged = dir / "CUT.LNG";
  // The foreign file is a bare header with Count 0, refused on its identifier alone; the damaged
  // one promises two entries and holds one.
  testutil::WriteFile(foreign, Header(1001, 50, 0, 20));
  testutil::WriteFile(damaged, Header(1002, 50, 2, 20) + Entry("first"));
  struct Case { std::string path; std::string line; };
  // The lines are regular expressions, hence the escaped brackets, dots and parentheses; ".*"
  // takes the directory part of the missing file's full path.
  const std::vector<Case> cases = {
      {dir / "NONE.LNG", "error \\[m_lng\\]: .*NONE\\.LNG not found\\."},
      {foreign, "error \\[M_LNG\\]: Bad language file\\.\\(lng for DOS-32\\)"},
      {damaged, "error \\[M_LNG\\]: Bad language file\\.\\(lng for WIN32\\)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The console line goes to standard output; send it where the death
    // test looks.
    EXPECT_EXIT(
        {
          dup2(2, 1);
          LoadLanguage(c.path);
        },
        ::testing::ExitedWithCode(4), c.line);
  }
}

TEST_F(LoadedTable, MsgFillsPlaceholdersInOrder) {
  const std::string long_tail(251, 'y');
  // Text 6 is 252 bytes and text 7 is exactly 255, two placeholders around 251 bytes, so a first
  // value longer than two bytes pushes the end past the limit.
  Load({"Loading %S", "[%S][%S]", "x %s y", "plain", "", std::string(250, '.') + "%S",
        "%S" + long_tail + "%S"});
  struct Case { int number; std::string argument; std::string expected; };
  // "x%S#y" shows the search starting over: the first value brings a "%S" of its own, "[x%S][%S]",
  // and the second value fills that one, giving "[xy][%S]"; "#b" holds one word only, so the
  // second placeholder stays.
  const std::vector<Case> cases = {
      {1, "MORVELT.LST", "Loading MORVELT.LST"},
      {1, "", "Loading %S"},
      {2, "a#b", "[a][b]"},
      {2, "a", "[a][%S]"},
      {2, "a#b#c", "[a][b]"},
      {2, "#b", "[b][%S]"},
      {2, "##a##b#", "[a][b]"},
      {2, "x%S#y", "[xy][%S]"},
      {2, "a b#c\td", "[a b][c\td]"},
      {3, "v", "x v y"},
      {4, "a#b", "plain"},
      {5, "a", ""},
      // Every step is cut at 255 bytes.
      {6, "0123456789", std::string(250, '.') + "01234"},
      // The first value pushes the second "%S" across the limit: only its
      // "%" is left, so the second value has no place.
      {7, "abc#d", "abc" + long_tail + "%"},
      {7, "ab#c", "ab" + long_tail + "c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.number) + " with " + c.argument);
    // For message 6 the ten digits make 260 bytes, cut to 255: 250 dots and "01234". For "ab#c" on
    // message 7, swapping "%S" for "ab" keeps 255 bytes, so the second placeholder survives and
    // takes "c".
    EXPECT_EQ(Msg(c.number, c.argument).str(), c.expected);
  }
}

TEST_F(LoadedTable, MsgOutsideTheTableGivesTheBadNumberText) {
  Load({"one", "two", "three %S"});
  // 0 and -1 lie below the first number, 4 is one past the three texts.
  for (int number : {0, -1, 4, 1000}) {
    EXPECT_EQ(Msg(number, "x"), "error [m_lng]: bad lng number") << number;
  }
  EXPECT_EQ(Msg(3, "x"), "three x");
  // Once freed the table is empty, so even number 1 is out of range; TearDown frees it a second
  // time.
  FreeLanguage();
  EXPECT_EQ(Msg(1), "error [m_lng]: bad lng number");
}

}  // namespace
