/*
 * Converts text between CP866 and UTF-8 and decides which of the two a text is in. OpenSequence
 * and LeadBits hold the lead-byte rules that Utf8Check, Utf8ToCp866 and CharsetMixScan share, so
 * all three accept the same sequences. DetectCharset streams a file through Utf8Check, lets
 * ChooseCharset weigh the result against the configured choice, and rewinds the file so the caller
 * reads from its start. Both converters go through the kUpper table, one character at a time, and
 * AppendTextInForm uses Cp866ToUtf8 to write text back in a file's own form.
 */
#include "text/charset.h"

#include <cstring>
#include <memory>

#include "platform/file.h"
#include "text/strings.h"

namespace {

// The characters of CP866's upper half, 0x80 to 0xFF.
constexpr char16_t kUpper[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

// Each byte's top bit: an eight-byte word ANDed with it is nonzero exactly when some byte is 0x80
// or above.
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// What a lead byte opens: the number of continuation bytes and the range
// of the first one; false for a byte that cannot lead.
bool OpenSequence(unsigned char b, std::uint8_t& need, std::uint8_t& lo, std::uint8_t& hi) {
  // Continuation bytes range over 0x80-0xBF; only the first one after E0, ED, F0 or F4 is narrowed
  // below. Bytes 0x80-0xC1 and 0xF5-0xFF fall through to false.
  lo = 0x80;
  hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
  } else {
    return false;
  }
  return true;
}

// The value bits a lead byte brings in.
char32_t LeadBits(unsigned char b, std::uint8_t need) {
  // Keeps 5, 4 or 3 low bits; e.g. lead D0 with need 1 gives 0x10, and D0 9F then builds (0x10 <<
  // 6) | 0x1F = 0x41F.
  return need == 1 ? (b & 0x1Fu) : need == 2 ? (b & 0x0Fu) : (b & 0x07u);
}

}  // namespace

bool ParseCharsetChoice(std::string_view word, CharsetChoice* choice) {
  // The comparison ignores ASCII case because both sides are upper-cased.
  const ShortStr up = UpperAscii(word);
  if (up == "AUTO") {
    *choice = CharsetChoice::Auto;
  } else if (up == "CP866") {
    *choice = CharsetChoice::Cp866;
  } else if (up == "UTF-8" || up == "UTF8") {
    *choice = CharsetChoice::Utf8;
  } else {
    return false;
  }
  return true;
}

std::string_view CharsetChoiceName(CharsetChoice choice) {
  switch (choice) {
    case CharsetChoice::Cp866: return "CP866";
    case CharsetChoice::Utf8: return "UTF-8";
    // Auto, and any value the switch does not list, are named "Auto".
    default: return "Auto";
  }
}

bool Utf8Check::Feed(const char* p, std::size_t n) {
  std::size_t i = 0;
  // need_, lo_ and hi_ carry over between calls, so a sequence cut at a piece's end resumes in the
  // next Feed; once valid_ is false, later calls do nothing.
  while (valid_ && i < n) {
    if (need_ == 0) {
      // ASCII runs eight bytes at a time.
      while (i + 8 <= n) {
        std::uint64_t v;
        // memcpy reads the eight bytes with no alignment demand; a word with any high bit ends the
        // fast run, and the loop goes on byte by byte.
        std::memcpy(&v, p + i, 8);
        if ((v & kHighs) != 0) break;
        i += 8;
      }
      if (i >= n) break;
      const auto b = static_cast<unsigned char>(p[i++]);
      if (b < 0x80) continue;
      if (!OpenSequence(b, need_, lo_, hi_)) valid_ = false;
      continue;
    }
    const auto b = static_cast<unsigned char>(p[i++]);
    if (b < lo_ || b > hi_) {
      valid_ = false;
      break;
    }
    // Only the first continuation byte has a narrowed range; the rest are back to 0x80-0xBF.
    lo_ = 0x80;
    hi_ = 0xBF;
    // Only a completed sequence counts as multi-byte.
    if (--need_ == 0) multibyte_ = true;
  }
  return valid_;
}

bool Utf8Check::Finish() {
  if (need_ != 0) valid_ = false;
  return valid_;
}

Charset ChooseCharset(CharsetChoice choice, bool bom, bool valid_utf8, bool multibyte) {
  if (choice == CharsetChoice::Cp866) return Charset::Cp866;
  if (choice == CharsetChoice::Utf8) return Charset::Utf8;
  // Under Auto, text of ASCII alone is valid but holds no multi-byte sequence, so it stays CP866.
  return bom || (valid_utf8 && multibyte) ? Charset::Utf8 : Charset::Cp866;
}

