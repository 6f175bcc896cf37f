#include <gtest/gtest.h>

#include <string>

#include "frame/log.h"
#include "lang/language.h"
#include "lang/msgnames.h"
#include "post/arealist.h"
#include "tests/testutil.h"

namespace {

using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

struct FindCase {
  const char* tag;
  bool found;
  const char* name;
  int kind;
  const char* path;
};

TEST(AreaList, FindsTagsByTheListsRules) {
  TempDir dir;
  WriteFile(dir / "AREAS.LST",
            "; comment line\r\n"
            "\r\n"
            "NetMail M C:\\MAIL\\NET\r\n"
            "netmail T second.txt\r\n"             // same tag again: the first wins
            " ;X M C:\\X\r\n"                      // blank before ';': a tag, not a comment
            "ECHO S C:\\ECHO old base\r\n"         // words after the path are ignored
            "Echo2 Squish C:\\E2\r\n"
            "JAMMY jam C:\\J\r\n"
            "\xA4\xA5\xAD\xEC M C:\\RU\r\n"        // Cyrillic tag in lower case (CP866)
            "ODD Q C:\\ODD\r\n"                    // unknown kind
            "NOKIND\r\n"                           // kind missing
            "SHORT T\r\n"                          // path missing: not usable
            "TAB\tBED M C:\\TAB\r\n"               // a tab belongs to the word
            "   SPACED    M    C:\\SP   \r\n");
  AreaList list(dir / "AREAS.LST");

  const FindCase cases[] = {
      {"NETMAIL", true, "NetMail", kAreaMsgDir, "C:\\MAIL\\NET"},
      {"netmail", true, "NetMail", kAreaMsgDir, "C:\\MAIL\\NET"},
      {";X", true, ";X", kAreaMsgDir, "C:\\X"},
      {"echo", true, "ECHO", kAreaSquish, "C:\\ECHO"},
      {"ECHO2", true, "Echo2", kAreaSquish, "C:\\E2"},
      {"jammy", true, "JAMMY", kAreaJam, "C:\\J"},
      {"\x84\x85\x8D\x9C", true, "\xA4\xA5\xAD\xEC", kAreaMsgDir, "C:\\RU"},
      {"TAB\tBED", true, "TAB\tBED", kAreaMsgDir, "C:\\TAB"},
      {"spaced", true, "SPACED", kAreaMsgDir, "C:\\SP"},
      {"ODD", false, "", 0, ""},
      {"NOKIND", false, "", 0, ""},
      {"SHORT", false, "", 0, ""},
      {"TAB", false, "", 0, ""},
      {"X", false, "", 0, ""},
      {"", false, "", 0, ""},
  };
  for (const FindCase& c : cases) {
    AreaRec rec;
    rec.Name = "untouched";
    rec.Kind = 9;
    EXPECT_EQ(list.Find(c.tag, rec), c.found) << c.tag;
    if (c.found) {
      EXPECT_EQ(rec.Name.str(), c.name) << c.tag;
      EXPECT_EQ(rec.Kind, c.kind) << c.tag;
      EXPECT_EQ(rec.Path.str(), c.path) << c.tag;
    } else {
      EXPECT_EQ(rec.Name.str(), "untouched") << c.tag;  // changed only on success
      EXPECT_EQ(rec.Kind, 9) << c.tag;
    }
  }
}

TEST(AreaList, MissingOrUnnamedListEndsWithCode4) {
  TempDir dir;
  const std::string log = dir / "run.log";
  for (const std::string& name : {dir / "NOPE.LST", std::string()}) {
    EXPECT_EXIT(
        {
          LoadLanguage(testutil::BinaryDir() + "/MORVELT.LNG");
          OpenLog(log);
          AreaList list(name);
        },
        ::testing::ExitedWithCode(4), "");
    // The report names the area list with a message of its own.
    LoadLanguage(testutil::BinaryDir() + "/MORVELT.LNG");
    const std::string text = ReadFile(log);
    EXPECT_NE(text.find("Error [ 4 ] : " + Msg(msgAreaListMissing, name).str() + "\r\n"), std::string::npos)
        << text;
    EXPECT_EQ(Msg(msgAreaListMissing, "AREAS.LST").str(), "Cannot open the area list AREAS.LST.");
  }
}

TEST(TextArea, EachAreaHoldsOnlyItsLastMessage) {
  TempDir dir;
  const std::string name = dir / "area.txt";
  WriteFile(name, "old contents that must go\r\n");
  {
    TextArea area(name);
    area.WriteLine("first");
    area.WriteLine("");
  }
  EXPECT_EQ(ReadFile(name), "first\r\n\r\n");
  {
    TextArea area(name);
    for (int i = 0; i < 5000; ++i) area.WriteLine(std::string(200, 'a' + i % 26));
  }
  EXPECT_EQ(ReadFile(name).size(), 5000u * 202u);  // more than one buffer's worth
  { TextArea area(name); }
  EXPECT_EQ(ReadFile(name), "");
}

TEST(TextArea, UncreatableFileFailsAtTheFirstLine) {
  TempDir dir;
  const std::string name = dir / "no/such/dir/area.txt";
#ifdef _WIN32
  const int path_not_found = 3;  // the system tells a missing directory apart
#else
  const int path_not_found = 2;
#endif
  EXPECT_EXIT(
      {
        TextArea area(name);  // creating fails silently here
        area.WriteLine("x");
      },
      ::testing::ExitedWithCode(path_not_found), "");
}

TEST(TextArea, FailedWriteKeepsThePreviousTextWhole) {
  if (!testutil::FileSizeLimit::Works()) GTEST_SKIP() << "no file size limit here";
  TempDir dir;
  const std::string name = dir / "area.txt";
  WriteFile(name, "previous message\r\n");
  // More than the disk holds: the run ends with the write failure, as the
  // system's run-time I/O error.
  EXPECT_EXIT(
      {
        testutil::FileSizeLimit limit(64 * 1024);
        TextArea area(name);
        for (int i = 0; i < 2000; ++i) area.WriteLine(std::string(200, 'n'));
        area.Close();
      },
      ::testing::ExitedWithCode(101), "");
  EXPECT_EQ(ReadFile(name), "previous message\r\n");
  EXPECT_FALSE(testutil::Exists(name + ".$$$"));
}

}  // namespace
