#include "base/basereader.h"

#include "base/recordcheck.h"

#include <cstring>

#include "config/keys.h"
#include "frame/log.h"
#include "lang/language.h"
#include "lang/msgnames.h"
#include "platform/codes.h"
#include "platform/process.h"
#include "text/files.h"
#include "text/strings.h"

ShortStr BaseFileName;

namespace {

bool Contains(std::string_view line, std::string_view keyword) {
  return line.find(keyword) != std::string_view::npos;
}

enum : unsigned {
  kBirthDay = kKeyBirthDay,
  kAddress = kKeyAddress,
  kAka = kKeyAka,
  kComment = kKeyComment,
  kEnd = kKeyEnd,
};

// True when `word` stands in the line at i.
template <std::size_t N>
bool WordAt(std::string_view line, std::size_t i, const char (&word)[N]) {
  return line.size() - i >= N - 1 && std::memcmp(line.data() + i, word, N - 1) == 0;
}

// Which record keywords a line contains, found in one pass.  Every
// keyword begins with one of the capitals A, B, C and E; other bytes are
// passed over with one comparison.  Against a switch on every byte this
// takes SORT of 1,000,000 people from 0.66 s to 0.56 s (CPU 0.99 s to
// 0.84 s), medians of 9 alternating runs on an idle machine.
unsigned KeywordsIn(std::string_view line) {
  unsigned found = 0;
  const std::size_t n = line.size();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned letter = static_cast<unsigned char>(line[i]) - unsigned{'A'};
    if (letter > unsigned{'E' - 'A'}) continue;
    switch (line[i]) {
      case 'B': if (WordAt(line, i, "BirthDay")) found |= kBirthDay; break;
      case 'A':
        if (WordAt(line, i, "Address")) found |= kAddress;
        else if (WordAt(line, i, "Aka")) found |= kAka;
        break;
      case 'C': if (WordAt(line, i, "Comment")) found |= kComment; break;
      case 'E': if (WordAt(line, i, "End")) found |= kEnd; break;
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

// Appends bytes to a line, leaving out carriage returns, up to 255 bytes;
// true when bytes other than carriage returns were left out because the
// line was full.
bool AppendWithoutCr(ShortStr& line, const char* p, std::size_t n) {
  while (n > 0) {
    const void* cr = std::memchr(p, '\r', n);
    std::size_t run = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - p) : n;
    const std::size_t room = ShortStr::kMax - line.size();
    if (run > room) {
      line.append(std::string_view(p, room));
      return true;
    }
    line.append(std::string_view(p, run));
    if (!cr) return false;
    p += run + 1;
    n -= run + 1;
  }
  return false;
}

}  // namespace

BaseReader::BaseReader(std::string_view file_name) : buf_(new char[kBlock]()) {
  BaseFileName = file_name;
  if (!FileExists(BaseFileName)) FatalError(ExitCode::BaseMissing, Msg(msgBaseMissing, BaseFileName));
  if (!file_.Open(BaseFileName, platform::Access::Read, platform::Disposition::OpenExisting))
    FatalError(ExitCode::CannotOpen, Msg(msgCannotOpen, BaseFileName));
  charset_ = DetectCharset(file_, cfg::CharsetBase, &bom_, &lf_alone_);
  if (charset_ == Charset::Utf8) {
    Log(2, Msg(msgReadAsUtf8, BaseFileName).view());
    // The byte-order mark is no part of the text.
    if (bom_ && !SetRange(static_cast<std::int64_t>(kUtf8Bom.size()), -1)) platform::RunError(100);
  }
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

std::unique_ptr<BaseReader> BaseReader::OpenPart(std::string_view file_name) {
  std::unique_ptr<BaseReader> r(new BaseReader);
  r->buf_.reset(new char[kBlock]());
  if (!r->file_.Open(file_name, platform::Access::Read, platform::Disposition::OpenExisting))
    return nullptr;
  return r;
}

bool BaseReader::SetRange(std::int64_t from, std::int64_t to) {
  pos_ = len_ = 0;
  eof_ = ctrl_z_ = false;
  left_ = to < 0 ? -1 : to > from ? to - from : 0;
  line_no_ = 0;
  block_start_ = next_read_ = from;
  return file_.Seek(from);
}

std::int64_t BaseReader::FindSplit() {
  // Below this size one reader is done before a second would be started.
  constexpr std::int64_t kWorthSplitting = std::int64_t{1} << 20;
  // How far past the middle a boundary is looked for.
  constexpr std::int64_t kLookAhead = std::int64_t{1} << 20;
  // Only a reader that has read nothing yet is split: one that has (as at
  // a second record line of a list template) goes on where it is.
  if (next_read_ != 0 || eof_) return 0;
  // A UTF-8 base is read in one part, so its lines are counted.
  if (charset_ == Charset::Utf8) return 0;
  const std::int64_t size = FileSize();
  if (size < kWorthSplitting) return 0;
  std::int64_t split = 0;
  const std::int64_t middle = size / 2;
  if (SetRange(middle, std::min(size, middle + kLookAhead))) {
    // The first line from the middle on may be the tail of one: it is
    // passed over.  Lines are taken as the reader takes them.
    std::string_view line;
    bool first = true;
    while (!ctrl_z_ && ReadLine(line)) {
      // Only a line ended by its LF is whole.
      const bool whole = pos_ > 0 && buf_[pos_ - 1] == '\n';
      if (!whole) break;
      if (first) {
        first = false;
        continue;
      }
      if (!StartsRecord(line) && (KeywordsIn(line) & kEnd) != 0) {
        split = block_start_ + static_cast<std::int64_t>(pos_);
        break;
      }
    }
    // A Ctrl-Z on the way ends the text before the boundary: no split.
    if (ctrl_z_) split = 0;
  }
  if (!SetRange(0, -1)) split = 0;
  return split;
}

bool BaseReader::Fill() {
  if (eof_) return false;
  std::size_t want = kBlock;
  if (left_ >= 0 && static_cast<std::int64_t>(want) > left_) want = static_cast<std::size_t>(left_);
  long n = want > 0 ? file_.Read(buf_.get(), want) : 0;
  if (n < 0) {
    // An input error nothing handles.
    if (!hold_errors_) platform::RunError(DosError::ReadFault);
    input_failed_ = true;
    n = 0;
  }
  if (left_ >= 0) left_ -= n;
  block_start_ = next_read_;
  next_read_ += n;
  pos_ = 0;
  len_ = n > 0 ? static_cast<std::size_t>(n) : 0;
  // Ctrl-Z ends the text: what follows it is never read.
  if (const void* eot = std::memchr(buf_.get(), 0x1A, len_)) {
    len_ = static_cast<std::size_t>(static_cast<const char*>(eot) - buf_.get());
    eof_ = ctrl_z_ = true;
  }
  if (n == 0) eof_ = true;
  return len_ > 0;
}

bool BaseReader::ReadLine(std::string_view& line) {
  if (charset_ == Charset::Utf8) return ReadUtf8Line(line);
  // Most lines lie whole in the block and end with LF or CR LF: they are
  // used where they stand.
  const char* p = buf_.get() + pos_;
  const std::size_t avail = len_ - pos_;
  if (const void* lf = std::memchr(p, '\n', avail)) {
    const std::size_t run = static_cast<std::size_t>(static_cast<const char*>(lf) - p);
    const std::size_t end = run > 0 && p[run - 1] == '\r' ? run - 1 : run;
    if (std::memchr(p, '\r', end) == nullptr) {
      pos_ += run + 1;
      ++line_no_;
      cut_ = end > ShortStr::kMax;
      line = std::string_view(p, end).substr(0, ShortStr::kMax);
      return true;
    }
  }
  bool ok = ReadLineCopy(line_);
  line = line_.view();
  return ok;
}

bool BaseReader::ReadLineCopy(ShortStr& line) {
  line.clear();
  cut_ = false;
  bool started = false;  // some byte of this line was taken
  for (;;) {
    // The bytes before a Ctrl-Z still make a line.
    if (pos_ >= len_ && !Fill()) {
      if (started) ++line_no_;
      return started;
    }
    const char* p = buf_.get() + pos_;
    std::size_t avail = len_ - pos_;
    const void* lf = std::memchr(p, '\n', avail);
    std::size_t run = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - p) : avail;
    if (AppendWithoutCr(line, p, run)) cut_ = true;
    started = true;
    if (lf) {
      pos_ += run + 1;
      ++line_no_;
      return true;
    }
    pos_ += run;
  }
}

bool BaseReader::ReadUtf8Line(std::string_view& line) {
  // Up to this many bytes of a line are kept: more than 255 CP866
  // characters take in UTF-8.
  constexpr std::size_t kRawMax = 4 * ShortStr::kMax;
  raw_.clear();
  std::string_view text;
  bool have = false;  // the line is found
  bool in_block = false;  // and lies in the block as it is
  // Most lines lie whole in the block, ended by LF or CR LF: they are
  // turned over where they stand.
  if (pos_ < len_) {
    const char* p = buf_.get() + pos_;
    if (const void* lf = std::memchr(p, '\n', len_ - pos_)) {
      const std::size_t run = static_cast<std::size_t>(static_cast<const char*>(lf) - p);
      std::string_view whole(p, run);
      if (!whole.empty() && whole.back() == '\r') whole.remove_suffix(1);
      if (whole.find('\r') == std::string_view::npos) {
        pos_ += run + 1;
        text = whole.substr(0, kRawMax);
        have = in_block = true;
      }
    }
  }
  for (bool started = false; !have;) {
    if (pos_ >= len_ && !Fill()) {
      if (!started) return false;
      break;
    }
    const char* p = buf_.get() + pos_;
    const std::size_t avail = len_ - pos_;
    const void* lf = std::memchr(p, '\n', avail);
    const std::size_t run = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - p) : avail;
    for (std::size_t k = 0; k < run && raw_.size() < kRawMax; ++k)
      if (p[k] != '\r') raw_.push_back(p[k]);
    started = true;
    pos_ += run;
    if (lf) {
      ++pos_;
      have = true;
    }
  }
  if (!in_block) text = raw_;
  ++line_no_;
  line_.clear();
  char32_t lost = 0;
  if (Utf8ToCp866(text, line_, &lost) > 0 && !lost_told_) {
    lost_told_ = true;
    Log(1, Msg(msgCharacterLost, (BaseFileName + "#" + IntToText(static_cast<std::int32_t>(line_no_)) + "#" +
                                  CodePointName(lost)).view()).view());
  }
  line = line_.view();
  return true;
}

