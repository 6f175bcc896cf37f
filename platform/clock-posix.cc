/*
 * Wraps POSIX clock calls: local time now with hundredths, Unix seconds, Unix seconds as local
 * time, a millisecond sleep, and a seed mixed from the clock and process id. Both local-time calls
 * go through FromTm, which turns struct tm offsets into calendar numbers.
 */
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "platform/clock.h"

namespace platform {

namespace {

LocalTime FromTm(const struct tm& t, int hundredths) {
  LocalTime r;
  r.year = t.tm_year + 1900;
  r.month = t.tm_mon + 1;
  r.day = t.tm_mday;
  r.hour = t.tm_hour;
  r.minute = t.tm_min;
  // A leap second, tm_sec 60, is shown as 59.
  r.second = t.tm_sec > 59 ? 59 : t.tm_sec;
  r.hundredths = hundredths;
  r.weekday = t.tm_wday;
  return r;
}

}  // namespace

LocalTime Now() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm t;
  localtime_r(&ts.tv_sec, &t);
  // 456789000 ns gives 45 hundredths.
  return FromTm(t, static_cast<int>(ts.tv_nsec / 10000000));
}

std::int64_t UnixTime() { return static_cast<std::int64_t>(::time(nullptr)); }

LocalTime ToLocal(std::int64_t unix_time) {
  time_t tt = static_cast<time_t>(unix_time);
  struct tm t;
  localtime_r(&tt, &t);
  return FromTm(t, 0);
}

void SleepMs(unsigned milliseconds) {
  struct timespec ts;
  ts.tv_sec = milliseconds / 1000;
  ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  // When interrupted, nanosleep stores the time left in ts, so the loop sleeps only the rest.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

std::uint32_t ClockSeed() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::uint32_t>(ts.tv_sec) * 2654435761u ^
         static_cast<std::uint32_t>(ts.tv_nsec) ^ static_cast<std::uint32_t>(getpid());
}

}  // namespace platform
