#include "text/replacefile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/testutil.h"

namespace {

namespace fs = std::filesystem;
using testutil::ReadFile;
using testutil::WriteFile;

std::vector<std::string> Names(const testutil::TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileReplacement, CommitReplacesTheFileWhole) {
  testutil::TempDir dir;
  const std::string name = dir / "area.txt";
  WriteFile(name, "old text\r\n");
  {
    FileReplacement out(name, 16);  // a small buffer: several writes
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out.TemporaryName(), name + ".$$$");
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(out.WriteLine("line ", std::to_string(i)));
    ASSERT_TRUE(out.Write("tail"));
    EXPECT_EQ(ReadFile(name), "old text\r\n");  // untouched until the commit
    ASSERT_TRUE(out.Commit());
    EXPECT_TRUE(out.Commit());  // repeated: the first result
    EXPECT_FALSE(out.Write("more"));
  }
  std::string expected;
  for (int i = 0; i < 10; ++i) expected += "line " + std::to_string(i) + "\r\n";
  EXPECT_EQ(ReadFile(name), expected + "tail");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"area.txt"});

  // A file that did not exist is made; nothing written makes it empty.
  { FileReplacement(dir / "new.txt").Commit(); }
  EXPECT_EQ(ReadFile(dir / "new.txt"), "");
}

TEST(FileReplacement, LargeTextIsWrittenWholeInAnyBlocks) {
  // Tens of megabytes, as a large base is written: in large blocks that go
  // straight to the file and in lines that are gathered, the disk being
  // asked to take them every few megabytes on the way.
  testutil::TempDir dir;
  const std::string name = dir / "base.lst";
  WriteFile(name, "old");
  std::string expected;
  {
    FileReplacement out(name);
    ASSERT_TRUE(out.ok());
    for (int i = 0; expected.size() < (20u << 20); ++i) {
      const std::string block(i % 3 == 0 ? 300000 : 1000, static_cast<char>('a' + i % 26));
      ASSERT_TRUE(out.Write(block));
      ASSERT_TRUE(out.WriteLine(std::to_string(i)));
      expected += block + std::to_string(i) + "\r\n";
    }
    EXPECT_EQ(ReadFile(name), "old");
    ASSERT_TRUE(out.Commit());
  }
  EXPECT_TRUE(ReadFile(name) == expected);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"base.lst"});

  // A full disk after the disk was first asked to take the text still
  // leaves the old file.
  if (!testutil::FileSizeLimit::Works()) GTEST_SKIP() << "no file size limit here";
  WriteFile(name, "old");
  bool ok = true;
  {
    testutil::FileSizeLimit limit(12 << 20);
    FileReplacement out(name);
    for (std::size_t at = 0; ok && at < expected.size(); at += 500000)
      ok = out.Write(std::string_view(expected).substr(at, 500000));
    if (ok) ok = out.Commit();
    EXPECT_EQ(out.Error(), 101);
  }
  EXPECT_FALSE(ok);
  EXPECT_EQ(ReadFile(name), "old");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"base.lst"});
}

// The new file keeps the permissions of the one it replaces (a private
// file stays private); the system decides them for a file that is new.
TEST(FileReplacement, KeepsThePermissionsOfTheReplacedFile) {
#ifdef _WIN32
  GTEST_SKIP() << "permission bits are the directory's on Win32";
#else
  testutil::TempDir dir;
  const std::string name = dir / "area.txt";
  WriteFile(name, "old\r\n");
  fs::permissions(name, fs::perms::owner_read | fs::perms::owner_write);
  {
    FileReplacement out(name);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(fs::status(out.TemporaryName()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(out.Write(std::string(200000, 'x')));  // past the buffer: written straight through
    ASSERT_TRUE(out.Commit());
  }
  EXPECT_EQ(fs::status(name).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ReadFile(name), std::string(200000, 'x'));
#endif
}

TEST(FileReplacement, AbandonedOrDroppedLeavesTheFile) {
  testutil::TempDir dir;
  const std::string name = dir / "area.txt";
  WriteFile(name, "old text\r\n");
  {
    FileReplacement out(name, 4);
    out.WriteLine("new text that reaches the temporary file");
    out.Abandon();
    EXPECT_FALSE(out.Commit());
  }
  { FileReplacement(name).WriteLine("never committed"); }
  EXPECT_EQ(ReadFile(name), "old text\r\n");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"area.txt"});
}

