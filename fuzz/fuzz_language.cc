// The language file: the input is MORVELT.LNG.  A file the decoder accepts
// must load, one it refuses must end the run with the language exit code
// and its line; every message of a loaded table is asked for with several
// arguments.
#include <cstdint>
#include <string>

#include "fuzz/harness.h"
#include "lang/langfile.h"
#include "lang/language.h"
#include "lang/loader.h"
#include "platform/codes.h"

namespace {

constexpr std::string_view kHarness = "language";

constexpr std::string_view kArguments[] = {
    "", "one", "one#two#three", "%S#%s#%S", "#", "##x##",
    "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
    "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
    "0123456789012345678901234567890123456789012345678901234#y",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::EnterScratch();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  fuzz::WriteFile("MORVELT.LNG", bytes);
  langfile::LangTable table;
  const bool accepted = langfile::Decode(bytes, &table) == langfile::DecodeStatus::kOk;
  const int code = fuzz::Guarded([&] {
    LoadLanguage("MORVELT.LNG");
    for (std::size_t n = 0; n <= table.Texts.size() + 1; ++n) {
      const int number = static_cast<int>(n);
      if (n >= 1 && n <= table.Texts.size()) {
        fuzz::Require(Msg(number) == table.Texts[n - 1], kHarness, "a message without argument is not its text");
      }
      for (std::string_view arg : kArguments) Msg(number, arg);
    }
  });
  if (accepted) {
    fuzz::Require(code == -1, kHarness, "a language file the decoder accepts does not load");
  } else {
    fuzz::Require(code == ExitCode::CannotOpen, kHarness, "a refused language file does not end with the language exit code");
  }
  FreeLanguage();
  return 0;
}
