// A store into a Squish or JAM area that cannot be written whole (a full
// disk, a write error) reports false and leaves the area's files as they
// were before it, byte for byte; the object stays usable, and the same
// store done again once the files can be written succeeds.  Failures are
// made by streams that fail a chosen write (every write of each kind of
// store in turn) and by a real file size limit.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "msgbase/jambase.h"
#include "msgbase/msgbase_testing.h"
#include "msgbase/squish.h"
#include "tests/testutil.h"

namespace {

using msgtest::Addr;
using msgtest::WriteFaults;
using testutil::FileSizeLimit;
using testutil::ReadFile;
using testutil::WriteFile;

// Stores a new echomail message with `body`; WriteMsg's result.
bool Post(MsgBase& b, const std::string& body) {
  if (!b.CreateMsg()) return false;
  b.SetAreaFlag(kAreaEchomail, true);
  b.SetOrigAddr(Addr(2, 5020, 9999, 0), true);
  b.SetFrom("Birthday Robot");
  b.SetTo("All");
  b.SetSubject("Birthdays");
  b.WriteText(static_cast<std::uint16_t>(body.size()), body.data());
  bool ok = b.WriteMsg();
  b.CloseMsg();
  return ok;
}

// The bodies of every message, read from the area's start.
std::vector<std::string> Bodies(MsgBase& b) {
  std::vector<std::string> out;
  for (b.SeekMsg(1); b.MsgFound(); b.NextMsg()) {
    if (!b.OpenMsg()) {
      out.push_back("<unreadable>");
      continue;
    }
    std::vector<std::string> lines = msgtest::Lines(b);
    out.push_back(lines.empty() ? "" : lines.back());
  }
  return out;
}

struct Format {
  const char* name;
  std::vector<std::string> exts;
  std::function<std::unique_ptr<MsgBase>()> make;
  std::int32_t error;  // of a store that was undone
};

const Format kFormats[] = {
    {"Squish", {"sqd", "sqi"}, [] { return std::make_unique<SquishBase>(); }, SquishBase::kErrStore},
    {"JAM", {"jhr", "jdx", "jdt", "jlr"}, [] { return std::make_unique<JamBase>(); },
     jamerr::StoreFailed},
};

// One kind of store: `prepare` brings the open area to the point just
// before it (a message read, a message created), `store` does it.
struct StoreCase {
  const char* what;
  std::function<void(MsgBase&)> prepare;
  std::function<bool(MsgBase&)> store;
};

void Create(MsgBase& b, const std::string& body) {
  ASSERT_TRUE(b.CreateMsg());
  b.SetAreaFlag(kAreaEchomail, true);
  b.SetOrigAddr(Addr(2, 5020, 9999, 0), true);
  b.SetTo("All");
  b.WriteText(static_cast<std::uint16_t>(body.size()), body.data());
}

void OpenThird(MsgBase& b) {
  b.SeekMsg(1);
  b.NextMsg();
  b.NextMsg();
  ASSERT_TRUE(b.OpenMsg());
}

const StoreCase kStores[] = {
    {"new message at the end", [](MsgBase& b) { Create(b, std::string(3000, 'n') + "\r"); },
     [](MsgBase& b) { return b.WriteMsg(); }},
    {"new small message", [](MsgBase& b) { Create(b, "small\r"); },
     [](MsgBase& b) { return b.WriteMsg(); }},
    {"read message that grows", [](MsgBase& b) {
       OpenThird(b);
       b.SeekText(b.TextSize());
       b.WriteLine(ShortStr(std::string(200, 'g')));
     },
     [](MsgBase& b) { return b.WriteMsg(); }},
    {"read message rewritten shorter", [](MsgBase& b) {
       OpenThird(b);
       b.SeekText(0);
       b.TruncateText();
       b.WriteLine("x");
     },
     [](MsgBase& b) { return b.WriteMsg(); }},
    {"header of a read message", [](MsgBase& b) {
       OpenThird(b);
       b.SetAttr(MsgAttr::Received, true);
     },
     [](MsgBase& b) { return b.WriteMsgHeader(); }},
    {"deletion", [](MsgBase& b) { OpenThird(b); }, [](MsgBase& b) { return b.DeleteMsg(); }},
};

class StoreRollbackTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir_ / "area"; }
  std::vector<std::string> Files(const Format& f) const {
    std::vector<std::string> out;
    for (const std::string& e : f.exts) {
      std::string name = Path() + "." + e;
      out.push_back(testutil::Exists(name) ? ReadFile(name) : "<missing>");
    }
    return out;
  }
  void Restore(const Format& f, const std::vector<std::string>& files) const {
    for (std::size_t i = 0; i < f.exts.size(); ++i)
      if (files[i] != "<missing>") WriteFile(Path() + "." + f.exts[i], files[i]);
  }
  // An area of four messages, the second deleted (a free frame in Squish,
  // a deleted record in JAM).
  std::vector<std::string> MakeArea(const Format& f) {
    auto b = f.make();
    EXPECT_TRUE(b->CreateArea(ShortStr(Path())));
    for (const char* body : {"one\r", "two, a little longer\r", "three\r", "four\r"})
      EXPECT_TRUE(Post(*b, body));
    b->SeekMsg(1);
    b->NextMsg();
    EXPECT_TRUE(b->DeleteMsg());
    b->CloseArea();
    return Files(f);
  }

  testutil::TempDir dir_;
};

