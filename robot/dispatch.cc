// One row per command: what the run does once start-up is through.  A
// command object is created, does its work and is destroyed; it reads its own
// configuration keys and logs its own closing message.
#include <memory>
#include <string_view>

#include "base/basesorter.h"
#include "commands/birthlists.h"
#include "commands/cardmaker.h"
#include "commands/requestscanner.h"
#include "commands/stationcheck.h"
#include "config/keys.h"
#include "frame/log.h"
#include "lang/language.h"
#include "lang/msgnames.h"
#include "platform/codes.h"
#include "robot/application.h"

namespace {

void Announce(std::string_view name) {
  Log(1, Msg(msgCommandStart, name).view());
  EmptyLine();
}

// Construct, Run, destroy.
template <class Command>
void RunCommand() {
  auto command = std::make_unique<Command>();
  command->Run();
}

// Construct, Load, Save, destroy.
template <class Sorter>
void RunSorter() {
  auto sorter = std::make_unique<Sorter>();
  sorter->Load();
  sorter->Save();
}

}  // namespace

int DispatchCommand(t_command command) {
  switch (command) {
    case t_command::ALL:
      Announce("ALL");
      RunCommand<AllList>();
      break;
    case t_command::BIRTHDAY:
      Announce("BiRTHDAY");
      RunCommand<MonthList>();
      break;
    case t_command::MGR:
      Announce("MGR");
      RunCommand<RequestScanner>();
      break;
    case t_command::CARD:
      Announce("CARD");
      RunCommand<CardMaker>();
      break;
    case t_command::SORT:
      Announce("SORT");
      RunSorter<BaseSorter>();
      break;
    case t_command::Debug:
      Announce("DEBUG");
      DumpConfiguration();
      Log(1, Msg(msgCommandDone).view());
      break;
    case t_command::CHECK: {
      Announce("CHECK");
      const std::int64_t problems = StationCheck().Run();
      Log(1, Msg(msgCommandDone).view());
      if (problems != 0) return ExitCode::CheckFailed;
      break;
    }
    case t_command::UNKNOWN:
      EmptyLine();
      Log(1, Msg(msgUnknownCommand).view());
      break;
  }
  return 0;
}
