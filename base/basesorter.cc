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

#include "base/baselock.h"
#include "base/baseparts.h"
#include "base/recordcheck.h"
#include "calendar/calendar.h"
#include "config/keys.h"
#include "frame/log.h"
#include "frame/runerror.h"
#include "lang/language.h"
#include "lang/msgnames.h"
#include "platform/codes.h"
#include "platform/file.h"
#include "platform/process.h"
#include "text/charset.h"
#include "text/files.h"
#include "text/replacefile.h"
#include "text/strings.h"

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

// The longest value that fits its line after the 9 characters of the
// keyword.
constexpr std::size_t kValueMax = ShortStr::kMax - 9;
// A Comment of 255 bytes never needs more lines than this.
constexpr std::size_t kCommentPartsMax = ShortStr::kMax / 2 + 1;

// A Comment too long for one line is written as several Comment lines,
// which the reader joins again with one blank: it is cut at single blanks,
// each part as long as its line allows and none beginning or ending with a
// blank (the reader would drop it).  The parts into `parts`; their number,
// or 1 with the whole Comment when no such cut exists (the record then does
// not read back as it is, and is refused before anything is written).
std::size_t CommentParts(std::string_view comment, std::string_view* parts) {
  std::size_t n = 0;
  std::string_view rest = comment;
  while (rest.size() > kValueMax) {
    std::size_t cut = 0;
    for (std::size_t i = std::min(kValueMax, rest.size() - 2); i >= 1 && cut == 0; --i)
      if (rest[i] == ' ' && rest[i - 1] != ' ' && rest[i + 1] != ' ') cut = i;
    if (cut == 0 || n + 1 >= kCommentPartsMax) {
      parts[0] = comment;
      return 1;
    }
    parts[n++] = rest.substr(0, cut);
    rest.remove_prefix(cut + 1);
  }
  parts[n++] = rest;
  return n;
}

