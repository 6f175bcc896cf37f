// The console.  Texts are CP866; colours are PC text attributes (foreground
// in the low four bits, background in the high four).  On a terminal the
// POSIX implementation turns attributes into ANSI sequences and CP866 into
// UTF-8; into a file or pipe it writes the raw bytes without colours.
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
