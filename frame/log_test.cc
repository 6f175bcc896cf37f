#include "frame/log.h"

#include <gtest/gtest.h>

#include <string>

#include "calendar/calendar.h"
#include "frame/busyflag.h"
#include "frame/runerror.h"
#include "platform/console.h"
#include "tests/testutil.h"

namespace {

TEST(ColorCodeTest, AttributeOfCode) {
  struct Case {
    const char* code;
    int attr;
  } cases[] = {
      {"1E", 0x1E},  {"$1E", 0x1E}, {"0x1E", 0x1E}, {"1Eh", 0x1E}, {"0X1eH", 0x1E},
      {"0C", 0x0C},  {"00", 0},     {"", 0},        {"$", 0},      {"e0", 0xE0},
      {"10", 0x10},  {"FF", 0xFF},  {"123", 0x23},  {"1G", 0},     {"ZZ", 0},
      {" 1E", 0},    {"\xA0", 0},  // a Cyrillic letter is no hex digit
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColorCodeAttr(c.code), c.attr) << '"' << c.code << '"';
  }
}

TEST(ColorCodeTest, SplitForTheConsole) {
  auto runs = SplitColorCodes("~0C~Error~~1");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_FALSE(runs[0].set);
  EXPECT_EQ(runs[0].text, "");
  EXPECT_TRUE(runs[1].set);
  EXPECT_EQ(runs[1].attr, 0x0C);
  EXPECT_EQ(runs[1].text, "Error~1");

  // An unclosed marker darkens the rest of the line.
  runs = SplitColorCodes("ab~1E");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].text, "ab");
  EXPECT_TRUE(runs[1].set);
  EXPECT_EQ(runs[1].attr, 0);
  EXPECT_EQ(runs[1].text, "1E");
}

TEST(ColorCodeTest, StripForTheLog) {
  struct Case {
    const char* text;
    const char* log;
  } cases[] = {
      {"~0C~Error~~1", "Error~1"},
      {"plain text", "plain text"},
      {"~~", "~"},
      {"a~~~0E~b~07~", "a~b"},
      {"~0F~Command ~0E~ALL~0F~ started.~07~", "Command ALL started."},
      {"x~", "x"},
      {"x~rest", "xrest"},
      {"~~~~", "~~"},
  };
  for (const Case& c : cases) EXPECT_EQ(StripColorCodes(c.text), c.log) << c.text;
}

// What each writer leaves in force: Log restores the attribute it found,
// WriteColored keeps the colour of its last byte, EmptyLine light grey; the
// background stays.
TEST(ConsoleColourTest, AttributeAfterEachWriter) {
  platform::ConsoleSetAttr(0x1E);
  Log(1, "~0C~red ~4F~white on red");
  EXPECT_EQ(platform::ConsoleAttr(), 0x1E);
  Log(1, "unclosed ~");
  EXPECT_EQ(platform::ConsoleAttr(), 0x1E);

  platform::ConsoleSetAttr(0x10);
  WriteColored(4, 12, 0, "Error [ 8");  // the last byte is "other"
  EXPECT_EQ(platform::ConsoleAttr(), 0x1C);
  WriteColored(4, 12, 0, "Error [ 8 ]");  // punctuation: 0 means light grey
  EXPECT_EQ(platform::ConsoleAttr(), 0x17);
  WriteColored(4, 12, 7, "\x80");  // a CP866 capital
  EXPECT_EQ(platform::ConsoleAttr(), 0x14);
  platform::ConsoleSetAttr(0x2F);
  EmptyLine();
  EXPECT_EQ(platform::ConsoleAttr(), 0x27);
  platform::ConsoleSetAttr(0x07);
}

TEST(RunErrorTest, Texts) {
  EXPECT_EQ(RunErrorText(2), "File not found");
  EXPECT_EQ(RunErrorText(101), "Error writing to disk");
  EXPECT_EQ(RunErrorText(216), "General protection fault");
  EXPECT_EQ(RunErrorText(13), "Unknown runtime error #13");
  EXPECT_EQ(RunErrorText(-1), "Unknown runtime error #-1");
}

// The run log: levels, header and footer, one block per run appended.
TEST(RunLogTest, LevelsCodesAndBlocks) {
  testutil::TempDir dir;
  const std::string name = dir / "run.log";
  LogLevel = 1;
  for (int run = 0; run < 2; ++run) {
    ResetLog();
    OpenLog(name);
    Log(1, "~0C~Error~~1");
    Log(2, "hidden");
    LogRaw("raw ~0C~ stays");
    CloseLog();
  }
  Log(1, "after close");  // the log is closed: console only

  // Each block: header with today's date, the lines behind their time
  // stamps, footer.
  std::string text = testutil::ReadFile(name);
  const std::string rule = "\xC4\xC4\xC4\xC4\xC4\xC4\xC4-";
  std::string footer;
  for (int i = 0; i < 9; ++i) footer += rule;
  footer += "\xC4\xC4\xC4\xC4\xC4-";
  ASSERT_EQ(footer.size(), 78u);
  std::size_t pos = 0;
  for (int run = 0; run < 2; ++run) {
    const std::string head = rule + "  [ ";
    ASSERT_EQ(text.compare(pos, head.size(), head), 0) << text;
    std::size_t close = text.find(" ] run Morvelt 1.01.08/WiN32\r\n", pos);
    ASSERT_NE(close, std::string::npos);
    EXPECT_EQ(text.substr(pos + head.size(), close - pos - head.size()), DateStamp());
    pos = text.find('\n', close) + 1;
    for (const char* line : {"Error~1", "raw ~0C~ stays"}) {
      std::string stamp = text.substr(pos, 9);
      EXPECT_TRUE(stamp.size() == 9 && stamp[2] == ':' && stamp[5] == ':' && stamp[8] == ' ') << stamp;
      EXPECT_EQ(text.substr(pos + 9, text.find('\n', pos) + 1 - pos - 9), std::string(line) + "\r\n");
      pos = text.find('\n', pos) + 1;
    }
    EXPECT_EQ(text.substr(pos, footer.size() + 5), footer + "\r\n \r\n");
    pos += footer.size() + 5;
  }
  EXPECT_EQ(pos, text.size());
}

