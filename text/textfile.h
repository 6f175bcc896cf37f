// Line reader for the system's text files: a line ends at LF, CR bytes are
// dropped wherever they stand, a Ctrl-Z byte ends the text, and a line longer
// than 255 bytes keeps its first 255 bytes.  Reads in blocks, so memory stays
// constant whatever the file's size.
#ifndef MORVELT_TEXT_TEXTFILE_H_
#define MORVELT_TEXT_TEXTFILE_H_

#include <memory>
#include <string_view>

#include "platform/file.h"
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
  bool IsOpen() const { return file_.IsOpen(); }
  // Reads the next line; false at the end of the text.  A read error ends
  // the run with run-time error 100.
  bool ReadLine(ShortStr& line);
  bool AtEnd();
  void Close();
  int Error() const { return error_; }

 private:
  bool Fill();

  platform::File file_;
  std::unique_ptr<char[]> buf_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool eof_ = false;  // end of file or Ctrl-Z seen
  int error_ = 0;
};

#endif  // MORVELT_TEXT_TEXTFILE_H_
