/*
 * Keeps the set of cards stored today in a text file with CRLF line ends, whose first line is
 * today's date. Load reads the whole file and fills keys_ only when that first line equals today_.
 * It also sets end_ to the offset just past the last complete line. Add then either appends at
 * end_, when the file on disk is today's, or writes a new file that starts with the date line;
 * only after that succeeds does it insert the key in memory. Load must run before Add, because
 * of_today_ and end_ decide where and how Add writes.
 */
#include "commands/cardjournal.h"

#include "platform/file.h"
#include "text/replacefile.h"
#include "text/strings.h"

namespace {

// A journal larger than this is no journal of this robot.
constexpr std::int64_t kMaxJournal = 16 * 1024 * 1024;

// Each byte below 0x20 becomes a blank, so a tab, CR or LF in a value cannot split a key into
// fields or a journal line into two; "a\tb" becomes "a b".
std::string Field(std::string_view value) {
  std::string out(value);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return out;
}

}  // namespace

std::string CardJournalPath(std::string_view log_file) {
  // Keeps everything up to the last backslash, slash or colon: "C:\LOG\RUN.LOG" gives
  // "C:\LOG\MORVELT.CRD". A bare "RUN.LOG" has no cut, so the result is "MORVELT.CRD" alone.
  const std::size_t cut = log_file.find_last_of("\\/:");
  const std::string_view dir = cut == std::string_view::npos ? std::string_view() : log_file.substr(0, cut + 1);
  return std::string(dir) + std::string(kCardJournalName);
}

CardJournal::CardJournal(std::string_view path, std::string_view today) : path_(path), today_(today) {}

void CardJournal::Load() {
  // Resets all state first, so a missing, empty, oversized or short-read file leaves an empty
  // journal that is not today's, and the next Add writes the file anew.
  keys_.clear();
  of_today_ = false;
  end_ = 0;
  platform::File file;
  if (!file.Open(path_, platform::Access::Read, platform::Disposition::OpenExisting)) return;
  const std::int64_t size = file.Size();
  if (size <= 0 || size > kMaxJournal) return;
  std::string text(static_cast<std::size_t>(size), '\0');
  if (file.Read(text.data(), text.size()) != static_cast<long>(size)) return;
  std::size_t at = 0;
  bool first = true;
  for (;;) {
    const std::size_t end = text.find("\r\n", at);
    // Bytes after the last CRLF, such as a line cut short by a stopped run, never become a key,
    // and end_ stays before them.
    if (end == std::string::npos) break;
    const std::string line = text.substr(at, end - at);
    if (first) {
      // A journal of another day returns with of_today_ false, no keys and end_ 0.
      if (line != today_) return;
      of_today_ = true;
      first = false;
    } else {
      keys_.insert(line);
    }
    at = end + 2;
    // With "15/03/2024\r\nECHO\t2:1/2\tBob\r\nEC", end_ becomes 12 and then 28; the trailing "EC"
    // is left behind end_.
    end_ = static_cast<std::int64_t>(at);
  }
}

std::string CardJournal::Key(std::string_view area, std::string_view name, std::string_view address) {
  // The fields are stored in the order area, address, name, not in argument order; only the area
  // is trimmed and upper-cased.
  return Field(UpperAscii(TrimBlanks(area).view()).view()) + "\t" + Field(address) + "\t" + Field(name);
}

bool CardJournal::Add(const std::string& key) {
  error_ = 0;
  const std::string line = key + "\r\n";
  // The key enters keys_ only after the disk write succeeds, so Has never reports a card that is
  // not on disk.
  if (!(of_today_ ? Append(line) : WriteAnew(line))) return false;
  keys_.insert(key);
  return true;
}

bool CardJournal::Append(const std::string& line) {
  platform::File file;
  if (!file.Open(path_, platform::Access::ReadWrite, platform::Disposition::OpenExisting)) {
    error_ = file.Error();
    return false;
  }
  // Behind the last whole line: a line a stopped run left cut short is
  // written over.
  const std::int64_t end = end_ + static_cast<std::int64_t>(line.size());
  // Seeking to end_ writes over any cut-short tail, and Truncate(end) drops bytes left beyond the
  // new line. On failure the file is cut back to end_, and a fixed code stands in when the file
  // reports no error.
  if (!file.Seek(end_) || !file.Write(line.data(), line.size()) || !file.Truncate(end) ||
      !file.Flush()) {
    error_ = file.Error() != 0 ? file.Error() : 101;
    file.Truncate(end_);
    file.Close();
    return false;
  }
  if (!file.Close()) {
    error_ = file.Error() != 0 ? file.Error() : 101;
    return false;
  }
  // end_ moves only after Close succeeds, so a failed close leaves the next append at the old
  // offset.
  end_ = end;
  return true;
}

bool CardJournal::WriteAnew(const std::string& line) {
  FileReplacement out(path_);
  const std::string head = today_ + "\r\n";
  if (!out.Write(head) || !out.Write(line) || !out.Commit()) {
    error_ = out.Error() != 0 ? out.Error() : 101;
    return false;
  }
  of_today_ = true;
  // The new file holds exactly the date line plus the first key, so end_ is the sum of their
  // sizes.
  end_ = static_cast<std::int64_t>(head.size() + line.size());
  return true;
}
