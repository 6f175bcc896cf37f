#include "base/basesorter.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/baseparts.h"
#include "calendar/calendar.h"
#include "config/keys.h"
#include "frame/log.h"
#include "lang/language.h"
#include "lang/msgnames.h"
#include "platform/codes.h"
#include "platform/file.h"
#include "platform/process.h"
#include "text/files.h"
#include "text/replacefile.h"
#include "text/strings.h"

BaseSortKey SortKey = BaseSortKey::Name;
ShortStr BackupName = "MORVELT.BAK";

namespace {

// The header of a saved base, CP866.  In English: a record consists of 5
// fields: first name and surname; date of birth in the format (DD/MM/YYYY);
// main address; other addresses; other various information; and that the
// robot is very strict about letter case.
constexpr std::string_view kHeader[8] = {
    "; \xA7\xA0\xAF\xA8\xE1\xEC \xE1\xAE\xE1\xE2\xAE\xA8\xE2 \xA8\xA7 5 "
    "\xAF\xAE\xAB\xA5\xA9 :",
    ";       \x88\xAC\xEF \xA8 \x94\xA0\xAC\xA8\xAB\xA8\xEF",
    ";       \xA4\xA0\xE2\xA0 \xE0\xAE\xA6\xA4\xA5\xAD\xA8\xEF \xA2 "
    "\xE4\xAE\xE0\xAC\xA0\xE2\xA5 (DD/MM/YYYY)",
    ";       \xA3\xAB\xA0\xA2\xAD\xEB\xA9 \xA0\xA4\xE0\xA5\xE1",
    ";       \xA4\xE0\xE3\xA3\xA8\xA5 \xA0\xA4\xE0\xA5\xE1\xA0",
    ";       \xA4\xE0 \xE0\xA0\xA7\xAB\xA8\xE7\xAD\xEB\xA5 "
    "\xE1\xA2\xA5\xA4\xA5\xAD\xA8\xEF",
    " ",
    "; \xA2\xAD\xA8\xAC\xA0\xAD\xA8\xA5: \xAC\xAE\xE0\xA2\xA5\xAB\xE2 "
    "\xAE\xE7\xA5\xAD\xEC \xAF\xE0\xA8\xA4\xA8\xE0\xE7\xA8\xA2 \xAA "
    "\xE0\xA5\xA3\xA8\xE1\xE2\xE0\xE3!",
};

// The text of records in the sorter's layout, in a buffer that grows as
// needed.
class RecordText {
 public:
  // A record in the layout takes at most this many bytes, and a copy step
  // may go 16 past it.
  static constexpr std::size_t kRecordMax = 6 * (9 + ShortStr::kMax + 2) + 3 + 16;

  void Clear() { used_ = 0; }
  std::size_t size() const { return used_; }
  const char* data() const { return buf_.data(); }

  void Line(std::string_view text) {
    Room();
    char* p = buf_.data() + used_;
    std::memcpy(p, text.data(), text.size());
    std::memcpy(p + text.size(), "\r\n", 2);
    used_ += text.size() + 2;
  }

  // One record in the sorter's layout: a line of one blank, then the
  // keywords padded to 9 characters with their values, Aka and Comment
  // only when not empty, then End.
  void Record(const BirthRecordView& r) {
    Room();
    char* const start = buf_.data();
    char* p = start + used_;
    p = Put(p, " \r\nName     ");
    p = Copy(p, r.Name);
    p = Put(p, "\r\nBirthDay ");
    p = Copy(p, r.BirthDay);
    p = Put(p, "\r\nAddress  ");
    p = Copy(p, r.Address);
    if (!r.Aka.empty()) {
      p = Put(p, "\r\nAka      ");
      p = Copy(p, r.Aka);
    }
    if (!r.Comment.empty()) {
      p = Put(p, "\r\nComment  ");
      p = Copy(p, r.Comment);
    }
    p = Put(p, "\r\nEnd\r\n");
    used_ = static_cast<std::size_t>(p - start);
  }

