// Start-up and shutdown of the robot, the command line and its screens.
#include "robot/application.h"

#include <string>
#include <string_view>

#include "commands/posting.h"
#include "config/config.h"
#include "config/keys.h"
#include "frame/busyflag.h"
#include "frame/log.h"
#include "lang/language.h"
#include "lang/msgnames.h"
#include "msgbase/ftnaddr.h"
#include "msgbase/msgidserial.h"
#include "platform/codes.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/version.h"
#include "text/charset.h"
#include "text/strings.h"

namespace {

// FindLanguageFile looks up this name when the language is loaded at start-up.
constexpr const char* kLanguageFile = "MORVELT.LNG";
// Used when no /C or -C option names a configuration file.
constexpr const char* kDefaultConfig = "MORVELT.CTL";

// The banner's logo, four rows of 15 characters drawn with CP866 double
// lines: "r" top left, "7" top right, "L" bottom left, "J" bottom right,
// "|" vertical, "T" up tee.
constexpr std::string_view kLogo[4] = {
    "r7  r7 7    r  ",
    "|L7rJ| L7  rJ  ",
    "| LJ |  L7rJ   ",
    "T    T   LJ    ",
};
// Each logo row must be 15 characters so the texts printed beside it line up.
static_assert(kLogo[0].size() == 15 && kLogo[1].size() == 15 && kLogo[2].size() == 15 &&
              kLogo[3].size() == 15);

// Swaps each letter code for its CP866 double-line character, following the key above. Any other
// character, such as a space, is copied as it is.
ShortStr LogoRow(std::string_view row) {
  ShortStr out;
  for (char c : row) {
    switch (c) {
      case 'r': out += '\xC9'; break;
      case '7': out += '\xBB'; break;
      case 'L': out += '\xC8'; break;
      case 'J': out += '\xBC'; break;
      case '|': out += '\xBA'; break;
      case 'T': out += '\xCA'; break;
      default: out += c; break;
    }
  }
  return out;
}

// " ────────── title" with ten CP866 box-drawing dashes.
ShortStr RuleLine(std::string_view title) {
  // A leading space, ten CP866 horizontal line characters, a space, then the title.
  ShortStr line(" ");
  line += ShortStr(10, '\xC4');
  line += ' ';
  line += title;
  return line;
}

}  // namespace

// The four logo rows are printed beside four text lines, then a 79-character rule and an empty
// line.
void ShowBanner() {
  ShortStr version("ver [ ");
  version += kProgramVersion;
  version += " ]";
  const std::string_view texts[4] = {
      "Morvelt - full BirthDay Robot.",
      version.view(),
      "Birthday lists, post cards and requests by netmail.",
      "Compiled at 6 Nov,2000 Mon 17:24",
  };
  platform::ConsoleClear();
  for (int i = 0; i < 4; ++i) {
    // Three spaces separate the logo from the text.
    WriteColored(7, 15, 9, (LogoRow(kLogo[i]) + "   " + texts[i]).view());
  }
  WriteColored(7, 15, 9, ShortStr(79, '\xC4').view());
  EmptyLine();
}

void ShowUsage() {
  auto line = [](std::string_view text) { WriteColored(7, 15, 8, text); };
  line(" use : MORVELT (command) [options]");
  EmptyLine();
  line(RuleLine("COMMAND :").view());
  line(" [A]LL        Make list of BirthDay.");
  line(" [B]IRTHDAY   Make list of BirthDay of this month.");
  line(" [M]GR        Scan message base for request.");
  line(" [C]ARD       Make post card.");
  line(" [S]ORT       Sort base.");
  // These two usage lines come from the loaded language file rather than fixed text.
  line((" " + Msg(msgUsageDebug)).view());
  line((" " + Msg(msgUsageCheck)).view());
  EmptyLine();
  line(RuleLine("OPTiONS :").view());
  line(" /C(file) Set configuration file name.");
  EmptyLine();
  line("-[ Press any key ]-");
  // The examples are shown after a key press, and then ShowUsage calls platform::ExitProcess with
  // ExitCode::Done.
  WaitKey();
  EmptyLine();
  line(RuleLine("EXAMPLEs :").view());
  line(" MORVELT.EXE A");
  line(" MORVELT.EXE MGR /Cmorve2.ctl");
  platform::ExitProcess(ExitCode::Done);
}

