#include "base/basereader.h"

#include <cstring>

#include "frame/log.h"
#include "lang/language.h"
#include "lang/msgnames.h"
#include "platform/process.h"
#include "text/files.h"

ShortStr BaseFileName;

namespace {

bool Contains(std::string_view line, std::string_view keyword) {
  return line.find(keyword) != std::string_view::npos;
}

enum : unsigned { kBirthDay = 1, kAddress = 2, kAka = 4, kComment = 8, kEnd = 16 };

// The first letters of the record keywords.
struct FirstLetters {
  bool is[256] = {};
  constexpr FirstLetters() { is['A'] = is['B'] = is['C'] = is['E'] = true; }
};
constexpr FirstLetters kFirst;

// Which record keywords a line contains, found in one pass.
unsigned KeywordsIn(std::string_view line) {
  auto at = [&line](std::size_t i, std::string_view word) {
    return line.compare(i, word.size(), word) == 0;
  };
  unsigned found = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (!kFirst.is[static_cast<unsigned char>(line[i])]) continue;
    switch (line[i]) {
      case 'B': if (at(i, "BirthDay")) found |= kBirthDay; break;
      case 'A':
        if (at(i, "Address")) found |= kAddress;
        if (at(i, "Aka")) found |= kAka;
        break;
      case 'C': if (at(i, "Comment")) found |= kComment; break;
      case 'E': if (at(i, "End")) found |= kEnd; break;
      default: break;
    }
  }
  return found;
}

constexpr std::size_t kBlock = std::size_t{1} << 16;

// Where the second blank word of a line begins (the line's size when it
// has none): words are runs of bytes other than the blank, a tab included.
std::size_t SecondWordStart(std::string_view line) {
  std::size_t i = 0, n = line.size();
  while (i < n && line[i] == ' ') ++i;
  while (i < n && line[i] != ' ') ++i;
  while (i < n && line[i] == ' ') ++i;
  return i;
}

// The second blank word alone, and the second word to the end of the line
// without trailing blanks (WordRange with first word 2, count 1 and count
// to the end).
std::string_view SecondWord(std::string_view line) {
  std::size_t s = SecondWordStart(line), e = s;
  while (e < line.size() && line[e] != ' ') ++e;
  return line.substr(s, e - s);
}
std::string_view SecondWordToEnd(std::string_view line) {
  std::size_t s = SecondWordStart(line), e = line.size();
  while (e > s && line[e - 1] == ' ') --e;
  return line.substr(s, e - s);
}

// Appends bytes to a line, leaving out carriage returns (the line cuts at
// 255 bytes by itself).
void AppendWithoutCr(ShortStr& line, const char* p, std::size_t n) {
  while (n > 0 && line.size() < ShortStr::kMax) {
    const void* cr = std::memchr(p, '\r', n);
    std::size_t run = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - p) : n;
    line.append(std::string_view(p, run));
    if (!cr) return;
    p += run + 1;
    n -= run + 1;
  }
}

}  // namespace

BaseReader::BaseReader(std::string_view file_name) : buf_(new char[kBlock]) {
  BaseFileName = file_name;
  if (!FileExists(BaseFileName)) FatalError(6, Msg(msgBaseMissing, BaseFileName));
  if (!file_.Open(BaseFileName, platform::Access::Read, platform::Disposition::OpenExisting))
    FatalError(4, Msg(msgCannotOpen, BaseFileName));
}

BaseReader::~BaseReader() { Close(); }

void BaseReader::Close() {
  file_.Close();
  pos_ = len_ = 0;
  eof_ = true;
}

std::int64_t BaseReader::FileSize() {
  std::int64_t size = file_.IsOpen() ? file_.Size() : 0;
  return size > 0 ? size : 0;
}

bool BaseReader::Fill() {
  if (eof_) return false;
  long n = file_.Read(buf_.get(), kBlock);
  if (n < 0) platform::RunError(100);  // an input error nothing handles
  pos_ = 0;
  len_ = n > 0 ? static_cast<std::size_t>(n) : 0;
  // Ctrl-Z ends the text: what follows it is never read.
  if (const void* eot = std::memchr(buf_.get(), 0x1A, len_)) {
    len_ = static_cast<std::size_t>(static_cast<const char*>(eot) - buf_.get());
    eof_ = true;
  }
  if (n == 0) eof_ = true;
  return len_ > 0;
}

bool BaseReader::ReadLine(std::string_view& line) {
  // Most lines lie whole in the block and end with LF or CR LF: they are
  // used where they stand.
  if (pos_ < len_) {
    const char* p = buf_.get() + pos_;
    if (const void* lf = std::memchr(p, '\n', len_ - pos_)) {
      std::size_t run = static_cast<std::size_t>(static_cast<const char*>(lf) - p);
      std::string_view v(p, run);
      if (!v.empty() && v.back() == '\r') v.remove_suffix(1);
      if (!std::memchr(v.data(), '\r', v.size())) {
        pos_ += run + 1;
        line = v.substr(0, ShortStr::kMax);
        return true;
      }
    }
  }
  bool ok = ReadLineCopy(line_);
  line = line_.view();
  return ok;
}

bool BaseReader::ReadLineCopy(ShortStr& line) {
  line.clear();
  bool started = false;  // some byte of this line was taken
  for (;;) {
    // The bytes before a Ctrl-Z still make a line.
    if (pos_ >= len_ && !Fill()) return started;
    const char* p = buf_.get() + pos_;
    std::size_t avail = len_ - pos_;
    const void* lf = std::memchr(p, '\n', avail);
    std::size_t run = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - p) : avail;
    AppendWithoutCr(line, p, run);
    started = true;
    if (lf) {
      pos_ += run + 1;
      return true;
    }
    pos_ += run;
  }
}

bool BaseReader::StartsRecord(std::string_view line) {
  return !line.empty() && line[0] != ';' && Contains(line, "Name");
}

bool BaseReader::ApplyRecordLine(std::string_view line, BirthRecord& record) {
  line = line.substr(0, ShortStr::kMax);
  unsigned found = KeywordsIn(line);
  if (found & kBirthDay) record.BirthDay.assign(SecondWord(line));
  if (found & kAddress) record.Address.assign(SecondWord(line));
  if (found & kAka) record.Aka.assign(SecondWordToEnd(line));
  if (found & kComment) {
    record.Comment.push_back(' ');
    record.Comment.append(SecondWordToEnd(line));  // cut at 255
  }
  return (found & kEnd) != 0;
}

bool BaseReader::Read() {
  record_.Name.clear();
  record_.BirthDay.clear();
  record_.Address.clear();
  record_.Aka.clear();
  record_.Comment.clear();
  std::string_view line;
  for (;;) {
    if (!ReadLine(line)) return false;
    if (StartsRecord(line)) break;
  }
  record_.Name.assign(SecondWordToEnd(line));
  // The record runs to its End line; a file that ends first ends it too,
  // so the last person of a cut-off file is not lost.
  while (ReadLine(line)) {
    if (ApplyRecordLine(line, record_)) break;
  }
  if (!record_.Comment.empty())
    record_.Comment.assign(record_.Comment.view().substr(1));
  return true;
}