TEST(FileReplacement, TakenTemporaryNamesAreLeftAlone) {
  testutil::TempDir dir;
  const std::string name = dir / "area.txt";
  WriteFile(name + ".$$$", "someone else's");
  WriteFile(name + ".$01", "someone else's too");
  FileReplacement out(name);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out.TemporaryName(), name + ".$02");
  out.WriteLine("x");
  ASSERT_TRUE(out.Commit());
  EXPECT_EQ(ReadFile(name), "x\r\n");
  EXPECT_EQ(ReadFile(name + ".$$$"), "someone else's");
  EXPECT_EQ(ReadFile(name + ".$01"), "someone else's too");
}

TEST(FileReplacement, FailuresLeaveTheOldFileWholeAndNoTemporary) {
  testutil::TempDir dir;
  // No directory to make the temporary file in.
  FileReplacement nowhere(dir / "no/such/area.txt");
  EXPECT_FALSE(nowhere.ok());
  EXPECT_NE(nowhere.Error(), 0);
  EXPECT_FALSE(nowhere.WriteLine("x"));
  EXPECT_FALSE(nowhere.Commit());

  // The new text meets a full disk, in a write on the way or in the last
  // one at the commit.
  if (!testutil::FileSizeLimit::Works()) GTEST_SKIP() << "no file size limit here";
  const std::string name = dir / "area.txt";
  const std::string old(300, 'o');
  WriteFile(name, old);
  for (std::size_t buffer : {std::size_t{64}, FileReplacement::kDefaultBuffer}) {
    bool ok = true;
    int error = 0;
    {
      testutil::FileSizeLimit limit(1000);
      FileReplacement out(name, buffer);
      for (int i = 0; i < 100 && ok; ++i) ok = out.WriteLine(std::string(50, 'n'));
      if (ok) ok = out.Commit();
      error = out.Error();
    }
    EXPECT_FALSE(ok) << buffer;
    EXPECT_EQ(error, 101) << buffer;
    EXPECT_EQ(ReadFile(name), old) << buffer;
    EXPECT_EQ(Names(dir), std::vector<std::string>{"area.txt"}) << buffer;
  }
}

}  // namespace

// A failure tells which step failed and the system's reason; a completed
// file is whole but not yet in place until Commit.
TEST(FileReplacement, FailureNamesItsStepAndReason) {
  testutil::TempDir dir;
  // Creating: the directory is missing.
  {
    FileReplacement out(dir / "missing/area.txt");
    EXPECT_FALSE(out.ok());
    EXPECT_EQ(out.FailedStep(), FileReplacement::Step::Creating);
    EXPECT_FALSE(out.Reason().empty());
  }
  // Renaming: a directory stands where the file goes.
  const std::string name = dir / "area.txt";
  fs::create_directory(name);
  WriteFile(name + "/inside", "x");
  {
    FileReplacement out(name);
    ASSERT_TRUE(out.ok());
    ASSERT_TRUE(out.WriteLine("new"));
    ASSERT_TRUE(out.Complete());
    EXPECT_EQ(ReadFile(out.TemporaryName()), "new\r\n");  // whole, beside its place
    EXPECT_FALSE(out.Write("more"));
    EXPECT_FALSE(out.Commit());
    EXPECT_EQ(out.FailedStep(), FileReplacement::Step::Renaming);
    EXPECT_FALSE(out.Reason().empty());
  }
  EXPECT_EQ(Names(dir), std::vector<std::string>{"area.txt"});
  // Writing: past the file size limit.
  if (!testutil::FileSizeLimit::Works()) GTEST_SKIP() << "no file size limit here";
  {
    testutil::FileSizeLimit limit(4096);
    FileReplacement out(dir / "big.txt");
    ASSERT_TRUE(out.ok());
    EXPECT_FALSE(out.Write(std::string(1 << 20, 'x')));
    EXPECT_EQ(out.FailedStep(), FileReplacement::Step::Writing);
    EXPECT_EQ(out.Reason(), "File too large");
    EXPECT_FALSE(out.Commit());
  }
  EXPECT_EQ(Names(dir), std::vector<std::string>{"area.txt"});
}