// Matches the whole argument after ASCII upper-casing, so "a" and "All" give ALL but "AL" gives
// UNKNOWN. DEBUG and CHECK have no one-letter forms.
t_command CommandOf(const ShortStr& arg) {
  struct Word {
    std::string_view word;
    t_command command;
  };
  static constexpr Word kWords[] = {
      {"ALL", t_command::ALL},   {"A", t_command::ALL},         {"BIRTHDAY", t_command::BIRTHDAY},
      {"B", t_command::BIRTHDAY}, {"MGR", t_command::MGR},      {"M", t_command::MGR},
      {"CARD", t_command::CARD}, {"C", t_command::CARD},        {"SORT", t_command::SORT},
      {"S", t_command::SORT},    {"DEBUG", t_command::Debug},   {"CHECK", t_command::CHECK},
  };
  ShortStr upper = UpperAscii(arg.view());
  for (const Word& w : kWords) {
    if (upper == w.word) return w.command;
  }
  return t_command::UNKNOWN;
}

// The first argument is always taken as the command. The other arguments are scanned only for the
// configuration option.
t_command ParseCommandLine(const std::vector<ShortStr>& args) {
  ConfigName.clear();
  for (const ShortStr& arg : args) {
    ShortStr upper = UpperAscii(arg.view());
    // Arguments that do not start with '-' or '/' are skipped.
    if (upper.empty() || (upper[0] != '-' && upper[0] != '/')) continue;
    // The name is taken from the upper-cased argument: "/Cmorve2.ctl" gives MORVE2.CTL. A later /C
    // replaces an earlier one.
    if (upper.size() >= 2 && upper[1] == 'C') ConfigName = upper.view().substr(2);
  }
  if (ConfigName.empty()) ConfigName = kDefaultConfig;
  if (args.empty()) ShowUsage();
  // "?" and "/?" show the usage screen, which calls platform::ExitProcess.
  if (args[0] == "?" || args[0] == "/?") ShowUsage();
  return CommandOf(args[0]);
}

Application::Application(const std::vector<ShortStr>& args) {
  // The language is loaded first because Msg texts are needed from here on, including for the
  // busy-flag error.
  LoadLanguage(FindLanguageFile(kLanguageFile));
  ShowBanner();
  command_ = ParseCommandLine(args);
  // The flag is raised before the MsgID serial file is set and before the configuration is read.
  const BusyFlag flag = RaiseBusyFlag();
  // Another running copy holds the flag, so the run ends with ExitCode::Busy.
  if (flag == BusyFlag::Busy) FatalError(ExitCode::Busy, Msg(msgBusyFlag, kBusyFlagName));
  // A stale flag is said on the console now and in the log once it is open.
  const bool stale = flag == BusyFlag::TakenOver;
  if (stale) Log(1, Msg(msgBusyFlagStale, kBusyFlagName).view());
  // Only the copy that holds the flag hands out serials from the file.
  SetMsgIdSerialFile(kMsgIdSerialFileName);
  // The log is reset before the configuration is read, and it is opened only after ReadBaseKeys
  // has set the log file name and the screen-debug switch.
  ResetLog();
  OpenConfiguration();
  ReadBaseKeys();
  // ScreenDebug raises the log level to 2, so the Log(2, ...) lines are also written.
  LogLevel = cfg::ScreenDebug ? 2 : 1;
  OpenLog(cfg::LogFileName.view());
  // The stale-flag line is repeated into the now-open log file with its color codes stripped.
  if (stale) LogRaw(StripColorCodes(Msg(msgBusyFlagStale, kBusyFlagName).view()).view());
  long line = 0;
  char32_t lost = 0;
  // A character the configuration reader could not keep is reported with the configuration name,
  // line number and code-point name, joined by '#'.
  if (Config().LostCharacter(&line, &lost)) {
    Log(1, Msg(msgCharacterLost, (ConfigName + "#" + IntToText(static_cast<std::int32_t>(line)) + "#" +
                                  CodePointName(lost)).view()).view());
  }
}

// The teardown order is configuration, log, busy flag, then language.
Application::~Application() {
  CloseConfiguration();
  CloseLog();
  DropBusyFlag();
  FreeLanguage();
}

// The configuration file name is logged at level 2 only, which is the screen-debug level.
int Application::Run() {
  Log(2, Msg(msgConfigFile, ConfigName.view()).view());
  exit_code_ = DispatchCommand(command_);
  // Any message that was not posted replaces the command's exit code with ExitCode::NotAllPosted.
  // The summary gets the two counts as "posted#not posted", for example "5#2".
  if (NotPostedCount() > 0) {
    const ShortStr counts = IntToText(PostedCount()) + "#" + IntToText(NotPostedCount());
    Log(1, Msg(msgPostSummary, counts.view()).view());
    exit_code_ = ExitCode::NotAllPosted;
  }
  // A MsgID serial file error is registered as a deferred run error together with the file's path.
  if (MsgIdSerialFileError() != 0)
    DeferRunError(MsgIdSerialFileError(), "writing", MsgIdSerialFilePath());
  // Called after the serial-file check so that a deferred error registered there is included.
  EndWithDeferredRunError();
  return exit_code_;
}