Charset DetectCharset(platform::File& file, CharsetChoice choice, bool* bom, bool* lf_alone) {
  constexpr std::size_t kBlock = std::size_t{1} << 16;
  std::unique_ptr<char[]> buf(new char[kBlock]);
  Utf8Check check;
  bool starts_with_bom = false;
  bool first = true;
  bool read_ok = true;
  // With a forced choice only the byte-order mark is looked for.
  bool decided = choice != CharsetChoice::Auto;
  // When lf_alone is not wanted, the line-end search counts as done from the start.
  bool line_end_found = lf_alone == nullptr;
  bool lf_only = false;
  char before = 0;  // the byte before the block
  while (!decided || !line_end_found) {
    // The first read asks only for as many bytes as the byte-order mark, so the mark is compared
    // alone; those bytes are still fed to the check below.
    const long n = file.Read(buf.get(), first ? kUtf8Bom.size() : kBlock);
    if (n < 0) {
      read_ok = false;
      break;
    }
    if (n == 0) break;
    const std::size_t got = static_cast<std::size_t>(n);
    if (first) {
      starts_with_bom = std::string_view(buf.get(), got) == kUtf8Bom;
      if (starts_with_bom) decided = true;
      first = false;
    }
    // A Ctrl-Z ends the text: what follows it is never read.
    const void* eot = std::memchr(buf.get(), 0x1A, got);
    // len stops at the Ctrl-Z, so neither the line-end search nor the UTF-8 check sees what
    // follows it.
    const std::size_t len = eot ? static_cast<std::size_t>(static_cast<const char*>(eot) - buf.get()) : got;
    if (!line_end_found) {
      if (const void* lf = std::memchr(buf.get(), '\n', len)) {
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(lf) - buf.get());
        // An LF at a block's start looks back to the last byte of the block before; e.g. a block
        // ending in CR and the next starting with LF is CR LF, so lf_only stays false.
        lf_only = (at > 0 ? buf[at - 1] : before) != '\r';
        line_end_found = true;
      }
      if (len > 0) before = buf[len - 1];
    }
    // The first invalid byte settles Auto, so reading stops once the line end is also known; valid
    // text is read through to its end.
    if (!decided && !check.Feed(buf.get(), len)) decided = true;
    if (eot) break;
  }
  // The rewind happens on every path, and a failed one counts as a failed read.
  if (!file.Seek(0)) read_ok = false;
  if (bom) *bom = read_ok && starts_with_bom;
  if (lf_alone) *lf_alone = read_ok && lf_only;
  // After a failed read the charset is CP866 even when UTF-8 was forced.
  if (!read_ok) return Charset::Cp866;
  check.Finish();
  return ChooseCharset(choice, starts_with_bom, check.Valid(), check.HasMultibyte());
}

char32_t Cp866ToUnicode(unsigned char byte) { return byte < 0x80 ? byte : kUpper[byte - 0x80]; }

int UnicodeToCp866(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  // The two Cyrillic runs are computed: U+0416 gives 0x80 + 6 = 0x86, U+0441 gives 0xE0 + 1 =
  // 0xE1; anything else is searched in the table, first match wins.
  if (cp >= 0x0410 && cp <= 0x043F) return static_cast<int>(0x80 + (cp - 0x0410));
  if (cp >= 0x0440 && cp <= 0x044F) return static_cast<int>(0xE0 + (cp - 0x0440));
  for (int i = 0; i < 128; ++i)
    if (kUpper[i] == cp) return 0x80 + i;
  return -1;
}

std::size_t Utf8ToCp866(std::string_view text, ShortStr& out, char32_t* lost) {
  std::size_t lost_count = 0;
  auto put = [&](char32_t cp) {
    const int b = UnicodeToCp866(cp);
    if (b < 0) {
      ++lost_count;
      // Only the first lost character is kept, and only when the caller's value starts at 0.
      if (lost && *lost == 0) *lost = cp;
      out.push_back('?');
    } else {
      out.push_back(static_cast<char>(b));
    }
  };
  std::size_t i = 0;
  const std::size_t n = text.size();
  // Once out is full, the rest of text is neither converted nor counted as lost.
  while (i < n && out.size() < ShortStr::kMax) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      // A run of ASCII goes over as it is.
      std::size_t j = i + 1;
      while (j < n && static_cast<unsigned char>(text[j]) < 0x80) ++j;
      out.append(text.substr(i, j - i));
      i = j;
      continue;
    }
    std::uint8_t need = 0, lo = 0, hi = 0;
    if (!OpenSequence(b, need, lo, hi)) {
      put(0xFFFD);
      ++i;
      continue;
    }
    char32_t cp = LeadBits(b, need);
    std::size_t j = i + 1;
    bool ok = true;
    for (std::uint8_t k = 0; k < need; ++k, ++j) {
      if (j >= n) {
        ok = false;
        break;
      }
      const auto c = static_cast<unsigned char>(text[j]);
      if (c < lo || c > hi) {
        ok = false;
        break;
      }
      lo = 0x80;
      hi = 0xBF;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    // A broken sequence stands for one "?"; the byte that broke it starts
    // the next character.
    put(ok ? cp : 0xFFFD);
    // E.g. D0 41 gives "?" and then "A", since j still points at the 41.
    i = j;
  }
  return lost_count;
}

