#include "base/basesorter.h"

#include <algorithm>
#include <condition_variable>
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
#include "base/recordtext.h"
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
      if (!ReadsBackAsWritten(r.Record(), RecordLayout::Sorted)) unsafe[part].push_back(r.Record().Name);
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
