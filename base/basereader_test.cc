#include "base/basereader.h"

#include "base/baseparts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/testutil.h"

namespace {

struct Rec {
  std::string name, birthday, address, aka, comment;
  bool operator==(const Rec&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rec& r) {
  return os << "{" << r.name << "|" << r.birthday << "|" << r.address << "|" << r.aka << "|"
            << r.comment << "}";
}

std::vector<Rec> ReadAll(const std::string& bytes) {
  testutil::TempDir dir;
  std::string path = dir / "PEOPLE.LST";
  testutil::WriteFile(path, bytes);
  BaseReader reader(path);
  std::vector<Rec> out;
  while (reader.Read()) {
    const BirthRecord& r = reader.Record();
    out.push_back({r.Name.str(), r.BirthDay.str(), r.Address.str(), r.Aka.str(), r.Comment.str()});
  }
  EXPECT_FALSE(reader.Read());  // stays at the end
  return out;
}

struct LoaderCase {
  const char* what;
  std::string file;
  std::vector<Rec> records;
};

TEST(BaseReader, ReadsRecordsAsTheFileLaysThemOut) {
  const LoaderCase cases[] = {
      {"only comments and empty lines", "; Name in a comment\r\n\r\n;\r\n\r\n", {}},
      {"empty file", "", {}},
      {"padded layout with every field",
       " \r\nName     Ivan Petrov\r\nBirthDay 07/03/1975\r\nAddress  9:999/1\r\n"
       "Aka      9:999/1.5 9:998/7\r\nComment  collects stamps\r\nEnd\r\n",
       {{"Ivan Petrov", "07/03/1975", "9:999/1", "9:999/1.5 9:998/7", "collects stamps"}}},
      {"compact layout with empty Aka and Comment",
       "\r\nName Anna\r\nBirthDay 01/02/1980\r\nAddress 2:5020/1\r\nAka \r\nComment \r\nEnd\r\n",
       {{"Anna", "01/02/1980", "2:5020/1", "", ""}}},
      {"Comment lines are joined with single blanks",
       "Name A\nComment likes cats\nComment and dogs\nEnd\n",
       {{"A", "", "", "", "likes cats and dogs"}}},
      {"a keyword anywhere in a line takes effect",
       "Name A\nAddress 1:1/1\nComment see Address book\nEnd\n",
       {{"A", "", "see", "", "see Address book"}}},
      {"End inside a word ends the record",
       "Name A\nComment Endless summer\nAddress 1:1/1\nEnd\n",
       {{"A", "", "", "", "Endless summer"}}},
      {"BirthDay and Address take one word, Aka the rest",
       "Name A\nBirthDay 7/3/1975 approx\nAddress 1:1/1 home\nAka x  y \nEnd\n",
       {{"A", "7/3/1975", "1:1/1", "x  y", ""}}},
      {"a later value replaces the earlier one",
       "Name A\nBirthDay 1/1/1970\nBirthDay 2/2/1972\nEnd\n",
       {{"A", "2/2/1972", "", "", ""}}},
      {"keywords are case-sensitive outside and inside a record",
       "name Lower\n;Name Commented\nSurname Smith\nNAME Upper\n"
       "Name B\nbirthday 1/1/2000\nend\nEnd\n",
       {{"B", "", "", "", ""}}},
      {"Name keeps inner spacing and loses trailing blanks",
       "  Name   Ivan  Petrov  \nEnd\n", {{"Ivan  Petrov", "", "", "", ""}}},
      {"Name with nothing after it", "Name\nBirthDay 1/1/2000\nEnd\n",
       {{"", "1/1/2000", "", "", ""}}},
      {"comment lines inside a record are searched, Name has no effect",
       "Name A\n; Comment hidden\nName B\nEnd\n", {{"A", "", "", "", "Comment hidden"}}},
      {"a Name line's own keywords count for nothing",
       "Name Endre Address\nBirthDay 1/1/2000\nEnd\n", {{"Endre Address", "1/1/2000", "", "", ""}}},
      {"lines between records are ignored",
       "Name A\nEnd\nAddress 1:1/1\nstray text\nName B\nEnd\n",
       {{"A", "", "", "", ""}, {"B", "", "", "", ""}}},
      {"a tab belongs to the word", "Name A\nBirthDay\t1/1/2000 x\nEnd\n",
       {{"A", "x", "", "", ""}}},
      {"Ctrl-Z ends the text", "Name A\nEnd\n\x1AName B\nEnd\n", {{"A", "", "", "", ""}}},
      {"carriage returns are dropped anywhere", "Na\rme A\r\nAddr\ress 1:1/1\r\nEnd",
       {{"A", "", "1:1/1", "", ""}}},
      {"an unfinished last record is returned",
       "Name A\nEnd\nName B\nBirthDay 3/3/1933\nComment last one",
       {{"A", "", "", "", ""}, {"B", "3/3/1933", "", "", "last one"}}},
      {"a Name line at the very end", "Name Z", {{"Z", "", "", "", ""}}},
  };
  for (const LoaderCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadAll(c.file), c.records);
  }
}

TEST(BaseReader, LongLinesAndCommentsAreCutAt255) {
  std::string long_name(300, 'n');
  std::string part(200, 'c');
  std::vector<Rec> got = ReadAll("Name " + long_name + "\nComment " + part + "\nComment " +
                                 part + "\nEnd\n");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].name, std::string(250, 'n'));  // the line kept 255 bytes
  // " " + 200 + " " + 53 cut at 255, then the leading blank removed.
  EXPECT_EQ(got[0].comment, part + " " + std::string(53, 'c'));
}

