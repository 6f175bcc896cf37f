// Shared between the file layer's portable part and its system files.
#ifndef MORVELT_PLATFORM_FILE_INTERNAL_H_
#define MORVELT_PLATFORM_FILE_INTERNAL_H_

#include <string>

namespace platform {

// Remembers the error number that LastError() reports.
void RecordError(int err);
// The DOS run-time number of a system error code (errno on POSIX systems,
// GetLastError() on Win32).
int DosErrorOf(unsigned long system_code);
// The system's code of the failure a system call just reported (errno,
// GetLastError()).
unsigned long CurrentSystemCode();
// POSIX systems: sets a lock of `type` (F_RDLCK, F_WRLCK) on the whole open
// file without waiting, a lock of the open file where the system has them
// (so a second open in the same process is refused too), else one of the
// process.  fcntl's result: 0, or -1 with errno.
int LockWholeFile(int fd, int type);

}  // namespace platform

#endif  // MORVELT_PLATFORM_FILE_INTERNAL_H_
