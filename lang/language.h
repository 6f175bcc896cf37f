// The language table: numbered console and log messages loaded from the
// binary language file that mvtlng writes.  Message names come from the
// generated "lang/msgnames.h".
#ifndef MORVELT_LANG_LANGUAGE_H_
#define MORVELT_LANG_LANGUAGE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/shortstr.h"

// The language file the robot loads: `name` in the current directory when
// it is there, otherwise `name` in the data directory of the installation,
// found relative to the running program (share/morvelt beside its bin/).
// When neither holds it the result is `name`, which the loader then reports
// as not found.
std::string FindLanguageFile(std::string_view name);
// The file `name` in the directory `relative_dir` (with "/" or "\"
// separators, ".." going up) taken from the directory of `program_path`;
// empty when `program_path` names no directory.
std::string FileBesideProgram(std::string_view program_path, std::string_view relative_dir,
                              std::string_view name);

// Loads the file once at start-up.  A missing, foreign or damaged file
// writes its error line to the console and ends the process.
void LoadLanguage(std::string_view name);
// Message `number` with its "%S" placeholders filled by the "#"-delimited
// words of `argument`.
ShortStr Msg(int number, std::string_view argument = {});
ShortStr OsName(std::uint32_t id);
// The number of messages the loaded file holds.
std::size_t MessageCount();
void FreeLanguage();

#endif  // MORVELT_LANG_LANGUAGE_H_
