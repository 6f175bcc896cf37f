// The rules a record of the birthday base must meet to mean what it says,
// in one place: CHECK lists every break of them, the commands that read the
// base log the ones they meet, and MGR refuses a request that breaks one.
//
// The reader itself stays as forgiving as ever (a tab is part of a word,
// keywords count anywhere in a line, nothing is validated); these rules
// only tell the sysop where a record will not come out as he meant it.
#ifndef MORVELT_BASE_RECORDCHECK_H_
#define MORVELT_BASE_RECORDCHECK_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/basereader.h"
#include "text/shortstr.h"

// The first year a birth date may have.
inline constexpr int kEarliestBirthYear = 1900;

// One field of a record that breaks a rule: which one (its base keyword),
// the language message that says why and that message's argument.
struct FieldProblem {
  std::string_view field;  // "Name", "BirthDay", "Address", "Aka", "Comment"
  int msg = 0;
  ShortStr arg;
};

// The year of today's date, as the birth dates are judged by it.
int ThisYear();

// True when `text` is an FTN address: zone:net/node or zone:net/node.point,
// each part decimal digits of at most 32767 and the zone not 0, optionally
// followed by "@domain".
bool IsFtnAddress(std::string_view text);

// The message that says what is wrong with a birth date text (0 when it is
// a real date): DD/MM/YYYY or D/M/YYYY with "/", "." or "-" between the
// parts, or the day and month alone; a given year lies between 1900 and
// `year_now`.  An empty text is not judged here.
int BirthDateProblem(std::string_view text, int year_now);

// The problems of a record's fields, in field order: no name, no or no
// real birth date, no address or one that is no FTN address, an aka word
// that is no FTN address, a field longer than its line of the base holds.
std::vector<FieldProblem> CheckRecordFields(const BirthRecord& record, int year_now);

// One problem of the base file at a line (counted from 1).
struct BaseProblem {
  std::int64_t line = 0;
  int msg = 0;
  std::string arg;
};

// The checks of a base as its reader goes over it (BaseReader::SetCheck):
// each line is looked at as the reader takes it, each record when it is
// complete.  Problems go to the sink when one is set, otherwise the first
// `keep` of them are kept; all are counted.
class BaseCheck {
 public:
  // `duplicates`: also find the same person (name and birth date) twice,
  // which keeps every person's key in memory.
  explicit BaseCheck(int year_now, bool duplicates = false, std::size_t keep = 20);

  void SetSink(std::function<void(const BaseProblem&)> sink) { sink_ = std::move(sink); }
  std::int64_t Count() const { return count_; }
  const std::vector<BaseProblem>& Kept() const { return kept_; }

  // The reader's calls.  `cut`: the line was longer than 255 bytes.
  // `keywords`: the BaseKeyword bits the line holds.
  void OutsideLine(std::int64_t line_no, std::string_view line, bool cut);
  void RecordBegins(std::int64_t line_no, std::string_view line, bool cut);
  void RecordLine(std::int64_t line_no, std::string_view line, bool cut, unsigned keywords);
  // `ended`: the record ended at its End line (not at the end of the file).
  void RecordEnds(const BirthRecord& record, bool ended, std::int64_t line_no);

 private:
  void Report(std::int64_t line, int msg, std::string_view arg);
  void FirstWordChecks(std::int64_t line_no, std::string_view line);
  void ReportFields(const BirthRecord& record);

  int year_now_;
  bool duplicates_;
  std::size_t keep_;
  std::int64_t count_ = 0;
  std::vector<BaseProblem> kept_;
  std::function<void(const BaseProblem&)> sink_;
  // Where the record now read began and where its fields were last set.
  std::int64_t name_line_ = 0, birthday_line_ = 0, address_line_ = 0, aka_line_ = 0;
  // The people met so far for `duplicates`: an open-addressing table of
  // 64-bit digests of name and birth date with the line of the first
  // record that had them (line 0: a free slot).  A digest stands for the
  // person: two different people share one with a chance of about one in
  // 10^7 for a base of a million.
  struct Person {
    std::uint64_t digest = 0;
    std::int64_t line = 0;
  };
  std::vector<Person> people_;
  std::size_t people_count_ = 0;
  // The line of the first record with this digest; 0 when it is new (then
  // it is entered with `line`).
  std::int64_t SeenBefore(std::uint64_t digest, std::int64_t line);
};

// The text of a problem as it is shown: "file:line: what is wrong".
ShortStr ProblemLine(std::string_view file, const BaseProblem& p);

// Logs at level 1 the problems the reader of `file` met: the lines of the
// parts' checks in file order (those of part 2 counted on from
// `part2_first_line`), at most 20, then one line with the count.  Nothing
// when there are none.
void LogBaseProblems(std::string_view file, const BaseCheck& part1, const BaseCheck* part2,
                     std::int64_t part2_first_line);

#endif  // MORVELT_BASE_RECORDCHECK_H_
