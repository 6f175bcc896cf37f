// The two charsets the station's own files may be written in: CP866, the
// robot's charset, and UTF-8, what editors on today's systems save.  The
// robot works in CP866 throughout; a file found (or configured) to be UTF-8
// is turned into CP866 line by line as it is read, and SORT turns the base
// back when it writes it.
//
// How a file is recognised.  A file is UTF-8 when it begins with the UTF-8
// byte-order mark, or when all of it is well-formed UTF-8 and it holds at
// least one multi-byte sequence; anything else is CP866 (a file of ASCII
// alone reads the same either way).  CP866 text is very rarely well-formed
// UTF-8: the letters А-Я and а-п (0x80-0xAF) are UTF-8 continuation bytes,
// so any of them that follows an ASCII byte (a blank, the start of a line),
// as the first letter of almost every Cyrillic word does, makes the file
// not UTF-8; no pair of two Cyrillic letters is a UTF-8 sequence at all
// (the two-byte lead bytes 0xC2-0xDF are CP866's box-drawing signs).
#ifndef MORVELT_TEXT_CHARSET_H_
#define MORVELT_TEXT_CHARSET_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/shortstr.h"

namespace platform {
class File;
}

enum class Charset : std::uint8_t { Cp866, Utf8 };
// What a charset key asks for: recognise the file's charset, or take it as
// the one named.
enum class CharsetChoice : std::uint8_t { Auto, Cp866, Utf8 };

// "Auto", "CP866" or "UTF-8" ("UTF8" too), without regard to ASCII case;
// false for any other word.
bool ParseCharsetChoice(std::string_view word, CharsetChoice* choice);
std::string_view CharsetChoiceName(CharsetChoice choice);

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Checks text for well-formed UTF-8 as it comes, in pieces of any size (a
// sequence may be cut between two pieces).  Overlong forms, surrogates and
// code points past U+10FFFF are not well-formed.
class Utf8Check {
 public:
  // False once the text so far is not well-formed; the bytes after the first
  // fault are not looked at.
  bool Feed(const char* p, std::size_t n);
  // The whole text was fed: a sequence cut off at its end is not well-formed.
  bool Finish();
  bool Valid() const { return valid_; }
  // Some multi-byte sequence was complete.
  bool HasMultibyte() const { return multibyte_; }

 private:
  bool valid_ = true;
  bool multibyte_ = false;
  std::uint8_t need_ = 0;  // continuation bytes still to come
  std::uint8_t lo_ = 0x80, hi_ = 0xBF;  // the range of the next one
};

// The charset a text is read in, given what the key asks for and what the
// text showed: forced by the key, else UTF-8 for a byte-order mark or for
// well-formed UTF-8 with a multi-byte sequence, else CP866.
Charset ChooseCharset(CharsetChoice choice, bool bom, bool valid_utf8, bool multibyte);
// Reads the open file from its start to decide (for Auto: up to the first
// byte that is not well-formed UTF-8, or through), then puts it back at its
// start.  `bom` (when given) tells whether the file begins with the
// byte-order mark, `lf_alone` (when given) whether its first line ends with
// LF alone (false for CR LF or a text without LF).  A read that fails gives
// CP866, the robot's own charset.
Charset DetectCharset(platform::File& file, CharsetChoice choice, bool* bom = nullptr,
                      bool* lf_alone = nullptr);

// The character a CP866 byte stands for (ASCII for the lower half).
char32_t Cp866ToUnicode(unsigned char byte);
// The CP866 byte for a character; -1 when CP866 has none.
int UnicodeToCp866(char32_t cp);

// Turns UTF-8 text into CP866, appended to `out` (which cuts at 255 bytes).
// A character CP866 lacks, and a byte that is not well-formed UTF-8 (as
// U+FFFD), becomes "?"; `lost` (when given and still 0) gets the first such
// character.  Gives the number of characters that became "?".
std::size_t Utf8ToCp866(std::string_view text, ShortStr& out, char32_t* lost = nullptr);
// Appends the UTF-8 form of CP866 text to `out`.
void Cp866ToUtf8(std::string_view text, std::string& out);

// Appends CP866 text to `out` as a file of another form holds it: turned
// into UTF-8 when `utf8`, and without its CR bytes when `lf_alone` (the
// file's lines end with LF alone).
void AppendTextInForm(std::string_view text, bool utf8, bool lf_alone, std::string& out);

// "U+0416": how a lost character is named in the log.
ShortStr CodePointName(char32_t cp);

// Whether a text mixes the two charsets: UTF-8 sequences of characters
// CP866 holds (Cyrillic letters, box-drawing signs) beside bytes above 0x7F
// that are no part of any well-formed UTF-8 sequence (CP866 letters), as a
// CP866 file gets when lines are added to it with a UTF-8 editor, or the
// other way round.  Neither charset reads such a file right.  Lines are
// counted from 1 (a line ends at LF); 0 means none was found.
struct CharsetMix {
  bool mixed = false;  // both kinds were found
  long utf8_line = 0;   // the first line with such a UTF-8 sequence
  long cp866_line = 0;  // the first line with such a stray byte
};
// Looks over text given in pieces (a sequence may be cut between two).
class CharsetMixScan {
 public:
  void Feed(const char* p, std::size_t n);
  // The whole text was fed.
  CharsetMix Finish();

 private:
  void Stray();
  CharsetMix mix_;
  long line_ = 1;
  std::uint8_t need_ = 0;  // continuation bytes still to come
  std::uint8_t lo_ = 0x80, hi_ = 0xBF;
  std::uint8_t held_ = 0;  // bytes of the open sequence so far
  char32_t cp_ = 0;
  long held_line_ = 0;  // the line the open sequence began on
};
CharsetMix FindCharsetMix(std::string_view text);
// The same for a file; false when it cannot be opened or read.
bool FindFileCharsetMix(std::string_view file_name, CharsetMix* mix);

#endif  // MORVELT_TEXT_CHARSET_H_
