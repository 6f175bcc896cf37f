// Small file and path helpers shared by the robot and the language compiler.
// Names may use "\" or "/" as separators; the platform layer resolves them.
#ifndef MORVELT_TEXT_FILES_H_
#define MORVELT_TEXT_FILES_H_

#include <string_view>

#include "text/shortstr.h"

// True when the path's attributes can be read (a directory counts too).
bool FileExists(std::string_view name);
// Deletes a file; a failure ends the run with the system's error number.
void EraseFile(std::string_view name);
// Byte copy of source into target; a failure of any step ends the run.
void CopyFileTo(std::string_view source, std::string_view target);
// Creates the file or cuts it to zero length; failures are ignored.
void TouchFile(std::string_view name);
// The current directory as a full path ending in the separator.
ShortStr CurrentDir();
// The part after the last separator or ':' (at most 64 bytes).
ShortStr JustFileName(std::string_view path);
// JustFileName without its last '.' and what follows; empty when the name
// has no '.' or its only '.' is its first byte.
ShortStr NameWithoutExt(std::string_view path);
void Pause(unsigned milliseconds);

#endif  // MORVELT_TEXT_FILES_H_
