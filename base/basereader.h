// The birthday base: one text file of records, CP866 or UTF-8 (the key
// Charset.Base; see text/charset.h), read as CP866 in either case, and the reader every
// command goes over it with, one record at a time in constant memory.
//
// A record begins with a line that does not begin with ";" and contains
// "Name"; the line's second word to its end is the Name.  The following
// lines, up to and including the first one that contains "End", are each
// searched for the keywords BirthDay, Address, Aka, Comment and End
// (case-sensitively, anywhere in the line), and every keyword found takes
// effect.  Lines outside a record that do not start one are ignored.
#ifndef MORVELT_BASE_BASEREADER_H_
#define MORVELT_BASE_BASEREADER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include <string>

#include "platform/file.h"
#include "text/charset.h"
#include "text/shortstr.h"

struct BirthRecord {
  ShortStr Name;
  ShortStr BirthDay;  // meant as DD/MM/YYYY; not validated
  ShortStr Address;
  ShortStr Aka;
  ShortStr Comment;
};

// The record keywords a line may hold, as bits (BaseReader::KeywordsOf).
enum BaseKeyword : unsigned {
  kKeyBirthDay = 1,
  kKeyAddress = 2,
  kKeyAka = 4,
  kKeyComment = 8,
  kKeyEnd = 16,
};

class BaseCheck;

// The file name given to the last BaseReader, as given.
extern ShortStr BaseFileName;

class BaseReader {
 public:
  // Opens the base file.  A missing file ends the run with code 6, one that
  // cannot be opened with code 4.
  explicit BaseReader(std::string_view file_name);
  ~BaseReader();
  BaseReader(const BaseReader&) = delete;
  BaseReader& operator=(const BaseReader&) = delete;

  // Reads the next record into Record(); false when no record is left.  A
  // file that ends inside a record (a Name line without a later End line)
  // still gives that record.
  bool Read();
  // The record read last; the next Read overwrites it.
  const BirthRecord& Record() const { return record_; }
  // Closes the file, ignoring any error (also done on destruction).
  void Close();
  // Checks every line and record from now on (nullptr: none).  The check
  // must outlive the reading.
  void SetCheck(BaseCheck* check) { check_ = check; }
  // The lines taken since the reader started or was last given a range
  // (SetRange): the number of the line read last, counted from 1.
  std::int64_t LinesRead() const { return line_no_; }
  // The size of the base file in bytes (0 when unknown).
  std::int64_t FileSize();
  // The charset the file is read in (Charset.Base decides, Auto by
  // default), whether it began with the UTF-8 byte-order mark, and whether
  // some character of a UTF-8 base was read as "?" (CP866 lacks it; the
  // first one is logged with its line).  A UTF-8 base is read in one part.
  Charset TextCharset() const { return charset_; }
  bool HasBom() const { return bom_; }
  // Whether the file's first line ends with LF alone.
  bool LinesEndWithLfAlone() const { return lf_alone_; }
  bool LostCharacters() const { return lost_told_; }

  // Reading the base in two parts at once.  A part boundary is the end of a
  // line that contains "End" and does not begin a record: whether such a
  // line falls inside a record or not, no record is open after it, so a
  // reader that starts there sees the records that follow exactly as one
  // that read the file from its beginning.
  //
  // The end of such a line near the middle of the file, looked for from
  // its middle on; 0 when the reader has already read, when the file is
  // too small to be worth splitting or when no such line lies near its
  // middle.  A reader that has not read is left at the start.
  std::int64_t FindSplit();
  // Reads only the bytes from `from` up to `to` of the file from now on
  // (`to` -1: up to its end).  False when the file cannot be positioned
  // there.
  bool SetRange(std::int64_t from, std::int64_t to);
  // True when a Ctrl-Z ended the text: nothing after it counts.
  bool EndedByCtrlZ() const { return ctrl_z_; }
  // With errors held, an input error ends the reading (as the end of the
  // file would) and is only noted; the owner ends the run with it later,
  // outside the thread that read.  Without (the start), it ends the run at
  // once.
  void HoldErrors() { hold_errors_ = true; }
  bool InputFailed() const { return input_failed_; }
  // A second reader of the file `file_name`, already open; nullptr when it
  // cannot be opened (no run ends then).
  static std::unique_ptr<BaseReader> OpenPart(std::string_view file_name);

  // Applies one line of a record to `record`; true when the line contains
  // "End".  Exposed for tests.
  static bool ApplyRecordLine(std::string_view line, BirthRecord& record);
  // True when a line outside a record begins one.
  static bool StartsRecord(std::string_view line);
  // True when the text holds one of the record keywords BirthDay, Address,
  // Aka, Comment or End.
  static bool HoldsKeyword(std::string_view text);
  // The BaseKeyword bits of the keywords a line holds.
  static unsigned KeywordsOf(std::string_view line);
  // Reads one record from `lines` as Read reads it from the file, each
  // line cut to 255 bytes: the first line must begin a record (false
  // otherwise), and the record runs to the first later line with "End" or
  // to the last line.  `used` gets the number of lines it took.
  static bool RecordFromLines(const std::string_view* lines, std::size_t count,
                              BirthRecord& record, std::size_t& used);

 private:
  // The file's lines as the system reads text files (a line ends at LF,
  // CR bytes are dropped, Ctrl-Z ends the text, a line keeps at most 255
  // bytes), split with memchr over large blocks: a base of a million
  // records is read in well under a second.
  // The view lies in the block buffer, or in line_ for a line that crosses
  // blocks or holds a stray CR; it is valid until the next call.
  bool ReadLine(std::string_view& line);
  bool ReadLineCopy(ShortStr& line);
  // ReadLine for a UTF-8 base: the line turned into CP866 in line_.
  bool ReadUtf8Line(std::string_view& line);
  bool Fill();
  bool ReadChecked();
  // Applies a line that holds the keywords `found` (ApplyRecordLine).
  static bool ApplyKeywords(std::string_view line, unsigned found, BirthRecord& record);

  BaseReader() = default;

  platform::File file_;
  std::unique_ptr<char[]> buf_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool eof_ = false;  // end of file or Ctrl-Z seen
  bool ctrl_z_ = false;
  bool hold_errors_ = false;
  bool input_failed_ = false;
  std::int64_t left_ = -1;  // bytes of the range still to read; -1 no range
  std::int64_t block_start_ = 0;  // file offset of the block's first byte
  std::int64_t next_read_ = 0;    // file offset the next block is read from
  ShortStr line_;
  BirthRecord record_;
  std::int64_t line_no_ = 0;  // lines taken
  bool cut_ = false;          // the line taken last was longer than 255 bytes
  BaseCheck* check_ = nullptr;
  Charset charset_ = Charset::Cp866;
  bool bom_ = false;
  bool lf_alone_ = false;
  std::string raw_;   // a UTF-8 line as the file holds it
  bool lost_told_ = false;
};

#endif  // MORVELT_BASE_BASEREADER_H_
