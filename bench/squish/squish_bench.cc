// Times posting one message into Squish areas that already hold many
// messages, the way the posting layer does it: open the area, create the
// message, set its header and kludges, write the body, store, close.
//
// For each size the area is built once per scenario:
//   plain      no free frames: every post appends;
//   free-fit   a free chain of size/10 frames, each large enough: the first
//              one is taken;
//   free-small a free chain of size/10 frames, none large enough: the whole
//              chain is walked, then the message is appended.
// Only the free-small scenario may grow with the area (the chain walk).
// The MSGID serial is counted here instead of drawn from the clock (see
// AddMsgId); a real post adds the wait for the clock's next hundredth.
//
// Usage: squish_bench DIR [sizes...] (default sizes 1000 10000 50000)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "msgbase/squish.h"

namespace {

constexpr int kPosts = 200;  // timed posts per area

const FtnAddress kOrig{2, 5020, 1042, 0};
const FtnAddress kDest{2, 5020, 1042, 0};

// A birthday list of `lines` lines.
void WriteBody(SquishBase& b, int lines) {
  for (int i = 0; i < lines; ++i)
    b.WriteLine(" Ivan Petrov                   07/11/1975   2:5020/1042.7   49");
  b.WriteLine("--- Morvelt");
  b.WriteOrigin("Birthday robot", kOrig);
}

// The MSGID line with a counted serial: SetOrigAddr draws its serial from
// the clock and waits for the next hundredth of a second when two posts
// fall into the same one, which would cap this loop at 100 posts a second
// and hide the storage cost measured here.
void AddMsgId(SquishBase& b) {
  static std::uint32_t serial = 0x10000000;
  char line[64];
  std::snprintf(line, sizeof line, "\x01MSGID: 2:5020/1042 %08x", static_cast<unsigned>(++serial));
  b.AddKludge(line);
}

void PostInto(SquishBase& b, int lines) {
  b.CreateMsg();
  b.SetAreaFlag(kAreaEchomail, true);
  AddMsgId(b);
  b.SetFrom("Birthday Robot");
  b.SetDestAddr(kDest);
  b.SetTo("All");
  b.SetSubject("Birthdays of November");
  b.SetAttr(MsgAttr::Local, true);
  WriteBody(b, lines);
  b.WriteMsg();
  b.CloseMsg();
}

// One complete post as the posting layer makes it.
void PostOnce(const std::string& path, int lines) {
  SquishBase b;
  if (!b.OpenArea(path)) {
    std::fprintf(stderr, "cannot open %s (error %#x)\n", path.c_str(), b.GetError());
    std::exit(1);
  }
  PostInto(b, lines);
  b.CloseArea();
}

enum class Scenario { Plain, FreeFit, FreeSmall };

void Build(const std::string& path, int size, Scenario sc) {
  SquishBase b;
  b.CreateArea(path);
  for (int i = 1; i <= size; ++i) {
    // In free-fit every tenth message is large, in free-small tiny; those
    // are deleted below and form the free chain.
    bool marked = i % 10 == 0;
    int lines = 20;
    if (marked && sc == Scenario::FreeFit) lines = 40;
    if (marked && sc == Scenario::FreeSmall) lines = 0;
    PostInto(b, lines);
  }
  if (sc != Scenario::Plain) {
    for (int i = 10; i <= size; i += 10) {
      b.SeekMsg(i);
      b.DeleteMsg();
    }
  }
  b.CloseArea();
}

const char* Name(Scenario sc) {
  switch (sc) {
    case Scenario::Plain: return "plain";
    case Scenario::FreeFit: return "free-fit";
    case Scenario::FreeSmall: return "free-small";
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: squish_bench DIR [sizes...]\n");
    return 2;
  }
  InstallMsgStreams();
  std::string dir = argv[1];
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {1000, 10000, 50000};

  std::printf("%-8s %-11s %8s %12s %12s %12s\n", "messages", "scenario", "free", "median us",
              "mean us", "max us");
  for (int size : sizes) {
    for (Scenario sc : {Scenario::Plain, Scenario::FreeFit, Scenario::FreeSmall}) {
      std::string path = dir + "/area" + std::to_string(size) + Name(sc);
      Build(path, size, sc);
      std::vector<double> us;
      for (int k = 0; k < kPosts; ++k) {
        auto t0 = std::chrono::steady_clock::now();
        PostOnce(path, 20);
        auto t1 = std::chrono::steady_clock::now();
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
      }
      std::vector<double> sorted = us;
      std::sort(sorted.begin(), sorted.end());
      double mean = 0;
      for (double v : us) mean += v;
      mean /= static_cast<double>(us.size());
      int free_frames = sc == Scenario::Plain ? 0 : size / 10;
      std::printf("%-8d %-11s %8d %12.1f %12.1f %12.1f\n", size, Name(sc), free_frames,
                  sorted[sorted.size() / 2], mean, sorted.back());
      std::fflush(stdout);
    }
  }
  return 0;
}
