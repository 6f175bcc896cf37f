/*
 * Tests for the sorter, from the parts up to the whole run. The first group checks the pieces: the
 * sort-key word, the backup name, the order BirthBase gives under each key (against a plain
 * insert-one-by-one reference built with CompareRecords), that every field survives joined
 * collections, and which records ReadsBackAsWritten accepts. Files are then written through
 * WriteBaseFile and read back with BaseReader, including writes that fail on a size limit or on
 * taken temporary names. SorterTest runs the whole BaseSorter in a temporary working directory
 * with its own MORVELT.CTL, checking backups, the two-part read against a single reader, and the
 * exit codes of failed runs.
 */
#include "base/basesorter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/recordtext.h"
#include "config/config.h"
#include "lang/language.h"
#include "tests/testutil.h"

namespace {

namespace fs = std::filesystem;

// UTF-8 Cyrillic to CP866, so the expected header is written here in
// readable text rather than copied bytes.
std::string Cp866(std::string_view utf8) {
  // Bytes below 0x80 are copied as they are; any other byte is taken as the lead of a two-byte
  // UTF-8 sequence, and its follower is consumed by the ++i below.
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    // The code point is the lead's low five bits followed by the follower's low six bits.
    unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
    // The mapping goes by range: for example code point 0x430 is 0x20 past 0x410, so it falls in
    // the second range and becomes 0xA0 + 0 = 0xA0. Any code point outside these ranges becomes
    // '?'.
    if (cp >= 0x410 && cp <= 0x42F) out += static_cast<char>(0x80 + (cp - 0x410));
    else if (cp >= 0x430 && cp <= 0x43F) out += static_cast<char>(0xA0 + (cp - 0x430));
    else if (cp >= 0x440 && cp <= 0x44F) out += static_cast<char>(0xE0 + (cp - 0x440));
    else if (cp == 0x401) out += '\xF0';
    else if (cp == 0x451) out += '\xF1';
    else out += '?';
  }
  return out;
}

// Must match, byte for byte, the start of every file WriteBaseFile writes. That is checked after a
// large write and after an empty base, so a change to the header written must be made here too.
std::string Header() {
  const char* lines[8] = {
      "; запись состоит из 5 полей :",
      ";       Имя и Фамилия",
      ";       дата рождения в формате (DD/MM/YYYY)",
      ";       главный адрес",
      ";       другие адреса",
      ";       др различные сведения",
      " ",
      "; внимание: морвелт очень придирчив к регистру!",
  };
  // Each of the 8 lines is converted and ended with CR LF, the line end a default BaseTextForm
  // writes.
  std::string h;
  for (const char* l : lines) h += Cp866(l) + "\r\n";
  return h;
}

// Fields left out stay empty, which is also the reader's value for a field line with nothing after
// its keyword.
BirthRecord Make(const char* name, const char* birthday = "", const char* address = "",
                 const char* aka = "", const char* comment = "") {
  BirthRecord r;
  r.Name = name;
  r.BirthDay = birthday;
  r.Address = address;
  r.Aka = aka;
  r.Comment = comment;
  return r;
}

// Gives the Names in the collection's own order after inserting `records` in the order given, so
// equal keys show whether file order is kept.
std::vector<std::string> SortedNames(BaseSortKey key, const std::vector<BirthRecord>& records) {
  BirthBase base(&SortKeyOf, key);
  for (const BirthRecord& r : records) base.Insert(r);
  std::vector<std::string> names;
  base.ForEach([&](const BirthRecordView& v) { names.emplace_back(v.Name); });
  return names;
}

class SortTest : public ::testing::Test {};

TEST_F(SortTest, SortKeyWords) {
  struct Case {
    const char* value;
    bool known;
    BaseSortKey key;
  } cases[] = {
      {"Name", true, BaseSortKey::Name},       {"name", true, BaseSortKey::Name},
      {"NAME", true, BaseSortKey::Name},       {"surname", true, BaseSortKey::Surname},
      {"month", true, BaseSortKey::Month},     {"Year", true, BaseSortKey::Year},
      {"DAY", false, BaseSortKey::Year},       {"", false, BaseSortKey::Year},
      {"NAMES", false, BaseSortKey::Year},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // Starts at Year, a value no accepted word maps to here, so the rejected words can show that
    // `key` is left untouched.
    BaseSortKey key = BaseSortKey::Year;
    // "NAMES" is rejected: after folding to capitals the word must equal a key name exactly, not
    // just begin with one.
    EXPECT_EQ(ParseSortKey(c.value, &key), c.known);
    EXPECT_EQ(key, c.key);
  }
}

