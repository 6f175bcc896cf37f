#include "frame/busyflag.h"

#include "frame/log.h"
#include "lang/language.h"
#include "lang/msgnames.h"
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

void RaiseBusyFlag() {
  platform::File& flag = Flag();
  // Testing for the file and creating it are one step, so two copies started
  // at the same instant cannot both pass.
  if (flag.Open(kBusyFlagName, platform::Access::Write, platform::Disposition::CreateNew)) {
    raised = true;
    return;
  }
  if (FileExists(kBusyFlagName)) FatalError(8, Msg(msgBusyFlag, kBusyFlagName));
  platform::RunError(flag.Error() ? flag.Error() : 5);
}

void DropBusyFlag() {
  if (!raised) return;
  raised = false;
  Flag().Close();
  EraseFile(kBusyFlagName);
}

bool BusyFlagRaised() { return raised; }
