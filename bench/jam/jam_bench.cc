// Times posting one message into JAM areas that already hold many messages,
// the way the posting layer does it: open the area, create the message, set
// its header and kludges, write the body, store, close.
//
// The areas are laid down directly in the format (as JamBase stores its
// messages: the same subfields, a 20-line body each), so that building an
// area of 50,000 messages does not take 50,000 synced posts.  Scenarios:
//   plain    an index without holes: every post appends a header, an index
//            record and a text;
//   holes    every tenth index record marked deleted, as another program
//            may leave them: the first open compacts the index (reported on
//            its own), later posts are plain again.
// A post syncs the four files to the disk and waits for a new MSGID serial
// (one per hundredth of a second); the "bare" figures leave both out (a
// stream hook whose Flush does nothing, a counter for the serial) to show
// the cost of the format's own work.
//
// Usage: jam_bench DIR [sizes...] (default sizes 1000 10000 50000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "msgbase/jam_format.h"
#include "msgbase/jambase.h"
#include "platform/file.h"

namespace {

constexpr int kPosts = 200;  // timed posts per area
const FtnAddress kOrig{2, 5020, 1042, 0};
const char* kLine = " Ivan Petrov                   07/11/1975   2:5020/1042.7   49";

// With `ownSerial` the MSGID serial is a counter rather than the clock's
// (which hands out one serial per hundredth of a second and waits for the
// next one), to show the cost of the format's own work.
bool ownSerial = false;
unsigned serial = 0;

void PostOnce(const std::string& path) {
  JamBase b;
  if (!b.OpenArea(ShortStr(path))) {
    std::fprintf(stderr, "cannot open %s (error %#x)\n", path.c_str(), b.GetError());
    std::exit(1);
  }
  b.CreateMsg();
  b.SetAreaFlag(kAreaEchomail, true);
  if (ownSerial) {
    char line[64];
    std::snprintf(line, sizeof line, "\x01MSGID: 2:5020/1042 %08x", ++serial);
    b.AddKludge(line);
  }
  b.SetOrigAddr(kOrig, !ownSerial);
  b.SetFrom("Birthday Robot");
  b.SetDestAddr(kOrig);
  b.SetTo("All");
  b.SetSubject("Birthdays of November");
  b.SetAttr(MsgAttr::Local, true);
  for (int i = 0; i < 20; ++i) b.WriteLine(kLine);
  b.WriteLine("--- Morvelt");
  b.WriteOrigin("Birthday robot", kOrig);
  b.WriteMsg();
  b.CloseMsg();
  b.CloseArea();
}

void Put(std::string& out, const void* p, std::size_t n) {
  out.append(static_cast<const char*>(p), n);
}

void Build(const std::string& path, int size, bool holes) {
  std::string hdr, idx, txt;
  jam::HeaderInfo info = jam::HeaderInfo::New(0);
  hdr.resize(jam::kHeaderInfoSize);
  std::string body;
  for (int i = 0; i < 20; ++i) body += std::string(kLine) + "\r";
  int active = 0;
  for (int i = 1; i <= size; ++i) {
    jam::SubfieldWriter subs;
    subs.Add(jam::sf::SenderName, "Birthday Robot");
    subs.Add(jam::sf::OAddress, "2:5020/1042.0");
    subs.Add(jam::sf::ReceiverName, "All");
    subs.Add(jam::sf::DAddress, "2:5020/1042.0");
    subs.Add(jam::sf::Subject, "Birthdays of November");
    char id[40];
    std::snprintf(id, sizeof id, "2:5020/1042 %08x", static_cast<unsigned>(i));
    subs.Add(jam::sf::MsgId, id);
    jam::MsgHeader m = jam::MsgHeader::New(static_cast<std::uint32_t>(i));
    m.SetMsgIdCrc(jam::Crc(id));
    m.SetSubfieldLen(subs.Length());
    m.SetAttribute(jam::attr::Local | jam::attr::TypeEcho);
    m.SetTxtOffset(static_cast<std::uint32_t>(txt.size()));
    m.SetTxtLen(static_cast<std::uint32_t>(body.size()));
    bool deleted = holes && i % 10 == 0;
    jam::IndexRec rec{jam::Crc("All"), deleted ? jam::kNone : static_cast<std::uint32_t>(hdr.size())};
    std::uint8_t rb[jam::kIndexRecSize];
    rec.Encode(rb);
    Put(idx, rb, sizeof rb);
    Put(hdr, m.bytes.data(), m.bytes.size());
    Put(hdr, subs.Bytes().data(), subs.Length());
    txt += body;
    if (!deleted) ++active;
  }
  info.SetActiveMsgs(static_cast<std::uint32_t>(active));
  std::copy(info.bytes.begin(), info.bytes.end(), hdr.begin());
  for (auto [ext, data] : {std::pair<const char*, std::string*>{".jhr", &hdr}, {".jdx", &idx},
                           {".jdt", &txt}}) {
    platform::File f;
    f.Open(path + ext, platform::Access::Write, platform::Disposition::CreateAlways);
    f.Write(data->data(), data->size());
    f.Flush();  // the timed posts start on files already on the disk
  }
  platform::File f;
  f.Open(path + ".jlr", platform::Access::Write, platform::Disposition::CreateAlways);
}

// File streams whose Flush does not sync.
class NoSyncStream : public FileMsgStream {
 public:
  using FileMsgStream::FileMsgStream;
  void Flush() override {}
};
std::unique_ptr<MsgStream> NewNoSyncStream(std::string_view name, std::int32_t mode) {
  if (!FileMsgStream::ValidMode(mode)) return nullptr;
  return std::make_unique<NoSyncStream>(name, mode);
}

struct Stats {
  double median, mean, max;
};
Stats Time(const std::string& path, int n) {
  std::vector<double> us;
  for (int k = 0; k < n; ++k) {
    auto t0 = std::chrono::steady_clock::now();
    PostOnce(path);
    auto t1 = std::chrono::steady_clock::now();
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  double mean = 0;
  for (double v : us) mean += v;
  mean /= static_cast<double>(us.size());
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], mean, us.back()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: jam_bench DIR [sizes...]\n");
    return 2;
  }
  std::string dir = argv[1];
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {1000, 10000, 50000};

  std::printf("%-8s %-7s %-7s %12s %12s %12s %14s\n", "messages", "area", "post", "median us",
              "mean us", "max us", "first post us");
  for (int size : sizes) {
    for (bool holes : {false, true}) {
      for (bool sync : {true, false}) {
        InstallMsgStreams();
        if (!sync) NewFileStream = NewNoSyncStream;
        ownSerial = !sync;
        std::string path = dir + "/area" + std::to_string(size) + (holes ? "h" : "p") +
                           (sync ? "s" : "n");
        Build(path, size, holes);
        Stats first = Time(path, 1);  // with holes: the open compacts the index
        Stats s = Time(path, kPosts);
        std::printf("%-8d %-7s %-7s %12.1f %12.1f %12.1f %14.1f\n", size,
                    holes ? "holes" : "plain", sync ? "full" : "bare", s.median, s.mean, s.max,
                    first.max);
        std::fflush(stdout);
      }
    }
  }
  return 0;
}
