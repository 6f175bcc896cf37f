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

// A pool of distinct list lines, cycled through: the input stays in the
// cache, so the figures are those of the text stream alone.
const std::vector<ShortStr>& Pool() {
  static const std::vector<ShortStr> pool = [] {
    std::vector<ShortStr> lines;
    char buf[128];
    for (std::size_t i = 0; i < 1024; ++i) {
      std::snprintf(buf, sizeof buf, " %-26s %02zu/%02zu/%04zu %-20s %4zu", "Ivan Petrov",
                    i % 28 + 1, i % 12 + 1, 1930 + i % 80, "2:5020/1042.70", i);
      lines.emplace_back(std::string_view(buf, kLine));
    }
    return lines;
  }();
  return pool;
}

std::size_t LineCount(const benchmark::State& state) {
  return static_cast<std::size_t>(state.range(0)) / (kLine + 1);
}

void WriteList(MsgBase& text, std::size_t count) {
  const std::vector<ShortStr>& pool = Pool();
  for (std::size_t i = 0; i < count; ++i) text.WriteLine(pool[i % pool.size()]);
}

void BM_WriteLines(benchmark::State& state) {
  InstallMsgStreams();
  std::size_t count = LineCount(state);
  for (auto _ : state) {
    MsgBase text;
    text.SetTextBuf(NewMemStream(65536));
    WriteList(text, count);
    benchmark::DoNotOptimize(text.TextSize());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * LineCount(state) * (kLine + 1)));
}

void BM_ReadLines(benchmark::State& state) {
  InstallMsgStreams();
  std::size_t lines = LineCount(state);
  MsgBase writer;
  writer.SetTextBuf(NewMemStream(65536));
  WriteList(writer, lines);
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
  if (count != lines) state.SkipWithError("line count differs");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * LineCount(state) * (kLine + 1)));
}

// A whole message as the poster builds one: the kludges of a netmail on
// an empty text, then the body.
void BM_NetmailMessage(benchmark::State& state) {
  InstallMsgStreams();
  std::size_t count = LineCount(state);
  FtnAddress orig{}, dest{};
  ParseAddr("2:5020/1042.70", orig);
  ParseAddr("2:463/68", dest);
  for (auto _ : state) {
    MsgBase text;
    text.SetTextBuf(NewMemStream(65536));
    text.SetAreaFlag(kAreaNetmail, true);
    text.SetOrigAddr(orig, true);
    text.SetDestAddr(dest);
    WriteList(text, count);
    text.WriteOrigin("Birthday station", orig);
    benchmark::DoNotOptimize(text.KludgeEnd());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * LineCount(state) * (kLine + 1)));
}

#define SIZES ->Arg(1 << 20)->Arg(10 << 20)->Arg(50 << 20)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_WriteLines) SIZES;
BENCHMARK(BM_ReadLines) SIZES;
BENCHMARK(BM_NetmailMessage) SIZES;

}  // namespace

BENCHMARK_MAIN();
