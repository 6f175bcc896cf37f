// SORT end to end: the built MORVELT sorting a base in a station directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "frame/log.h"
#include "lang/language.h"
#include "lang/msgnames.h"
#include "tests/post_station.h"
#include "tests/testutil.h"

namespace {

namespace fs = std::filesystem;
using testutil::LogText;
using testutil::ReadFile;
using testutil::WriteFile;

// The eight header lines of a saved base, CP866.
std::string Header() {
  return "; \xA7\xA0\xAF\xA8\xE1\xEC \xE1\xAE\xE1\xE2\xAE\xA8\xE2 \xA8\xA7 5 "
         "\xAF\xAE\xAB\xA5\xA9 :\r\n"
         ";       \x88\xAC\xEF \xA8 \x94\xA0\xAC\xA8\xAB\xA8\xEF\r\n"
         ";       \xA4\xA0\xE2\xA0 \xE0\xAE\xA6\xA4\xA5\xAD\xA8\xEF \xA2 "
         "\xE4\xAE\xE0\xAC\xA0\xE2\xA5 (DD/MM/YYYY)\r\n"
         ";       \xA3\xAB\xA0\xA2\xAD\xEB\xA9 \xA0\xA4\xE0\xA5\xE1\r\n"
         ";       \xA4\xE0\xE3\xA3\xA8\xA5 \xA0\xA4\xE0\xA5\xE1\xA0\r\n"
         ";       \xA4\xE0 \xE0\xA0\xA7\xAB\xA8\xE7\xAD\xEB\xA5 "
         "\xE1\xA2\xA5\xA4\xA5\xAD\xA8\xEF\r\n"
         " \r\n"
         "; \xA2\xAD\xA8\xAC\xA0\xAD\xA8\xA5: \xAC\xAE\xE0\xA2\xA5\xAB\xE2 "
         "\xAE\xE7\xA5\xAD\xEC \xAF\xE0\xA8\xA4\xA8\xE0\xE7\xA8\xA2 \xAA "
         "\xE0\xA5\xA3\xA8\xE1\xE2\xE0\xE3!\r\n";
}

class SortCommand : public testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(testutil::BinaryDir() + "/MORVELT.LNG", dir_ / "MORVELT.LNG");
  }
  testutil::RunResult Robot(const std::vector<std::string>& args) {
    return testutil::Run(testutil::MorveltExe(), args, dir_.path());
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.path()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  testutil::TempDir dir_;
};

// People in the order of the file; the request scanner's layout and the
// sorter's, a record cut off at the end of the file.
const char kOldBase[] =
    "; my own notes\r\n"
    "\r\n"
    "Name Anna Sidorova\r\nBirthDay 01/02/1980\r\nAddress 2:5020/1\r\nAka \r\nComment \r\nEnd\r\n"
    " \r\n"
    "Name     Ivan Petrov\r\nBirthDay 07/03/1975\r\nAddress  9:999/1\r\n"
    "Aka      9:999/1.5 9:998/7\r\nComment  collects\r\nComment  stamps\r\nEnd\r\n"
    "Name Solo\r\nBirthDay 15/03/1990\r\nAddress 1:1/1\r\nEnd\r\n"
    "Name Boris Petrov\r\nBirthDay 20/12/1975\r\nAddress 2:2/2";

