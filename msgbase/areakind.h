// The storage kinds an area list names, the message base class of each,
// and the files a Squish or JAM area is made of.
#ifndef MORVELT_MSGBASE_AREAKIND_H_
#define MORVELT_MSGBASE_AREAKIND_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "text/shortstr.h"

class MsgBase;

enum AreaKind : std::uint8_t {
  kAreaText = 0,    // T: plain text file, rewritten on every message
  kAreaMsgDir = 1,  // M: directory of numbered *.MSG files
  kAreaJam = 2,     // J: JAM base
  kAreaSquish = 3,  // S: Squish base
};

// The message base class of an area kind (M, J or S); nullptr for a text
// area or an unknown kind.
std::unique_ptr<MsgBase> NewAreaBase(std::uint8_t kind);

// The files of a Squish and of a JAM area are named by the area's path, a
// "." unless the path ends with one, and one of these extensions, which the
// formats give in upper case.  A new file takes the letter case of the
// platform (platform::NewFileCase); an existing one is found in any case.
namespace areafile {
inline constexpr std::string_view kSquishData = "SQD";
inline constexpr std::string_view kSquishIndex = "SQI";
inline constexpr std::string_view kSquishLastRead = "SQL";
inline constexpr std::string_view kJamHeader = "JHR";
inline constexpr std::string_view kJamIndex = "JDX";
inline constexpr std::string_view kJamText = "JDT";
inline constexpr std::string_view kJamLastRead = "JLR";
}  // namespace areafile

// The extensions of every file of an area of this kind; none for a *.MSG
// directory, a text area or an unknown kind.
std::span<const std::string_view> AreaFileExts(std::uint8_t kind);
// The area's path with its ".".
ShortStr DottedAreaPath(const ShortStr& path);
// The name of the file of the area at `dotted` (a path with its ".") with
// the extension `ext`, in the letter case of a new file.
ShortStr AreaFileName(const ShortStr& dotted, std::string_view ext);

#endif  // MORVELT_MSGBASE_AREAKIND_H_
