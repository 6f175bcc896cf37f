// A Squish area made from the input: the pieces are the data, index and
// last-read files.  Open, walk both ways reading every message, post one,
// delete one, reopen and walk.
#include <cstdint>

#include "fuzz/areawalk.h"
#include "fuzz/harness.h"
#include "msgbase/areakind.h"
#include "msgbase/squish.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::EnterScratch();
  fuzz::WriteAreaFiles(kAreaSquish, data, size);
  const std::int64_t limit = 2 * static_cast<std::int64_t>(size) + 64;
  fuzz::Guarded([&] { fuzz::ExerciseArea<SquishBase>("squish", "area/fuzz", limit); });
  return 0;
}
