// Line reader for the system's text files: a line ends at LF, CR bytes are
// dropped wherever they stand, a Ctrl-Z byte ends the text, and a line longer
// than 255 bytes keeps its first 255 bytes.  Reads in blocks, so memory stays
// constant whatever the file's size.
//
// A reader may be asked to take the text as UTF-8 (see text/charset.h):
// the file's charset is then found when it opens, and a UTF-8 text is given
// line by line in CP866, a byte-order mark left out; the 255-byte cut then
// counts CP866 bytes.
#ifndef MORVELT_TEXT_TEXTFILE_H_
#define MORVELT_TEXT_TEXTFILE_H_

#include <memory>
#include <string_view>

#include <string>

#include "platform/file.h"
#include "text/charset.h"
#include "text/shortstr.h"

class TextReader {
 public:
  TextReader();
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // Opens for reading, shared (others may read and write).  False on failure;
  // Error() then gives the system's error number.
  bool Open(std::string_view name);
  // Opens as above, the text read in the charset `choice` asks for: with
  // Auto the file is read through once to recognise it.
  bool Open(std::string_view name, CharsetChoice choice);
  // The charset the text is read in.
  Charset TextCharset() const { return charset_; }
  // Once per file: true when a character of a UTF-8 text was read as "?"
  // (CP866 lacks it, or the bytes were not well-formed); `line` gets the
  // line it was first met on (counted from 1) and `cp` that character.
  bool TakeLostCharacter(long* line, char32_t* cp);
  bool IsOpen() const { return file_.IsOpen(); }
  // Reads the next line; false at the end of the text.  A read error ends
  // the run with run-time error 100.
  bool ReadLine(ShortStr& line);
  bool AtEnd();
  void Close();
  int Error() const { return error_; }
  // The name the file was opened by.
  const std::string& Path() const { return file_.Path(); }

 private:
  bool Fill();
  // The next line into raw_ as the file holds it, up to `max` bytes.
  bool ReadRawLine(std::size_t max);

  platform::File file_;
  std::unique_ptr<char[]> buf_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool eof_ = false;  // end of file or Ctrl-Z seen
  int error_ = 0;
  Charset charset_ = Charset::Cp866;
  std::string raw_;  // the line read last as the file holds it
  long line_no_ = 0;  // lines read (UTF-8 texts)
  long lost_line_ = 0;
  char32_t lost_ = 0;
  bool lost_told_ = false;
};

#endif  // MORVELT_TEXT_TEXTFILE_H_
