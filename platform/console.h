// The console.  Texts are CP866; colours are PC text attributes (foreground
// in the low four bits, background in the high four).  The POSIX
// implementation shows the texts in UTF-8 whenever the locale's character
// set is UTF-8 (on a terminal, into a pipe or a file alike) and as the raw
// CP866 bytes otherwise; it turns attributes into ANSI sequences on a
// terminal only.  No implementation colours anything while the environment
// variable NO_COLOR is set to a non-empty value.
#ifndef MORVELT_PLATFORM_CONSOLE_H_
#define MORVELT_PLATFORM_CONSOLE_H_

#include <cstdint>
#include <string_view>

namespace platform {

bool ConsoleIsTerminal();
void ConsoleSetAttr(std::uint8_t attr);
std::uint8_t ConsoleAttr();
void ConsoleWrite(std::string_view cp866);
void ConsoleEndLine();
// Clears the screen and puts the cursor top left (only on a terminal).
void ConsoleClear();
// Restores the text mode the console had at start.
void ConsoleRestore();
// Leaves the console in its own default colours: the reset sequence on an
// ANSI terminal, the attribute found at start on a Win32 console.
void ConsoleResetColours();
// From a signal (or Win32 console control) handler, as the process ends:
// ends a key wait's raw input mode and resets the colours.  Only calls that
// are safe in a signal handler.
void ConsoleRestoreOnSignal();
// Waits for one key press when standard input and standard output are both
// terminals; returns at once otherwise.
void ConsoleWaitKey();
void ConsoleFlush();

}  // namespace platform

#endif  // MORVELT_PLATFORM_CONSOLE_H_