 private:
  // Room for one more record; the buffer starts at half a megabyte when
  // first used.
  void Room() {
    if (buf_.size() - used_ < kRecordMax)
      buf_.resize(std::max({std::size_t{1} << 19, 2 * buf_.size(), used_ + kRecordMax}));
  }
  template <std::size_t N>
  static char* Put(char* p, const char (&text)[N]) {
    std::memcpy(p, text, N - 1);
    return p + N - 1;
  }
  // A field of the collection, copied in whole steps: the collection's
  // fields may be read that far past their end (kViewSlack), and the
  // buffer has the room.
  static char* Copy(char* p, std::string_view field) {
    static_assert(kViewSlack >= 16, "copy steps of 16 bytes");
    for (std::size_t k = 0; k < field.size(); k += 16) std::memcpy(p + k, field.data() + k, 16);
    return p + field.size();
  }

  std::vector<char> buf_;
  std::size_t used_ = 0;
};

// Writes the header and the records of `base` in order into `file`,
// checking every write.  The records go in chunks of a fixed number, each
// made into text by whichever thread takes it first: a second thread makes
// chunk after chunk, a few ahead at most, while this one writes them all in
// order and makes the next chunk itself whenever the second thread has not
// taken it yet.  At most a few chunks' text is held at a time.
bool WriteRecords(FileReplacement& file, BirthBase& base) {
  constexpr std::size_t kChunk = 4096;
  constexpr std::size_t kAhead = 3;  // chunks the second thread may hold made
  base.Order();
  const std::size_t chunks = (base.Count() + kChunk - 1) / kChunk;
  auto make = [&base](std::size_t chunk, RecordText& text) {
    base.ForEachIn(chunk * kChunk, std::min(base.Count(), (chunk + 1) * kChunk),
                   [&text](const BirthRecordView& r) { text.Record(r); });
  };

  std::mutex mutex;
  std::condition_variable changed;
  // Chunks before `next` are taken; the first (with the header) is this
  // thread's.
  std::size_t next = chunks > 0 ? 1 : 0;
  std::deque<std::pair<std::size_t, RecordText>> made;  // by the second thread, in order
  std::vector<RecordText> spare(kAhead);                // for it to fill
  bool stop = false;
  std::thread other;
  if (chunks > 1) {
    try {
      other = std::thread([&]() {
        for (;;) {
          RecordText text;
          std::size_t chunk;
          {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&]() { return stop || next >= chunks || !spare.empty(); });
            if (stop || next >= chunks) return;
            chunk = next++;
            text = std::move(spare.back());
            spare.pop_back();
          }
          text.Clear();
          make(chunk, text);
          {
            std::lock_guard<std::mutex> lock(mutex);
            made.emplace_back(chunk, std::move(text));
          }
          changed.notify_all();
        }
      });
    } catch (const std::system_error&) {
      // No second thread: every chunk is made here.
    }
  }

  RecordText own;
  for (std::string_view line : kHeader) own.Line(line);
  bool ok = true;
  for (std::size_t chunk = 0; ok && chunk < chunks; ++chunk) {
    bool mine = chunk == 0;
    std::pair<std::size_t, RecordText> theirs;
    if (!mine) {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&]() {
        return next == chunk || (!made.empty() && made.front().first == chunk);
      });
      if (next == chunk) {
        ++next;
        mine = true;
      } else {
        theirs = std::move(made.front());
        made.pop_front();
      }
    }
    if (mine) {
      make(chunk, own);
      ok = file.Write(std::string_view(own.data(), own.size()));
      own.Clear();
      continue;
    }
    ok = file.Write(std::string_view(theirs.second.data(), theirs.second.size()));
    {
      std::lock_guard<std::mutex> lock(mutex);
      spare.push_back(std::move(theirs.second));
    }
    changed.notify_all();
  }
  if (ok && own.size() > 0) ok = file.Write(std::string_view(own.data(), own.size()));  // an empty base's header
  if (other.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    changed.notify_all();
    other.join();
  }
  return ok;
}