TEST(BaseReader, LargeFileLinesAcrossReadBlocks) {
  // Records of varying length, so that lines, CR LF pairs and long lines
  // fall across every position of the reader's blocks.
  std::string file;
  std::vector<Rec> want;
  for (int i = 0; i < 6000; ++i) {
    std::string name = "P" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 37), 'x');
    std::string comment = std::string(static_cast<std::size_t>(i % 300), 'c');
    file += "Name " + name + "\r\nAddress 2:5020/" + std::to_string(i) + "\r\n";
    if (i % 7 == 0) file += "Comment " + comment + "\r\n";
    file += (i % 2 ? "End\r\n" : "End\n");
    std::string kept = i % 7 == 0 ? comment.substr(0, 247) : "";  // a line keeps 255 bytes
    want.push_back({name, "", "2:5020/" + std::to_string(i), "", kept});
  }
  ASSERT_GT(file.size(), 300000u);
  EXPECT_EQ(ReadAll(file), want);
}

// The records of a file read in parts, in order, and how many parts
// counted.
std::vector<Rec> ReadInParts(const std::string& bytes, int* parts) {
  testutil::TempDir dir;
  std::string path = dir / "PEOPLE.LST";
  testutil::WriteFile(path, bytes);
  BaseReader reader(path);
  std::vector<Rec> got[2];
  *parts = ReadBaseInParts(reader, path, [&got](int part, BaseReader& r) {
    while (r.Read()) {
      const BirthRecord& b = r.Record();
      got[part].push_back({b.Name.str(), b.BirthDay.str(), b.Address.str(), b.Aka.str(),
                           b.Comment.str()});
    }
  });
  EXPECT_FALSE(reader.Read());  // the first part's reader ends with its part
  std::vector<Rec> all = got[0];
  if (*parts == 2) all.insert(all.end(), got[1].begin(), got[1].end());
  return all;
}

