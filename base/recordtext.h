// Records as text of the base: the two layouts records are written in,
// the reader of base text held in memory, and the check that a record
// reads back as it was written.
//
// Both layouts are read back by the very rules the base file's reader
// keeps (RecordLines): the keywords count anywhere in a line, so a value
// that holds one ("a BirthDay party at my Address", an "End" and a later
// "Name") could change another field or end the record early and begin an
// invented one.  ReadsBackAsWritten tells such a record before it is
// written; SORT and MGR write only records that pass it.
#ifndef MORVELT_BASE_RECORDTEXT_H_
#define MORVELT_BASE_RECORDTEXT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/basereader.h"
#include "base/birthbase.h"
#include "text/shortstr.h"

// The longest value that fits its line after the 9 characters of a padded
// keyword.
inline constexpr std::size_t kLongestValue = ShortStr::kMax - 9;

// The two layouts.
//
// Sorted: what SORT writes.  A line of one blank, then the keywords padded
// to 9 characters with their values, Aka and Comment only when not empty,
// then End; a Comment too long for one line goes in several Comment lines,
// cut at single blanks, which the reader joins again with one blank.
//
// Appended: what MGR appends for a request.  An empty line, then "Name",
// "BirthDay", "Address", "Aka", "Comment" each with one blank and the
// value, and "End"; every byte below 0x20 in a value is written as a
// blank.
//
// Every line ends with CR LF.
enum class RecordLayout { Sorted, Appended };

// The text of records in the sorted layout, in a buffer that grows as
// needed.
class RecordText {
 public:
  // A Comment of 255 bytes never needs more lines than this.
  static constexpr std::size_t kCommentPartsMax = ShortStr::kMax / 2 + 1;
  // A record in the layout takes at most this many bytes (a Comment of
  // several lines costs a keyword and a line end per part).
  static constexpr std::size_t kRecordMax =
      6 * (9 + ShortStr::kMax + 2) + kCommentPartsMax * (9 + 2) + 3;

  void Clear() { used_ = 0; }
  std::size_t size() const { return used_; }
  const char* data() const { return buf_.data(); }
  std::string_view view() const { return std::string_view(buf_.data(), used_); }

  // One line of text as it is, with its line end.
  void Line(std::string_view text);
  // One record of the collection.
  void Record(const BirthRecordView& r);
  // One record held anywhere.
  void Record(const BirthRecord& r);

 private:
  // Room for one more record; the buffer starts at half a megabyte when
  // first used.
  void Room();

  std::vector<char> buf_;
  std::size_t used_ = 0;
};

// The value as the appended layout writes it: every byte below 0x20 (line
// feeds, Ctrl-Z, tabs and the like) becomes a blank, so a field can
// neither end its line nor the text of the base.
std::string BaseValue(std::string_view value);

// The text of one record in `layout`.
std::string RecordTextOf(const BirthRecord& record, RecordLayout layout);

// The records a base text gives, as the base's reader reads them from a
// file: a line ends at LF, CR bytes are dropped, a Ctrl-Z ends the text,
// a line keeps its first 255 bytes, and RecordLines makes the records.
std::vector<BirthRecord> RecordsOfBaseText(std::string_view text);

// True when the record, written in `layout`, reads back as exactly one
// record with the same five fields.  It may not when a value holds a base
// keyword, when a line would pass 255 bytes, or when a value begins or
// ends with a blank the reader drops.  For the sorted layout the values are
// taken to hold no line feed, carriage return or Ctrl-Z, as none that the
// base's reader gives does.
bool ReadsBackAsWritten(const BirthRecord& record, RecordLayout layout);

#endif  // MORVELT_BASE_RECORDTEXT_H_
