#include "frame/busyflag.h"

#include "platform/file.h"
#include "platform/process.h"
#include "text/files.h"

namespace {

platform::File& Flag() {
  static platform::File flag;
  return flag;
}
bool raised = false;

}  // namespace

bool RaiseBusyFlag() {
  platform::File& flag = Flag();
  // Testing for the file and creating it are one step, so two copies started
  // at the same instant cannot both pass.
  if (flag.Open(kBusyFlagName, platform::Access::Write, platform::Disposition::CreateNew)) {
    raised = true;
    return true;
  }
  if (FileExists(kBusyFlagName)) return false;
  platform::RunError(flag.Error() ? flag.Error() : 5);
}

void DropBusyFlag() {
  if (!raised) return;
  raised = false;
  Flag().Close();
  EraseFile(kBusyFlagName);
}

bool BusyFlagRaised() { return raised; }
