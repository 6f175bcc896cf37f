// The steps of LoadLanguage that do not end the process, so that the
// refusals can be examined without exiting.
#ifndef MORVELT_LANG_LOADER_H_
#define MORVELT_LANG_LOADER_H_

#include <cstdint>
#include <string_view>

#include "lang/langfile.h"
#include "text/shortstr.h"

enum class LoadStatus { kOk, kMissing, kForeign, kDamaged };

// Reads and checks the whole file.  A file that exists but cannot be opened
// or read ends the run through the run-time error report.
LoadStatus ReadLanguageFile(std::string_view name, langfile::LangTable* table);

// The console line for a refused file: "error [m_lng]: <name> not found."
// or "error [M_LNG]: Bad language file.(lng for <system name>)".
ShortStr LoadFailureLine(LoadStatus status, std::string_view name, std::uint32_t system_id);

#endif  // MORVELT_LANG_LOADER_H_
