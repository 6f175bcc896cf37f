#include "base/basereader.h"

#include "frame/log.h"
#include "lang/language.h"
#include "lang/msgnames.h"
#include "text/files.h"
#include "text/strings.h"

ShortStr BaseFileName;

namespace {

bool Contains(std::string_view line, std::string_view keyword) {
  return line.find(keyword) != std::string_view::npos;
}

// The second blank word alone, and the second word to the end of the line.
ShortStr SecondWord(std::string_view line) { return WordRange(line, 2, 1); }
ShortStr SecondWordToEnd(std::string_view line) { return WordRange(line, 2, 255); }

}  // namespace

BaseReader::BaseReader(std::string_view file_name) {
  BaseFileName = file_name;
  if (!FileExists(BaseFileName)) FatalError(6, Msg(msgBaseMissing, BaseFileName));
  if (!file_.Open(BaseFileName)) FatalError(4, Msg(msgCannotOpen, BaseFileName));
}

BaseReader::~BaseReader() { Close(); }

void BaseReader::Close() { file_.Close(); }

bool BaseReader::StartsRecord(std::string_view line) {
  return !line.empty() && line[0] != ';' && Contains(line, "Name");
}

bool BaseReader::ApplyRecordLine(std::string_view line, BirthRecord& record) {
  if (Contains(line, "BirthDay")) record.BirthDay = SecondWord(line);
  if (Contains(line, "Address")) record.Address = SecondWord(line);
  if (Contains(line, "Aka")) record.Aka = SecondWordToEnd(line);
  if (Contains(line, "Comment")) {
    record.Comment.push_back(' ');
    record.Comment.append(SecondWordToEnd(line));  // cut at 255
  }
  return Contains(line, "End");
}

bool BaseReader::Read() {
  record_ = BirthRecord();
  if (!file_.IsOpen()) return false;
  ShortStr line;
  for (;;) {
    if (!file_.ReadLine(line)) return false;
    if (StartsRecord(line)) break;
  }
  record_.Name = SecondWordToEnd(line);
  // The record runs to its End line; a file that ends first ends it too,
  // so the last person of a cut-off file is not lost.
  while (file_.ReadLine(line)) {
    if (ApplyRecordLine(line, record_)) break;
  }
  if (!record_.Comment.empty())
    record_.Comment.assign(record_.Comment.view().substr(1));
  return true;
}