TEST_F(SortTest, BackupNames) {
  struct Case {
    const char* base;
    const char* backup;
  } cases[] = {
      {"MORVELT.LST", "MORVELT.BAK"},
      {"C:\\FIDO\\PEOPLE.LST", "PEOPLE.BAK"},
      {"fido/people.lst", "people.BAK"},
      {"D:PEOPLE.LST", "PEOPLE.BAK"},
      {"PEOPLE", ".BAK"},
      {".LST", ".BAK"},
      {"my.base.lst", "my.base.BAK"},
  };
  // By the expected pairs, the directory goes whether it is given with '\', '/' or a drive letter,
  // and only the last extension is dropped ("my.base.lst" keeps "my.base"). A name with no dot at
  // all yields ".BAK" alone.
  for (const auto& c : cases) EXPECT_EQ(BackupNameFor(c.base), c.backup) << c.base;
}

// Each case lists the records in file order and the Names in the order expected after sorting.
TEST_F(SortTest, OrdersByEachKeyKeepingFileOrderForEqualKeys) {
  struct Case {
    const char* what;
    BaseSortKey key;
    std::vector<BirthRecord> records;
    std::vector<std::string> order;
  } cases[] = {
      {"month ignores day and year; unreadable month first", BaseSortKey::Month,
       {Make("m1", "01/03/1990"), Make("f1", "28/02/2001"), Make("m2", "31/03/1950"),
        Make("none", ""), Make("f2", "01/02/1970"), Make("bad", "xx/yy/zzzz")},
       {"none", "bad", "f1", "f2", "m1", "m2"}},
      {"year ignores month and day; a two-digit year is small", BaseSortKey::Year,
       {Make("a", "01/01/1980"), Make("b", "31/12/1970"), Make("c", "15/03/75"),
        Make("d", "05/05/1980"), Make("e", "")},
       {"e", "c", "b", "a", "d"}},
      {"name: capitals, then small letters, then Cyrillic in CP866 order", BaseSortKey::Name,
       {Make("ivan"), Make("\xE0"), Make("Ivan Petrov"), Make("\xA0"), Make("Ivan"),
        Make("\x80"), Make("Zoe"), Make("")},
       {"", "Ivan", "Ivan Petrov", "Zoe", "ivan", "\x80", "\xA0", "\xE0"}},
      {"name: equal names keep file order", BaseSortKey::Name,
       {Make("B", "1"), Make("A", "1"), Make("B", "2"), Make("A", "2")},
       {"A", "A", "B", "B"}},
      {"surname: single words first in file order", BaseSortKey::Surname,
       {Make("Ivan Sidorov"), Make("Solo"), Make("Anna Petrova"), Make("Mono"),
        Make("Boris  Petrov Jr"), Make("Petr Sidorov")},
       {"Solo", "Mono", "Boris  Petrov Jr", "Anna Petrova", "Ivan Sidorov", "Petr Sidorov"}},
  };
  // Month: an empty or unreadable date sorts first, in file order. Year: the two-digit "75" is 75,
  // below 1970. Name: byte order, so capitals come before small letters and CP866 Cyrillic comes
  // last. Surname: single words have an empty surname and lead, and "Petrov" sorts before its
  // longer "Petrova".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SortedNames(c.key, c.records), c.order);
  }
  // An empty input gives an empty collection under a key that reads dates.
  EXPECT_TRUE(SortedNames(BaseSortKey::Month, {}).empty());
}

