#include "msgbase/squish_format.h"

namespace squish {

namespace {

// Where a line that starts at `pos` ends (its CR, NUL or the end of the
// text) and where the next one starts.
void FindLineEnd(std::string_view text, std::size_t pos, std::size_t* end, std::size_t* next) {
  std::size_t i = pos;
  while (i < text.size() && text[i] != '\r' && text[i] != '\0') ++i;
  *end = i;
  if (i >= text.size()) {
    *next = text.size();
  } else if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
    *next = i + 2;
  } else {
    *next = i + 1;
  }
}

}  // namespace

// --- Base header -----------------------------------------------------------

BaseHeader BaseHeader::New(std::string_view base) {
  BaseHeader h;
  h.SetLen(kBaseHeaderSize);
  h.SetUid(1);
  h.SetBase(base);
  h.SetEndFrame(kBaseHeaderSize);
  h.SetMaxMsg(65535);
  h.SetKeepDays(32767);
  h.SetSzSqhdr(kFrameHeaderSize);
  return h;
}

// --- Index record --------------------------------------------------------------

std::uint32_t NameHash(std::string_view name) {
  std::uint32_t h = 0;
  for (char c : name) {
    std::uint32_t b = static_cast<unsigned char>(c);
    if (b >= 'A' && b <= 'Z') b += 'a' - 'A';
    h = (h << 4) + b;
    std::uint32_t g = h & 0xF0000000u;
    if (g != 0) h = h | (g >> 24) | g;
  }
  return h & 0x7FFFFFFFu;
}

// --- Control information --------------------------------------------------------

ControlSplit SplitControlInfo(std::string_view text) {
  ControlSplit out;
  std::size_t pos = 0;
  out.body_start = text.size();
  while (pos < text.size()) {
    std::size_t end = 0, next = 0;
    FindLineEnd(text, pos, &end, &next);
    std::size_t len = end - pos;
    bool kludge = len > 0 && text[pos] == '\x01';
    // One byte stays reserved for the closing NUL.
    if (!kludge || len > kMaxKludgeLine || out.info.size() + len + 1 > kMaxClen) {
      out.body_start = pos;
      break;
    }
    out.info.append(text.substr(pos, len));
    pos = next;
  }
  out.info.push_back('\0');
  return out;
}

std::string ControlInfoToText(std::string_view info) {
  std::string out;
  std::string line;
  auto flush = [&] {
    if (!line.empty()) {
      out += line;
      out.push_back('\r');
    }
    line.clear();
  };
  for (std::size_t i = 0; i < info.size(); ++i) {
    char c = info[i];
    if (c == '\x01' && i > 0) flush();
    if (c != '\0') line.push_back(c);
  }
  flush();
  return out;
}

// --- Attributes ------------------------------------------------------------

std::uint32_t SquishAttrBit(std::uint32_t mask) {
  // The low 16 bits are those of a *.MSG header.
  if (mask >= 0x0001 && mask <= 0x0200) return mask;
  switch (mask) {
    case 0x0400: return 0x0800;   // file request
    case 0x0800: return 0x1000;   // return receipt request
    case 0x1000: return 0x2000;   // is a return receipt
    case 0x2000: return 0x4000;   // audit request
    case 0x4000: return 0x8000;   // file update request
    case 0x8000: return 0x10000;  // scanned
    default: return 0;
  }
}

}  // namespace squish
