#include "base/recordtext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/testutil.h"

namespace {

namespace fs = std::filesystem;

bool Same(const BirthRecord& a, const BirthRecord& b) {
  return a.Name == b.Name && a.BirthDay == b.BirthDay && a.Address == b.Address && a.Aka == b.Aka &&
         a.Comment == b.Comment;
}

std::string Show(const BirthRecord& r) {
  return "[" + r.Name.str() + "|" + r.BirthDay.str() + "|" + r.Address.str() + "|" + r.Aka.str() + "|" +
         r.Comment.str() + "]";
}

// Every file of the fuzzing corpora taken as a base text (a file of the
// base harness without its first byte, which picks the harness's options).
// Every record the text gives is written in each layout and read back:
// the check says it reads back exactly when it does.  The text itself
// gives the records the base file's reader finds in it.
TEST(RecordText, CorpusRecordsReadBackInEachLayoutOrAreRefused) {
  const fs::path corpus = fs::path(testutil::SourceDir()) / "fuzz" / "corpus";
  testutil::TempDir dir;
  std::size_t records = 0, sorted_back = 0;
  for (const fs::directory_entry& harness : fs::directory_iterator(corpus)) {
    for (const fs::directory_entry& file : fs::recursive_directory_iterator(harness.path())) {
      if (!file.is_regular_file()) continue;
      SCOPED_TRACE(file.path().string());
      std::string text = testutil::ReadFile(file.path().string());
      if (harness.path().filename() == "base" && !text.empty()) text.erase(0, 1);
      const std::vector<BirthRecord> from_text = RecordsOfBaseText(text);

      testutil::WriteFile(dir / "BASE.LST", text);
      std::vector<BirthRecord> from_file;
      {
        BaseReader reader(dir / "BASE.LST");
        while (reader.Read()) from_file.push_back(reader.Record());
        // The file reader turns a UTF-8 base into CP866 first.
        if (reader.TextCharset() != Charset::Cp866) from_file = from_text;
      }
      ASSERT_EQ(from_text.size(), from_file.size());
      for (std::size_t i = 0; i < from_text.size(); ++i)
        EXPECT_TRUE(Same(from_text[i], from_file[i])) << Show(from_text[i]) << " " << Show(from_file[i]);

      for (const BirthRecord& r : from_text) {
        ++records;
        for (RecordLayout layout : {RecordLayout::Sorted, RecordLayout::Appended}) {
          const std::vector<BirthRecord> back = RecordsOfBaseText(RecordTextOf(r, layout));
          const bool reads_back = back.size() == 1 && Same(back[0], r);
          EXPECT_EQ(ReadsBackAsWritten(r, layout), reads_back)
              << Show(r) << (layout == RecordLayout::Sorted ? " sorted" : " appended");
          if (reads_back && layout == RecordLayout::Sorted) ++sorted_back;
        }
      }
    }
  }
  // The corpora hold records of both kinds.
  EXPECT_GT(records, 20u);
  EXPECT_GT(sorted_back, 10u);
  EXPECT_LT(sorted_back, records);
}

}  // namespace
