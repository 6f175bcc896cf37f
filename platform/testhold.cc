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
  const std::string_view hold(setting);
  const std::size_t colon = hold.find(':');
  if (colon == std::string_view::npos || hold.substr(0, colon) != point) return;
  const std::string file(hold.substr(colon + 1));
  File at;
  if (!at.Open(file + ".at", Access::Write, Disposition::CreateAlways)) return;
  at.Close();
  for (int i = 0; i < 6000 && PathExists(file); ++i) SleepMs(10);
}

}  // namespace platform
