// A JAM area made from the input: the pieces are the header, index, text
// and last-read files.  Open, walk both ways reading every message, post
// one, delete one, reopen and walk.
#include <cstdint>

#include "fuzz/areawalk.h"
#include "fuzz/harness.h"
#include "msgbase/areakind.h"
#include "msgbase/jambase.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::EnterScratch();
  fuzz::WriteAreaFiles(kAreaJam, data, size);
  const std::int64_t limit = 2 * static_cast<std::int64_t>(size) + 64;
  fuzz::Guarded([&] { fuzz::ExerciseArea<JamBase>("jam", "area/fuzz", limit); });
  return 0;
}
