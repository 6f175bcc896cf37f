/*
 * Carries out word splitting, case folding, number conversion and editing on byte strings, each
 * result returned as a ShortStr. Most functions first pass their input through Cut, so positions
 * and counts agree with what a ShortStr of the same text would hold, and results built by append
 * are cut again by ShortStr itself. WordPosition and FindText give 1-based positions, while the
 * *After editors take a 0-based count of bytes to skip. WordRange builds on WordPosition,
 * CountFields on WordCount, TextToInt and NumberOrZero on ParseInteger, and the trim helpers on
 * StripChar.
 */
#include "text/strings.h"

#include <cmath>
#include <cstdio>

namespace {

// Positions past byte 255 are never seen, matching the cut a ShortStr would apply to the same
// input.
std::string_view Cut(std::string_view s) {
  return s.size() > ShortStr::kMax ? s.substr(0, ShortStr::kMax) : s;
}

}  // namespace

CharSet MakeCharSet(std::string_view bytes) {
  CharSet set;
  for (char c : bytes) set.set(static_cast<unsigned char>(c));
  return set;
}

int WordPosition(std::string_view text, int n, int start) {
  text = Cut(text);
  int len = static_cast<int>(text.size());
  // Any n below 1, or a start outside 1..len, gives 0 (none).
  if (len == 0 || n <= 0 || start < 1 || start > len) return 0;
  // between starts true, so a word counts at start even in mid-word: ("abcd", 1, 3) gives 3.
  bool between = true;
  int count = 0;
  for (int i = start; i <= len; ++i) {
    if (text[static_cast<size_t>(i - 1)] == ' ') {
      between = true;
    } else if (between) {
      between = false;
      if (++count == n) return i;
    }
  }
  return 0;
}

ShortStr WordRange(std::string_view text, int first, int count) {
  text = Cut(text);
  int s = WordPosition(text, first, 1);
  if (s == 0) return ShortStr();
  // Counting restarts at s, where the first word is word 1, so the word after the range is number
  // count + 1. A negative count, or one of 255 or more, leaves e at 0, and the range then runs to
  // the end.
  int e = count >= 0 && count < 255 ? WordPosition(text, count + 1, s) : 0;
  if (e == 0) e = static_cast<int>(text.size()) + 1;
  --e;
  while (e > s && text[static_cast<size_t>(e - 1)] == ' ') --e;
  return ShortStr(text.substr(static_cast<size_t>(s - 1), static_cast<size_t>(e - s + 1)));
}

ShortStr ExtractWord(int n, std::string_view text, const CharSet& delims) {
  text = Cut(text);
  if (n <= 0) return ShortStr();
  int count = 0;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && delims.test(static_cast<unsigned char>(text[i]))) ++i;
    if (i >= text.size()) break;
    size_t start = i;
    while (i < text.size() && !delims.test(static_cast<unsigned char>(text[i]))) ++i;
    if (++count == n) return ShortStr(text.substr(start, i - start));
  }
  return ShortStr();
}

int WordCount(std::string_view text, const CharSet& delims) {
  text = Cut(text);
  int count = 0;
  bool in_word = false;
  for (char c : text) {
    bool d = delims.test(static_cast<unsigned char>(c));
    // A word is counted on each change from a delimiter (or the start) to a non-delimiter byte.
    if (!d && !in_word) ++count;
    in_word = !d;
  }
  return count;
}

int CountFields(std::string_view text) {
  // A function-local static, built on first use and reused on later calls.
  static const CharSet kFieldDelims = MakeCharSet(" \t;");
  return WordCount(text, kFieldDelims);
}

char UpAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

ShortStr UpperAscii(std::string_view text) {
  ShortStr r(text);
  for (size_t i = 0; i < r.size(); ++i) r[i] = UpAscii(r[i]);
  return r;
}

char UpCase866(char ch) {
  unsigned char c = static_cast<unsigned char>(ch);
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
  // Each branch shifts one byte range by a fixed offset; bytes outside those ranges and ASCII a..z
  // come back unchanged, so the length is kept.
  if (c >= 0xA0 && c <= 0xAF) return static_cast<char>(c - 0x20);
  if (c >= 0xE0 && c <= 0xEF) return static_cast<char>(c - 0x50);
  if (c == 0xF1) return static_cast<char>(0xF0);
  return ch;
}

