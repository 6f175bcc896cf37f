// Templates through the commands: the input's pieces are the ALL, BIRTHDAY
// and card templates and the base (a person born today is added, so that
// BIRTHDAY and CARD have somebody).  ALL, BIRTHDAY and CARD each post into
// a text area and a *.MSG area; the body in the text area must be found
// whole, in order, in the message stored in the *.MSG area.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commands/birthlists.h"
#include "commands/cardmaker.h"
#include "commands/posting.h"
#include "config/config.h"
#include "config/keys.h"
#include "frame/log.h"
#include "fuzz/harness.h"
#include "msgbase/msgdir.h"

namespace {

constexpr std::string_view kHarness = "templates";

constexpr std::string_view kConfig =
    "Base.Name MORVELT.LST\r\n"
    "Log.File.Name MORVELT.LOG\r\n"
    "Screen.Debug Yes\r\n"
    "Areas.Lst AREAS.LST\r\n"
    "Template.Path TEMPL\r\n"
    "Template.All.BirthDay ALL.TPL\r\n"
    "Template.Month.BirthDay BIRTH.TPL\r\n"
    "Template.Post.Card CARD.TPL\r\n"
    "Post.Msg.From 'BirthDay Robot',2:5020/9999\r\n"
    "Post.Msg.To 'All',0:0/0.0\r\n"
    "Post.Msg.Area LIST.TXT, LIST.NET\r\n"
    "Post.Msg.Origin 'Fuzz station'\r\n"
    "PostCard.Msg.Area LIST.TXT, LIST.NET\r\n"
    "PostCard.Msg.From 'BirthDay Robot',2:5020/9999\r\n"
    "PostCard.Msg.Flags PVT+LOC\r\n";

constexpr std::string_view kAreas =
    "LIST.TXT T list.txt\r\n"
    "LIST.NET M netmail\r\n";

// The lines of a text file as the robot writes them (CR LF each).
std::vector<std::string> TextLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The lines of the highest message of the *.MSG area.
std::vector<std::string> LastMessageLines(std::int32_t& high) {
  std::vector<std::string> lines;
  MsgDirBase base;
  high = 0;
  if (!base.OpenArea("netmail")) return lines;
  high = base.HighMsg();
  base.SeekMsg(high);
  if (!base.MsgFound() || !base.OpenMsg()) return lines;
  ShortStr line;
  while (!base.TextEnd()) {
    base.ReadLine(line);
    lines.push_back(line.str());
  }
  base.CloseMsg();
  return lines;
}

bool ContainsRun(const std::vector<std::string>& all, const std::vector<std::string>& run) {
  if (run.empty()) return true;
  for (std::size_t i = 0; i + run.size() <= all.size(); ++i) {
    if (std::equal(run.begin(), run.end(), all.begin() + static_cast<std::ptrdiff_t>(i))) return true;
  }
  return false;
}

void RunCommand(std::string_view name, const std::function<void()>& command) {
  std::remove("list.txt");
  std::int32_t high_before = 0, high_after = 0;
  fuzz::Guarded([&] { LastMessageLines(high_before); });
  const int code = fuzz::Guarded([&] {
    ConfigName = "MORVELT.CTL";
    OpenConfiguration();
    ReadBaseKeys();
    LogLevel = 2;
    OpenLog(cfg::LogFileName.view());
    command();
  });
  if (code != -1 || !fuzz::Exists("list.txt")) return;
  std::vector<std::string> stored;
  fuzz::Guarded([&] { stored = LastMessageLines(high_after); });
  fuzz::Require(high_after > high_before, kHarness,
                std::string(name) + " wrote into the text area but stored nothing in the *.MSG area");
  const std::vector<std::string> body = TextLines(fuzz::ReadFile("list.txt"));
  for (const std::string& line : body) {
    if (line.find('\0') != std::string::npos || line.find('\r') != std::string::npos) return;
  }
  fuzz::Require(ContainsRun(stored, body), kHarness,
                std::string(name) + ": the body in the text area is not in the stored message");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::LoadRobotLanguage();
  fuzz::EnterScratch();
  const auto parts = fuzz::SplitInput(data, size, 4);
  std::filesystem::create_directory("TEMPL");
  std::string config(kConfig);
  // The date display of the lists, from the input's size: modes 0 to 4,
  // Russian or English names.
  config += "Convert.Date " + std::to_string(size % 5) + (size % 10 >= 5 ? " RUS\r\n" : "\r\n");
  fuzz::WriteFile("MORVELT.CTL", config);
  fuzz::WriteFile("AREAS.LST", kAreas);
  fuzz::WriteFile("TEMPL/ALL.TPL", parts[0]);
  fuzz::WriteFile("TEMPL/BIRTH.TPL", parts[1]);
  fuzz::WriteFile("TEMPL/CARD.TPL", parts[2]);
  std::string base = parts[3];
  Today today;
  fuzz::Guarded([&] { today = TodayDate(); });
  char born[64];
  std::snprintf(born, sizeof born, "\r\nName Born Today\r\nBirthDay %02d/%02d/%04d\r\nEnd\r\n", today.day,
                today.month, today.year - 30);
  base += born;
  fuzz::WriteFile("MORVELT.LST", base);

  RunCommand("ALL", [] {
    AllList list;
    list.Run();
  });
  RunCommand("BIRTHDAY", [] {
    MonthList list;
    list.Run();
  });
  RunCommand("CARD", [] {
    CardMaker cards;
    cards.Run();
  });
  return 0;
}
