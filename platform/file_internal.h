// Shared between the file layer's portable part and its system files.
#ifndef MORVELT_PLATFORM_FILE_INTERNAL_H_
#define MORVELT_PLATFORM_FILE_INTERNAL_H_

namespace platform {

// Remembers the error number that LastError() reports.
void RecordError(int err);
// The DOS run-time number of a system error code (errno on POSIX systems,
// GetLastError() on Win32).
int DosErrorOf(unsigned long system_code);

}  // namespace platform

#endif  // MORVELT_PLATFORM_FILE_INTERNAL_H_
