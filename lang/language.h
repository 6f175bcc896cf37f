// The language table: numbered console and log messages loaded from the
// binary language file that mvtlng writes.  Message names come from the
// generated "lang/msgnames.h".
#ifndef MORVELT_LANG_LANGUAGE_H_
#define MORVELT_LANG_LANGUAGE_H_

#include <cstdint>
#include <string_view>

#include "text/shortstr.h"

// Loads the file once at start-up.  A missing, foreign or damaged file
// writes its error line to the console and ends the process.
void LoadLanguage(std::string_view name);
// Message `number` with its "%S" placeholders filled by the "#"-delimited
// words of `argument`.
ShortStr Msg(int number, std::string_view argument = {});
ShortStr OsName(std::uint32_t id);
void FreeLanguage();

#endif  // MORVELT_LANG_LANGUAGE_H_
