// The area list: the text file that maps each area tag of the configuration
// to a storage kind and a path, and the plain text areas (kind T).
#ifndef MORVELT_POST_AREALIST_H_
#define MORVELT_POST_AREALIST_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "text/shortstr.h"

enum AreaKind : std::uint8_t {
  kAreaText = 0,    // T: plain text file, rewritten on every message
  kAreaMsgDir = 1,  // M: directory of numbered *.MSG files
  kAreaJam = 2,     // J: JAM base
  kAreaSquish = 3,  // S: Squish base
};

struct AreaRec {
  ShortStr Name;          // the tag as the list writes it
  std::uint8_t Kind = 0;  // an AreaKind value
  ShortStr Path;
};

class AreaList {
 public:
  // Loads the list.  A missing or unreadable list, or an empty name, ends
  // the run with code 4 and message 8 naming the file.
  explicit AreaList(std::string_view file_name);

  // The first line whose tag matches `tag` (CP866 letters folded) fills
  // `rec`.  When that line's kind word is missing or names no known kind, or
  // the line gives no path, the area cannot be used and the result is
  // false, as for an unknown tag.  `rec` changes only on success.
  bool Find(std::string_view tag, AreaRec& rec) const;

  std::size_t Count() const { return lines_.size(); }

 private:
  std::vector<ShortStr> lines_;
};

// A text area: the file is created (or emptied) when the area is chosen, and
// each body line is written with CR LF.  When the file could not be created,
// the first line written ends the run with the run-time I/O error.
class TextArea {
 public:
  explicit TextArea(std::string_view path);
  ~TextArea();  // closes the file; errors on closing are ignored
  TextArea(const TextArea&) = delete;
  TextArea& operator=(const TextArea&) = delete;

  void WriteLine(std::string_view line);
  // Hands the buffered lines to the file and closes it; a failed write ends
  // the run with the run-time I/O error, a failed close is ignored.
  void Close();
  const ShortStr& Name() const { return name_; }

 private:
  void FlushBuffer();

  ShortStr name_;
  platform::File file_;
  int open_error_ = 0;
  std::vector<char> buf_;  // lines not yet handed to the file
};

#endif  // MORVELT_POST_AREALIST_H_
