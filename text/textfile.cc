/*
 * Reads a text file in blocks of kBlock bytes into buf_ and hands out lines through ReadRawLine,
 * which scans buf_ from pos_ to len_ and calls Fill whenever the block runs out. ReadLine either
 * copies that raw line into a ShortStr or, for a UTF-8 text, converts it to CP866 and keeps the
 * first character that could not be converted for TakeLostCharacter. A file must be opened before
 * reading, and Close resets all reading state, so one reader can be opened again.
 */
#include "text/textfile.h"

#include "platform/codes.h"
#include "platform/process.h"

namespace {
constexpr std::size_t kBlock = 16384;
// A UTF-8 line is kept up to this many bytes: more than 255 CP866
// characters take in any form.
constexpr std::size_t kRawMax = 4 * ShortStr::kMax;
}

TextReader::TextReader() : buf_(new char[kBlock]) {}
TextReader::~TextReader() = default;

bool TextReader::Open(std::string_view name) {
  // Clears the buffer position, end flags and lost-character record left by any previous file.
  Close();
  if (!file_.Open(name, platform::Access::Read, platform::Disposition::OpenExisting)) {
    error_ = file_.Error();
    return false;
  }
  return true;
}

bool TextReader::Open(std::string_view name, CharsetChoice choice) {
  if (!Open(name)) return false;
  bool bom = false;
  charset_ = DetectCharset(file_, choice, &bom);
  if (bom && charset_ == Charset::Utf8) {
    // The mark is no part of the text.
    char skip[3];
    if (file_.Read(skip, sizeof skip) != 3) platform::RunError(100, "reading", file_.Path());
  }
  return true;
}

bool TextReader::TakeLostCharacter(long* line, char32_t* cp) {
  if (lost_ == 0 || lost_told_) return false;
  lost_told_ = true;
  *line = lost_line_;
  *cp = lost_;
  return true;
}

void TextReader::Close() {
  file_.Close();
  pos_ = len_ = 0;
  eof_ = false;
  error_ = 0;
  charset_ = Charset::Cp866;
  line_no_ = lost_line_ = 0;
  lost_ = 0;
  lost_told_ = false;
}

bool TextReader::Fill() {
  if (eof_) return false;
  long n = file_.Read(buf_.get(), kBlock);
  if (n < 0) platform::RunError(DosError::ReadFault, "reading", file_.Path());
  if (n == 0) {
    eof_ = true;
    return false;
  }
  pos_ = 0;
  len_ = static_cast<std::size_t>(n);
  return true;
}

bool TextReader::AtEnd() {
  // A Ctrl-Z at the read position counts as the end without being consumed.
  if (pos_ < len_) return buf_[pos_] == 0x1A;
  return !Fill() || buf_[pos_] == 0x1A;
}

bool TextReader::ReadLine(ShortStr& line) {
  line.clear();
  if (charset_ != Charset::Utf8) {
    if (!ReadRawLine(ShortStr::kMax)) return false;
    line.assign(raw_);
    return true;
  }
  if (!ReadRawLine(kRawMax)) return false;
  ++line_no_;
  char32_t lost = 0;
  // Only the first lost character of the file is recorded; later ones still convert, but leave
  // lost_ and lost_line_ as they are.
  if (Utf8ToCp866(raw_, line, &lost) > 0 && lost_ == 0) {
    lost_ = lost;
    lost_line_ = line_no_;
  }
  return true;
}

bool TextReader::ReadRawLine(std::size_t max) {
  raw_.clear();
  if (AtEnd()) {
    eof_ = true;
    pos_ = len_;
    return false;
  }
  for (;;) {
    if (pos_ >= len_ && !Fill()) return true;
    char c = buf_[pos_];
    if (c == 0x1A) {  // Ctrl-Z ends the text; the line before it still counts
      eof_ = true;
      // Setting len_ to pos_ with eof_ set makes later AtEnd calls see the end instead of the
      // Ctrl-Z byte.
      len_ = pos_;
      return true;
    }
    ++pos_;
    if (c == '\n') return true;
    if (c == '\r') continue;
    // Bytes past max are dropped, but reading goes on to the LF, so the next call starts on the
    // next line.
    if (raw_.size() < max) raw_.push_back(c);
  }
}