bool BaseReader::StartsRecord(std::string_view line) {
  return !line.empty() && line[0] != ';' && Contains(line, "Name");
}

bool BaseReader::HoldsKeyword(std::string_view text) { return KeywordsIn(text) != 0; }

unsigned BaseReader::KeywordsOf(std::string_view line) { return KeywordsIn(line.substr(0, ShortStr::kMax)); }

RecordLines::Step RecordLines::Take(std::string_view line) {
  line = line.substr(0, ShortStr::kMax);
  if (!open_) {
    if (!BaseReader::StartsRecord(line)) return Step::Outside;
    record_.Name.assign(SecondWordToEnd(line));
    record_.BirthDay.clear();
    record_.Address.clear();
    record_.Aka.clear();
    record_.Comment.clear();
    open_ = true;
    return Step::Begins;
  }
  const unsigned found = keywords_ = KeywordsIn(line);
  if (found & kBirthDay) record_.BirthDay.assign(SecondWord(line));
  if (found & kAddress) record_.Address.assign(SecondWord(line));
  if (found & kAka) record_.Aka.assign(SecondWordToEnd(line));
  if (found & kComment) {
    // Each Comment line adds a blank and its value; the first blank goes
    // when the record is complete.
    record_.Comment.push_back(' ');
    record_.Comment.append(SecondWordToEnd(line));  // cut at 255
  }
  if ((found & kEnd) == 0) return Step::Inside;
  Complete();
  return Step::Ends;
}

