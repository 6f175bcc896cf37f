// SORT: reads the whole birthday base, orders it by the key Sort.Base.Type
// names, keeps a backup copy when Sort.Base.Save says so, and writes the
// base anew with a fixed header and one uniform record layout.
//
// A large base is read in two parts at once, each part sorted on its own
// thread; the two are merged as the new text is made, by two threads too.
// The new base is written to a temporary file beside the base file, given the
// base's permissions before it holds anything, every write checked and the
// data flushed to disk, and then put in place of the base file with one
// rename: a full disk or an I/O error leaves the old base as it was.  A base
// that would not read back as it was read is not written at all.
#ifndef MORVELT_BASE_BASESORTER_H_
#define MORVELT_BASE_BASESORTER_H_

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/basereader.h"
#include "base/birthbase.h"
#include "platform/file.h"
#include "text/replacefile.h"
#include "text/shortstr.h"

// The name of the backup copy; "MORVELT.BAK" at program start.
extern ShortStr BackupName;

// The key for Sort.Base.Type folded to capitals; false for any other word.
bool ParseSortKey(std::string_view value, BaseSortKey* key);
// The base file name without directory and extension, then ".BAK".
ShortStr BackupNameFor(std::string_view base_name);

// The key a record sorts by in the order `sort`: the whole Name, the
// second blank word of the Name, or the month or year of the BirthDay.
RecordKey SortKeyOf(const BirthRecord& record, BaseSortKey sort);
// True when `existing` sorts after `added` in the order `sort`.
bool CompareRecords(const BirthRecord& existing, const BirthRecord& added, BaseSortKey sort);

// Writes `base` in order as the base file `file_name`: the header, then
// every record, in the form `form` gives.  The text goes to a temporary file in the same directory,
// given the permissions of `file_name` (when it exists) before anything is
// written to it,
// that then replaces `file_name` in one rename.  False when anything
// failed; the file `file_name` is then as it was and the temporary file is
// gone.
// The form of the text: CP866 with CR LF line ends (the default), or, for
// a base kept in UTF-8, UTF-8 with or without the byte-order mark, and
// the lines ended with LF alone when the base's were.
struct BaseTextForm {
  bool utf8 = false;
  bool bom = false;
  bool lf_alone = false;
};
bool WriteBaseFile(std::string_view file_name, BirthBase& base, const BaseTextForm& form = {});
// Writes the same text into `file`, flushed and closed but not yet in its
// place (FileReplacement::Complete); false when anything failed.
bool WriteBaseText(FileReplacement& file, BirthBase& base, const BaseTextForm& form = {});

class BaseSorter {
 public:
  // Reads the base and sort keys and opens the base file (a missing base
  // ends the run with code 6, one that cannot be opened with code 4).
  BaseSorter();
  // Closes the base file and frees the records.
  ~BaseSorter();
  BaseSorter(const BaseSorter&) = delete;
  BaseSorter& operator=(const BaseSorter&) = delete;

  // Reads every record of the base.
  void Load();
  // Makes the backup copy, then writes the base anew; both get the base
  // file's permissions.  Both are written whole beside their places and
  // renamed into them only then.  A base this user may not write ends the
  // run through the run-time error report, as does a backup that cannot be
  // made.  When the new base cannot be written the run ends with code 4
  // and a text that names the step that failed (creating, writing,
  // flushing or renaming) and the system's reason.  Either way the base and
  // the previous backup stay as they were and no new file is left.  A base of which no record was read
  // is left as it is, and so is its backup.  When a record would not read
  // back as it was read, each such record is logged, nothing is written and
  // the run ends with code 4; so too when a character of a UTF-8 base was
  // read as "?" (CP866 lacks it, and the base written anew would lose it).
  // A UTF-8 base is written in UTF-8, its line ends kept.
  void Save();

  std::size_t Count() const { return base_->Count(); }
  // The order Sort.Base.Type names; Name when it names none.
  BaseSortKey SortKey() const { return sort_key_; }

 private:
  // The copy of the base, written whole beside the backup, not yet in its
  // place; a failure ends the run through the run-time error report.
  std::unique_ptr<FileReplacement> MakeBackup();
  // Remove the temporary file and end the run with the report.
  [[noreturn]] void BaseNotWritten(FileReplacement& file);
  [[noreturn]] void BackupNotWritten(FileReplacement& file);
  // Held from before the base is read until it is replaced, so that an
  // MGR of another robot directory sharing the base appends before or
  // after, never in between.
  platform::FileLock base_lock_;
  BaseSortKey sort_key_ = BaseSortKey::Name;
  std::unique_ptr<BirthBase> base_;
  std::unique_ptr<BaseReader> reader_;
  bool backup_ = true;
  BaseTextForm form_;
  std::vector<ShortStr> unsafe_;  // Names of records that would not read back
};

#endif  // MORVELT_BASE_BASESORTER_H_