// The text of records in the sorter's layout, in a buffer that grows as
// needed.
class RecordText {
 public:
  // A record in the layout takes at most this many bytes (a Comment of
  // several lines costs a keyword and a line end per part).
  static constexpr std::size_t kRecordMax =
      6 * (9 + ShortStr::kMax + 2) + kCommentPartsMax * (9 + 2) + 3;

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
    if (r.Comment.size() <= kValueMax) {
      if (!r.Comment.empty()) {
        p = Put(p, "\r\nComment  ");
        p = Copy(p, r.Comment);
      }
    } else {
      std::string_view parts[kCommentPartsMax];
      const std::size_t n = CommentParts(r.Comment, parts);
      for (std::size_t i = 0; i < n; ++i) {
        p = Put(p, "\r\nComment  ");
        p = Copy(p, parts[i]);
      }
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
  static char* Copy(char* p, std::string_view field) {
    if (!field.empty()) std::memcpy(p, field.data(), field.size());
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
// taken it yet.  At most a few chunks' text is held at a time.  With a core
// to spare this takes SORT by name at 1,000,000 people to 0.81x the time of
// making and writing the text in turn (0.55 s against 0.68 s, medians of
// alternating runs); when other work holds both cores it buys about 5%.
//
// A base kept in UTF-8 goes out in UTF-8 (with the byte-order mark when it
// had one) and, when its lines ended with LF alone, so do the new ones: the
// text is turned over chunk by chunk as it is written.
bool WriteRecords(FileReplacement& file, BirthBase& base, const BaseTextForm& form) {
  const bool plain = !form.utf8 && !form.lf_alone;
  std::string turned;
  bool first_write = true;
  auto write = [&](std::string_view text) {
    if (plain) return file.Write(text);
    turned.clear();
    if (first_write && form.bom) turned.append(kUtf8Bom);
    first_write = false;
    AppendTextInForm(text, form.utf8, form.lf_alone, turned);
    return file.Write(std::string_view(turned));
  };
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
      ok = write(std::string_view(own.data(), own.size()));
      own.Clear();
      continue;
    }
    ok = write(std::string_view(theirs.second.data(), theirs.second.size()));
    {
      std::lock_guard<std::mutex> lock(mutex);
      spare.push_back(std::move(theirs.second));
    }
    changed.notify_all();
  }
  if (ok && own.size() > 0) ok = write(std::string_view(own.data(), own.size()));  // an empty base's header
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

RecordKey SortKeyOf(const BirthRecord& record, BaseSortKey sort) {
  RecordKey key;
  switch (sort) {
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

bool CompareRecords(const BirthRecord& existing, const BirthRecord& added, BaseSortKey sort) {
  return CompareKeys(SortKeyOf(existing, sort), existing.Name, SortKeyOf(added, sort), added.Name) > 0;
}

namespace {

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
  std::vector<std::string> text;
  text.push_back("Name     " + r.Name.str());
  text.push_back("BirthDay " + r.BirthDay.str());
  text.push_back("Address  " + r.Address.str());
  if (!r.Aka.empty()) text.push_back("Aka      " + r.Aka.str());
  if (r.Comment.size() <= kValueMax) {
    if (!r.Comment.empty()) text.push_back("Comment  " + r.Comment.str());
  } else {
    std::string_view parts[kCommentPartsMax];
    const std::size_t count = CommentParts(r.Comment.view(), parts);
    for (std::size_t i = 0; i < count; ++i) text.push_back("Comment  " + std::string(parts[i]));
  }
  text.push_back("End");
  const std::size_t n = text.size();
  std::vector<std::string_view> lines(text.begin(), text.end());
  BirthRecord back;
  std::size_t used = 0;
  if (!BaseReader::RecordFromLines(lines.data(), n, back, used)) return false;
  // A record that ends early is still the same when its other lines are
  // passed over, as lines outside a record are, and none begins a record.
  for (std::size_t i = used; i < n; ++i)
    if (BaseReader::StartsRecord(lines[i].substr(0, ShortStr::kMax))) return false;
  return back.Name == r.Name && back.BirthDay == r.BirthDay && back.Address == r.Address &&
         back.Aka == r.Aka && back.Comment == r.Comment;
}

bool WriteBaseText(FileReplacement& file, BirthBase& base, const BaseTextForm& form) {
  return file.ok() && WriteRecords(file, base, form) && file.Complete();
}

bool WriteBaseFile(std::string_view file_name, BirthBase& base, const BaseTextForm& form) {
  FileReplacement file(file_name);
  return WriteBaseText(file, base, form) && file.Commit();
}

BaseSorter::BaseSorter() {
  ReadBaseKeys();
  ReadSortKeys();
  ParseSortKey(cfg::SortBaseType, &sort_key_);  // any other word keeps Name
  backup_ = cfg::SortBaseSave;
  BackupName = BackupNameFor(cfg::BaseName);
  LockBase(base_lock_, cfg::BaseName);
  reader_ = std::make_unique<BaseReader>(cfg::BaseName);
  if (reader_->TextCharset() == Charset::Utf8) {
    form_.utf8 = true;
    form_.bom = reader_->HasBom();
    form_.lf_alone = reader_->LinesEndWithLfAlone();
  }
  base_ = std::make_unique<BirthBase>(&SortKeyOf, sort_key_);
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
  BirthBase later(&SortKeyOf, sort_key_);
  std::vector<ShortStr> unsafe[2];
  const int year = ThisYear();
  BaseCheck checks[2] = {BaseCheck(year), BaseCheck(year)};
  const int parts = ReadBaseInParts(*reader_, BaseFileName.view(), [&](int part, BaseReader& r) {
    BirthBase& into = part == 0 ? *base_ : later;
    r.SetCheck(&checks[part]);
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
  LogBaseProblems(BaseFileName.view(), checks[0], parts == 2 ? &checks[1] : nullptr,
                  reader_->LinesRead());
  reader_->SetCheck(nullptr);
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
  // A character of a UTF-8 base that CP866 lacks was read as "?": written
  // back, it would be lost.
  if (reader_->LostCharacters()) {
    Log(1, Msg(msgBaseUtf8Kept, BaseFileName));
    FatalError(ExitCode::CannotOpen, Msg(msgBaseKept, BaseFileName));
  }
  // With no record read there is nothing to sort: the base (perhaps not a
  // base at all, or one whose keywords are in the wrong case) and its
  // backup stay as they are.
  if (base_->Count() == 0) return;
  Log(1, Msg(msgWritingBase));
  // The base is replaced by a rename, which must not meet the file still
  // open for reading.
  reader_->Close();
  // A base this user may not write is not replaced behind its back, though
  // a rename in its directory could do it.
  {
    platform::File probe;
    if (!probe.Open(BaseFileName, platform::Access::Write, platform::Disposition::OpenExisting))
      platform::RunError(probe.Error(), "opening", BaseFileName);
  }
  // Both new files are written whole beside their places before either
  // takes it: a failure on the way leaves the base and the previous backup
  // as they were, and no file of the sorter's own.  A backup that would be
  // the base file itself is not made.
  std::unique_ptr<FileReplacement> backup;
  if (backup_ && platform::FullPath(BaseFileName) != platform::FullPath(BackupName)) {
    backup = MakeBackup();
  }
  FileReplacement file(BaseFileName);
  if (!WriteBaseText(file, *base_, form_)) {
    if (backup) backup->Abandon();
    BaseNotWritten(file);
  }
  // A program that does not take turns may have changed the base, or put
  // another file in its place, since it was read: then it is not replaced.
  platform::HoldPoint("basereplace");
  if (base_lock_.IsLocked() && !base_lock_.Unchanged()) {
    if (backup) backup->Abandon();
    file.Abandon();
    FatalError(ExitCode::BaseHeld, Msg(msgBaseChanged, BaseFileName));
  }
  // The backup takes its place first: should the base then fail to take
  // its own, the backup holds the base as it still is.
  if (backup && !backup->Commit()) {
    file.Abandon();
    BackupNotWritten(*backup);
  }
  if (!file.Commit()) BaseNotWritten(file);
}

void BaseSorter::BaseNotWritten(FileReplacement& file) {
  // The run ends here, without the destructors: the temporary file goes
  // first.
  file.Abandon();
  const std::string reason = file.Reason().empty() ? RunErrorText(file.Error()).str() : file.Reason();
  const ShortStr args = BaseFileName + "#" + reason;
  switch (file.FailedStep()) {
    case FileReplacement::Step::Creating: FatalError(ExitCode::CannotOpen, Msg(msgBaseNotCreated, args));
    case FileReplacement::Step::Flushing: FatalError(ExitCode::CannotOpen, Msg(msgBaseNotFlushed, args));
    case FileReplacement::Step::Renaming: FatalError(ExitCode::CannotOpen, Msg(msgBaseNotRenamed, args));
    default: FatalError(ExitCode::CannotOpen, Msg(msgBaseNotWritten, args));
  }
}

void BaseSorter::BackupNotWritten(FileReplacement& file) {
  file.Abandon();
  // The file that failed: the temporary one beside the backup, when it was
  // made at all.
  const std::string_view name =
      file.TemporaryName().empty() ? BackupName.view() : std::string_view(file.TemporaryName());
  switch (file.FailedStep()) {
    case FileReplacement::Step::Creating: platform::RunError(file.Error(), "creating", name);
    case FileReplacement::Step::Flushing: platform::RunError(file.Error(), "flushing", name);
    case FileReplacement::Step::Renaming: platform::RunError(file.Error(), "renaming", name);
    default: platform::RunError(file.Error(), "writing", name);
  }
}

std::unique_ptr<FileReplacement> BaseSorter::MakeBackup() {
  // The copy gets the base's permissions before the base's text goes into
  // it, not those of the backup it replaces.
  auto backup = std::make_unique<FileReplacement>(BackupName);
  int err = 0;
  if (backup->ok() && !platform::CopyPermissions(BaseFileName, backup->TemporaryName(), &err)) {
    backup->Abandon();
    platform::RunError(err, "creating", backup->TemporaryName());
  }
  platform::File in;
  if (!in.Open(BaseFileName, platform::Access::Read, platform::Disposition::OpenExisting)) {
    backup->Abandon();
    platform::RunError(in.Error(), "opening", BaseFileName);
  }
  constexpr std::size_t kBlock = 64 * 1024;
  std::unique_ptr<char[]> buf(new char[kBlock]);
  for (;;) {
    const long n = in.Read(buf.get(), kBlock);
    if (n < 0) {
      backup->Abandon();
      platform::RunError(in.Error(), "reading", BaseFileName);
    }
    if (n == 0 || !backup->Write(std::string_view(buf.get(), static_cast<std::size_t>(n)))) break;
  }
  in.Close();
  if (!backup->Complete()) BackupNotWritten(*backup);
  return backup;
}
