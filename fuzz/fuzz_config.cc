// The configuration: the input is MORVELT.CTL, opened as at start-up, every
// group of keys read, the addresses parsed as the commands parse them, and
// the DEBUG dump written; the dump holds every processed line.
#include <cstdint>
#include <string>

#include "config/config.h"
#include "config/keys.h"
#include "fuzz/harness.h"
#include "msgbase/ftnaddr.h"

namespace {
constexpr std::string_view kHarness = "config";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::LoadRobotLanguage();
  fuzz::EnterScratch();
  fuzz::WriteFile("MORVELT.CTL", std::string_view(reinterpret_cast<const char*>(data), size));
  std::string expected = "Morvelt debug config info...\n\r\n";
  const int code = fuzz::Guarded([&] {
    ConfigName = "MORVELT.CTL";
    OpenConfiguration();
    ReadBaseKeys();
    ReadTemplateKeys();
    ReadSortKeys();
    ReadPostKeys();
    ReadScanKeys();
    ReadCardKeys();
    FtnAddress a;
    for (const NamedAddress* n : {&cfg::PostMsgFrom, &cfg::PostMsgTo, &cfg::ScanMsgTo, &cfg::ScanMsgAnswerFrom,
                                  &cfg::PostCardMsgFrom}) {
      ParseAddr(n->address.view(), a);
    }
    for (const ShortStr& line : Config().Lines()) {
      expected += line.view();
      expected += "\r\n";
    }
    DumpConfiguration();
  });
  fuzz::Require(code == -1, kHarness, "a configuration file that exists ends the run");
  fuzz::Require(fuzz::ReadFile("morvelt.dbg") == expected, kHarness, "the dump is not the processed lines");
  return 0;
}
