#include "platform/process.h"

#include <gtest/gtest.h>

namespace {

struct Ended {
  int code;
};

int reports = 0;
int last_report = 0;

void CountReport(const platform::RunErrorInfo& info) {
  ++reports;
  last_report = info.code;
}

[[noreturn]] void ThrowEnd(int code) { throw Ended{code}; }

int EndCode(void (*end)(int), int code) {
  try {
    end(code);
  } catch (const Ended& e) {
    return e.code;
  }
  return -1;
}

// A hook that does not return keeps the process alive through both ends;
// the run-time error report is made once per error, also for the next one.
TEST(ExitHookTest, UnwindsFromRunErrorAndExitProcess) {
  platform::SetRunErrorHook(CountReport);
  platform::SetExitHook(ThrowEnd);
  reports = 0;
  EXPECT_EQ(EndCode([](int c) { platform::RunError(c); }, 101), 101);
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(last_report, 101);
  EXPECT_EQ(EndCode([](int c) { platform::RunError(c); }, 216), 216);
  EXPECT_EQ(reports, 2);
  EXPECT_EQ(last_report, 216);
  EXPECT_EQ(EndCode([](int c) { platform::ExitProcess(c); }, 3), 3);
  EXPECT_EQ(reports, 2);  // a plain exit is no run-time error
  platform::SetExitHook(nullptr);
  platform::SetRunErrorHook(nullptr);
}

// Without a hook the process ends with the code.
TEST(ExitHookTest, EndsTheProcessWithoutHook) {
  EXPECT_EXIT(platform::ExitProcess(7), testing::ExitedWithCode(7), "");
  EXPECT_EXIT(platform::RunError(204), testing::ExitedWithCode(204), "");
}

}  // namespace
