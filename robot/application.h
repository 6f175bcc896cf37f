// The robot's program object: start-up, dispatch of the one command of the
// run, and shutdown.
#ifndef MORVELT_ROBOT_APPLICATION_H_
#define MORVELT_ROBOT_APPLICATION_H_

#include <cstdint>
#include <vector>

#include "text/shortstr.h"

enum class t_command : std::uint8_t { UNKNOWN = 0, ALL, BIRTHDAY, MGR, CARD, SORT, Debug, CHECK };

// Reads the arguments (without the program name): sets ConfigName and
// returns the command.  No arguments, "?" or "/?" show the usage screen,
// which ends the process.
t_command ParseCommandLine(const std::vector<ShortStr>& args);
// The command a first argument names (UNKNOWN when none).
t_command CommandOf(const ShortStr& arg);
void ShowBanner();
[[noreturn]] void ShowUsage();

class Application {
 public:
  // Start-up: language file, banner, command line, busy flag, configuration
  // with its base keys, run log.  Each failing step ends the process.
  explicit Application(const std::vector<ShortStr>& args);
  // Shutdown: configuration, run log with its footer, busy flag, language.
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Hands the run to the command's object.  When a message could not be
  // posted or stored, the last line says how many were and were not, and
  // the exit code becomes ExitCode::NotAllPosted.  A failure that spoiled no
  // message (the MSGID serial file, the card journal) ends the run with its
  // run-time error number once all else is done.
  // Gives the exit code of the run's end (13 when CHECK found problems).
  int Run();

 private:
  t_command command_ = t_command::UNKNOWN;
  int exit_code_ = 0;
};

// Beside the busy flag: the last MSGID serial the station handed out.
inline constexpr const char* kMsgIdSerialFileName = "MORVELT.SER";

// The per-command work of Run; one row per command (dispatch.cc).  Gives
// the exit code.
int DispatchCommand(t_command command);

#endif  // MORVELT_ROBOT_APPLICATION_H_
