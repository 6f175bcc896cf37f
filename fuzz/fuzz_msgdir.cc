// *.MSG files made from the input (up to four pieces, numbered 2 to 5): the
// area walked both ways with every message read, a message posted and one
// deleted; then a whole MGR pass over the same files as the inbound netmail.
// The answers must read back, and the base gains at most one record per
// %ADD request.
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/basereader.h"
#include "commands/requests.h"
#include "commands/requestscanner.h"
#include "config/config.h"
#include "config/keys.h"
#include "frame/log.h"
#include "fuzz/areawalk.h"
#include "fuzz/harness.h"
#include "msgbase/msgdir.h"

namespace {

constexpr std::string_view kHarness = "msgdir";

constexpr std::string_view kConfig =
    "Base.Name MORVELT.LST\r\n"
    "Log.File.Name MORVELT.LOG\r\n"
    "Screen.Debug Yes\r\n"
    "Template.Path TEMPL\r\n"
    "Scan.Msg.Path.Netmail netmail\r\n"
    "Scan.Msg.Path.Netmail.Out out\r\n"
    "Scan.Msg.To 'Morvelt',2:5020/9999\r\n"
    "Scan.Msg.Answer.From 'Morvelt',2:5020/9999\r\n"
    "Scan.Msg.Set.Flag.K/S Yes\r\n"
    "Scan.Msg.Add.Flag added.flg\r\n";

constexpr std::string_view kBase =
    "; the base before the pass\r\n"
    "Name Ivan Petrov\r\n"
    "BirthDay 01/02/1970\r\n"
    "Address 2:5020/1\r\n"
    "End\r\n";

std::int64_t CountRecords() {
  std::int64_t n = 0;
  BaseReader reader("MORVELT.LST");
  while (reader.Read()) ++n;
  return n;
}

// The messages of a *.MSG directory and how many of them are %ADD requests.
struct Inbound {
  std::int64_t messages = 0;
  std::int64_t adds = 0;
};

Inbound ScanInbound() {
  Inbound in;
  MsgDirBase base;
  if (!base.OpenArea("netmail")) return in;
  for (base.SeekMsg(1); base.MsgFound(); base.NextMsg()) {
    ++in.messages;
    if (!base.OpenMsgKludges()) continue;
    ShortStr subject;
    base.GetSubject(subject);
    if (RequestKindOf(subject.view()) == RequestKind::AddRequest) ++in.adds;
    base.CloseMsg();
  }
  return in;
}

// Every answer opens and reads to its end, and carries the PID line.
std::int64_t CheckAnswers() {
  MsgDirBase base;
  if (!base.OpenArea("out")) return 0;
  std::int64_t answers = 0;
  for (base.SeekMsg(1); base.MsgFound(); base.NextMsg()) {
    ++answers;
    fuzz::Require(base.OpenMsg(), kHarness, "an answer the robot wrote does not open");
    ShortStr line;
    fuzz::Require(base.GetKludge("\x01PID", line), kHarness, "an answer has no PID line");
    std::int64_t lines = 0;
    while (!base.TextEnd()) {
      base.ReadLine(line);
      fuzz::Require(++lines <= base.TextSize() + 1, kHarness, "an answer's text never ends");
    }
    base.CloseMsg();
  }
  return answers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::LoadRobotLanguage();
  fuzz::EnterScratch();
  const auto parts = fuzz::SplitInput(data, size, 4);
  namespace fs = std::filesystem;
  fs::create_directory("walk");
  fs::create_directory("netmail");
  fs::create_directory("out");
  fs::create_directory("TEMPL");
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].empty()) continue;
    const std::string name = std::to_string(i + 2) + ".msg";
    fuzz::WriteFile("walk/" + name, parts[i]);
    fuzz::WriteFile("netmail/" + name, parts[i]);
  }
  const std::int64_t limit = MsgDirBase::kMaxMsgs + 64;
  fuzz::Guarded([&] { fuzz::ExerciseArea<MsgDirBase>(kHarness, "walk", limit); });

  std::string config(kConfig);
  config += size % 2 ? "Scan.Msg.Delete Yes\r\n" : "Scan.Msg.Delete No\r\n";
  fuzz::WriteFile("MORVELT.CTL", config);
  fuzz::WriteFile("MORVELT.LST", kBase);
  fuzz::WriteFile("TEMPL/MSG_OK.TPL", "Hello, @ToName!\r\nYour record is in the base since @Date @Time.\r\n@FromName\r\n");
  fuzz::WriteFile("TEMPL/HELP.TPL", "Hello, @ToName!\r\nWrite %ADD in the subject and\r\n@NAME Your Name\r\n@BIRTHDAY DD/MM/YYYY\r\n");

  Inbound in;
  std::int64_t before = 0;
  fuzz::Guarded([&] {
    in = ScanInbound();
    before = CountRecords();
  });
  const int code = fuzz::Guarded([] {
    ConfigName = "MORVELT.CTL";
    OpenConfiguration();
    ReadBaseKeys();
    LogLevel = 2;
    OpenLog(cfg::LogFileName.view());
    RequestScanner scanner;
    scanner.Run();
  });
  (void)code;
  std::int64_t after = 0, answers = 0;
  fuzz::Guarded([&] {
    after = CountRecords();
    answers = CheckAnswers();
  });
  fuzz::Require(after >= before, kHarness, "the base lost records in an MGR pass");
  fuzz::Require(after - before <= in.adds, kHarness,
                "the base gained more records than the pass had %ADD requests");
  fuzz::Require(answers <= in.messages, kHarness, "more answers than messages in the inbound area");
  return 0;
}
