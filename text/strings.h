// Text operations on ShortStr.  Positions are 1-based byte positions, 0 means
// none.  No operation fails: out-of-range arguments give empty or unchanged
// results, and every result is cut at 255 bytes.
#ifndef MORVELT_TEXT_STRINGS_H_
#define MORVELT_TEXT_STRINGS_H_

#include <bitset>
#include <cstdint>
#include <string_view>

#include "text/shortstr.h"

// A set of byte values, used as delimiters or as a class of bytes.
using CharSet = std::bitset<256>;
CharSet MakeCharSet(std::string_view bytes);

// Blank words: maximal runs of bytes other than 0x20 (a tab is part of a word).
int WordPosition(std::string_view text, int n, int start);
ShortStr WordRange(std::string_view text, int first, int count);
// Delimited words: runs of bytes outside `delims`.
ShortStr ExtractWord(int n, std::string_view text, const CharSet& delims);
int WordCount(std::string_view text, const CharSet& delims);
// Words separated by blanks, tabs or ';'.
int CountFields(std::string_view text);

char UpAscii(char c);
ShortStr UpperAscii(std::string_view text);
char UpCase866(char c);
ShortStr UpperCase866(std::string_view text);
void UpperCase866InPlace(ShortStr& text);

ShortStr IntToText(std::int32_t value);
// True when `text` spells a signed 32-bit integer: optional leading blanks,
// optional sign, decimal digits or '$' and hex digits, nothing after.
bool ParseInteger(std::string_view text, std::int32_t* value);
std::int32_t TextToInt(std::string_view text);
std::int32_t NumberOrZero(std::string_view text);
ShortStr FloatText(double value, int decimals);

ShortStr StripChar(char mode, char c, std::string_view text);
ShortStr TrimChar(std::string_view text, char c);
ShortStr TrimBlanks(std::string_view text);
ShortStr StripLeadingBlanks(std::string_view text);

ShortStr PadRight(std::string_view text, int width);
ShortStr PadRightWith(std::string_view text, char fill, int width);
ShortStr RepeatText(std::string_view text, int n);
ShortStr FormatMask(std::string_view value, std::string_view mask, char fill);
ShortStr ReplaceChar(std::string_view text, char old_byte, char new_byte);
void ReplaceAll(ShortStr& text, std::string_view old_text, std::string_view new_text);
ShortStr ReplacedText(std::string_view text, std::string_view old_text, std::string_view new_text);
ShortStr CopyAfter(std::string_view text, int skip, int count);
ShortStr DeleteAfter(std::string_view text, int skip, int count);
ShortStr InsertAfter(std::string_view insert, std::string_view text, int skip);

// 1-based position of the first occurrence of `needle` in `text`, 0 if none.
int FindText(std::string_view needle, std::string_view text);

#endif  // MORVELT_TEXT_STRINGS_H_
