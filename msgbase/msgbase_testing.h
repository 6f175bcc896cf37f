// Builders and readers the message base tests share: addresses and dates
// from plain numbers, and the lines of an open message's text.
#ifndef MORVELT_MSGBASE_MSGBASE_TESTING_H_
#define MORVELT_MSGBASE_MSGBASE_TESTING_H_

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/ftnaddr.h"
#include "msgbase/msgbase.h"
#include "text/shortstr.h"

namespace msgtest {

inline FtnAddress Addr(int z, int n, int f, int p) {
  FtnAddress a;
  a.Zone = static_cast<std::int16_t>(z);
  a.Net = static_cast<std::int16_t>(n);
  a.Node = static_cast<std::int16_t>(f);
  a.Point = static_cast<std::int16_t>(p);
  return a;
}

inline MsgDateTime Date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int s100 = 0) {
  MsgDateTime dt;
  dt.Year = static_cast<std::uint16_t>(y);
  dt.Month = static_cast<std::uint16_t>(mo);
  dt.Day = static_cast<std::uint16_t>(d);
  dt.Hour = static_cast<std::uint16_t>(h);
  dt.Min = static_cast<std::uint16_t>(mi);
  dt.Sec = static_cast<std::uint16_t>(s);
  dt.Sec100 = static_cast<std::uint16_t>(s100);
  return dt;
}

// Every line of the open message's text, kludges included, read from its
// start.
inline std::vector<std::string> Lines(MsgBase& b) {
  std::vector<std::string> out;
  b.SeekText(0);
  ShortStr line;
  while (!b.TextEnd()) {
    b.ReadLine(line);
    out.push_back(line.str());
  }
  return out;
}

// File streams whose writes fail on demand, through the stream factory
// hook: the write after `writes_before_failure` more writes stores only
// half of its bytes and fails as on a full disk (Status 101); with
// `flush_fails` the next flush fails.  Each failure happens once; the
// streams then work again, so that what is put back afterwards is written.
// While a WriteFaults lives, every file stream of the message bases is such
// a stream.
class WriteFaults {
 public:
  WriteFaults() : saved_(NewFileStream) {
    armed_ = -1;
    writes_ = 0;
    flush_fails_ = false;
    NewFileStream = Make;
  }
  ~WriteFaults() { NewFileStream = saved_; }
  WriteFaults(const WriteFaults&) = delete;
  WriteFaults& operator=(const WriteFaults&) = delete;

  // The write after `n` more writes fails; -1 none.
  void FailWriteAfter(int n) { armed_ = n; }
  void FailNextFlush() { flush_fails_ = true; }
  // Writes seen so far (failed or not).
  int Writes() const { return writes_; }
  bool Pending() const { return armed_ >= 0 || flush_fails_; }

 private:
  class Stream : public FileMsgStream {
   public:
    using FileMsgStream::FileMsgStream;
    void Write(const void* buf, std::uint16_t count) override {
      ++writes_;
      if (armed_ == 0) {
        armed_ = -1;
        FileMsgStream::Write(buf, static_cast<std::uint16_t>(count / 2));
        if (Status == 0) Status = 101;
        return;
      }
      if (armed_ > 0) --armed_;
      FileMsgStream::Write(buf, count);
    }
    void Flush() override {
      if (flush_fails_) {
        flush_fails_ = false;
        if (Status == 0) Status = 101;
        return;
      }
      FileMsgStream::Flush();
    }
  };
  static std::unique_ptr<MsgStream> Make(std::string_view name, std::int32_t mode) {
    if (!FileMsgStream::ValidMode(mode)) return nullptr;
    return std::make_unique<Stream>(name, mode);
  }

  NewFileStreamFn saved_;
  static inline int armed_ = -1;
  static inline int writes_ = 0;
  static inline bool flush_fails_ = false;
};

}  // namespace msgtest

#endif  // MORVELT_MSGBASE_MSGBASE_TESTING_H_
