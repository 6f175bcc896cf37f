// Run log, console output and the report of a failure that ends the run.
#ifndef MORVELT_FRAME_LOG_H_
#define MORVELT_FRAME_LOG_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "text/shortstr.h"

// 1 or 2; level-2 lines are written only when Screen.Debug is on.
extern int LogLevel;

// Marks the log as not open: failures reported before OpenLog write nothing
// into a log file.
void ResetLog();
void OpenLog(std::string_view name);
void CloseLog();
// One progress line: console (colour codes "~XX~" interpreted) and, without
// the codes and behind a time stamp, the run log.
void Log(int level, std::string_view text);
// One line into the log file only.
void LogRaw(std::string_view text);
// One line into the log file only, for the run-time error report: a failure
// to write it is ignored, since nothing would be left to report it.
void LogLastWords(std::string_view text);
// One console line in three colours by character class (0 means 7).
void WriteColored(std::uint8_t capital, std::uint8_t other, std::uint8_t punct,
                  std::string_view text);
void EmptyLine();
void WaitKey();
// "Error [ code ] : text" on the console and in the log, then the busy flag
// is dropped (not for code 8), the log closed and the process ended.
[[noreturn]] void FatalError(int code, std::string_view text);
// Appends the separator to `dir` when missing; ends the run with code 2 and
// msgDirMissing when the directory does not exist (an empty one is present).
void CheckDirectory(ShortStr& dir);

// Colour-code helpers, exposed for tests.
ShortStr StripColorCodes(std::string_view text);
// The attribute a colour code sets; `code` is the text between the markers.
std::uint8_t ColorCodeAttr(std::string_view code);
// A Log text taken apart for the console: runs of text, each written after
// setting the attribute `attr` when `set` is true.
struct ColorRun {
  bool set = false;
  std::uint8_t attr = 0;
  ShortStr text;
};
std::vector<ColorRun> SplitColorCodes(std::string_view text);

#endif  // MORVELT_FRAME_LOG_H_
