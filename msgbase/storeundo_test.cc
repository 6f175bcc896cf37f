#include "msgbase/storeundo.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "msgbase/msgbase_testing.h"
#include "tests/testutil.h"

namespace {

using testutil::ReadFile;
using testutil::WriteFile;

class StoreUndoTest : public ::testing::Test {
 protected:
  testutil::TempDir dir_;
};

// Writes over old bytes, past the end, twice over the same bytes, and a
// cut: Undo gives back both files as they were.
TEST_F(StoreUndoTest, UndoPutsBothFilesBack) {
  const std::string a = dir_ / "a", b = dir_ / "b";
  WriteFile(a, "0123456789");
  WriteFile(b, "abcdefghijklmnopqrstuvwxyz");
  auto sa = NewFileStream(a, kStreamReadWrite), sb = NewFileStream(b, kStreamReadWrite);
  ASSERT_TRUE(StreamOpened(sa) && StreamOpened(sb));
  StoreUndo undo;
  undo.Begin({sa.get(), nullptr, sb.get()});
  EXPECT_TRUE(undo.Write(*sa, 2, "XY", 2));
  EXPECT_TRUE(undo.Write(*sa, 8, "ZZZZZZ", 6));  // over the end
  EXPECT_TRUE(undo.Write(*sa, 1, "QQQ", 3));     // over the first write
  EXPECT_TRUE(undo.Truncate(*sb, 5));
  EXPECT_TRUE(undo.Write(*sb, 10, "late", 4));   // past the cut: a hole
  EXPECT_TRUE(undo.Flush());
  EXPECT_FALSE(undo.Failed());
  EXPECT_EQ(ReadFile(a), std::string("0QQQ4567ZZZZZZ"));
  EXPECT_EQ(ReadFile(b), std::string("abcde\0\0\0\0\0late", 14));
  EXPECT_TRUE(undo.Undo());
  EXPECT_EQ(ReadFile(a), "0123456789");
  EXPECT_EQ(ReadFile(b), "abcdefghijklmnopqrstuvwxyz");
}

// After a failed write nothing more is written; Undo puts back what the
// failed write stored in part, and a stream the store did not name is
// refused.
TEST_F(StoreUndoTest, AFailedWriteStopsTheStore) {
  const std::string a = dir_ / "a", c = dir_ / "c";
  WriteFile(a, "0123456789");
  WriteFile(c, "other");
  msgtest::WriteFaults faults;
  auto sa = NewFileStream(a, kStreamReadWrite), sc = NewFileStream(c, kStreamReadWrite);
  StoreUndo undo;
  undo.Begin({sa.get()});
  EXPECT_FALSE(undo.Write(*sc, 0, "x", 1));  // not a file of this store
  EXPECT_TRUE(undo.Failed());
  EXPECT_EQ(ReadFile(c), "other");

  undo.Begin({sa.get()});
  EXPECT_TRUE(undo.Write(*sa, 0, "AB", 2));
  faults.FailWriteAfter(0);
  EXPECT_FALSE(undo.Write(*sa, 6, "WXYZWXYZ", 8));  // half of it stored
  EXPECT_EQ(ReadFile(a), "AB2345WXYZ");
  EXPECT_FALSE(undo.Write(*sa, 3, "!", 1));
  EXPECT_FALSE(undo.Flush());
  EXPECT_EQ(ReadFile(a), "AB2345WXYZ");
  EXPECT_TRUE(undo.Undo());
  EXPECT_EQ(ReadFile(a), "0123456789");

  // A failing flush fails the store.
  undo.Begin({sa.get()});
  EXPECT_TRUE(undo.Write(*sa, 0, "x", 1));
  faults.FailNextFlush();
  EXPECT_FALSE(undo.Flush());
  EXPECT_TRUE(undo.Undo());
  EXPECT_EQ(ReadFile(a), "0123456789");
}

// A transaction keeps what its store did only when the store did all its
// steps and the files flushed; otherwise both the file and the members it
// names are as they were when it began.
TEST_F(StoreUndoTest, TransactionKeepsAllOrNothing) {
  enum class Fault { None, Write, Flush };
  struct Case {
    const char* what;
    bool ok;  // what the store reports
    Fault fault;
    bool kept;
  };
  const Case cases[] = {
      {"every step done", true, Fault::None, true},
      {"the store gave up", false, Fault::None, false},
      {"a write failed", true, Fault::Write, false},
      {"the flush failed", true, Fault::Flush, false},
  };
  const std::string a = dir_ / "a";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(a, "0123456789");
    msgtest::WriteFaults faults;
    auto sa = NewFileStream(a, kStreamReadWrite);
    ASSERT_TRUE(StreamOpened(sa));
    StoreUndo undo;
    int count = 1;
    std::string name = "old";
    {
      StoreTransaction store(undo, {sa.get()}, std::tie(count, name));
      count = 2;
      name = "new";
      if (c.fault == Fault::Write) faults.FailWriteAfter(0);
      if (c.fault == Fault::Flush) faults.FailNextFlush();
      undo.Write(*sa, 4, "XYZ", 3);
      EXPECT_EQ(store.End(c.ok), c.kept);
    }
    EXPECT_EQ(ReadFile(a), c.kept ? "0123XYZ789" : "0123456789");
    EXPECT_EQ(count, c.kept ? 2 : 1);
    EXPECT_EQ(name, c.kept ? "new" : "old");
  }
}

}  // namespace