TEST_F(SortCommand, SortsBySurnameKeepsBackupAndLogs) {
  WriteFile(dir_ / "MORVELT.CTL", "Sort.Base.Type surname\n");
  WriteFile(dir_ / "MORVELT.LST", kOldBase);
  testutil::RunResult r = Robot({"SORT"});
  ASSERT_EQ(r.exit_code, 0) << r.out;

  const std::string sorted = Header() +
                             " \r\nName     Solo\r\nBirthDay 15/03/1990\r\nAddress  1:1/1\r\nEnd\r\n"
                             " \r\nName     Ivan Petrov\r\nBirthDay 07/03/1975\r\n"
                             "Address  9:999/1\r\nAka      9:999/1.5 9:998/7\r\n"
                             "Comment  collects stamps\r\nEnd\r\n"
                             " \r\nName     Boris Petrov\r\nBirthDay 20/12/1975\r\n"
                             "Address  2:2/2\r\nEnd\r\n"
                             " \r\nName     Anna Sidorova\r\nBirthDay 01/02/1980\r\n"
                             "Address  2:5020/1\r\nEnd\r\n";
  EXPECT_EQ(ReadFile(dir_ / "MORVELT.LST"), sorted);
  EXPECT_EQ(ReadFile(dir_ / "MORVELT.BAK"), kOldBase);
  EXPECT_EQ(Names(), (std::vector<std::string>{"MORVELT.BAK", "MORVELT.CTL", "MORVELT.LNG",
                                               "MORVELT.LOG", "MORVELT.LST"}));

  const std::string log = ReadFile(dir_ / "MORVELT.LOG");
  std::size_t at = 0;
  for (const std::string& line :
       {LogText(msgCommandStart, "SORT"), LogText(msgReadingBase, "MORVELT.LST"),
        LogText(msgSortOrder, "surname"), LogText(msgRecordsRead, "4"),
        LogText(msgWritingBase), LogText(msgCommandDone)}) {
    std::size_t found = log.find(" " + line + "\r\n", at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << log;
    at = found;
  }

  // Sorting the saved file again gives the same file.
  r = Robot({"s"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(ReadFile(dir_ / "MORVELT.LST"), sorted);
  EXPECT_EQ(ReadFile(dir_ / "MORVELT.BAK"), sorted);
}

TEST_F(SortCommand, NoRecordReadLeavesBaseAndBackupUntouched) {
  // Nothing that reads as a record: no person yet, keywords in the wrong
  // case, a Ctrl-Z before the first record.
  for (const char* base : {"; nobody yet\r\n", "name Ivan Petrov\r\nend\r\n",
                           "\x1A\r\nName Ivan Petrov\r\nEnd\r\n"}) {
    SCOPED_TRACE(base);
    for (const char* save : {"no", "yes"}) {
      WriteFile(dir_ / "MORVELT.CTL",
                std::string("Base.Name people.lst\nSort.Base.Save ") + save + "\n");
      WriteFile(dir_ / "PEOPLE.LST", base);
      WriteFile(dir_ / "PEOPLE.BAK", "an older backup\r\n");
      fs::remove(dir_ / "MORVELT.LOG");
      testutil::RunResult r = Robot({"S"});
      ASSERT_EQ(r.exit_code, 0) << r.out;
      EXPECT_EQ(ReadFile(dir_ / "PEOPLE.LST"), base);
      EXPECT_EQ(ReadFile(dir_ / "PEOPLE.BAK"), "an older backup\r\n");
      const std::string log = ReadFile(dir_ / "MORVELT.LOG");
      EXPECT_NE(log.find(LogText(msgRecordsRead, "0")), std::string::npos) << log;
      EXPECT_EQ(log.find(LogText(msgWritingBase)), std::string::npos) << log;
      EXPECT_EQ(Names(), (std::vector<std::string>{"MORVELT.CTL", "MORVELT.LNG", "MORVELT.LOG",
                                                   "PEOPLE.BAK", "PEOPLE.LST"}));
    }
  }
}

TEST_F(SortCommand, BaseAndBackupKeepTheBasePermissions) {
#ifdef _WIN32
  GTEST_SKIP() << "files take their rights from their directory on Win32";
#endif
  WriteFile(dir_ / "MORVELT.CTL", "Sort.Base.Type name\n");
  WriteFile(dir_ / "MORVELT.LST", kOldBase);
  WriteFile(dir_ / "MORVELT.BAK", "an older backup\r\n");
  const auto owner_only = fs::perms::owner_read | fs::perms::owner_write;
  fs::permissions(dir_ / "MORVELT.LST", owner_only);
  fs::permissions(dir_ / "MORVELT.BAK", fs::perms::owner_all | fs::perms::group_read |
                                            fs::perms::others_read);
  testutil::RunResult r = Robot({"SORT"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(ReadFile(dir_ / "MORVELT.BAK"), kOldBase);
  EXPECT_NE(ReadFile(dir_ / "MORVELT.LST"), kOldBase);
  EXPECT_EQ(fs::status(dir_ / "MORVELT.LST").permissions(), owner_only);
  EXPECT_EQ(fs::status(dir_ / "MORVELT.BAK").permissions(), owner_only);

  // A base others may read stays so.
  const auto shared = owner_only | fs::perms::group_read | fs::perms::others_read;
  fs::permissions(dir_ / "MORVELT.LST", shared);
  r = Robot({"SORT"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(fs::status(dir_ / "MORVELT.LST").permissions(), shared);
  EXPECT_EQ(fs::status(dir_ / "MORVELT.BAK").permissions(), shared);
}

TEST_F(SortCommand, RecordThatWouldNotReadBackLeavesTheBase) {
  // Each base reads as Bob (whose values would not come back as they are
  // from the sorter's layout) and Al.  Written as they are, Bob's values
  // would end his record early and start an invented one, or lose bytes.
  const std::string long_comment(200, 'x');
  struct Case {
    const char* what;
    std::string bob;
  };
  const Case cases[] = {
      {"keywords in an Aka line", "Name Bob\r\nBirthDay 01/02/1990\r\nAka x Comment Name End\r\n"},
      {"Comment in a birth date", "Name Bob\r\nBirthDay 01/02/1990Comment\r\nEnd\r\n"},
      {"a Comment past its line", "Name Bob\r\nComment " + long_comment + "\r\nComment " +
                                      long_comment + "\r\nEnd\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string base = c.bob + "\r\nName Al\r\nEnd\r\n";
    WriteFile(dir_ / "MORVELT.CTL", "Sort.Base.Type name\n");
    WriteFile(dir_ / "MORVELT.LST", base);
    fs::remove(dir_ / "MORVELT.BAK");
    fs::remove(dir_ / "MORVELT.LOG");
    testutil::RunResult r = Robot({"SORT"});
    EXPECT_EQ(r.exit_code, 4) << r.out;
    EXPECT_EQ(ReadFile(dir_ / "MORVELT.LST"), base);
    EXPECT_EQ(Names(), (std::vector<std::string>{"MORVELT.CTL", "MORVELT.LNG", "MORVELT.LOG",
                                                 "MORVELT.LST"}));
    const std::string log = ReadFile(dir_ / "MORVELT.LOG");
    EXPECT_NE(log.find(LogText(msgRecordsRead, "2")), std::string::npos) << log;
    EXPECT_NE(log.find(LogText(msgRecordUnsafe, "Bob")), std::string::npos) << log;
    EXPECT_EQ(log.find(LogText(msgRecordUnsafe, "Al")), std::string::npos) << log;
    EXPECT_NE(log.find("Error [ 4 ] : " + LogText(msgBaseKept, "MORVELT.LST")),
              std::string::npos)
        << log;
  }
}

TEST_F(SortCommand, MissingBaseEndsWithCode6) {
  WriteFile(dir_ / "MORVELT.CTL", "Base.Name NOBODY.LST\n");
  testutil::RunResult r = Robot({"SORT"});
  EXPECT_EQ(r.exit_code, 6) << r.out;
  EXPECT_NE(r.out.find("Error [ 6 ] : " + LogText(msgBaseMissing, "NOBODY.LST")),
            std::string::npos)
      << r.out;
  EXPECT_EQ(Names(), (std::vector<std::string>{"MORVELT.CTL", "MORVELT.LNG", "MORVELT.LOG"}));
}

TEST_F(SortCommand, FullDiskLeavesTheOldBase) {
#ifdef _WIN32
  GTEST_SKIP() << "no file size limit on Win32";
#endif
  // Terse records with bare line feeds: saved, they grow.
  std::string old;
  for (int i = 0; i < 300; ++i)
    old += "Name P" + std::to_string(300 - i) + "\nBirthDay 01/01/1970\nAddress 2:5020/" +
           std::to_string(i) + "\nEnd\n";
  WriteFile(dir_ / "MORVELT.CTL", "Sort.Base.Type name\n");
  WriteFile(dir_ / "MORVELT.LST", old);
  // Files may not grow past the old base's size (in 512-byte blocks) plus
  // one block: the backup fits, the new base does not.
  const std::string limit = std::to_string(old.size() / 512 + 2);
  testutil::RunResult r = testutil::Run(
      "/bin/sh",
      {"-c", "ulimit -f " + limit + " && exec '" + testutil::MorveltExe() + "' SORT"},
      dir_.path());
  EXPECT_EQ(r.exit_code, 4) << r.out;
  EXPECT_NE(r.out.find("Error [ 4 ] : " + LogText(msgCannotOpen, "MORVELT.LST")),
            std::string::npos)
      << r.out;
  EXPECT_EQ(ReadFile(dir_ / "MORVELT.LST"), old);
  EXPECT_EQ(ReadFile(dir_ / "MORVELT.BAK"), old);
  EXPECT_EQ(Names(), (std::vector<std::string>{"MORVELT.BAK", "MORVELT.CTL", "MORVELT.LNG",
                                               "MORVELT.LOG", "MORVELT.LST"}));
}

}  // namespace
