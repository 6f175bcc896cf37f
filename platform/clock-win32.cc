// The clock from the Win32 API.  The local time comes from GetLocalTime and
// the system's time zone, never from the C run-time (which reads a TZ
// variable in its own format).
#include "platform/win32.h"

#include "platform/clock.h"

namespace platform {

namespace {

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kUnixEpoch = 116444736000000000LL;
constexpr std::int64_t kTicksPerSecond = 10000000LL;

LocalTime FromSystemTime(const SYSTEMTIME& st) {
  LocalTime r;
  r.year = st.wYear;
  r.month = st.wMonth;
  r.day = st.wDay;
  r.hour = st.wHour;
  r.minute = st.wMinute;
  r.second = st.wSecond > 59 ? 59 : st.wSecond;
  r.hundredths = st.wMilliseconds / 10;
  r.weekday = st.wDayOfWeek;
  return r;
}

std::int64_t Ticks(const FILETIME& ft) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) |
                                   ft.dwLowDateTime);
}

}  // namespace

LocalTime Now() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return FromSystemTime(st);
}

std::int64_t UnixTime() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  return (Ticks(ft) - kUnixEpoch) / kTicksPerSecond;
}

LocalTime ToLocal(std::int64_t unix_time) {
  std::uint64_t ticks = static_cast<std::uint64_t>(unix_time * kTicksPerSecond + kUnixEpoch);
  FILETIME utc{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc_st, local_st;
  if (!FileTimeToSystemTime(&utc, &utc_st)) return LocalTime();
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc_st, &local_st)) local_st = utc_st;
  // The weekday of the converted time, taken from its date.
  FILETIME local_ft;
  if (SystemTimeToFileTime(&local_st, &local_ft)) {
    SYSTEMTIME again;
    if (FileTimeToSystemTime(&local_ft, &again)) local_st.wDayOfWeek = again.wDayOfWeek;
  }
  local_st.wMilliseconds = 0;
  return FromSystemTime(local_st);
}

void SleepMs(unsigned milliseconds) { Sleep(milliseconds); }

std::uint32_t ClockSeed() {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  return static_cast<std::uint32_t>(Ticks(ft) / kTicksPerSecond) * 2654435761u ^
         static_cast<std::uint32_t>(counter.QuadPart) ^
         static_cast<std::uint32_t>(GetCurrentProcessId());
}

}  // namespace platform