TEST(BaseReader, PartsReadTheSameRecordsAsOneReader) {
  // Files of some megabytes, so that they are split, and near the middle
  // lines that would mislead a careless split.
  auto repeat = [](const std::string& piece, std::size_t bytes) {
    std::string out;
    for (int i = 0; out.size() < bytes; ++i) {
      std::string p = piece;
      for (std::size_t at = p.find('#'); at != std::string::npos; at = p.find('#', at))
        p.replace(at, 1, std::to_string(i));
      out += p;
    }
    return out;
  };
  const std::size_t kBig = 3u << 20;
  struct Case {
    const char* what;
    std::string file;
    int parts;
  };
  const std::string plain = " \r\nName     P#\r\nBirthDay 01/02/1990\r\nAddress  2:5020/#\r\nEnd\r\n";
  const Case cases[] = {
      {"records of the sorter's layout", repeat(plain, kBig), 2},
      {"bare line feeds", repeat("Name P#\nComment c#\nEnd\n", kBig), 2},
      // Start lines that hold End do not end a record; ";" lines with End
      // inside a record end it.
      {"start lines holding End",
       repeat("Name Endless #\r\nAka a#\r\n; End of #\r\nName Bob End #\r\nComment x\r\nEnd\r\n",
              kBig),
       2},
      // A carriage return inside makes "End" only when dropped; a line
      // past 255 bytes loses its "End".
      {"End made by a dropped CR", repeat("Name P#\r\nComment c\r\nEn\rd\r\n", kBig), 2},
      {"End beyond 255 bytes",
       repeat("Name P#\r\nComment " + std::string(300, 'x') + " End\r\nAka a#\r\nEnd\r\n", kBig),
       2},
      // One record that never ends: no boundary near the middle.
      {"no End near the middle", "Name Long\r\n" + repeat("Comment c#\r\n", kBig) + "End\r\n", 1},
      {"a Ctrl-Z in the first part",
       repeat(plain, kBig / 4) + "\x1A" + repeat(plain, kBig), 1},
      {"a Ctrl-Z in the second part", repeat(plain, kBig) + "\x1A" + repeat(plain, kBig / 4), 2},
      {"a small file", repeat(plain, 100000), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int parts = 0;
    std::vector<Rec> got = ReadInParts(c.file, &parts);
    EXPECT_EQ(parts, c.parts);
    std::vector<Rec> want = ReadAll(c.file);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
  }
}

TEST(BaseReader, RemembersTheFileNameAsGiven) {
  testutil::TempDir dir;
  testutil::WriteFile(dir / "X.LST", "Name A\nEnd\n");
  BaseReader reader(dir / "X.LST");
  EXPECT_EQ(BaseFileName, dir / "X.LST");
}

TEST(BaseReaderDeathTest, MissingOrUnreadableBaseEndsTheRun) {
  testutil::TempDir dir;
  EXPECT_EXIT({ BaseReader reader(dir / "NONE.LST"); }, ::testing::ExitedWithCode(6),
              "");
  // A directory exists but cannot be opened as a file.
  EXPECT_EXIT({ BaseReader reader(dir.path()); }, ::testing::ExitedWithCode(4), "");
}

}  // namespace

namespace {

// A base saved in UTF-8 reads as the same base saved in CP866, whatever
// the line ends and wherever a line or a character falls across the
// reader's blocks; a line's 255-byte cut counts CP866 bytes.
TEST(BaseReader, Utf8BaseReadsAsItsCp866Twin) {
  // Ж and ║ are two and three bytes in UTF-8, one in CP866.
  const std::string zhe_utf8 = "\xD0\x96", zhe_cp866 = "\x86";
  const std::string box_utf8 = "\xE2\x95\x91", box_cp866 = "\xBA";
  for (const char* eol : {"\n", "\r\n"}) {
    std::string utf8 = "\xEF\xBB\xBF", cp866;
    for (int i = 0; i < 3000; ++i) {
      // Lines of varying length so that block ends fall anywhere.
      std::string name_u, name_c;
      for (int k = 0; k <= i % 37; ++k) {
        name_u += k % 3 ? zhe_utf8 : box_utf8;
        name_c += k % 3 ? zhe_cp866 : box_cp866;
      }
      utf8 += "Name " + name_u + eol + "Comment x" + name_u + eol + "End" + eol;
      cp866 += "Name " + name_c + eol + "Comment x" + name_c + eol + "End" + eol;
    }
    std::string long_u, long_c;
    for (int k = 0; k < 300; ++k) {
      long_u += zhe_utf8;
      long_c += zhe_cp866;
    }
    utf8 += "Name " + long_u + eol;
    cp866 += "Name " + long_c + eol;
    ASSERT_GT(utf8.size(), std::size_t{3} << 16);
    const std::vector<Rec> want = ReadAll(cp866);
    ASSERT_EQ(want.size(), 3001u);
    EXPECT_EQ(want.back().name.size(), 250u);  // 255 less "Name "
    EXPECT_EQ(ReadAll(utf8), want);
  }
}

}  // namespace