// The first byte and length of the second blank word of a Name.
RecordKey SurnameKey(const ShortStr& name) {
  RecordKey key;
  int start = WordPosition(name, 2, 1);
  if (start == 0) return key;  // one word: the empty surname
  std::size_t from = static_cast<std::size_t>(start - 1);
  std::size_t end = from;
  while (end < name.size() && name[end] != ' ') ++end;
  key.name_from = static_cast<std::uint8_t>(from);
  key.name_length = static_cast<std::uint8_t>(end - from);
  return key;
}

}  // namespace

bool ParseSortKey(std::string_view value, BaseSortKey* key) {
  ShortStr v = UpperAscii(value);
  if (v == "NAME") *key = BaseSortKey::Name;
  else if (v == "SURNAME") *key = BaseSortKey::Surname;
  else if (v == "MONTH") *key = BaseSortKey::Month;
  else if (v == "YEAR") *key = BaseSortKey::Year;
  else return false;
  return true;
}

ShortStr BackupNameFor(std::string_view base_name) {
  return NameWithoutExt(base_name) + ".BAK";
}

RecordKey SortKeyOf(const BirthRecord& record) {
  RecordKey key;
  switch (SortKey) {
    case BaseSortKey::Name:
      key.name_length = static_cast<std::uint8_t>(record.Name.size());
      break;
    case BaseSortKey::Surname:
      key = SurnameKey(record.Name);
      break;
    case BaseSortKey::Month:
      key.number = DateTextMonth(record.BirthDay, kDdMmYyyy);
      break;
    case BaseSortKey::Year:
      key.number = DateTextYear(record.BirthDay, kDdMmYyyy);
      break;
  }
  return key;
}

bool CompareRecords(const BirthRecord& existing, const BirthRecord& added) {
  return CompareKeys(SortKeyOf(existing), existing.Name, SortKeyOf(added), added.Name) > 0;
}

namespace {

// The longest value that fits its line after the 9 characters of the
// keyword.
constexpr std::size_t kValueMax = ShortStr::kMax - 9;

// A value the reader takes back whole from the second word of its line on.
bool Unpadded(std::string_view v) {
  return v.size() <= kValueMax && (v.empty() || (v.front() != ' ' && v.back() != ' '));
}
// Such a value without a keyword, and without a blank when it must be one
// word.
bool PlainValue(std::string_view v, bool one_word) {
  return Unpadded(v) && (!one_word || v.find(' ') == std::string_view::npos) &&
         !BaseReader::HoldsKeyword(v);
}

}  // namespace

bool ReadsBackAsWritten(const BirthRecord& r) {
  // Most records have plain values: each line then holds its own keyword
  // only and gives back its value.  The others are read back as the reader
  // would read them.
  if (Unpadded(r.Name.view()) && PlainValue(r.BirthDay.view(), true) &&
      PlainValue(r.Address.view(), true) && PlainValue(r.Aka.view(), false) &&
      PlainValue(r.Comment.view(), false))
    return true;
  std::string text[6];
  std::size_t n = 0;
  text[n++] = "Name     " + r.Name.str();
  text[n++] = "BirthDay " + r.BirthDay.str();
  text[n++] = "Address  " + r.Address.str();
  if (!r.Aka.empty()) text[n++] = "Aka      " + r.Aka.str();
  if (!r.Comment.empty()) text[n++] = "Comment  " + r.Comment.str();
  text[n++] = "End";
  std::string_view lines[6];
  for (std::size_t i = 0; i < n; ++i) lines[i] = text[i];
  BirthRecord back;
  std::size_t used = 0;
  if (!BaseReader::RecordFromLines(lines, n, back, used)) return false;
  // A record that ends early is still the same when its other lines are
  // passed over, as lines outside a record are, and none begins a record.
  for (std::size_t i = used; i < n; ++i)
    if (BaseReader::StartsRecord(lines[i].substr(0, ShortStr::kMax))) return false;
  return back.Name == r.Name && back.BirthDay == r.BirthDay && back.Address == r.Address &&
         back.Aka == r.Aka && back.Comment == r.Comment;
}

