/*
 * Holds one flag-file object for the whole run, created on first use inside Flag(). RaiseBusyFlag,
 * DropBusyFlag and BusyFlagRaised all work on that object, so a drop only ever deletes a flag this
 * run raised or took over.
 */
#include "frame/busyflag.h"

#include "platform/flagfile.h"
#include "platform/process.h"

namespace {

platform::FlagFile& Flag() {
  static platform::FlagFile flag;
  return flag;
}

}  // namespace

BusyFlag RaiseBusyFlag() {
  platform::FlagFile& flag = Flag();
  switch (flag.Raise(kBusyFlagName)) {
    case platform::FlagRaise::Created: return BusyFlag::Raised;
    case platform::FlagRaise::TakenOver: return BusyFlag::TakenOver;
    case platform::FlagRaise::Held: return BusyFlag::Busy;
    case platform::FlagRaise::Failed: break;
  }
  // Failed falls through to RunError, with 5 when the flag reports no error number.
  platform::RunError(flag.Error() ? flag.Error() : 5, "creating", flag.Path());
}

void DropBusyFlag() {
  platform::FlagFile& flag = Flag();
  if (!flag.IsHeld()) return;
  if (!flag.Drop()) platform::RunError(flag.Error() ? flag.Error() : 5, "deleting", flag.Path());
}

bool BusyFlagRaised() { return Flag().IsHeld(); }
