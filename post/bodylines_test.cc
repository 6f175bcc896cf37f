/*
 * Tests for BodyLines that compare each line with a plain vector of strings kept alongside it. One
 * test runs a predicate-filtered EditEach and the other moves all of one list onto another with
 * Append. Both also check size() and TextBytes().
 */
#include "post/bodylines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies each line the iteration yields into a vector, so a whole list can be compared with one
// EXPECT_EQ.
std::vector<std::string> All(const BodyLines& lines) {
  std::vector<std::string> out;
  for (std::string_view l : lines) out.emplace_back(l);
  return out;
}

TEST(BodyLines, EditsOnlyTheLinesThatNeedIt) {
  // Enough lines for several blocks, a few of them marked for the edit.
  BodyLines lines;
  std::vector<std::string> want;
  std::size_t bytes = 0;
  for (int i = 0; i < 30000; ++i) {
    // The test only marks lines where i % 9000 == 5, which gives 5, 9005, 18005 and 27005. That is
    // why it expects four edits.
    std::string line = (i % 9000 == 5 ? "@mark " : "line ") + std::to_string(i) + std::string(60, '.');
    lines.Add(line);
    // Builds the expected text the same way the edit callback does: the leading '@' is dropped and
    // "edited " is put in front.
    if (line[0] == '@') line = "edited " + line.substr(1);
    want.push_back(line);
    bytes += line.size();
  }
  int edited = 0;
  lines.EditEach(
      [&edited](ShortStr& line) {
        ++edited;
        line = "edited " + std::string(line.view().substr(1));
      },
      [](std::string_view line) { return !line.empty() && line[0] == '@'; });
  EXPECT_EQ(edited, 4);
  EXPECT_EQ(All(lines), want);
  EXPECT_EQ(lines.size(), want.size());
  // TextBytes is the sum of the line lengths with no separators counted, as the running total
  // built above shows.
  EXPECT_EQ(lines.TextBytes(), bytes);
}

TEST(BodyLines, AppendMovesEveryLineToTheEnd) {
  BodyLines first, later;
  std::vector<std::string> want;
  for (int i = 0; i < 20000; ++i) {
    // Line lengths vary with i % 80, so both lists hold lines of many sizes, including ones with
    // no trailing x.
    std::string line = "line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 80), 'x');
    (i < 12000 ? first : later).Add(line);
    want.push_back(line);
  }
  const std::size_t bytes = first.TextBytes() + later.TextBytes();
  // Append empties the source list and sets its byte count to zero. The total byte count carries
  // over to the destination list.
  first.Append(later);
  EXPECT_TRUE(later.empty());
  EXPECT_EQ(later.TextBytes(), 0u);
  EXPECT_EQ(first.TextBytes(), bytes);
  // A line added after Append must come after every line that was moved in.
  first.Add("after");
  want.push_back("after");
  EXPECT_EQ(first.size(), want.size());
  EXPECT_EQ(All(first), want);
  BodyLines empty;
  // Appending an empty list leaves the contents unchanged.
  first.Append(empty);
  EXPECT_EQ(All(first), want);
}

}  // namespace