TEST_F(SortTest, SameOrderAsInsertingOneByOne) {
  // The collection must give exactly the order of putting each new record
  // after every record that does not sort after it.
  std::mt19937 rng(7);
  // Few distinct words, so many records share a key and the file order of equal records is tested
  // over and over.
  const char* words[] = {"Al", "al", "Bo", "Al Bo", "Bo Al", "", "\x80\xA0", "Al  Bo"};
  std::vector<BirthRecord> records;
  for (int i = 0; i < 400; ++i) {
    // One record in three (rng() % 3 == 0) gets a second word " Zz", which changes the Surname key
    // of one-word names.
    std::string name = std::string(words[rng() % 8]) + (rng() % 3 ? "" : " Zz");
    // Months run 0 to 13, so some dates carry a month outside 1 to 12; the reference and the
    // collection must still agree on them.
    std::string date = std::to_string(rng() % 30) + "/" + std::to_string(rng() % 14) + "/" +
                       std::to_string(1960 + rng() % 5);
    BirthRecord r = Make(name.c_str(), date.c_str());
    r.Comment = std::to_string(i);  // tells equal records apart
    records.push_back(r);
  }
  for (BaseSortKey key : {BaseSortKey::Name, BaseSortKey::Surname, BaseSortKey::Month,
                          BaseSortKey::Year}) {
    std::vector<BirthRecord> expected;
    for (const BirthRecord& n : records) {
      // The reference places each record after every earlier one for which CompareRecords is
      // false, i.e. after all that do not sort after it, which keeps equal records in input order.
      auto pos = expected.begin();
      while (pos != expected.end() && !CompareRecords(*pos, n, key)) ++pos;
      expected.insert(pos, n);
    }
    BirthBase base(&SortKeyOf, key);
    for (const BirthRecord& r : records) base.Insert(r);
    std::vector<std::string> got, want;
    base.ForEach([&](const BirthRecordView& v) { got.emplace_back(v.Comment); });
    for (const BirthRecord& r : expected) want.push_back(r.Comment.str());
    EXPECT_EQ(got, want) << "key " << static_cast<int>(key);

    // Filled as two collections joined, as the sorter reads a large base:
    // the same order whole, and in ranges that begin anywhere in it (as the
    // writing threads visit it).
    for (std::size_t split : {std::size_t{0}, std::size_t{1}, std::size_t{137}, records.size()}) {
      BirthBase joined(&SortKeyOf, key), later(&SortKeyOf, key);
      for (std::size_t i = 0; i < records.size(); ++i) (i < split ? joined : later).Insert(records[i]);
      joined.Append(later);
      // Append moves every record out of `later`.
      EXPECT_EQ(later.Count(), 0u);
      // With steps of 7 and 400 the last range ends past Count(); ForEachIn must stop at the last
      // record, since the joined ranges have to equal the whole order.
      for (std::size_t step : {std::size_t{1}, std::size_t{7}, std::size_t{400}}) {
        std::vector<std::string> ranges;
        for (std::size_t from = 0; from < joined.Count(); from += step)
          joined.ForEachIn(from, from + step,
                           [&](const BirthRecordView& v) { ranges.emplace_back(v.Comment); });
        EXPECT_EQ(ranges, want) << "key " << static_cast<int>(key) << " split " << split
                                << " step " << step;
      }
      // A record inserted after the join goes after every one that does not
      // sort after it.
      BirthRecord extra = Make("Al", "1/1/1962");
      extra.Comment = "extra";
      joined.Insert(extra);
      std::vector<BirthRecord> with_extra = expected;
      auto pos = with_extra.begin();
      while (pos != with_extra.end() && !CompareRecords(*pos, extra, key)) ++pos;
      with_extra.insert(pos, extra);
      std::vector<std::string> all, all_want;
      joined.ForEach([&](const BirthRecordView& v) { all.emplace_back(v.Comment); });
      for (const BirthRecord& r : with_extra) all_want.push_back(r.Comment.str());
      EXPECT_EQ(all, all_want) << "key " << static_cast<int>(key) << " split " << split;
    }
  }
}

