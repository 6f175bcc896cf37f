/*
 * Tests where templates are found and how their lines are read, and also the standard macros. The
 * fixture creates a TEMPL directory in a temporary directory and restores cfg::TemplatePath after
 * each test. Failures that end the process run in death tests: the child loads the language file
 * and opens a log, and the parent then reads that log for the error number and the file name. The
 * macro test fixes the clock, so the date and time texts are known in advance.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "calendar/calendar.h"
#include "config/keys.h"
#include "frame/log.h"
#include "lang/language.h"
#include "platform/clock.h"
#include "templates/templates.h"
#include "tests/testutil.h"
#include "text/textfile.h"

namespace {

using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

class TemplateFiles : public ::testing::Test {
 protected:
  // cfg::TemplatePath is global, so it is saved here and restored in TearDown.
  void SetUp() override {
    saved_path_ = cfg::TemplatePath;
    // (A Win32 death test runs this again on the same directory.)
    std::filesystem::create_directory(dir_ / "TEMPL");
    ASSERT_TRUE(std::filesystem::is_directory(dir_ / "TEMPL"));
  }
  void TearDown() override { cfg::TemplatePath = saved_path_; }

  // Runs `action` as the robot would fail in it: language loaded, log open.
  // The death test's child ends through FatalError; its log line is checked
  // by the caller.
  std::string LogPath() const { return dir_ / "run.log"; }
  // The child needs the language loaded, so the message gets its text, and the log open, so the
  // parent can find the error line afterwards.
  void PrepareFailure() const {
    LoadLanguage(testutil::BinaryDir() + "/MORVELT.LNG");
    OpenLog(LogPath());
  }

  TempDir dir_;
  ShortStr saved_path_;
};

TEST_F(TemplateFiles, DirectoryGetsItsSeparatorAndNamesFiles) {
  cfg::TemplatePath = dir_ / "TEMPL";
  const ShortStr& dir = CheckTemplateDirectory();
  EXPECT_EQ(dir.str(), dir_ / "TEMPL" + testutil::Sep());
  EXPECT_EQ(cfg::TemplatePath.str(), dir_ / "TEMPL" + testutil::Sep());  // the setting keeps it
  EXPECT_EQ(TemplateFileName("ALL.TPL").str(), dir_ / "TEMPL" + testutil::Sep() + "ALL.TPL");
  // A second check leaves a separator that is there alone.
  CheckTemplateDirectory();
  EXPECT_EQ(cfg::TemplatePath.str(), dir_ / "TEMPL" + testutil::Sep());
}

// A template directory that does not exist ends the run with code 2, and the logged name carries
// the appended separator.
TEST_F(TemplateFiles, MissingDirectoryEndsWithCode2) {
  cfg::TemplatePath = dir_ / "NOWHERE";
  EXPECT_EXIT(
      {
        PrepareFailure();
        CheckTemplateDirectory();
      },
      ::testing::ExitedWithCode(2), "");
  std::string log = ReadFile(LogPath());
  EXPECT_NE(log.find("Error [ 2 ] : "), std::string::npos) << log;
  EXPECT_NE(log.find(dir_ / "NOWHERE" + testutil::Sep()), std::string::npos) << log;
}

TEST_F(TemplateFiles, LinesAreTakenWithTheTextFileRules) {
  const std::string name = dir_ / "TEMPL/CARD.TPL";
  // Trace: CRLF ends each line, the empty second line becomes a single blank, and the \x1a byte
  // ends the text, so "after the end" is never read; the existing "kept" stays first.
  WriteFile(name, "Hello @ToName\r\n\r\n  indented\r\nlast\x1a" "after the end\r\n");
  TemplateLines lines{ShortStr("kept")};
  LoadTemplate(name, lines);
  EXPECT_EQ(lines, (TemplateLines{ShortStr("kept"), ShortStr("Hello @ToName"), ShortStr(" "),
                                  ShortStr("  indented"), ShortStr("last")}));

  // A 300-byte line is cut to 255 bytes, and the next line still follows as its own line.
  WriteFile(name, std::string(300, 'x') + "\nnext\n");
  lines.clear();
  LoadTemplate(name, lines);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].str(), std::string(255, 'x'));
  EXPECT_EQ(lines[1], "next");

  // An empty file gives no lines, not one blank line.
  WriteFile(name, "");
  lines.clear();
  LoadTemplate(name, lines);
  EXPECT_TRUE(lines.empty());
}

TEST_F(TemplateFiles, OpenTemplateReadsLineByLine) {
  const std::string name = dir_ / "TEMPL/ALL.TPL";
  WriteFile(name, "head\n\nN@@@@ B@@@@\n");
  TextReader reader;
  OpenTemplate(reader, name);
  ShortStr line;
  std::vector<std::string> got;
  while (ReadTemplateLine(reader, line)) got.push_back(line.str());
  EXPECT_EQ(got, (std::vector<std::string>{"head", " ", "N@@@@ B@@@@"}));
}

TEST_F(TemplateFiles, RequireTemplateAcceptsAnExistingFile) {
  const std::string name = dir_ / "TEMPL/MSG_OK.TPL";
  WriteFile(name, "ok\n");
  RequireTemplate(name);  // returns
  SUCCEED();
}

// A template that is missing, or a name that is a directory (an empty key
// leaves only the directory), ends the run with code 7 and msgTemplateMissing
// naming the full file name.
TEST_F(TemplateFiles, MissingTemplateEndsWithCode7) {
  // Each case runs in its own death test, and `how` picks which entry point meets the bad name.
  struct Case {
    const char* what;
    std::string name;
    int how;  // 0 OpenTemplate, 1 LoadTemplate, 2 RequireTemplate
  } cases[] = {
      {"open, missing", dir_ / "TEMPL/ALL.TPL", 0},
      {"load, missing", dir_ / "TEMPL/CARD.TPL", 1},
      {"require, missing", dir_ / "TEMPL/HELP.TPL", 2},
      {"open, a directory", dir_ / "TEMPL/", 0},
      {"require, a directory", dir_ / "TEMPL/", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The log is removed before each child runs, so the checks read only that child's lines.
    std::remove(LogPath().c_str());
    EXPECT_EXIT(
        {
          PrepareFailure();
          TextReader reader;
          TemplateLines lines;
          if (c.how == 0) OpenTemplate(reader, c.name);
          if (c.how == 1) LoadTemplate(c.name, lines);
          if (c.how == 2) RequireTemplate(c.name);
        },
        ::testing::ExitedWithCode(7), "");
    std::string log = ReadFile(LogPath());
    EXPECT_NE(log.find("Error [ 7 ] : "), std::string::npos) << log;
    EXPECT_NE(log.find(c.name), std::string::npos) << log;
  }
}

// A fixed time makes the expected texts exact; @TIME and @progname show that names match in any
// case.
TEST(StandardMacros, DateTimeAndProgramTexts) {
  const bool saved = cfg::RussianDates;
  platform::LocalTime now;
  now.year = 2000;
  now.month = 11;
  now.day = 7;
  now.hour = 9;
  now.minute = 5;
  now.second = 3;

  cfg::RussianDates = false;
  MacroTable table;
  DefineStandardMacros(table, now);
  TemplateLines lines{ShortStr("@Date @TIME"), ShortStr("@progname @ProgVersion")};
  table.ExpandLines(lines);
  EXPECT_EQ(lines[0], "7 November,2000 Tuesday 09:05:03");
  EXPECT_EQ(lines[1], "Morvelt - full BirthDay Robot. 1.01.08/WiN32");
  EXPECT_EQ(table.Count(), 4u);

  // Convert.Date chooses the language of the names.
  cfg::RussianDates = true;
  MacroTable russian;
  DefineStandardMacros(russian, now);
  EXPECT_TRUE(RussianNames);
  ASSERT_NE(russian.Find("@Date"), nullptr);
  EXPECT_EQ(*russian.Find("@Date"), LongDate(DateToDayNumber(11, 7, 2000), true, true));
  // With RussianDates set, the date must equal LongDate built under the same setting and must
  // differ from the English text.
  EXPECT_NE(*russian.Find("@Date"), "7 November,2000 Tuesday");

  // RussianNames and the calendar are global, so they are reset and rebuilt for the tests that
  // follow.
  cfg::RussianDates = saved;
  RussianNames = false;
  CreateCalendar();
}

}  // namespace