bool WriteBaseFile(std::string_view file_name, BirthBase& base) {
  FileReplacement file(file_name);
  return file.ok() && WriteRecords(file, base) && file.Commit();
}

BaseSorter::BaseSorter() {
  ReadBaseKeys();
  ReadSortKeys();
  ParseSortKey(cfg::SortBaseType, &SortKey);  // any other word keeps the key
  backup_ = cfg::SortBaseSave;
  BackupName = BackupNameFor(cfg::BaseName);
  reader_ = std::make_unique<BaseReader>(cfg::BaseName);
  base_ = std::make_unique<BirthBase>(&SortKeyOf);
  CreateCalendar();
  Log(1, Msg(msgReadingBase, BaseFileName));
  Log(1, Msg(msgSortOrder, cfg::SortBaseType));
}

BaseSorter::~BaseSorter() {
  reader_.reset();
  base_.reset();
  Log(1, Msg(msgCommandDone));
}

void BaseSorter::Load() {
  // A record in the sorter's layout takes some 60 bytes and more; room for
  // one per 48 bytes saves growing the index step by step (room that is
  // never used costs no memory).  The first part gets room for all: it is
  // the only one when the base is not split.
  const std::size_t expected = static_cast<std::size_t>(reader_->FileSize() / 48);
  BirthBase later(&SortKeyOf);
  std::vector<ShortStr> unsafe[2];
  const int parts = ReadBaseInParts(*reader_, BaseFileName.view(), [&](int part, BaseReader& r) {
    BirthBase& into = part == 0 ? *base_ : later;
    into.Reserve(part == 0 ? expected : expected / 2);
    while (r.Read()) {
      if (!ReadsBackAsWritten(r.Record())) unsafe[part].push_back(r.Record().Name);
      into.Insert(r.Record());
    }
    // Each part is sorted on its own thread; the two are merged as the new
    // base is written.
    into.Order();
  });
  if (parts == 2) base_->Append(later);
  unsafe_ = std::move(unsafe[0]);
  if (parts == 2) unsafe_.insert(unsafe_.end(), unsafe[1].begin(), unsafe[1].end());
  Log(1, Msg(msgRecordsRead, IntToText(static_cast<std::int32_t>(base_->Count()))));
}

void BaseSorter::Save() {
  // A base that would not read back as it was read is not written at all.
  if (!unsafe_.empty()) {
    for (const ShortStr& name : unsafe_) Log(1, Msg(msgRecordUnsafe, name));
    FatalError(ExitCode::CannotOpen, Msg(msgBaseKept, BaseFileName));
  }
  // With no record read there is nothing to sort: the base (perhaps not a
  // base at all, or one whose keywords are in the wrong case) and its
  // backup stay as they are.
  if (base_->Count() == 0) return;
  Log(1, Msg(msgWritingBase));
  // A backup that would be the base file itself is not made: copying a file
  // onto itself would empty it before the new base is in place.
  if (backup_ && platform::FullPath(BaseFileName) != platform::FullPath(BackupName)) MakeBackup();
  // The base is replaced by a rename, which must not meet the file still
  // open for reading.
  reader_->Close();
  if (!WriteBaseFile(BaseFileName, *base_)) FatalError(ExitCode::CannotOpen, Msg(msgCannotOpen, BaseFileName));
}

void BaseSorter::MakeBackup() {
  // The backup is emptied and given the base's permissions before the
  // base's text goes into it.  A failure ends the run before the base is
  // touched.
  platform::File file;
  if (!file.Open(BackupName, platform::Access::Write, platform::Disposition::CreateAlways))
    platform::RunError(file.Error());
  file.Close();
  int err = 0;
  if (!platform::CopyPermissions(BaseFileName, BackupName, &err)) platform::RunError(err);
  CopyFileTo(BaseFileName, BackupName);
}