TEST_F(SortTest, KeepsEveryFieldOfEveryRecord) {
  BirthBase base(&SortKeyOf, BaseSortKey::Name);
  // 255 bytes, the largest value tested in any field.
  std::string big(255, 'x');
  base.Insert(Make("B", "2", "3", "4", "5"));
  base.Insert(Make(big.c_str(), big.c_str(), big.c_str(), big.c_str(), big.c_str()));
  // Enough records to fill several storage blocks.
  for (int i = 0; i < 5000; ++i) base.Insert(Make("A", "", "", "", big.c_str()));
  // 1 + 1 + 5000 records.
  EXPECT_EQ(base.Count(), 5002u);
  std::vector<BirthRecord> all;
  base.ForEach([&](const BirthRecordView& v) { all.push_back(v.ToRecord()); });
  ASSERT_EQ(all.size(), 5002u);
  // All 5000 "A" records sort before "B", and "B" before the 255-byte 'x' name, so "B" is at index
  // 5000 and the big record at 5001.
  EXPECT_EQ(all[5000].Name, "B");
  EXPECT_EQ(all[5000].Comment, "5");
  EXPECT_EQ(all[5001].Aka, big);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(all[static_cast<std::size_t>(i)].Comment, big);

  // Records of several different starts, the storage of each start filling
  // block after block, in two collections joined and then one more record: every
  // field of every record comes back.
  for (BaseSortKey key : {BaseSortKey::Name, BaseSortKey::Year}) {
    std::mt19937 rng(11);
    std::vector<BirthRecord> records;
    for (int i = 0; i < 3000; ++i) {
      // Two letters from 4 capitals and 4 small letters give 16 starts, and the index appended
      // keeps every Name distinct.
      std::string name = {static_cast<char>('A' + rng() % 4), static_cast<char>('a' + rng() % 4)};
      name += " " + std::to_string(i);
      const std::string date = "1/1/" + std::to_string(1900 + rng() % 6);
      const std::string field(rng() % 256, static_cast<char>('a' + i % 26));
      records.push_back(Make(name.c_str(), date.c_str(), field.substr(0, rng() % 256).c_str(),
                             field.c_str(), std::to_string(i).c_str()));
    }
    BirthBase joined(&SortKeyOf, key), later(&SortKeyOf, key);
    // Records 0 to 1699 go into the first collection and the rest, bar the last, into `later`; the
    // last one is inserted after the join.
    for (std::size_t i = 0; i + 1 < records.size(); ++i) (i < 1700 ? joined : later).Insert(records[i]);
    joined.Append(later);
    joined.Insert(records.back());
    std::vector<BirthRecord> want = records;
    // stable_sort with "b sorts after a" as its less-than keeps equal keys in input order, the
    // order the collection must keep.
    std::stable_sort(want.begin(), want.end(), [key](const BirthRecord& a, const BirthRecord& b) {
      return CompareRecords(b, a, key);
    });
    std::vector<BirthRecord> got;
    joined.ForEach([&](const BirthRecordView& v) { got.push_back(v.ToRecord()); });
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].Name, want[i].Name);
      EXPECT_EQ(got[i].BirthDay, want[i].BirthDay);
      EXPECT_EQ(got[i].Address, want[i].Address);
      EXPECT_EQ(got[i].Aka, want[i].Aka);
      ASSERT_EQ(got[i].Comment, want[i].Comment);
    }
  }
}

TEST_F(SortTest, ReadsBackAsWrittenOnlyWhenTheLayoutGivesTheSameRecord) {
  const std::string fits(246, 'x'), too_long(247, 'x');
  struct Case {
    const char* what;
    BirthRecord record;
    bool same;
  };
  const Case cases[] = {
      {"plain values", Make("Ivan Petrov", "07/03/1975", "9:999/1", "9:999/1.5", "likes cats"), true},
      {"empty values", Make(""), true},
      {"values of 246 bytes", Make(fits.c_str(), "", "", fits.c_str(), fits.c_str()), true},
      {"a Name past its line", Make(too_long.c_str()), false},
      {"a Comment past its line", Make("A", "", "", "", too_long.c_str()), false},
      // A longer Comment is cut at a single blank into several lines,
      // which the reader joins with one blank.
      {"a Comment of two lines", Make("A", "", "", "", (fits + " " + std::string(7, 'y')).c_str()), true},
      {"a Comment of 254 bytes cut early",
       Make("A", "", "", "", ("abcdefghi " + std::string(244, 'x')).c_str()), true},
      // The reader keeps 254 bytes of a Comment at most.
      {"a Comment of 255 bytes", Make("A", "", "", "", (fits + " " + std::string(8, 'y')).c_str()), false},
      {"a Comment whose blanks are all double",
       Make("A", "", "", "", (std::string(200, 'x') + "  " + std::string(50, 'z')).c_str()), false},
      {"a Comment whose only blank is too late",
       Make("A", "", "", "", (too_long + " z").c_str()), false},
      {"a long Comment with a keyword",
       Make("A", "", "", "", (fits + " Aka").c_str()), false},
      {"an Aka past its line", Make("A", "", "", too_long.c_str()), false},
      // The Comment line sets the Address again, to the value it has.
      {"Address in a Comment that set it", Make("A", "", "see", "", "see Address book"), true},
      {"Address in a Comment that did not", Make("A", "", "2:5020/1", "", "see Address book"),
       false},
      // The record ends early: the lines after it are passed over...
      {"End in the last value", Make("A", "01/02/1990End"), true},
      // ...unless one of them begins a record.
      {"End, then Name", Make("A", "", "", "x Comment Name End", "x Comment Name End"), false},
      {"End ends the record before the Comment",
       Make("A", "", "", "Endless", "summer"), false},
      {"Comment in a birth date", Make("A", "1990Comment", "", "", "1990Comment"), false},
      {"Aka in an Address, no Aka", Make("A", "", "Aka"), false},
      {"a Comment with an edge blank", Make("A", "", "", "", "cats "), false},
      {"Name in a value", Make("A", "", "", "Name", "Name"), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadsBackAsWritten(c.record, RecordLayout::Sorted), c.same) << c.what;
  }
}