void Cp866ToUtf8(std::string_view text, std::string& out) {
  for (char ch : text) {
    const char32_t cp = Cp866ToUnicode(static_cast<unsigned char>(ch));
    // Every table value is below 0x10000, so two or three bytes suffice; e.g. U+0410 gives D0 90.
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
}

void AppendTextInForm(std::string_view text, bool utf8, bool lf_alone, std::string& out) {
  // Each run ends before a CR, which remove_prefix(cr + 1) drops; e.g. "a\r\nb" with lf_alone
  // gives "a\nb", and without it the whole text is one run.
  for (std::size_t cr; !text.empty(); text.remove_prefix(cr + 1)) {
    cr = lf_alone ? text.find('\r') : std::string_view::npos;
    const std::string_view run = text.substr(0, cr);
    if (utf8) {
      Cp866ToUtf8(run, out);
    } else {
      out.append(run);
    }
    if (cr == std::string_view::npos) break;
  }
}

ShortStr CodePointName(char32_t cp) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  ShortStr name("U+");
  // Four hex digits up to U+FFFF, five up to U+FFFFF, six beyond; e.g. 0xEB gives "U+00EB".
  int digits = cp > 0xFFFF ? (cp > 0xFFFFF ? 6 : 5) : 4;
  for (int d = digits - 1; d >= 0; --d) name.push_back(kHex[(cp >> (4 * d)) & 0xF]);
  return name;
}

void CharsetMixScan::Stray() {
  // Only the first stray byte's line is kept.
  if (mix_.cp866_line == 0) mix_.cp866_line = line_;
}

void CharsetMixScan::Feed(const char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned char>(p[i]);
    if (need_ != 0) {
      if (b >= lo_ && b <= hi_) {
        cp_ = (cp_ << 6) | (b & 0x3Fu);
        ++held_;
        lo_ = 0x80;
        hi_ = 0xBF;
        if (--need_ == 0) {
          // Only characters CP866 holds count as UTF-8 text: other
          // sequences are as likely CP866 signs that happen to form one.
          if (UnicodeToCp866(cp_) >= 0x80 && mix_.utf8_line == 0) mix_.utf8_line = held_line_;
        }
        continue;
      }
      // The open sequence breaks: its bytes were CP866.
      need_ = 0;
      // The stray is put on the line where the sequence began, and the breaking byte falls through
      // to be read afresh, as an LF, ASCII or a new lead.
      if (mix_.cp866_line == 0) mix_.cp866_line = held_line_;
    }
    // The line number goes up at the LF itself, so bytes after it belong to the next line.
    if (b == '\n') ++line_;
    if (b < 0x80) continue;
    std::uint8_t need = 0;
    // lo_ and hi_ are set here directly for the coming continuation byte; a byte that cannot lead
    // is a stray at once.
    if (OpenSequence(b, need, lo_, hi_)) {
      need_ = need;
      held_ = 1;
      cp_ = LeadBits(b, need);
      held_line_ = line_;
    } else {
      Stray();
    }
  }
}

CharsetMix CharsetMixScan::Finish() {
  if (need_ != 0) {
    need_ = 0;
    // A sequence cut off at the end of the text counts as stray bytes on its starting line.
    if (mix_.cp866_line == 0) mix_.cp866_line = held_line_;
  }
  mix_.mixed = mix_.utf8_line != 0 && mix_.cp866_line != 0;
  return mix_;
}

CharsetMix FindCharsetMix(std::string_view text) {
  CharsetMixScan scan;
  scan.Feed(text.data(), text.size());
  return scan.Finish();
}

bool FindFileCharsetMix(std::string_view file_name, CharsetMix* mix) {
  platform::File file;
  if (!file.Open(file_name, platform::Access::Read, platform::Disposition::OpenExisting)) return false;
  constexpr std::size_t kBlock = std::size_t{1} << 16;
  std::unique_ptr<char[]> buf(new char[kBlock]);
  CharsetMixScan scan;
  for (;;) {
    const long n = file.Read(buf.get(), kBlock);
    // A failed read gives false and leaves *mix untouched.
    if (n < 0) return false;
    if (n == 0) break;
    const std::size_t got = static_cast<std::size_t>(n);
    // A Ctrl-Z ends the text.
    const void* eot = std::memchr(buf.get(), 0x1A, got);
    scan.Feed(buf.get(), eot ? static_cast<std::size_t>(static_cast<const char*>(eot) - buf.get()) : got);
    if (eot) break;
  }
  *mix = scan.Finish();
  return true;
}
