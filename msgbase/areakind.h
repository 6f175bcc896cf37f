// The storage kinds an area list names, and the message base class of each.
#ifndef MORVELT_MSGBASE_AREAKIND_H_
#define MORVELT_MSGBASE_AREAKIND_H_

#include <cstdint>
#include <memory>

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

#endif  // MORVELT_MSGBASE_AREAKIND_H_