// With 4096 records to a chunk, 30,000 records make 8 chunks (7 full and one of 1,328), so the
// threads hand chunks back and forth several times.
TEST_F(SortTest, LargeBaseIsWrittenWholeAndInOrder) {
  // Many chunks of records, the text of every other one made by a second
  // thread: the file must hold every record once, in order.
  std::mt19937 rng(5);
  BirthBase base(&SortKeyOf, BaseSortKey::Name);
  for (int i = 0; i < 30000; ++i) {
    // Only 5000 distinct names among 30,000 records, so equal keys cross chunk borders.
    const std::string n = std::to_string(rng() % 5000);
    base.Insert(Make(("P" + n).c_str(), "01/02/1990", ("2:5020/" + n).c_str(),
                     i % 3 ? "" : ("a" + std::to_string(i)).c_str(),
                     i % 4 ? "" : std::string(static_cast<std::size_t>(i % 200) + 1, 'c').c_str()));
  }
  std::vector<BirthRecord> want;
  // `want` is read before writing; writing orders the base again, and that must not change this
  // order.
  base.ForEach([&want](const BirthRecordView& v) { want.push_back(v.ToRecord()); });
  testutil::TempDir dir;
  ASSERT_TRUE(WriteBaseFile(dir / "PEOPLE.LST", base));
  BaseReader reader(dir / "PEOPLE.LST");
  std::size_t i = 0;
  for (; reader.Read(); ++i) {
    ASSERT_LT(i, want.size());
    const BirthRecord& r = reader.Record();
    ASSERT_TRUE(r.Name == want[i].Name && r.BirthDay == want[i].BirthDay &&
                r.Address == want[i].Address && r.Aka == want[i].Aka &&
                r.Comment == want[i].Comment)
        << i;
  }
  EXPECT_EQ(i, want.size());
  EXPECT_EQ(testutil::ReadFile(dir / "PEOPLE.LST").substr(0, Header().size()), Header());
}

// Reads a base file and writes it back sorted.
bool Resort(const std::string& path, BaseSortKey key = BaseSortKey::Name) {
  BirthBase base(&SortKeyOf, key);
  {
    // The reader is closed when this scope ends, before WriteBaseFile renames the new file over
    // the base.
    BaseReader reader(path);
    while (reader.Read()) base.Insert(reader.Record());
  }
  return WriteBaseFile(path, base);
}

TEST_F(SortTest, WritesHeaderAndPaddedRecords) {
  testutil::TempDir dir;
  std::string path = dir / "PEOPLE.LST";
  // Written as the request scanner does: empty Aka and Comment lines.
  testutil::WriteFile(path,
                      "\r\nName Zoe Smith\r\nBirthDay 01/02/1980\r\nAddress 2:5020/1\r\n"
                      "Aka \r\nComment \r\nEnd\r\n"
                      "junk line\r\n; own comment\r\n"
                      "Name Ivan Petrov\nBirthDay 07/03/1975\nAddress 9:999/1\n"
                      "Aka 9:999/1.5 9:998/7\nComment collects\nComment stamps\nEnd\n");
  ASSERT_TRUE(Resort(path));
  // Every record is preceded by a " " line, and each keyword is padded to 9 columns. Zoe's empty
  // Aka and Comment lines are not written, and Ivan's two Comment lines come out as one joined by
  // a single blank.
  const std::string expected = Header() +
                               " \r\n"
                               "Name     Ivan Petrov\r\n"
                               "BirthDay 07/03/1975\r\n"
                               "Address  9:999/1\r\n"
                               "Aka      9:999/1.5 9:998/7\r\n"
                               "Comment  collects stamps\r\n"
                               "End\r\n"
                               " \r\n"
                               "Name     Zoe Smith\r\n"
                               "BirthDay 01/02/1980\r\n"
                               "Address  2:5020/1\r\n"
                               "End\r\n";
  EXPECT_EQ(testutil::ReadFile(path), expected);
  // Nothing is left beside the base.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  // Sorting the saved file again gives the same file, under every key.
  for (BaseSortKey key : {BaseSortKey::Name, BaseSortKey::Surname, BaseSortKey::Month,
                          BaseSortKey::Year}) {
    ASSERT_TRUE(Resort(path, key));
    ASSERT_TRUE(Resort(path, key));
    ASSERT_TRUE(Resort(path));
    EXPECT_EQ(testutil::ReadFile(path), expected);
  }
}

