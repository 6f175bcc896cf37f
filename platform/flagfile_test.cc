#include "platform/flagfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "tests/testutil.h"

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

}  // namespace
