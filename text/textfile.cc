#include "text/textfile.h"

#include "platform/codes.h"
#include "platform/process.h"

namespace {
constexpr std::size_t kBlock = 16384;
}

TextReader::TextReader() : buf_(new char[kBlock]) {}
TextReader::~TextReader() = default;

bool TextReader::Open(std::string_view name) {
  Close();
  if (!file_.Open(name, platform::Access::Read, platform::Disposition::OpenExisting)) {
    error_ = file_.Error();
    return false;
  }
  return true;
}

void TextReader::Close() {
  file_.Close();
  pos_ = len_ = 0;
  eof_ = false;
  error_ = 0;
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
  if (pos_ < len_) return buf_[pos_] == 0x1A;
  return !Fill() || buf_[pos_] == 0x1A;
}

bool TextReader::ReadLine(ShortStr& line) {
  line.clear();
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
      len_ = pos_;
      return true;
    }
    ++pos_;
    if (c == '\n') return true;
    if (c == '\r') continue;
    line.push_back(c);  // cuts at 255
  }
}
