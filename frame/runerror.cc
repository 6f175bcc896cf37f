/*
 * Maps run-time error numbers to texts and installs the handler that reports a run-time failure.
 * InstallErrorHandler registers ReportRunError as the platform's run-error hook, sets the fault
 * traps and stop handlers, and registers a colour reset for process exit. ReportRunError writes
 * the report to the console in three colours and then one line through LogLastWords. A file-scope
 * flag lets only the first report through.
 */
#include "frame/runerror.h"

#include <cstdlib>
#include <string>

#include "frame/log.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/process.h"
#include "text/strings.h"

namespace {

struct ErrorText {
  int code;
  const char* text;
};

// RunErrorText searches this table front to back; a code that is not listed gets the generic
// "Unknown runtime error #" text instead.
constexpr ErrorText kErrorTexts[] = {
    {0, "Normal termination"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many files open"},
    {5, "File is locked"},
    {6, "Error in file descriptor"},
    {12, "Error in file handler"},
    {15, "Error in drive number"},
    {16, "Couldn't erase current directory"},
    {17, "Couldn't rename to other drive"},
    {100, "Error reading from disk"},
    {101, "Error writing to disk"},
    {102, "No link between file and file descriptor"},
    {103, "File wasn't open"},
    {104, "File wasn't for input"},
    {105, "File wasn't open for output"},
    {106, "Error in value format"},
    {150, "Disk is locked for writing"},
    {151, "Unknown unit"},
    {152, "Disk not ready"},
    {153, "Unknown command"},
    {154, "Error in checksum"},
    {155, "Error in disk structure length"},
    {156, "Disk search error"},
    {157, "Unknown drive type"},
    {158, "Sector not found"},
    {159, "Out of paper on printer"},
    {160, "Device writing error"},
    {161, "Device reading error"},
    {162, "Hardware error"},
    {200, "Division by zero"},
    {201, "Range check error"},
    {202, "Stack overflow"},
    {203, "Not enough memory"},
    {204, "Error in pointer operation"},
    {205, "Floating point overflow"},
    {206, "Lost floating point"},
    {207, "Floating point error"},
    {208, "Overlay controller not found"},
    {209, "Overlay file reading error"},
    {215, "Ariphmetic overflow error"},
    {216, "General protection fault"},
};

constexpr std::uint8_t kLightGrey = 7;
constexpr std::uint8_t kLightRed = 12;
constexpr std::uint8_t kWhite = 15;

// Set by the first report, so any later call to ReportRunError returns at once and the report
// appears once.
bool reported = false;

// The report stays below the progress lines the run has written, so that
// they can still be read on a terminal: the screen is not cleared.
void ReportRunError(const platform::RunErrorInfo& info) {
  if (reported) return;
  reported = true;
  const ShortStr text = RunErrorText(info.code);
  std::string where;
  // The location is built only when a file is known; an empty operation reads as "using", so an
  // empty operation with file "a.txt" gives "using " and the full path of a.txt.
  if (!info.file.empty()) {
    where = info.operation.empty() ? std::string("using") : std::string(info.operation);
    where += ' ';
    where += platform::FullPath(info.file);
  }
  // The system's own reason: "File is locked" is nearly always a matter of
  // permissions on POSIX systems, and says nothing of a full disk.
  if (!where.empty() && !info.reason.empty()) {
    where += ": ";
    where += info.reason;
  }
  platform::ConsoleRestore();
  platform::ConsoleSetAttr(kLightRed);
  platform::ConsoleWrite("Sorry, critical error : ");
  platform::ConsoleSetAttr(kWhite);
  platform::ConsoleWrite(text.view());
  platform::ConsoleEndLine();
  platform::ConsoleSetAttr(kLightGrey);
  if (!where.empty()) {
    platform::ConsoleWrite("While " + where);
    platform::ConsoleEndLine();
  }
  platform::ConsoleWrite("Abort program !");
  platform::ConsoleEndLine();
  platform::ConsoleWrite("Please, send msg about this error to author.");
  platform::ConsoleEndLine();
  platform::ConsoleFlush();
  // For example, code 2 with no file gives "Run-time error 2 : File not found"; when a location
  // exists it follows in parentheses.
  std::string line = "Run-time error " + IntToText(info.code).str() + " : " + text.str();
  if (!where.empty()) line += " (" + where + ")";
  LogLastWords(line);
}

// Every end of the process leaves the console in its own default colours.
void ResetConsoleColour() { platform::ConsoleResetColours(); }

}  // namespace

// For example, 2 is found in the table, while 13 is not and yields "Unknown runtime error #13".
ShortStr RunErrorText(int code) {
  for (const ErrorText& e : kErrorTexts) {
    if (e.code == code) return e.text;
  }
  return ShortStr("Unknown runtime error #") + IntToText(code);
}

void InstallErrorHandler() {
  platform::SetRunErrorHook(ReportRunError);
  platform::InstallFaultTraps();
  platform::InstallStopHandlers();
  // std::atexit runs ResetConsoleColour at normal termination, through exit or a return from main.
  std::atexit(ResetConsoleColour);
}