// Comments of every length up to the reader's limit, with blanks in many
// places: each is written in lines the reader joins back into the same
// Comment, or the record is one that would not read back.
TEST_F(SortTest, LongCommentsReadBackFromTheirLines) {
  testutil::TempDir dir;
  const std::string path = dir / "PEOPLE.LST";
  BirthBase base(&SortKeyOf, BaseSortKey::Name);
  std::vector<BirthRecord> written;
  for (std::size_t length = 240; length <= 254; ++length) {
    // 15 lengths times 8 blank positions make 120 candidates. A position at length - 1 or beyond
    // leaves the Comment without a blank.
    for (std::size_t blank : {1u, 8u, 9u, 100u, 245u, 246u, 247u, 250u}) {
      std::string comment(length, 'c');
      if (blank < length - 1) comment[blank] = ' ';
      // Every record has the same Name, so the sorted file keeps the order of `written`.
      BirthRecord r = Make("P", "01/02/1990", "2:5020/1", "", comment.c_str());
      // Records the layout cannot carry are skipped, so every record written must read back
      // exactly.
      if (!ReadsBackAsWritten(r, RecordLayout::Sorted)) continue;
      base.Insert(r);
      written.push_back(r);
    }
  }
  // More than half of the 120 must be kept for the test to mean anything.
  ASSERT_GT(written.size(), 60u);
  ASSERT_TRUE(WriteBaseFile(path, base));
  BaseReader reader(path);
  for (const BirthRecord& r : written) {
    ASSERT_TRUE(reader.Read());
    EXPECT_EQ(reader.Record().Comment, r.Comment) << r.Comment.size();
  }
  EXPECT_FALSE(reader.Read());
}

TEST_F(SortTest, EmptyBaseIsTheHeaderOnly) {
  testutil::TempDir dir;
  std::string path = dir / "EMPTY.LST";
  // A file with no record gives a base of the header alone; its own comment line is not kept.
  testutil::WriteFile(path, "; nothing here\r\n");
  ASSERT_TRUE(Resort(path));
  EXPECT_EQ(testutil::ReadFile(path), Header());
}

TEST_F(SortTest, TemporaryNameInUseIsLeftAlone) {
  testutil::TempDir dir;
  std::string path = dir / "PEOPLE.LST";
  testutil::WriteFile(path, "Name A\nEnd\n");
  // ".$$$" is taken by an unrelated file; the writer must choose another temporary name and leave
  // this one as it was.
  testutil::WriteFile(path + ".$$$", "someone else's");
  ASSERT_TRUE(Resort(path));
  EXPECT_EQ(testutil::ReadFile(path + ".$$$"), "someone else's");
  // A record with only a Name is written with empty BirthDay and Address lines, but with no Aka or
  // Comment line.
  EXPECT_EQ(testutil::ReadFile(path).substr(Header().size()), " \r\nName     A\r\nBirthDay \r\n"
                                                             "Address  \r\nEnd\r\n");
}

using testutil::FileSizeLimit;

// A base in the compact layout, about `n` * 60 bytes; saved it grows.
std::string CompactBase(int n) {
  // Names count down from P`n`, so the sorted order differs from file order. With LF alone and no
  // padding the saved file, with header and CR LF, is larger than this text.
  std::string s;
  for (int i = 0; i < n; ++i)
    s += "Name P" + std::to_string(n - i) + "\nBirthDay 01/01/1970\nAddress 2:5020/" +
         std::to_string(i) + "\nEnd\n";
  return s;
}

