/*
 * Maps an area kind to its message base class and to the extensions of its files. AreaFileExts
 * returns views of static arrays, so the span stays valid after the call. A file name is the
 * dotted path from DottedAreaPath plus an extension in the platform's new-file case.
 */
#include "msgbase/areakind.h"

#include "msgbase/jambase.h"
#include "msgbase/msgbase.h"
#include "msgbase/msgdir.h"
#include "msgbase/squish.h"
#include "platform/file.h"

std::unique_ptr<MsgBase> NewAreaBase(std::uint8_t kind) {
  switch (kind) {
    case kAreaMsgDir: return std::make_unique<MsgDirBase>();
    case kAreaJam: return std::make_unique<JamBase>();
    case kAreaSquish: return std::make_unique<SquishBase>();
    default: return nullptr;
  }
}

std::span<const std::string_view> AreaFileExts(std::uint8_t kind) {
  using namespace areafile;
  static constexpr std::string_view kSquish[] = {kSquishData, kSquishIndex, kSquishLastRead};
  static constexpr std::string_view kJam[] = {kJamHeader, kJamIndex, kJamText, kJamLastRead};
  switch (kind) {
    case kAreaSquish: return kSquish;
    case kAreaJam: return kJam;
    default: return {};
  }
}

ShortStr DottedAreaPath(const ShortStr& path) {
  // "." is added only when missing, so "BASE" and "BASE." both give "BASE.".
  if (!path.empty() && path.back() == '.') return path;
  return path + ".";
}

ShortStr AreaFileName(const ShortStr& dotted, std::string_view ext) {
  return dotted + platform::NewFileCase(ext);
}
