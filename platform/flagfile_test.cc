#include "platform/flagfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "tests/testutil.h"

#ifndef _WIN32
#include <cerrno>
#endif

namespace {

using platform::FlagFile;
using platform::FlagRaise;

// One holder at a time; a flag whose holder let it go without deleting it
// (as a killed run does) is stale and taken over; a held flag is never
// touched by a second raiser.
TEST(FlagFileTest, HeldStaleAndDropped) {
  testutil::TempDir dir;
  testutil::ScopedCwd cwd(dir.path());
  FlagFile first;
  EXPECT_EQ(first.Raise("FLAG.BSY"), FlagRaise::Created);
  EXPECT_TRUE(first.IsHeld());
  EXPECT_EQ(testutil::ReadFile(dir / "FLAG.BSY"), "");

  FlagFile second;
  EXPECT_EQ(second.Raise("FLAG.BSY"), FlagRaise::Held);
  EXPECT_FALSE(second.IsHeld());
  // The same flag in another letter case.
  EXPECT_EQ(second.Raise("flag.bsy"), FlagRaise::Held);
  EXPECT_TRUE(testutil::Exists(dir / "FLAG.BSY"));

  EXPECT_TRUE(first.Drop());
  EXPECT_FALSE(first.IsHeld());
  EXPECT_FALSE(testutil::Exists(dir / "FLAG.BSY"));
  EXPECT_TRUE(first.Drop());  // nothing held: nothing to do

  // Left behind by a holder that ended without dropping it.
  {
    auto gone = std::make_unique<FlagFile>();
    ASSERT_EQ(gone->Raise("FLAG.BSY"), FlagRaise::Created);
  }
  ASSERT_TRUE(testutil::Exists(dir / "FLAG.BSY"));
  EXPECT_EQ(second.Raise("FLAG.BSY"), FlagRaise::TakenOver);
  EXPECT_EQ(first.Raise("FLAG.BSY"), FlagRaise::Held);
  EXPECT_TRUE(second.Drop());
  EXPECT_FALSE(testutil::Exists(dir / "FLAG.BSY"));

  // A flag file some other way left, with something written in it.
  testutil::WriteFile(dir / "flag.bsy", "left over");
  EXPECT_EQ(first.Raise("FLAG.BSY"), FlagRaise::TakenOver);
  EXPECT_EQ(second.Raise("FLAG.BSY"), FlagRaise::Held);
  EXPECT_TRUE(first.Drop());
  EXPECT_FALSE(testutil::Exists(dir / "flag.bsy"));
}

TEST(FlagFileTest, FailuresToCreateAndToDelete) {
  testutil::TempDir dir;
  FlagFile flag;
  EXPECT_EQ(flag.Raise(dir / "no/such/FLAG.BSY"), FlagRaise::Failed);
  EXPECT_NE(flag.Error(), 0);
  EXPECT_FALSE(flag.IsHeld());

  ASSERT_EQ(flag.Raise(dir / "FLAG.BSY"), FlagRaise::Created);
  if (std::remove((dir / "FLAG.BSY").c_str()) == 0) {
    // POSIX systems let others delete a held file: dropping it then fails
    // with "file not found".
    EXPECT_FALSE(flag.Drop());
    EXPECT_EQ(flag.Error(), 2);
  } else {
    // Win32 refuses while the holder shares no deletion.
    EXPECT_TRUE(testutil::Exists(dir / "FLAG.BSY"));
    EXPECT_TRUE(flag.Drop());
  }
  EXPECT_FALSE(flag.IsHeld());
  EXPECT_FALSE(testutil::Exists(dir / "FLAG.BSY"));
}

#ifndef _WIN32
// A flag on a file system without locks (the lock call fails with ENOLCK or
// EINVAL): whether its holder lives cannot be told, so a starting copy
// leaves it alone; a copy that finds no flag still makes one.
TEST(FlagFileTest, WithoutLocksAFoundFlagIsLeftAlone) {
  for (int code : {ENOLCK, EINVAL}) {
    SCOPED_TRACE(code);
    testutil::TempDir dir;
    testutil::WriteFile(dir / "FLAG.BSY", "holder's");
    platform::SetLockFailureForTesting(code);
    FlagFile found, fresh;
    const FlagRaise on_found = found.Raise(dir / "FLAG.BSY");
    const FlagRaise on_none = fresh.Raise(dir / "OTHER.BSY");
    platform::SetLockFailureForTesting(0);
    EXPECT_EQ(on_found, FlagRaise::Held);
    EXPECT_FALSE(found.IsHeld());
    EXPECT_EQ(testutil::ReadFile(dir / "FLAG.BSY"), "holder's");
    EXPECT_EQ(on_none, FlagRaise::Created);
    EXPECT_TRUE(fresh.Drop());
  }
}

// The flag a starting copy opened is dropped by its holder, or replaced by
// another copy's, before the starting copy locks it: the locked file is no
// flag any more and is never held as one.
std::string g_replacement;  // what the hook does: "", "held" or "stale"
FlagFile* g_other = nullptr;
void DropOrReplace(const std::string& path) {
  platform::SetFlagOpenedHookForTesting(nullptr);  // once
  std::remove(path.c_str());
  if (g_replacement == "held") {
    g_other->Raise(path);
  } else if (g_replacement == "stale") {
    testutil::WriteFile(path, "new");
  }
}

TEST(FlagFileTest, FlagGoneOrReplacedBetweenOpenAndLock) {
  struct Case {
    const char* replacement;
    FlagRaise expected;
  } const cases[] = {{"", FlagRaise::Created}, {"held", FlagRaise::Held}, {"stale", FlagRaise::TakenOver}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replacement);
    testutil::TempDir dir;
    const std::string path = dir / "FLAG.BSY";
    testutil::WriteFile(path, "left by a run that ended");
    FlagFile other, starting, third;
    g_replacement = c.replacement;
    g_other = &other;
    platform::SetFlagOpenedHookForTesting(&DropOrReplace);
    const FlagRaise got = starting.Raise(path);
    platform::SetFlagOpenedHookForTesting(nullptr);
    EXPECT_EQ(got, c.expected);
    // Exactly one holder of the flag that has the name.
    EXPECT_TRUE(testutil::Exists(path));
    EXPECT_NE(starting.IsHeld(), other.IsHeld());
    EXPECT_EQ(third.Raise(path), FlagRaise::Held);
    if (starting.IsHeld()) {
      EXPECT_TRUE(starting.Drop());
      EXPECT_FALSE(testutil::Exists(path));
    }
  }
}
#endif

}  // namespace