TEST(RunLogTest, DebugLevelWritesLevelTwo) {
  testutil::TempDir dir;
  const std::string name = dir / "run.log";
  ResetLog();
  LogLevel = 2;
  OpenLog(name);
  Log(2, "shown");
  CloseLog();
  LogLevel = 1;
  EXPECT_NE(testutil::ReadFile(name).find(" shown\r\n"), std::string::npos);
}

TEST(RunLogTest, EmptyNameWritesNoFile) {
  testutil::TempDir dir;
  testutil::ScopedCwd cwd(dir.path());
  ResetLog();
  OpenLog("");
  Log(1, "console only");
  CloseLog();
  EXPECT_FALSE(testutil::Exists(dir / "MORVELT.LOG"));
}

TEST(CheckDirectoryTest, AppendsTheSeparator) {
  testutil::TempDir dir;
  ShortStr name(dir.path());
  CheckDirectory(name);
  EXPECT_EQ(name, dir.path() + testutil::Sep());
  // Already ending in a separator, "\" included: unchanged.  An empty
  // directory counts as present.
  ShortStr again(dir.path() + "\\");
  CheckDirectory(again);
  EXPECT_EQ(again, dir.path() + "\\");
}

// The console goes to standard output, which death tests do not see; the
// report lines themselves are checked end to end.
TEST(CheckDirectoryDeathTest, MissingDirectoryEndsWithCode2) {
  testutil::TempDir dir;
  ShortStr missing(dir / "none");
  EXPECT_EXIT(CheckDirectory(missing), testing::ExitedWithCode(2), "");
  ShortStr file(dir / "file");
  testutil::WriteFile(dir / "file", "x");
  EXPECT_EXIT(CheckDirectory(file), testing::ExitedWithCode(2), "");
}

TEST(BusyFlagTest, HeldStaleAndDropped) {
  testutil::TempDir dir;
  testutil::ScopedCwd cwd(dir.path());
  EXPECT_EQ(RaiseBusyFlag(), BusyFlag::Raised);
  EXPECT_TRUE(BusyFlagRaised());
  EXPECT_TRUE(testutil::Exists(dir / "MORVELT.BSY"));
  // A second copy, started in a child process while this one holds it.
  EXPECT_EXIT(exit(RaiseBusyFlag() == BusyFlag::Busy ? 8 : 0), testing::ExitedWithCode(8), "");
  EXPECT_TRUE(testutil::Exists(dir / "MORVELT.BSY"));
  DropBusyFlag();
  EXPECT_FALSE(BusyFlagRaised());
  EXPECT_FALSE(testutil::Exists(dir / "MORVELT.BSY"));
  DropBusyFlag();  // nothing held: nothing happens

  // A flag that nobody holds, in another letter case, is the same flag and
  // stale.
  testutil::WriteFile(dir / "morvelt.bsy", "");
  EXPECT_EQ(RaiseBusyFlag(), BusyFlag::TakenOver);
  EXPECT_TRUE(BusyFlagRaised());
  DropBusyFlag();
  EXPECT_FALSE(testutil::Exists(dir / "morvelt.bsy"));
}

TEST(BusyFlagDeathTest, FatalErrorDropsTheFlagExceptForCode8) {
  testutil::TempDir dir;
  testutil::ScopedCwd cwd(dir.path());
  EXPECT_EXIT(
      {
        RaiseBusyFlag();
        FatalError(7, "template");
      },
      testing::ExitedWithCode(7), "");
  EXPECT_FALSE(testutil::Exists(dir / "MORVELT.BSY"));
  EXPECT_EXIT(
      {
        RaiseBusyFlag();
        FatalError(8, "busy");
      },
      testing::ExitedWithCode(8), "");
  EXPECT_TRUE(testutil::Exists(dir / "MORVELT.BSY"));
}

// On POSIX systems another program may delete the held flag; dropping it
// then ends the run with "file not found".
TEST(BusyFlagDeathTest, FlagRemovedDuringTheRunIsARunTimeError) {
#ifdef _WIN32
  GTEST_SKIP() << "Win32 lets nobody delete a held flag";
#endif
  testutil::TempDir dir;
  testutil::ScopedCwd cwd(dir.path());
  EXPECT_EXIT(
      {
        InstallErrorHandler();
        RaiseBusyFlag();
        std::remove("MORVELT.BSY");
        DropBusyFlag();
      },
      testing::ExitedWithCode(2), "");
}

}  // namespace
