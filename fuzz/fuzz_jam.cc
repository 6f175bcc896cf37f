// A JAM area made from the input: the pieces are the header, index, text
// and last-read files.  Open, walk both ways reading every message, post
// one, delete one, reopen and walk.
#include <cstdint>
#include <filesystem>

#include "fuzz/areawalk.h"
#include "fuzz/harness.h"
#include "msgbase/jambase.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::EnterScratch();
  const auto parts = fuzz::SplitInput(data, size, 4);
  std::filesystem::create_directory("area");
  const char* const ext[] = {"jhr", "jdx", "jdt", "jlr"};
  for (int i = 0; i < 4; ++i) {
    if (!parts[i].empty()) fuzz::WriteFile(std::string("area/fuzz.") + ext[i], parts[i]);
  }
  const std::int64_t limit = 2 * static_cast<std::int64_t>(size) + 64;
  fuzz::Guarded([&] { fuzz::ExerciseArea<JamBase>("jam", "area/fuzz", limit); });
  return 0;
}
