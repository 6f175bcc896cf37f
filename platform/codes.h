// The numbers a run ends with, which a sysop's batch files and schedulers
// test, and the DOS run-time error numbers that file failures and faults
// are reported with (on the screen, in the run log and as the exit code).
// Every layer names them from here.
#ifndef MORVELT_PLATFORM_CODES_H_
#define MORVELT_PLATFORM_CODES_H_

// Exit codes of a run; any other value is a run-time error number.
namespace ExitCode {
inline constexpr int Done = 0;
inline constexpr int DirectoryMissing = 2;  // a directory the run needs is missing
inline constexpr int ConfigMissing = 3;     // configuration missing or unreadable
inline constexpr int CannotOpen = 4;        // a file (area list, base, language file, ...) cannot be opened
inline constexpr int BaseMissing = 6;
inline constexpr int TemplateMissing = 7;
inline constexpr int Busy = 8;               // another copy is running (busy flag)
inline constexpr int NoAreaOrLog = 9;        // no area configured, or the run log is not writable
inline constexpr int NotAllPosted = 10;      // a message could not be posted or stored
inline constexpr int BaseHeld = 11;          // the base file is held by another run
inline constexpr int CheckFailed = 13;       // CHECK found problems
// A run that was told to stop: 128 + the POSIX signal number.
inline constexpr int HangUp = 129;     // SIGHUP; Win32: console closed, logoff, shutdown
inline constexpr int Interrupt = 130;  // SIGINT; Win32: Ctrl-C, Ctrl-Break
inline constexpr int Terminate = 143;  // SIGTERM
}  // namespace ExitCode

// DOS error numbers of file operations (2 to 17), the I/O errors (100 to
// 106) and the device errors (150 to 162) of the run-time library.
namespace DosError {
inline constexpr int FileNotFound = 2;
inline constexpr int PathNotFound = 3;
inline constexpr int TooManyOpenFiles = 4;
inline constexpr int AccessDenied = 5;
inline constexpr int InvalidHandle = 6;
inline constexpr int InvalidAccess = 12;
inline constexpr int InvalidDrive = 15;
inline constexpr int CurrentDirectory = 16;
inline constexpr int NotSameDevice = 17;
inline constexpr int ReadFault = 100;
inline constexpr int WriteFault = 101;
inline constexpr int FileNotOpen = 103;
inline constexpr int NotOpenForInput = 104;
inline constexpr int NotOpenForOutput = 105;
inline constexpr int WriteProtected = 150;  // the first device error
}  // namespace DosError

// Run-time error numbers of faults and failed operations.
namespace RuntimeError {
inline constexpr int DivisionByZero = 200;
inline constexpr int RangeCheck = 201;
inline constexpr int StackOverflow = 202;
inline constexpr int HeapOverflow = 203;
inline constexpr int FloatOverflow = 205;
inline constexpr int FloatUnderflow = 206;
inline constexpr int FloatError = 207;
inline constexpr int ArithmeticOverflow = 215;
inline constexpr int GeneralProtection = 216;
inline constexpr int AbstractCall = 217;
}  // namespace RuntimeError

#endif  // MORVELT_PLATFORM_CODES_H_
