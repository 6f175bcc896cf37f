// Local clock, sleeping and the clock seed of the random generator.
#ifndef MORVELT_PLATFORM_CLOCK_H_
#define MORVELT_PLATFORM_CLOCK_H_

#include <cstdint>

namespace platform {

struct LocalTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0, hundredths = 0;
  int weekday = 0;  // 0 = Sunday
};

LocalTime Now();
// Seconds since 1 January 1970 UTC.
std::int64_t UnixTime();
// The local time of a Unix time.
LocalTime ToLocal(std::int64_t unix_time);
void SleepMs(unsigned milliseconds);
// A seed for a pseudo-random generator taken from the clock.
std::uint32_t ClockSeed();

}  // namespace platform

#endif  // MORVELT_PLATFORM_CLOCK_H_