// Every write of every kind of store fails in turn, half written: the store
// reports false, the files are as before, and the same store done again
// succeeds.  So does a failing flush.
TEST_F(StoreRollbackTest, EveryFailedWriteIsUndone) {
  for (const Format& f : kFormats) {
    const std::vector<std::string> area = MakeArea(f);
    for (const StoreCase& c : kStores) {
      SCOPED_TRACE(std::string(f.name) + ": " + c.what);
      WriteFaults faults;
      // The writes of the store, counted on a good run.
      Restore(f, area);
      int writes = 0;
      std::vector<std::string> goodBodies;
      std::vector<std::size_t> goodSizes;
      {
        auto b = f.make();
        ASSERT_TRUE(b->OpenArea(ShortStr(Path())));
        c.prepare(*b);
        int start = faults.Writes();
        ASSERT_TRUE(c.store(*b));
        writes = faults.Writes() - start;
        goodBodies = Bodies(*b);
        b->CloseArea();
        for (const std::string& file : Files(f)) goodSizes.push_back(file.size());
      }
      ASSERT_GT(writes, 0);
      for (int k = 0; k <= writes; ++k) {
        SCOPED_TRACE(k < writes ? "write " + std::to_string(k + 1) + " of " + std::to_string(writes)
                                : std::string("flush"));
        Restore(f, area);
        auto b = f.make();
        ASSERT_TRUE(b->OpenArea(ShortStr(Path())));
        c.prepare(*b);
        const std::vector<std::string> before = Files(f);
        if (k < writes)
          faults.FailWriteAfter(k);
        else
          faults.FailNextFlush();
        b->SetError(0);
        EXPECT_FALSE(c.store(*b));
        EXPECT_FALSE(faults.Pending());
        EXPECT_EQ(b->GetError(), f.error);
        EXPECT_EQ(Files(f), before);
        // Done again, the store gives what the good run gave (but for the
        // times and MSGID serials of new messages).
        ASSERT_TRUE(c.store(*b));
        EXPECT_EQ(Bodies(*b), goodBodies);
        b->CloseArea();
        std::vector<std::size_t> sizes;
        for (const std::string& file : Files(f)) sizes.push_back(file.size());
        EXPECT_EQ(sizes, goodSizes);
      }
    }
  }
}

// A real full disk: the file size limit stops the store in the middle of
// writing the message.  The area stays as it was and reads back; once there
// is room again, the post is stored.
TEST_F(StoreRollbackTest, FullDiskLeavesTheAreaAsItWas) {
#ifdef _WIN32
  GTEST_SKIP() << "no file size limit on Win32";
#endif
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.name);
    const std::vector<std::string> area = MakeArea(f);
    std::size_t largest = 0;
    for (const std::string& file : area) largest = std::max(largest, file.size());
    auto b = f.make();
    ASSERT_TRUE(b->OpenArea(ShortStr(Path())));
    const std::vector<std::string> bodies = Bodies(*b);
    {
      FileSizeLimit limit(largest + 100);
      EXPECT_FALSE(Post(*b, std::string(5000, 'x') + "\r"));
      EXPECT_EQ(b->GetError(), f.error);
    }
    EXPECT_EQ(Files(f), area);
    EXPECT_EQ(Bodies(*b), bodies);
    ASSERT_TRUE(Post(*b, "after\r"));
    b->CloseArea();
    ASSERT_TRUE(b->OpenArea(ShortStr(Path())));
    std::vector<std::string> now = Bodies(*b);
    ASSERT_EQ(now.size(), bodies.size() + 1);
    EXPECT_EQ(now.back(), "after");
  }
}

}  // namespace
