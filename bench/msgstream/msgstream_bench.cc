// Writes and reads a long message text line by line through the memory
// stream of the message bases, as the birthday lists do with a base of
// many people: 1 MB, 10 MB and 50 MB of 64-byte list lines.  The time per
// byte must stay the same at every size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/msgbase.h"

namespace {

constexpr std::size_t kLine = 63;  // plus the CR

std::vector<ShortStr> ListLines(std::size_t bytes) {
  std::vector<ShortStr> lines;
  char buf[128];
  for (std::size_t i = 0; lines.size() * (kLine + 1) < bytes; ++i) {
    std::snprintf(buf, sizeof buf, " %-26s %02zu/%02zu/%04zu %-20s %4zu", "Ivan Petrov",
                  i % 28 + 1, i % 12 + 1, 1930 + i % 80, "2:5020/1042.70", i % 10000);
    lines.emplace_back(std::string_view(buf, kLine));
  }
  return lines;
}

void BM_WriteLines(benchmark::State& state) {
  InstallMsgStreams();
  std::vector<ShortStr> lines = ListLines(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    MsgBase text;
    text.SetTextBuf(NewMemStream(65536));
    for (const ShortStr& l : lines) text.WriteLine(l);
    benchmark::DoNotOptimize(text.TextSize());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * lines.size() * (kLine + 1)));
}

void BM_ReadLines(benchmark::State& state) {
  InstallMsgStreams();
  std::vector<ShortStr> lines = ListLines(static_cast<std::size_t>(state.range(0)));
  MsgBase writer;
  writer.SetTextBuf(NewMemStream(65536));
  for (const ShortStr& l : lines) writer.WriteLine(l);
  MsgStream* stream = writer.GetTextBuf();
  std::size_t count = 0;
  for (auto _ : state) {
    stream->Seek(0);
    MsgBase reader(stream);
    ShortStr line;
    count = 0;
    while (!reader.TextEnd()) {
      reader.ReadLine(line);
      ++count;
    }
    benchmark::DoNotOptimize(line);
  }
  if (count != lines.size()) state.SkipWithError("line count differs");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * lines.size() * (kLine + 1)));
}

// A whole message as the poster builds one: the kludges of a netmail on
// an empty text, then the body.
void BM_NetmailMessage(benchmark::State& state) {
  InstallMsgStreams();
  std::vector<ShortStr> lines = ListLines(static_cast<std::size_t>(state.range(0)));
  FtnAddress orig{}, dest{};
  ParseAddr("2:5020/1042.70", orig);
  ParseAddr("2:463/68", dest);
  for (auto _ : state) {
    MsgBase text;
    text.SetTextBuf(NewMemStream(65536));
    text.SetAreaFlag(kAreaNetmail, true);
    text.SetOrigAddr(orig, true);
    text.SetDestAddr(dest);
    for (const ShortStr& l : lines) text.WriteLine(l);
    text.WriteOrigin("Birthday station", orig);
    benchmark::DoNotOptimize(text.KludgeEnd());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * lines.size() * (kLine + 1)));
}

#define SIZES ->Arg(1 << 20)->Arg(10 << 20)->Arg(50 << 20)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_WriteLines) SIZES;
BENCHMARK(BM_ReadLines) SIZES;
BENCHMARK(BM_NetmailMessage) SIZES;

}  // namespace

BENCHMARK_MAIN();