TEST_F(SortTest, FailedWriteLeavesTheOldBase) {
#ifdef _WIN32
  GTEST_SKIP() << "no file size limit on Win32";
#endif
  testutil::TempDir dir;
  std::string path = dir / "PEOPLE.LST";
  const std::string old = CompactBase(200);
  testutil::WriteFile(path, old);
  bool ok;
  {
    // A limit 100 bytes above the old size: the header and padding alone exceed that, so writing
    // fails partway.
    FileSizeLimit limit(old.size() + 100);  // the new file is larger
    ok = Resort(path);
  }
  EXPECT_FALSE(ok);
  EXPECT_EQ(testutil::ReadFile(path), old);
  // After the failure only the old base is in the directory; the partial temporary file is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST_F(SortTest, FailedCreateLeavesTheOldBase) {
  testutil::TempDir dir;
  std::string path = dir / "PEOPLE.LST";
  testutil::WriteFile(path, "Name A\nEnd\n");
  // Every temporary name is taken by a directory.
  fs::create_directory(path + ".$$$");
  // ".$$$" and ".$01" to ".$99" are all taken, 100 names in all, so no temporary file can be
  // created and the write fails before touching the base.
  for (int i = 1; i < 100; ++i) fs::create_directory(path + ".$" + (i < 10 ? "0" : "") +
                                                     std::to_string(i));
  EXPECT_FALSE(Resort(path));
  EXPECT_EQ(testutil::ReadFile(path), "Name A\nEnd\n");
}

// The sorter as the robot runs it, in a station directory.
class SorterTest : public SortTest {
 protected:
  // Loaded once for the suite; the messages the death tests match come from this file.
  static void SetUpTestSuite() { LoadLanguage(testutil::BinaryDir() + "/MORVELT.LNG"); }
  void SetUp() override {
    SortTest::SetUp();
    // Relative names such as MORVELT.LST, MORVELT.CTL and the backup then resolve inside dir_.
    cwd_ = std::make_unique<testutil::ScopedCwd>(dir_.path());
  }
  void TearDown() override {
    cwd_.reset();
    CloseConfiguration();
    SortTest::TearDown();
  }
  void Configure(const std::string& text) {
    testutil::WriteFile(dir_ / "MORVELT.CTL", text);
    SetConfiguration(dir_ / "MORVELT.CTL");
  }
  // Sorts the base; gives the order it was sorted in.
  static BaseSortKey RunSort() {
    BaseSorter sorter;
    sorter.Load();
    sorter.Save();
    return sorter.SortKey();
  }

  testutil::TempDir dir_;
  std::unique_ptr<testutil::ScopedCwd> cwd_;
};

TEST_F(SorterTest, LargeBaseReadInPartsSortsAsOneReader) {
  // Megabytes of records with few distinct keys: the parts are sorted on
  // their own and merged, and equal keys must keep the order of the file.
  std::mt19937 rng(11);
  const char* names[] = {"Al", "al", "Bo Zz", "Al Bo", "\x80\xA0 Bo", "Al  Bo", "Bo", ""};
  std::string old;
  // Grows the base to 3 << 20 = 3,145,728 bytes.
  for (int i = 0; old.size() < (3u << 20); ++i) {
    old += std::string("Name ") + names[rng() % 8] + (rng() % 2 ? " Yy" : "") +
           "\r\nBirthDay " + std::to_string(rng() % 29) + "/" + std::to_string(rng() % 13) + "/19" +
           std::to_string(50 + rng() % 3) + "\r\nComment " + std::to_string(i) + "\r\nEnd\r\n";
  }
  for (const char* key : {"name", "surname", "month", "year"}) {
    SCOPED_TRACE(key);
    testutil::WriteFile(dir_ / "MORVELT.LST", old);
    testutil::WriteFile(dir_ / "ONE.LST", old);
    // With no backup, the directory's contents are just the two bases and the configuration.
    Configure(std::string("Sort.Base.Save no\nSort.Base.Type ") + key + "\n");
    const BaseSortKey sort = RunSort();
    // The same base sorted after one reader went over it.
    BirthBase base(&SortKeyOf, sort);
    {
      BaseReader reader(dir_ / "ONE.LST");
      while (reader.Read()) base.Insert(reader.Record());
    }
    ASSERT_TRUE(WriteBaseFile(dir_ / "ONE.LST", base));
    // Compared with == so that a failure does not print megabytes of file text.
    EXPECT_TRUE(testutil::ReadFile(dir_ / "MORVELT.LST") == testutil::ReadFile(dir_ / "ONE.LST"));
  }
}

