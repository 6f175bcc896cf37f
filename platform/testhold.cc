// The hold tests put on a run (see HoldPoint): the same on every system.
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/process.h"

namespace platform {

void HoldPoint(std::string_view point) {
  const char* setting = std::getenv("MORVELT_TEST_HOLD");
  if (!setting) return;
  std::string_view holds(setting), hold;
  // Each '|'-separated hold is tried in turn: with "areaopen:a|baselocked:b" and point
  // "baselocked", the first prefix fails and the second leaves hold as "b".
  for (;;) {
    const std::size_t bar = holds.find('|');
    hold = holds.substr(0, bar);
    const std::size_t colon = hold.find(':');
    if (colon != std::string_view::npos && hold.substr(0, colon) == point) {
      hold.remove_prefix(colon + 1);
      break;
    }
    if (bar == std::string_view::npos) return;
    holds.remove_prefix(bar + 1);
  }
  const std::string file(hold);
  File at;
  // When the marker cannot be made, the run goes on without waiting.
  if (!at.Open(file + ".at", Access::Write, Disposition::CreateAlways)) return;
  at.Close();
  // 6000 sleeps of 10 ms make the one-minute limit.
  for (int i = 0; i < 6000 && PathExists(file); ++i) SleepMs(10);
}

}  // namespace platform
