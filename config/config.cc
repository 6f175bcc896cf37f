// MYCFG: the configuration file reader.
#include "config/config.h"

#include <memory>

#include "frame/busyflag.h"
#include "frame/log.h"
#include "lang/language.h"
#include "lang/msgnames.h"
#include "platform/codes.h"
#include "platform/console.h"
#include "platform/process.h"
#include "text/files.h"
#include "text/strings.h"
#include "text/textfile.h"

// Holds the name of the configuration file; OpenConfiguration and StationCheck open the file by
// this name.
ShortStr ConfigName;

namespace {

// The only word separator in configuration lines is the space.
const CharSet& Blank() {
  static const CharSet blank = MakeCharSet(" ");
  return blank;
}

// Owns the open configuration; it stays empty until OpenConfiguration or SetConfiguration fills
// it.
std::unique_ptr<CfgFile>& Holder() {
  static std::unique_ptr<CfgFile> holder;
  return holder;
}

// Blank word 2 of a line: the first word of the value.
ShortStr FirstValueWord(const ShortStr& line) { return ExtractWord(2, line.view(), Blank()); }

}  // namespace

CfgFile::CfgFile(std::string_view file_name) : file_name_(file_name) {
  // With an empty name nothing is loaded and the object holds no lines.
  if (file_name_.empty()) return;
  const Charset found = Load(CharsetChoice::Auto);
  if (!loaded_) return;
  // The key that names the file's own charset is ASCII, so it reads the
  // same in either; when it names the other one the file is read again.
  CharsetChoice forced = CharsetChoice::Auto;
  if (const ShortStr* line = FindKey("Charset.Config"))
    ParseCharsetChoice(FirstValueWord(*line).view(), &forced);
  // The file is read again only when Charset.Config names a charset other than the one detected;
  // for example, a file detected as CP866 with the key set to UTF-8 is reloaded as UTF-8.
  if (forced != CharsetChoice::Auto &&
      found != (forced == CharsetChoice::Utf8 ? Charset::Utf8 : Charset::Cp866))
    Load(forced);
}

Charset CfgFile::Load(CharsetChoice choice) {
  // Everything is cleared first, so a second Load replaces the earlier contents instead of adding
  // to them.
  lines_.clear();
  defines_.clear();
  lost_line_ = 0;
  lost_ = 0;
  TextReader reader;
  loaded_ = reader.Open(file_name_.view(), choice);
  // When the file cannot be opened, loaded_ is false and Cp866 is returned.
  if (!loaded_) return Charset::Cp866;
  ShortStr line;
  while (reader.ReadLine(line)) AddLine(line);
  reader.TakeLostCharacter(&lost_line_, &lost_);
  const Charset charset = reader.TextCharset();
  reader.Close();
  return charset;
}

void CfgFile::AddLine(const ShortStr& raw) {
  // A whole-line comment must start with ';' or '/' in the first column.
  if (raw.empty() || raw[0] == ';' || raw[0] == '/') return;
  ShortStr line = raw;
  std::size_t semicolon = line.view().find(';');
  // Everything after the first ';' is dropped, so a value can never contain ';'.
  if (semicolon != std::string_view::npos) line.resize(semicolon);
  line = StripLeadingBlanks(line.view());
  if (line.empty()) return;
  // A line holding "#DEFINE" anywhere, in any case, is a definition: word 2 is the name and words
  // 3 to 250 are the value. A definition without a name is dropped.
  if (FindText("#DEFINE", UpperCase866(line.view()).view()) > 0) {
    Define def{WordRange(line.view(), 2, 1), WordRange(line.view(), 3, 250)};
    if (!def.name.empty()) defines_.push_back(def);
    return;
  }
  // Defines are applied in the order they were given, and only to lines below them.
  for (const Define& def : defines_) {
    if (FindText(UpperCase866(def.name.view()).view(), UpperCase866(line.view()).view()) > 0) {
      ReplaceAll(line, def.name.view(), def.value.view());
    }
  }
  // A line that replacement has made empty is dropped.
  if (line.empty()) return;
  lines_.push_back(line);
}

const ShortStr* CfgFile::FindKey(std::string_view key) const {
  // The first line whose first word matches in CP866 upper case wins, so a later repeat of a key
  // is never read.
  ShortStr wanted = UpperCase866(key);
  for (const ShortStr& line : lines_) {
    if (UpperCase866(ExtractWord(1, line.view(), Blank()).view()) == wanted) return &line;
  }
  return nullptr;
}

ShortStr CfgFile::GetStr(std::string_view key, std::string_view def, int words) const {
  const ShortStr* line = FindKey(key);
  // The default is used only when the key is absent; a key given with no value yields an empty
  // string.
  if (!line) return ShortStr(def);
  return WordRange(line->view(), 2, words);
}

std::int32_t CfgFile::GetInt(std::string_view key, std::int32_t def) const {
  const ShortStr* line = FindKey(key);
  if (!line) return def;
  return NumberOrZero(FirstValueWord(*line).view());
}

bool CfgFile::GetBool(std::string_view key, bool def) const {
  const ShortStr* line = FindKey(key);
  if (!line) return def;
  ShortStr value = UpperCase866(FirstValueWord(*line).view());
  // True only when the first value letter is Y or 1: "yes" and "1" are true, while "no" and "2"
  // are false. A key given with no value is false, not the default.
  return !value.empty() && (value[0] == 'Y' || value[0] == '1');
}

void OpenConfiguration() {
  if (!FileExists(ConfigName.view())) {
    FatalError(ExitCode::ConfigMissing, Msg(msgConfigMissing, (CurrentDir() + ConfigName).view()).view());
  }
  auto file = std::make_unique<CfgFile>(ConfigName.view());
  // The file exists but could not be read.
  if (!file->Loaded()) {
    platform::ConsoleWrite("Error in unit MYCFG.");
    platform::ConsoleEndLine();
    // Nothing was done: the run stops with the configuration's code and
    // leaves no flag behind that would stop every later run.
    DropBusyFlag();
    platform::ExitProcess(ExitCode::ConfigMissing);
  }
  // Replaces any configuration that was open before.
  Holder() = std::move(file);
}

const CfgFile& Config() {
  static const CfgFile empty{std::string_view()};
  const auto& holder = Holder();
  // With no configuration open, an empty CfgFile is returned, so every getter gives its default.
  return holder ? *holder : empty;
}

void SetConfiguration(std::string_view file_name) {
  // Unlike OpenConfiguration, this neither checks that the file exists nor stops the run when
  // loading fails.
  Holder() = std::make_unique<CfgFile>(file_name);
}

// After this call, Config() returns the empty configuration again.
void CloseConfiguration() { Holder().reset(); }