void UpperCase866InPlace(ShortStr& text) {
  for (size_t i = 0; i < text.size(); ++i) text[i] = UpCase866(text[i]);
}

ShortStr UpperCase866(std::string_view text) {
  ShortStr r(text);
  UpperCase866InPlace(r);
  return r;
}

ShortStr IntToText(std::int32_t value) {
  // Digits from the right; the magnitude as unsigned so that the smallest
  // value has one too.
  char buf[16];
  char* p = buf + sizeof buf;
  // The magnitude is negated in unsigned arithmetic: for INT32_MIN, 0u - 0x80000000 is 0x80000000,
  // which prints as 2147483648 before the '-' is added.
  std::uint32_t v = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (value < 0) *--p = '-';
  return ShortStr(std::string_view(p, static_cast<std::size_t>(buf + sizeof buf - p)));
}

bool ParseInteger(std::string_view text, std::int32_t* value) {
  text = Cut(text);
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool neg = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    neg = text[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < text.size() && text[i] == '$') {
    hex = true;
    ++i;
  }
  // Nothing after the blanks, sign or '$' means no digits, so "", "-" and "$" all fail.
  if (i >= text.size()) return false;
  long long v = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * (hex ? 16 : 10) + d;
    // Stops as soon as the value passes 2^32, which keeps the long long from growing without bound
    // on long digit strings; the exact range is checked below.
    if (v > 0x100000000LL) return false;
  }
  if (neg) v = -v;
  // For example "$FFFFFFFF" accumulates 4294967295, which is above 0x7FFFFFFF, and gives -1.
  if (hex && !neg && v > 0x7FFFFFFF && v <= 0xFFFFFFFFLL) {
    // A hexadecimal text may spell the bit pattern of a negative number.
    v -= 0x100000000LL;
  }
  if (v < INT32_MIN || v > INT32_MAX) return false;
  *value = static_cast<std::int32_t>(v);
  return true;
}

std::int32_t TextToInt(std::string_view text) {
  std::int32_t v = 0;
  // Blanks on both sides are trimmed first, so " 42 " gives 42, and any text that does not parse
  // gives 0.
  return ParseInteger(TrimChar(text, ' ').view(), &v) ? v : 0;
}

std::int32_t NumberOrZero(std::string_view text) {
  std::int32_t v = 0;
  if (text.empty()) return 0;
  // No trimming here: leading blanks are still allowed by ParseInteger, but " 42 " fails on its
  // trailing blank and gives 0.
  return ParseInteger(text, &v) ? v : 0;
}

ShortStr FloatText(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 18) decimals = 18;
  double scale = std::pow(10.0, decimals);
  // 1.25 scaled by 10 is 12.5; round gives 13, so the result is 1.3, and -2.5 at 0 decimals
  // becomes -3.
  double r = std::round(value * scale) / scale;  // half away from zero
  if (r == 0) r = 0;                             // no "-0"
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, r);
  return StripLeadingBlanks(buf);
}

ShortStr StripChar(char mode, char c, std::string_view text) {
  text = Cut(text);
  // The mode letter is folded with UpAscii, so 'b' acts as 'B'. An unknown letter returns the text
  // unchanged.
  switch (UpAscii(mode)) {
    case 'L': {
      size_t i = 0;
      while (i < text.size() && text[i] == c) ++i;
      return ShortStr(text.substr(i));
    }
    case 'R': {
      size_t n = text.size();
      while (n > 0 && text[n - 1] == c) --n;
      return ShortStr(text.substr(0, n));
    }
    case 'B':
      // Both ends, done as a left strip followed by a right strip of that result.
      return StripChar('R', c, StripChar('L', c, text).view());
    case 'A': {
      ShortStr r;
      for (char x : text)
        if (x != c) r.push_back(x);
      return r;
    }
    default:
      return ShortStr(text);
  }
}

ShortStr TrimChar(std::string_view text, char c) { return StripChar('B', c, text); }
ShortStr TrimBlanks(std::string_view text) { return StripChar('B', ' ', text); }
ShortStr StripLeadingBlanks(std::string_view text) { return StripChar('L', ' ', text); }

ShortStr PadRightWith(std::string_view text, char fill, int width) {
  ShortStr r(text);
  // A width at or below the current size leaves the text as it is; the text is never shortened.
  if (width > static_cast<int>(r.size())) r.resize(static_cast<size_t>(width), fill);
  return r;
}

