// The area list: the text file that maps each area tag of the configuration
// to a storage kind and a path, and the plain text areas (kind T).
#ifndef MORVELT_POST_AREALIST_H_
#define MORVELT_POST_AREALIST_H_

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "msgbase/areakind.h"
#include "text/replacefile.h"
#include "text/shortstr.h"

struct AreaRec {
  ShortStr Name;          // the tag as the list writes it
  std::uint8_t Kind = 0;  // an AreaKind value
  ShortStr Path;
};

class AreaList {
 public:
  // Loads the list.  A missing or unreadable list, or an empty name, ends
  // the run with ExitCode::CannotOpen and msgAreaListMissing naming the file.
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

// A text area: each message replaces the whole file, its body lines
// written with CR LF.  The lines go into a temporary file beside it, which
// takes the file's place when the message is complete (Close), so the file
// always holds one whole message: the new one, or after any failure still
// the previous one.  A failure (the temporary file cannot be made or
// written, the replacement fails) removes the temporary file and ends the
// run with the run-time I/O error: at the first line written when the
// temporary file could not be made, otherwise when it happens.
class TextArea {
 public:
  explicit TextArea(std::string_view path);
  ~TextArea();  // Close
  TextArea(const TextArea&) = delete;
  TextArea& operator=(const TextArea&) = delete;

  void WriteLine(std::string_view line);
  // Puts the written lines in the file's place; harmless to repeat, also
  // after a failure (reported once).
  void Close();
  const ShortStr& Name() const { return name_; }

 private:
  [[noreturn]] void Failed();

  ShortStr name_;
  std::unique_ptr<FileReplacement> out_;
  bool failed_ = false;
};

#endif  // MORVELT_POST_AREALIST_H_
