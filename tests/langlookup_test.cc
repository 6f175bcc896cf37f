// Where the robot finds its language file: the station directory first,
// then the data directory of an installation beside the program's own
// directory, so that an installed robot runs in a station that holds only
// its own files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "lang/msgnames.h"
#include "tests/post_station.h"
#include "tests/testutil.h"

#ifndef MORVELT_DATA_FROM_BIN
#define MORVELT_DATA_FROM_BIN "../share/morvelt"
#endif

namespace {

namespace fs = std::filesystem;
using testutil::LogText;
using testutil::ReadFile;
using testutil::WriteFile;

TEST(LanguageFile, StationDirectoryFirstThenTheInstallation) {
  testutil::TempDir root;
  const fs::path bin = fs::path(root.path()) / "prefix" / "bin";
  const fs::path data = bin / MORVELT_DATA_FROM_BIN;
  const fs::path station = fs::path(root.path()) / "station";
  fs::create_directories(bin);
  fs::create_directories(data);
  fs::create_directories(station);
  const fs::path program = bin / fs::path(testutil::MorveltExe()).filename();
  fs::copy_file(testutil::MorveltExe(), program);
  WriteFile((station / "MORVELT.CTL").string(), "Log.File.Name\r\n");

  const std::string good = ReadFile(testutil::BinaryDir() + "/MORVELT.LNG");
  // A language file built for DOS-32: refused, which shows it was the one read.
  const std::string foreign = std::string("\xE9\x03\x00\x00", 4) + good.substr(4);
  struct Case {
    const char* what;
    const char* installed;  // "good", or nullptr for none
    const char* local;      // "good", "foreign", or nullptr for none
    int code;
    std::string shown;
  };
  const Case cases[] = {
      {"installed only", "good", nullptr, 0, LogText(msgUnknownCommand)},
      {"station's own first", "good", "foreign", 4, "error [M_LNG]: Bad language file.(lng for DOS-32)"},
      {"station's own alone", nullptr, "good", 0, LogText(msgUnknownCommand)},
      {"none", nullptr, nullptr, 4, "error [m_lng]: MORVELT.LNG not found."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    fs::remove(data / "MORVELT.LNG", ec);
    fs::remove(station / "MORVELT.LNG", ec);
    if (c.installed) WriteFile((data / "MORVELT.LNG").string(), good);
    if (c.local) WriteFile((station / "MORVELT.LNG").string(), std::string(c.local) == "good" ? good : foreign);
    testutil::RunResult r = testutil::Run(program.string(), {"XYZ"}, station.string());
    EXPECT_EQ(r.exit_code, c.code) << r.out;
    EXPECT_NE(r.out.find(c.shown + "\n"), std::string::npos) << r.out;
  }
}

}  // namespace