bool RecordLines::Finish() {
  if (open_) {
    Complete();
    return true;
  }
  record_ = BirthRecord();
  return false;
}

void RecordLines::Complete() {
  open_ = false;
  if (!record_.Comment.empty()) record_.Comment.assign(record_.Comment.view().substr(1));
}

bool BaseReader::Read() {
  // The record runs to its End line; a file that ends first ends it too,
  // so the last person of a cut-off file is not lost.  With a check, every
  // line and the record are handed to it on the way.
  std::string_view line;
  while (ReadLine(line)) {
    switch (lines_.Take(line)) {
      case RecordLines::Step::Outside:
        if (check_) check_->OutsideLine(line_no_, line, cut_);
        break;
      case RecordLines::Step::Begins:
        if (check_) check_->RecordBegins(line_no_, line, cut_);
        break;
      case RecordLines::Step::Inside:
        if (check_) check_->RecordLine(line_no_, line, cut_, lines_.Keywords());
        break;
      case RecordLines::Step::Ends:
        if (check_) {
          check_->RecordLine(line_no_, line, cut_, lines_.Keywords());
          check_->RecordEnds(lines_.Record(), true, line_no_);
        }
        return true;
    }
  }
  if (!lines_.Finish()) return false;
  if (check_) check_->RecordEnds(lines_.Record(), false, line_no_);
  return true;
}
