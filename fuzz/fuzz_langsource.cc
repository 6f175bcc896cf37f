// The language compiler: the input is a language source.  The language
// file it writes must load, with one text per message line of the source,
// in order.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "lang/langfile.h"
#include "lang/loader.h"
#include "langc/compiler.h"
#include "text/textfile.h"

namespace {
constexpr std::string_view kHarness = "langsource";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::EnterScratch();
  fuzz::WriteFile("MORVELT.SRC", std::string_view(reinterpret_cast<const char*>(data), size));
  const int code = fuzz::Guarded([] { CompileSource("MORVELT.SRC"); });
  fuzz::Require(code == -1, kHarness, "compiling a source that exists ends the program");
  std::vector<ShortStr> expected;
  fuzz::Guarded([&] {
    TextReader reader;
    fuzz::Require(reader.Open("MORVELT.SRC"), kHarness, "the source does not open");
    ShortStr line;
    while (reader.ReadLine(line)) {
      if (!IsCommentLine(line.view())) expected.push_back(SplitMessageLine(line.view()).text);
    }
  });
  langfile::LangTable table;
  LoadStatus status = LoadStatus::kMissing;
  fuzz::Guarded([&] { status = ReadLanguageFile("MORVELT.LNG", &table); });
  fuzz::Require(status == LoadStatus::kOk, kHarness, "the language file the compiler wrote does not load");
  fuzz::Require(table.Texts == expected, kHarness, "the language file does not hold the source's messages in order");
  fuzz::Require(fuzz::Exists("lang.inc"), kHarness, "no lang.inc");
  return 0;
}
