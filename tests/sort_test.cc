// SORT end to end: the built MORVELT sorting a base in a station directory.
#include <gtest/gtest.h>

#include <unistd.h>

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
  // The files of the station, but for the lock file that MGR and SORT
  // take in turns on Win32 (the base's name followed by ".lck"), which
  // stays there for good.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.path()))
      if (e.path().extension() != ".lck") names.push_back(e.path().filename().string());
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
      // A Comment longer than its line with no blank to cut it at (the
      // reader keeps 247 bytes of the line).
      {"a Comment past its line", "Name Bob\r\nComment " + long_comment + long_comment + "\r\nEnd\r\n"},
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

// A Comment gathered from several lines into more than one line holds is
// written as several Comment lines, cut at blanks, which read back as the
// same Comment; sorting again gives the same file.
TEST_F(SortCommand, LongCommentIsWrittenAsSeveralLines) {
  const std::string a(200, 'a'), b(60, 'b');  // joined and cut: 254 bytes, the most the reader keeps
  WriteFile(dir_ / "MORVELT.CTL", "Sort.Base.Type name\n");
  WriteFile(dir_ / "MORVELT.LST",
            "Name Bob\r\nComment " + a + "\r\nComment  " + b + "\r\nEnd\r\nName Al\r\nEnd\r\n");
  testutil::RunResult r = Robot({"SORT"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::string sorted = Header() +
                             " \r\nName     Al\r\nBirthDay \r\nAddress  \r\nEnd\r\n"
                             " \r\nName     Bob\r\nBirthDay \r\nAddress  \r\n"
                             "Comment  " + a + "\r\nComment  " + b.substr(0, 53) + "\r\nEnd\r\n";
  EXPECT_EQ(ReadFile(dir_ / "MORVELT.LST"), sorted);
  r = Robot({"SORT"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(ReadFile(dir_ / "MORVELT.LST"), sorted);
}

// A backup that cannot take its place (a directory holds the name) ends
// the run through the run-time error report, which names the step; the
// base is as it was and neither new file is left.
TEST_F(SortCommand, BackupThatCannotBeMadeLeavesNoFile) {
  WriteFile(dir_ / "MORVELT.CTL", "Sort.Base.Type name\n");
  WriteFile(dir_ / "MORVELT.LST", kOldBase);
  fs::create_directory(dir_ / "MORVELT.BAK");
  WriteFile(dir_ / "MORVELT.BAK/inside", "x");
  testutil::RunResult r = Robot({"SORT"});
  EXPECT_EQ(r.exit_code, 5) << r.out;
  EXPECT_NE(r.out.find("Sorry, critical error : File is locked\nWhile renaming "), std::string::npos) << r.out;
  EXPECT_EQ(ReadFile(dir_ / "MORVELT.LST"), kOldBase);
  EXPECT_EQ(Names(), (std::vector<std::string>{"MORVELT.BAK", "MORVELT.BSY", "MORVELT.CTL", "MORVELT.LNG",
                                               "MORVELT.LOG", "MORVELT.LST"}));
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
  // Terse records with bare line feeds: saved, they grow.  More than the
  // writer buffers at a time, so that the write fails on the way.
  std::string old;
  for (int i = 0; i < 3000; ++i)
    old += "Name P" + std::to_string(3000 - i) + "\nBirthDay 01/01/1970\nAddress 2:5020/" +
           std::to_string(i) + "\nEnd\n";
  WriteFile(dir_ / "MORVELT.CTL", "Sort.Base.Type name\n");
  WriteFile(dir_ / "MORVELT.LST", old);
  WriteFile(dir_ / "MORVELT.BAK", "an older backup\r\n");
  // Files may not grow past the old base's size (in 512-byte blocks) plus
  // one block: the new backup fits, the new base does not.
  const std::string limit = std::to_string(old.size() / 512 + 2);
  testutil::RunResult r = testutil::Run(
      "/bin/sh",
      {"-c", "ulimit -f " + limit + " && exec '" + testutil::MorveltExe() + "' SORT"},
      dir_.path());
  EXPECT_EQ(r.exit_code, 4) << r.out;
  // The report says which step failed and why.
  EXPECT_NE(r.out.find("Error [ 4 ] : " + LogText(msgBaseNotWritten, "MORVELT.LST#File too large")),
            std::string::npos)
      << r.out;
  EXPECT_EQ(ReadFile(dir_ / "MORVELT.LST"), old);
  // The previous backup is kept too: the new one takes its place only
  // with the new base.
  EXPECT_EQ(ReadFile(dir_ / "MORVELT.BAK"), "an older backup\r\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"MORVELT.BAK", "MORVELT.CTL", "MORVELT.LNG",
                                               "MORVELT.LOG", "MORVELT.LST"}));
}

// A base this user may not write (the superuser runs the robot as nobody)
// ends through the run-time error report, whose "File is locked" gets the
// system's reason; the base and the previous backup stay as they were and
// the sorter leaves no file.  A read-only backup of an earlier run is no
// obstacle: it is replaced by a rename.
TEST_F(SortCommand, PermissionsLeaveNoTrap) {
#ifdef _WIN32
  GTEST_SKIP() << "file permissions are POSIX here";
#else
  const bool root = geteuid() == 0;
  auto sort_as_user = [&]() {
    return root ? testutil::Run("/usr/bin/setpriv",
                                {"--reuid=65534", "--regid=65534", "--clear-groups", testutil::MorveltExe(), "SORT"},
                                dir_.path())
                : Robot({"SORT"});
  };
  const auto read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  fs::permissions(dir_.path(), fs::perms::all, fs::perm_options::add);
  WriteFile(dir_ / "MORVELT.CTL", "Sort.Base.Type name\n");
  fs::permissions(dir_ / "MORVELT.CTL", read_only);
  fs::permissions(dir_ / "MORVELT.LNG", read_only);
  for (const bool previous : {false, true}) {
    SCOPED_TRACE(previous ? "with a previous backup" : "without a backup");
    for (const char* name : {"MORVELT.LOG", "MORVELT.BSY", "MORVELT.BAK"}) fs::remove(dir_ / name);
    WriteFile(dir_ / "MORVELT.LST", kOldBase);
    fs::permissions(dir_ / "MORVELT.LST", read_only);
    if (previous) WriteFile(dir_ / "MORVELT.BAK", "an older backup\r\n");
    testutil::RunResult r = sort_as_user();
    EXPECT_EQ(r.exit_code, 5) << r.out;
    const std::string where =
        "opening " + fs::canonical(dir_.path()).string() + "/MORVELT.LST: Permission denied";
    EXPECT_NE(r.out.find("Sorry, critical error : File is locked\nWhile " + where + "\n"), std::string::npos)
        << r.out;
    EXPECT_NE(ReadFile(dir_ / "MORVELT.LOG").find("Run-time error 5 : File is locked (" + where + ")\r\n"),
              std::string::npos);
    EXPECT_EQ(ReadFile(dir_ / "MORVELT.LST"), kOldBase);
    std::vector<std::string> names = {"MORVELT.BSY", "MORVELT.CTL", "MORVELT.LNG", "MORVELT.LOG",
                                      "MORVELT.LST"};
    if (previous) {
      EXPECT_EQ(ReadFile(dir_ / "MORVELT.BAK"), "an older backup\r\n");
      names.insert(names.begin(), "MORVELT.BAK");
    }
    EXPECT_EQ(Names(), names);
  }

  // An empty read-only backup, as a failed run of older versions left it.
  fs::remove(dir_ / "MORVELT.BSY");
  fs::permissions(dir_ / "MORVELT.LST", fs::perms::all, fs::perm_options::add);
  WriteFile(dir_ / "MORVELT.BAK", "");
  fs::permissions(dir_ / "MORVELT.BAK", read_only);
  testutil::RunResult r = sort_as_user();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(ReadFile(dir_ / "MORVELT.BAK"), kOldBase);
  EXPECT_NE(ReadFile(dir_ / "MORVELT.LST"), kOldBase);
#endif
}

}  // namespace