// B's month (03) is after A's (02) and its name after A's too, so A comes first either way.
TEST_F(SorterTest, SortsByMonthByDefaultAndKeepsABackup) {
  const std::string old =
      "Name B\nBirthDay 01/03/1990\nEnd\nName A\nBirthDay 01/02/1990\nEnd\n";
  testutil::WriteFile(dir_ / "MORVELT.LST", old);
  Configure("; defaults only\n");
  RunSort();
  EXPECT_EQ(testutil::ReadFile(dir_ / "MORVELT.BAK"), old);
  std::string saved = testutil::ReadFile(dir_ / "MORVELT.LST");
  EXPECT_LT(saved.find("Name     A"), saved.find("Name     B"));
  // BackupName is derived from the base name, here MORVELT.LST.
  EXPECT_EQ(BackupName, "MORVELT.BAK");
}

TEST_F(SorterTest, BackupGoesToTheCurrentDirectoryOrNowhere) {
  fs::create_directory(dir_ / "fido");
  testutil::WriteFile(dir_ / "fido/PEOPLE.LST", "Name B\nEnd\nName A\nEnd\n");
  // The base lies in a subdirectory, but BackupNameFor drops the directory, so the copy lands in
  // the current one.
  Configure("Base.Name fido\\PEOPLE.LST\nSort.Base.Type name\n");
  RunSort();
  EXPECT_EQ(testutil::ReadFile(dir_ / "PEOPLE.BAK"), "Name B\nEnd\nName A\nEnd\n");
  EXPECT_FALSE(testutil::Exists(dir_ / "fido/PEOPLE.BAK"));

  testutil::WriteFile(dir_ / "OTHER.LST", "Name B\nEnd\n");
  // With Sort.Base.Save no no copy is made, though the base is still rewritten.
  Configure("Base.Name OTHER.LST\nSort.Base.Save no\n");
  RunSort();
  EXPECT_FALSE(testutil::Exists(dir_ / "OTHER.BAK"));
}

// When the base's full path equals the backup's, Save makes no backup, so the base is rewritten
// sorted instead of being overwritten by a copy or left empty.
TEST_F(SorterTest, BaseNamedLikeItsBackupIsNotEmptied) {
  testutil::WriteFile(dir_ / "PEOPLE.BAK", "Name B\nEnd\nName A\nEnd\n");
  Configure("Base.Name PEOPLE.BAK\nSort.Base.Type name\n");
  RunSort();
  std::string saved = testutil::ReadFile(dir_ / "PEOPLE.BAK");
  EXPECT_NE(saved.find("Name     A"), std::string::npos);
  EXPECT_LT(saved.find("Name     A"), saved.find("Name     B"));
}

TEST_F(SorterTest, UnknownSortWordSortsByName) {
  testutil::WriteFile(dir_ / "MORVELT.LST", "Name B\nEnd\n");
  // The constructor ignores ParseSortKey's result, so an unknown word leaves the default Name.
  Configure("Sort.Base.Type DAY\n");
  EXPECT_EQ(RunSort(), BaseSortKey::Name);
  Configure("Sort.Base.Type Surname\n");
  EXPECT_EQ(RunSort(), BaseSortKey::Surname);
}

TEST_F(SorterTest, WriteFailureEndsTheRunWithCode4AndKeepsTheBase) {
#ifdef _WIN32
  GTEST_SKIP() << "no file size limit on Win32";
#endif
  const std::string old = CompactBase(300);
  testutil::WriteFile(dir_ / "MORVELT.LST", old);
  Configure("Sort.Base.Save no\n");
  // dup2 sends the console output to stderr, where EXPECT_EXIT matches the message; the size limit
  // holds only in the child process.
  EXPECT_EXIT(
      {
        dup2(2, 1);  // the console line, where the death test sees it
        FileSizeLimit limit(old.size() + 100);
        RunSort();
      },
      ::testing::ExitedWithCode(4), "Cannot write the new base MORVELT.LST: File too large\\.");
  EXPECT_EQ(testutil::ReadFile(dir_ / "MORVELT.LST"), old);
  // Two entries are left: the base, unchanged, and MORVELT.CTL; there is no backup and no
  // temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 2);
}

TEST_F(SorterTest, MissingBaseEndsTheRunWithCode6) {
  Configure("Base.Name NONE.LST\n");
  // A base that does not exist ends the run in the constructor, before Load, with exit code 6.
  EXPECT_EXIT((dup2(2, 1), RunSort()), ::testing::ExitedWithCode(6), "Base file NONE.LST not found");
}

}  // namespace