ShortStr PadRight(std::string_view text, int width) { return PadRightWith(text, ' ', width); }

ShortStr RepeatText(std::string_view text, int n) {
  ShortStr r;
  if (text.empty()) return r;
  // The loop also stops once the result is full, so a large n costs no more than 255 bytes of
  // appends.
  for (int i = 0; i < n && r.size() < ShortStr::kMax; ++i) r.append(text);
  return r;
}

ShortStr FormatMask(std::string_view value, std::string_view mask, char fill) {
  ShortStr r;
  size_t v = 0;
  for (char m : Cut(mask)) {
    // Each placeholder takes the next byte of value, or fill once value runs out: "0102" through
    // "##/##/####" gives "01/02/____".
    if (m == '!' || m == '#' || m == '*') {
      r.push_back(v < value.size() ? value[v++] : fill);
    } else {
      r.push_back(m);
    }
  }
  return r;
}

ShortStr ReplaceChar(std::string_view text, char old_byte, char new_byte) {
  ShortStr r(text);
  for (size_t i = 0; i < r.size(); ++i)
    if (r[i] == old_byte) r[i] = new_byte;
  return r;
}

void ReplaceAll(ShortStr& text, std::string_view old_text, std::string_view new_text) {
  if (old_text.empty()) return;
  // Matching ignores case: both the pattern and the text are folded with UpCase866, while the
  // copied bytes keep their own case.
  ShortStr old_up = UpperCase866(old_text);
  size_t from = 0;  // search starts here (0-based)
  while (from < text.size()) {
    // The text is folded again on each pass because the last replacement changed it. Folding keeps
    // the length, so at indexes the unfolded text too.
    ShortStr folded = UpperCase866(text.view());
    size_t at = folded.view().find(old_up.view(), from);
    if (at == std::string_view::npos) break;
    ShortStr result(text.view().substr(0, at));
    result.append(new_text);
    // The search resumes after the inserted text, so new_text is never searched again: "banana"
    // with "a" to "aa" ends as "baanaanaa".
    size_t after = result.size();
    result.append(text.view().substr(at + old_up.size()));
    text = result;
    // Once the cut has filled the string, no search position is left, and the loop stops.
    if (after >= ShortStr::kMax) break;
    from = after;
  }
}

ShortStr ReplacedText(std::string_view text, std::string_view old_text, std::string_view new_text) {
  ShortStr r(text);
  ReplaceAll(r, old_text, new_text);
  return r;
}

ShortStr CopyAfter(std::string_view text, int skip, int count) {
  text = Cut(text);
  if (skip < 0) skip = 0;
  // skip is 0-based, so ("abc", 3, 1) starts past the end and gives "". substr clamps an over-long
  // count to the bytes that remain.
  if (count <= 0 || static_cast<size_t>(skip) >= text.size()) return ShortStr();
  return ShortStr(text.substr(static_cast<size_t>(skip), static_cast<size_t>(count)));
}

ShortStr DeleteAfter(std::string_view text, int skip, int count) {
  text = Cut(text);
  if (skip < 0) skip = 0;
  if (count <= 0 || static_cast<size_t>(skip) >= text.size()) return ShortStr(text);
  ShortStr r(text.substr(0, static_cast<size_t>(skip)));
  // When end reaches or passes the text's end, nothing follows the deleted part.
  size_t end = static_cast<size_t>(skip) + static_cast<size_t>(count);
  if (end < text.size()) r.append(text.substr(end));
  return r;
}

ShortStr InsertAfter(std::string_view insert, std::string_view text, int skip) {
  text = Cut(text);
  if (skip < 0) skip = 0;
  // A skip past the end appends insert at the end: ("XY", "abc", 9) gives "abcXY".
  size_t at = static_cast<size_t>(skip) < text.size() ? static_cast<size_t>(skip) : text.size();
  ShortStr r(text.substr(0, at));
  r.append(insert);
  r.append(text.substr(at));
  return r;
}

int FindText(std::string_view needle, std::string_view text) {
  // An empty needle counts as not found, although find would match it at 0. Neither argument is
  // cut here.
  if (needle.empty()) return 0;
  size_t at = text.find(needle);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}
