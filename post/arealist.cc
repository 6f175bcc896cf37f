/*
 * Loads the area list's lines once, dropping empty lines and those starting with ';', and answers
 * each tag lookup by scanning them in file order. TextArea sends every line through a
 * FileReplacement, and the first write or commit failure abandons that replacement and ends the
 * run.
 */
#include "post/arealist.h"

#include "frame/log.h"
#include "lang/language.h"
#include "lang/msgnames.h"
#include "platform/codes.h"
#include "platform/process.h"
#include "text/strings.h"
#include "text/textfile.h"

namespace {

// Only the first letter of the kind word counts, so "Squish", "S" and "jam" each name a kind.
bool KindFromWord(std::string_view word, std::uint8_t& kind) {
  if (word.empty()) return false;
  switch (UpCase866(word[0])) {
    case 'T': kind = kAreaText; return true;
    case 'M': kind = kAreaMsgDir; return true;
    case 'J': kind = kAreaJam; return true;
    case 'S': kind = kAreaSquish; return true;
    default: return false;
  }
}

}  // namespace

AreaList::AreaList(std::string_view file_name) {
  lines_.reserve(50);
  TextReader reader;
  if (file_name.empty() || !reader.Open(file_name))
    FatalError(ExitCode::CannotOpen, Msg(msgAreaListMissing, file_name).view());
  ShortStr line;
  while (reader.ReadLine(line)) {
    // Only a ';' in the first column makes a comment: a line beginning with a blank is kept.
    if (line.empty() || line[0] == ';') continue;
    lines_.push_back(line);
  }
  reader.Close();
}

bool AreaList::Find(std::string_view tag, AreaRec& rec) const {
  const ShortStr wanted = UpperCase866(tag);
  for (const ShortStr& line : lines_) {
    ShortStr name = WordRange(line.view(), 1, 1);
    if (UpperCase866(name.view()) != wanted) continue;
    std::uint8_t kind = 0;
    // A matching tag with a bad kind ends the search, so a later line with the same tag is never
    // tried.
    if (!KindFromWord(WordRange(line.view(), 2, 1).view(), kind)) return false;
    // Without a path the messages would land in the robot's own directory
    // (or in files named only by an extension there).
    const ShortStr path = WordRange(line.view(), 3, 1);
    if (path.empty()) return false;
    rec.Name = name;
    rec.Kind = kind;
    rec.Path = path;
    return true;
  }
  return false;
}

TextArea::TextArea(std::string_view path)
    : name_(path), out_(std::make_unique<FileReplacement>(name_.view())) {}

TextArea::~TextArea() { Close(); }

void TextArea::Failed() {
  const int err = out_->Error();
  out_->Abandon();  // the previous text stays whole
  failed_ = true;   // reported once: a later Close has nothing to put in place
  // 101 stands in when the replacement gives no error number.
  platform::RunError(err != 0 ? err : 101);
}

void TextArea::WriteLine(std::string_view line) {
  if (!out_->WriteLine(line)) Failed();
}

void TextArea::Close() {
  // Keeps a second Close, as from the destructor, from reporting again after Failed.
  if (failed_) return;
  if (!out_->Commit()) Failed();
}
