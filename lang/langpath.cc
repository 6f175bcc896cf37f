// Where the robot finds its language file: in the directory it runs in, or
// in the data directory of its installation.
#include <string>
#include <string_view>

#include "lang/language.h"
#include "platform/file.h"
#include "platform/process.h"
#include "text/files.h"

#ifndef MORVELT_DATA_FROM_BIN
#define MORVELT_DATA_FROM_BIN "../share/morvelt"
#endif

std::string FileBesideProgram(std::string_view program_path, std::string_view relative_dir,
                              std::string_view name) {
  std::size_t cut = program_path.size();
  while (cut > 0 && !platform::IsSeparator(program_path[cut - 1])) --cut;
  if (cut == 0) return std::string();
  std::string dir(program_path.substr(0, cut - 1));  // without its separator
  for (char& c : dir)
    if (platform::IsSeparator(c)) c = platform::Separator();
  auto at_top = [&dir] { return dir.empty() || dir.back() == ':'; };
  std::size_t pos = 0;
  while (pos <= relative_dir.size()) {
    std::size_t end = pos;
    while (end < relative_dir.size() && !platform::IsSeparator(relative_dir[end])) ++end;
    const std::string_view part = relative_dir.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == ".." && !at_top()) {
      std::size_t up = dir.size();
      while (up > 0 && !platform::IsSeparator(dir[up - 1])) --up;
      // "/usr" goes up to the root, which is kept as the empty text.
      dir.resize(up > 0 ? up - 1 : 0);
      continue;
    }
    if (part == "..") continue;  // nothing above the root
    dir += platform::Separator();
    dir += part;
  }
  dir += platform::Separator();
  dir += name;
  return dir;
}

std::string FindLanguageFile(std::string_view name) {
  if (FileExists(name)) return std::string(name);
  const std::string installed =
      FileBesideProgram(platform::ProgramPath(), MORVELT_DATA_FROM_BIN, name);
  if (!installed.empty() && FileExists(installed)) return installed;
  return std::string(name);
}
