// Template files: where they are found and how their lines are taken.
#include <string_view>

#include "config/keys.h"
#include "frame/log.h"
#include "lang/language.h"
#include "lang/msgnames.h"
#include "platform/codes.h"
#include "platform/file.h"
#include "templates/templates.h"
#include "text/charset.h"
#include "text/files.h"
#include "text/strings.h"
#include "text/textfile.h"

namespace {

[[noreturn]] void TemplateMissing(std::string_view full_name) {
  FatalError(ExitCode::TemplateMissing, Msg(msgTemplateMissing, full_name).view());
}

}  // namespace

// The check leaves cfg::TemplatePath ending in its separator. TemplateFileName depends on this,
// because it joins names onto the path directly.
const ShortStr& CheckTemplateDirectory() {
  CheckDirectory(cfg::TemplatePath);
  return cfg::TemplatePath;
}

ShortStr TemplateFileName(std::string_view name) { return cfg::TemplatePath + name; }

// A missing file and a directory both end the run through TemplateMissing.
void RequireTemplate(std::string_view full_name) {
  if (!FileExists(full_name) || platform::IsDirectory(full_name)) TemplateMissing(full_name);
}

void OpenTemplate(TextReader& reader, std::string_view full_name) {
  // A directory opens for reading on some systems but is no template.
  if (platform::IsDirectory(full_name) || !reader.Open(full_name, cfg::CharsetTemplates))
    TemplateMissing(full_name);
  if (reader.TextCharset() == Charset::Utf8) Log(2, Msg(msgReadAsUtf8, full_name).view());
}

// Returns false at the end of the text. A character the reader could not keep is logged as
// path#offset#code point name. An empty line becomes one blank, so it still counts as a line.
bool ReadTemplateLine(TextReader& reader, ShortStr& line) {
  if (!reader.ReadLine(line)) return false;
  long at = 0;
  char32_t lost = 0;
  if (reader.TakeLostCharacter(&at, &lost)) {
    Log(1, Msg(msgCharacterLost, (ShortStr(reader.Path()) + "#" + IntToText(static_cast<std::int32_t>(at)) +
                                  "#" + CodePointName(lost)).view()).view());
  }
  if (line.empty()) line = " ";
  return true;
}

// Appends to `lines` without clearing it first; an empty file adds nothing.
void LoadTemplate(std::string_view full_name, TemplateLines& lines) {
  TextReader reader;
  OpenTemplate(reader, full_name);
  ShortStr line;
  while (ReadTemplateLine(reader, line)) lines.push_back(line);
  reader.Close();
}
