#include "msgbase/areakind.h"

#include "msgbase/jambase.h"
#include "msgbase/msgbase.h"
#include "msgbase/msgdir.h"
#include "msgbase/squish.h"

std::unique_ptr<MsgBase> NewAreaBase(std::uint8_t kind) {
  switch (kind) {
    case kAreaMsgDir: return std::make_unique<MsgDirBase>();
    case kAreaJam: return std::make_unique<JamBase>();
    case kAreaSquish: return std::make_unique<SquishBase>();
    default: return nullptr;
  }
}
