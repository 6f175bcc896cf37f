/*
 * These tests check the path-cutting helpers, then copying, touching and erasing in a temporary
 * directory made the current one, then the line rules of TextReader.
 */
#include "text/files.h"

#include <gtest/gtest.h>

#include "tests/testutil.h"
#include "text/textfile.h"

namespace {

TEST(FileNamesTest, JustFileNameAndExt) {
  EXPECT_EQ(NameWithoutExt("C:\\BASE\\PEOPLE.LST"), "PEOPLE");
  EXPECT_EQ(NameWithoutExt("PEOPLE"), "");
  EXPECT_EQ(NameWithoutExt(".LST"), "");
  EXPECT_EQ(NameWithoutExt("dir/a.b.c"), "a.b");
  EXPECT_EQ(JustFileName("D:LIST.TXT"), "LIST.TXT");
  EXPECT_EQ(JustFileName("a/b\\c.txt"), "c.txt");
  EXPECT_EQ(JustFileName(std::string(100, 'n')).size(), 64u);
}

TEST(FileHelpersTest, CopyTouchEraseAndCaseLookup) {
  testutil::TempDir dir;
  testutil::ScopedCwd cwd(dir.path());
  std::string data;
  // The bytes i*7 wrap around, so every byte value appears. At 20000 bytes, the copy takes three
  // reads: 8192 + 8192 + 3616.
  for (int i = 0; i < 20000; ++i) data += static_cast<char>(i * 7);
  testutil::WriteFile(dir / "src.bin", data);
  // The source and erase names differ in case from the files on disk, yet both reach them.
  CopyFileTo("SRC.BIN", "copy.bin");  // found without regard to case
  EXPECT_EQ(testutil::ReadFile(dir / "copy.bin"), data);
  EXPECT_TRUE(FileExists("Copy.Bin"));
  TouchFile("copy.bin");
  EXPECT_EQ(testutil::ReadFile(dir / "copy.bin"), "");
  TouchFile("");  // nothing happens
  EraseFile("COPY.BIN");
  EXPECT_FALSE(FileExists("copy.bin"));
  EXPECT_FALSE(FileExists(""));
  // CurrentDir's last byte is the platform's separator.
  EXPECT_EQ(std::string(1, CurrentDir().back()), testutil::Sep());
}

TEST(FileHelpersDeathTest, EraseMissingFileEndsWithFileNotFound) {
  testutil::TempDir dir;
  // A missing file ends the run with code 2, the same number that TextReader::Error gives for a
  // missing file.
  EXPECT_EXIT(EraseFile(dir / "nothing"), testing::ExitedWithCode(2), "");
}

TEST(TextReaderTest, LineRules) {
  testutil::TempDir dir;
  std::string long_line(300, 'L');
  // CR LF ends a line, and a lone CR is dropped ("tw\ro" reads "two"). An empty line is kept, the
  // 300-byte line is cut to 255, and Ctrl-Z ends the text, so "after" is never read: five lines.
  testutil::WriteFile(dir / "t.txt", "one\r\ntw\ro\n\n" + long_line + "\nlast\x1A" "after\n");
  TextReader r;
  ASSERT_TRUE(r.Open(dir / "t.txt"));
  ShortStr line;
  std::vector<std::string> got;
  while (r.ReadLine(line)) got.push_back(line.str());
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0], "one");
  EXPECT_EQ(got[1], "two");
  EXPECT_EQ(got[2], "");
  EXPECT_EQ(got[3], std::string(255, 'L'));
  EXPECT_EQ(got[4], "last");
  EXPECT_FALSE(r.Open(dir / "missing"));
  EXPECT_EQ(r.Error(), 2);
}

TEST(TextReaderTest, LastLineWithoutLineFeedAndEmptyFile) {
  testutil::TempDir dir;
  // A last line without LF is still given, and an empty file gives no line.
  testutil::WriteFile(dir / "a.txt", "x\ny");
  testutil::WriteFile(dir / "b.txt", "");
  TextReader r;
  ShortStr line;
  ASSERT_TRUE(r.Open(dir / "a.txt"));
  ASSERT_TRUE(r.ReadLine(line));
  EXPECT_EQ(line, "x");
  ASSERT_TRUE(r.ReadLine(line));
  EXPECT_EQ(line, "y");
  EXPECT_FALSE(r.ReadLine(line));
  ASSERT_TRUE(r.Open(dir / "b.txt"));
  EXPECT_FALSE(r.ReadLine(line));
}

}  // namespace
