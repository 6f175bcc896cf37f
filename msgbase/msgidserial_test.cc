#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <string>

#include "msgbase/ftnaddr.h"
#include "msgbase/msgidserial.h"
#include "tests/testutil.h"

namespace {

using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

constexpr std::uint32_t kHour = 3600u << 7;  // one hour of clock serials

// A new run of the robot: a fresh process that knows only the file.
void NewRun(const std::string& file) {
  ResetMsgIdSerials();
  SetMsgIdSerialFile(file);
}

std::uint32_t Serial(std::uint32_t clock) {
  const ShortStr s = NewMsgIdSerialAt(clock);
  EXPECT_EQ(s.size(), 8u);
  return static_cast<std::uint32_t>(std::stoul(s.str(), nullptr, 16));
}

class MsgIdSerialFile : public testing::Test {
 protected:
  void TearDown() override { ResetMsgIdSerials(); }
  TempDir dir_;
  std::string file_ = dir_ / "MORVELT.SER";
};

TEST(NextMsgIdSerialTest, ClockWhenAheadElseLastPlusOne) {
  struct Case {
    std::uint32_t clock, last, want;
  } cases[] = {
      {1000, 999, 1000},                       // the clock moved on
      {1000, 1000, 1001},                      // the same hundredth
      {1000 - kHour, 1000, 1001},              // the clock went back an hour
      {0x00000005, 0xfffffffe, 0x00000005},    // the circle closed: 5 is ahead
      {0xfffffffe, 0x00000005, 0x00000006},    // and 0xfffffffe is behind
      {0xffffffff, 0xffffffff, 0x00000000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NextMsgIdSerial(c.clock, c.last), c.want) << c.clock << " after " << c.last;
}

// Runs that follow each other within one hundredth, and a clock set back
// by an hour between them: no serial twice, and each run goes on after the
// one before.
TEST_F(MsgIdSerialFile, RunsInTheSameHundredthAndAClockSetBackNeverRepeat) {
  struct Run {
    std::uint32_t clock;  // the clock's serial during the whole run
    int messages;
  } runs[] = {
      {0x8f2ec49e, 3}, {0x8f2ec49e, 3}, {0x8f2ec49e, 1}, {0x8f2ec49f, 5},
      {0x8f2ec49e - kHour, 4}, {0x8f2ec49e - kHour + 2, 2}, {0x8f2ec49e + 1, 3},
      {0xfffffffe, 2}, {0xfffffffe, 2}, {0x00000001, 2},  // across the end of the circle
  };
  std::set<std::uint32_t> seen;
  int count = 0;
  std::uint32_t previous = 0;
  for (const Run& run : runs) {
    NewRun(file_);
    for (int i = 0; i < run.messages; ++i) {
      const std::uint32_t s = Serial(run.clock);
      if (count > 0) {
        EXPECT_LT(s - previous - 1, 0x80000000u) << std::hex << s << " after " << previous;
      }
      seen.insert(s);
      previous = s;
      ++count;
    }
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(count));
  EXPECT_EQ(MsgIdSerialFileError(), 0);
  EXPECT_EQ(ReadFile(file_), HexStr32(previous).str() + "\r\n");
}

// When the clock is ahead of the kept serial the serial is the clock's.
TEST_F(MsgIdSerialFile, AFileBehindTheClockGivesTheClock) {
  WriteFile(file_, "0000ffff\r\n");
  NewRun(file_);
  EXPECT_EQ(Serial(0x12345678), 0x12345678u);
  EXPECT_EQ(ReadFile(file_), "12345678\r\n");
  WriteFile(file_, "0000FFFF");  // upper case, no line end: still read
  NewRun(file_);
  EXPECT_EQ(Serial(0x0000fff0), 0x00010000u);
}

TEST_F(MsgIdSerialFile, AMissingOrDamagedFileFallsBackToTheClockAndIsWrittenAnew) {
  const std::optional<std::string> contents[] = {
      std::nullopt,  // missing
      "", "1234567\r\n", "123456789\r\n", "1234567g\r\n", " 1234567\r\n",
      "12345678\r\nand more", "12345678 ", std::string("12\0\0005678\r\n", 10),
  };
  for (const auto& c : contents) {
    if (c) WriteFile(file_, *c); else std::remove(file_.c_str());
    NewRun(file_);
    EXPECT_EQ(Serial(0x00001000), 0x00001000u) << (c ? *c : "(missing)");
    EXPECT_EQ(Serial(0x00001000), 0x00001001u);
    EXPECT_EQ(ReadFile(file_), "00001001\r\n");
    EXPECT_EQ(MsgIdSerialFileError(), 0);
  }
}

// A file that cannot be made: the run goes on with the serials it knows
// and says why.
TEST_F(MsgIdSerialFile, AFileThatCannotBeMadeIsGivenUpAndReported) {
  NewRun(dir_ / "missing/MORVELT.SER");
  EXPECT_EQ(Serial(500), 500u);
  EXPECT_NE(MsgIdSerialFileError(), 0);
  EXPECT_EQ(Serial(500), 501u);
  EXPECT_EQ(MsgIdSerialFilePath(), dir_ / "missing/MORVELT.SER");
}

}  // namespace
