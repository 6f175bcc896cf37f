/*
 * Exercises the stream layer of the message bases through its public hooks and helpers: memory
 * streams are checked against a plain byte-string model, file streams for open modes, sticky
 * Status and deny-write locks seen by another process, then the notification hooks, the run-time
 * error 217 of unset hooks, directory scanning and the path helpers. The tests create streams
 * through NewFileStream, NewMemStream and NewDirScanner, so the standard streams must already be
 * installed when they run. Each test keeps its files in its own testutil::TempDir.
 */
#include "msgbase/msgstream.h"

#include <fcntl.h>
#ifndef _WIN32
#include <sys/file.h>
#endif
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/testutil.h"

namespace {

namespace fs = std::filesystem;

class StreamTest : public ::testing::Test {};

// Seeks to 0 and reads the whole stream in pieces of at most 60000 bytes, so every count fits
// Read's 16-bit count; 130000 bytes are read as 60000, 60000 and 10000, leaving the position at
// the end.
std::string ReadAll(MsgStream& s) {
  std::string out(static_cast<std::size_t>(s.GetSize()), '\0');
  s.Seek(0);
  for (std::size_t done = 0; done < out.size();) {
    std::uint16_t n = static_cast<std::uint16_t>(std::min<std::size_t>(out.size() - done, 60000));
    s.Read(out.data() + done, n);
    done += n;
  }
  return out;
}

// Writes from the current position with the same 60000-byte pieces.
void WriteAll(MsgStream& s, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    std::uint16_t n = static_cast<std::uint16_t>(std::min<std::size_t>(bytes.size() - done, 60000));
    s.Write(bytes.data() + done, n);
    done += n;
  }
}

// Ten bytes take one block; 8192 bytes written from 0 give 16384, because capacity is the next
// multiple strictly above the size, and truncating to 0 brings it back to 8192.
TEST_F(StreamTest, MemoryStreamGrowsAndShrinksInBlocks) {
  MemMsgStream s;
  EXPECT_EQ(s.Capacity(), 0);
  EXPECT_EQ(s.GetSize(), 0);
  std::string ten(10, 'x');
  s.Write(ten.data(), 10);
  EXPECT_EQ(s.GetSize(), 10);
  EXPECT_EQ(s.Capacity(), 8192);

  MemMsgStream t;
  std::string block(8192, 'y');
  t.Write(block.data(), 8192);
  EXPECT_EQ(t.Capacity(), 16384);  // an exact multiple goes to the next one
  t.Seek(0);
  t.Truncate();
  EXPECT_EQ(t.GetSize(), 0);
  EXPECT_EQ(t.Capacity(), 8192);
}

// Random writes, seeks, reads and truncations across block boundaries
// against a plain byte string.
TEST_F(StreamTest, MemoryStreamBehavesLikeAByteString) {
  // A fixed seed makes any failure repeat; the step number in the message tells where it diverged.
  std::mt19937 rng(12345);
  MemMsgStream s;
  std::string model;
  std::size_t pos = 0;
  for (int step = 0; step < 3000; ++step) {
    // Ops 0 to 4 write (half the steps), 5 and 6 seek, 7 and 8 read, and 9 truncates, the last
    // only when the model has bytes.
    int op = static_cast<int>(rng() % 10);
    if (op < 5) {
      std::size_t n = rng() % 20000;
      std::string data(n, '\0');
      for (char& c : data) c = static_cast<char>(rng());
      s.Write(data.data(), static_cast<std::uint16_t>(n));
      // A write past the end leaves zeros in the gap, as the stream must.
      if (pos + n > model.size()) model.resize(pos + n, '\0');
      model.replace(pos, n, data);
      pos += n;
    } else if (op < 7) {
      // Positions up to 99 bytes past the end are tried, so later writes make gaps and reads start
      // past the end.
      pos = model.empty() ? 0 : rng() % (model.size() + 100);
      s.Seek(static_cast<std::int32_t>(pos));
    } else if (op < 9) {
      std::size_t n = rng() % 20000;
      std::string got(n, '\x55');
      s.Read(got.data(), static_cast<std::uint16_t>(n));
      // Only the bytes that exist count: at position 90 of 100, a 20-byte read yields 10 bytes and
      // 10 zeros and moves the position to 100, not 110.
      std::size_t avail = pos < model.size() ? std::min(n, model.size() - pos) : 0;
      std::string want = model.substr(pos < model.size() ? pos : model.size(), avail);
      want.resize(n, '\0');  // nothing past the end but zeros
      ASSERT_EQ(got, want) << "step " << step;
      pos += avail;
    } else if (model.size() > 0) {
      pos = rng() % (model.size() + 1);
      s.Seek(static_cast<std::int32_t>(pos));
      s.Truncate();
      model.resize(pos);
    }
    ASSERT_EQ(s.GetPos(), static_cast<std::int32_t>(pos));
    ASSERT_EQ(s.GetSize(), static_cast<std::int32_t>(model.size()));
    // After every step the capacity stays strictly above the size and a whole number of blocks.
    ASSERT_GT(s.Capacity(), s.GetSize());
    ASSERT_EQ(s.Capacity() % MemMsgStream::kBlockSize, 0);
  }
  EXPECT_EQ(ReadAll(s), model);
}

// Truncating to 10 must drop bytes 10 to 99 for good; the gap 10 to 49 made by the later write
// reads as zeros, not as the old 'o's.
TEST_F(StreamTest, GapAfterTruncatedBytesReadsAsZeros) {
  MemMsgStream s;
  std::string old(100, 'o');
  s.Write(old.data(), 100);
  s.Seek(10);
  s.Truncate();
  s.Seek(50);
  s.Write("x", 1);
  EXPECT_EQ(ReadAll(s), std::string(10, 'o') + std::string(40, '\0') + "x");
}

TEST_F(StreamTest, CopyFrom) {
  MemMsgStream src;
  std::string text;
  for (int i = 0; i < 30000; ++i) text += static_cast<char>('a' + i % 26);
  WriteAll(src, text);
  MemMsgStream dst;
  src.Seek(5);
  // Counts 0 and -7 copy nothing and leave the source position at 5; the 25000-byte copy then
  // advances it to 25005.
  dst.CopyFrom(src, 0);
  dst.CopyFrom(src, -7);
  EXPECT_EQ(dst.GetSize(), 0);
  EXPECT_EQ(src.GetPos(), 5);
  dst.CopyFrom(src, 25000);
  EXPECT_EQ(ReadAll(dst), text.substr(5, 25000));
  EXPECT_EQ(src.GetPos(), 25005);

  testutil::TempDir dir;
  auto file = NewFileStream(dir / "copy.bin", kStreamCreate);
  ASSERT_TRUE(StreamOpened(file));
  src.Seek(0);
  file->CopyFrom(src, src.GetSize());
  EXPECT_EQ(file->Status, 0);
  // Destroying the stream closes the file before it is read back by path.
  file.reset();
  EXPECT_EQ(testutil::ReadFile(dir / "copy.bin"), text);
}

TEST_F(StreamTest, FileModes) {
  testutil::TempDir dir;
  struct {
    std::int32_t mode;
    bool opens_missing;
  } cases[] = {{kStreamCreate, true},      {kStreamReadWrite, false}, {kStreamRead, false},
               {kStreamWrite, false},      {kStreamCreate | kShareDenyWrite, true},
               {kStreamRead | kShareDenyWrite, false}, {kStreamCreateNew, true}};
  int i = 0;
  // Only the create modes open a missing file; the others fail with Status 2. Mode and Name are
  // kept even on failure, and each case uses a fresh name.
  for (const auto& c : cases) {
    std::string name = dir / ("f" + std::to_string(i++));
    auto s = NewFileStream(name, c.mode);
    ASSERT_TRUE(s) << c.mode;
    EXPECT_EQ(s->Status == 0, c.opens_missing) << c.mode;
    EXPECT_EQ(s->Mode, c.mode);
    EXPECT_EQ(s->Name, name);
    if (!c.opens_missing) {
      EXPECT_EQ(s->Status, 2);
    }
  }
  // A new file is never made of an existing one.
  testutil::WriteFile(dir / "taken", "kept");
  // Create-new on an existing name fails and leaves its contents untouched.
  EXPECT_NE(NewFileStream(dir / "taken", kStreamCreateNew)->Status, 0);
  EXPECT_EQ(testutil::ReadFile(dir / "taken"), "kept");
  // None of 0, 3, 16 or 0x2000 (deny-write alone) has a valid low byte: the factory gives nullptr,
  // the constructor sets a nonzero Status, and no file named bad comes into being.
  for (std::int32_t bad : {0, 3, 16, 0x2000}) {
    EXPECT_FALSE(NewFileStream(dir / "bad", bad)) << bad;
    FileMsgStream direct(dir / "bad", bad);
    EXPECT_NE(direct.Status, 0);
  }
  EXPECT_FALSE(testutil::Exists(dir / "bad"));
}

TEST_F(StreamTest, FileStreamStatusStaysUntilReset) {
  testutil::TempDir dir;
  testutil::WriteFile(dir / "DATA.BIN", "abc");
  // The lower-case name reaches DATA.BIN. The 6-byte read of a 3-byte file fills zeros and sets
  // Status 100.
  auto s = NewFileStream(dir / "data.bin", kStreamReadWrite);  // any letter case
  ASSERT_TRUE(StreamOpened(s));
  EXPECT_EQ(s->GetSize(), 3);
  char buf[6];
  std::memset(buf, 'z', sizeof buf);
  s->Read(buf, 6);
  EXPECT_EQ(std::string(buf, 6), std::string("abc\0\0\0", 6));  // short read: zeros
  EXPECT_EQ(s->Status, 100);
  s->Seek(0);
  s->Read(buf, 1);
  EXPECT_EQ(s->Status, 100);  // a later success does not clear it
  s->ResetStatus();
  EXPECT_EQ(s->Status, 0);
  s->Seek(1);
  s->Truncate();
  EXPECT_EQ(s->GetSize(), 1);
  // Writing at 4 with the size at 1 fills bytes 1 to 3 with zeros, giving "a\0\0\0Z".
  s->Seek(4);
  s->Write("Z", 1);
  s->Flush();
  EXPECT_EQ(s->Status, 0);
  s.reset();
  EXPECT_EQ(testutil::ReadFile(dir / "DATA.BIN"), std::string("a\0\0\0Z", 5));

  auto ro = NewFileStream(dir / "DATA.BIN", kStreamRead);
  ASSERT_TRUE(StreamOpened(ro));
  ro->Write("x", 1);
  EXPECT_NE(ro->Status, 0);
}

// A stream that denies writing holds an advisory lock that other processes
// see, through fcntl() and through flock(); another such opener fails and a
// create never empties the held file.
TEST_F(StreamTest, DenyWriteIsSeenByOtherProcesses) {
  // The holder opens with deny-write; the child process then checks each expectation and sets its
  // own bit in the exit code, so a nonzero code in the parent shows which one failed.
  testutil::TempDir dir;
  std::string name = dir / "base.sqd";
  testutil::WriteFile(name, "precious");
  auto holder = NewFileStream(name, kStreamReadWrite | kShareDenyWrite);
  ASSERT_TRUE(StreamOpened(holder));

  // The POSIX locks seen from another process (the Win32 sharing modes
  // between processes are tested with the platform layer).
#ifndef _WIN32
  pid_t pid = fork();
  if (pid == 0) {
    int fails = 0;
    auto other = NewFileStream(name, kStreamCreate | kShareDenyWrite);
    if (!other || other->Status != 5) fails |= 1;
    auto reader = NewFileStream(name, kStreamRead | kShareDenyWrite);
    if (!reader || reader->Status != 5) fails |= 2;
    // A plain opener without sharing flags still gets in, since the lock only binds openers that
    // ask for it.
    auto plain = NewFileStream(name, kStreamRead);  // no sharing flags: advisory only
    if (!plain || plain->Status != 0) fails |= 4;
    int fd = open(name.c_str(), O_RDWR);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (fcntl(fd, F_GETLK, &fl) != 0 || fl.l_type == F_UNLCK) fails |= 8;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) fails |= 16;
    // _exit leaves the child without running the test framework's teardown or exit handlers.
    _exit(fails);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
  // The create attempted by the child must not have emptied the held file.
  EXPECT_EQ(testutil::ReadFile(name), "precious");

  // A second opener in this process is refused too.
  auto twice = NewFileStream(name, kStreamReadWrite | kShareDenyWrite);
  EXPECT_EQ(twice->Status, 5);
  // Once the holder is gone, a deny-write create opens and empties the file.
  holder.reset();
  auto again = NewFileStream(name, kStreamCreate | kShareDenyWrite);
  EXPECT_EQ(again->Status, 0);
  EXPECT_EQ(again->GetSize(), 0);
}

// Two deny-write readers coexist, but a deny-write writer is refused with Status 5.
TEST_F(StreamTest, ReadersThatDenyWritingShareAFile) {
  testutil::TempDir dir;
  testutil::WriteFile(dir / "x.jlr", "1234");
  auto a = NewFileStream(dir / "x.jlr", kStreamRead | kShareDenyWrite);
  auto b = NewFileStream(dir / "x.jlr", kStreamRead | kShareDenyWrite);
  EXPECT_EQ(a->Status, 0);
  EXPECT_EQ(b->Status, 0);
  auto w = NewFileStream(dir / "x.jlr", kStreamWrite | kShareDenyWrite);
  EXPECT_EQ(w->Status, 5);
}

// Collects the open and close notifications in the order they arrive.
std::vector<std::string> g_events;
void RecordOpen(MsgStream*, std::int32_t mode, const ShortStr& name) {
  g_events.push_back("open " + std::to_string(mode) + " " + name.str());
}
void RecordClose(MsgStream* s) { g_events.push_back("close " + s->Name.str()); }

TEST_F(StreamTest, NotificationHooks) {
  testutil::TempDir dir;
  g_events.clear();
  OnStreamOpen = RecordOpen;
  OnStreamClose = RecordClose;
  {
    auto f = NewFileStream(dir / "n", kStreamCreate);
    auto m = NewMemStream(65536);
  }
  InstallMsgStreams();  // leaves the notification hooks alone
  EXPECT_EQ(OnStreamOpen, RecordOpen);
  // No-op lambdas replace the recorders so that later tests record nothing into g_events.
  OnStreamOpen = [](MsgStream*, std::int32_t, const ShortStr&) {};
  OnStreamClose = [](MsgStream*) {};
  std::vector<std::string> want = {"open 1 " + (dir / "n"), "open 0 ", "close ", "close " + (dir / "n")};
  EXPECT_EQ(g_events, want);
}

// The hooks' start values, read before any test program installs the
// standard streams.
const NewFileStreamFn kStartFileStream = NewFileStream;
const NewMemStreamFn kStartMemStream = NewMemStream;
const NewDirScannerFn kStartDirScanner = NewDirScanner;

TEST(StreamHooksTest, UnsetHooksAndAbstractOperationsEndTheRunWith217) {
  // The threadsafe style reruns the test binary for each death check, so the child sets the start
  // hooks again itself.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // As in a fresh process: the hooks hold their start values.
  const NewFileStreamFn file_stream = NewFileStream;
  const NewMemStreamFn mem_stream = NewMemStream;
  const NewDirScannerFn dir_scanner = NewDirScanner;
  NewFileStream = kStartFileStream;
  NewMemStream = kStartMemStream;
  NewDirScanner = kStartDirScanner;
  EXPECT_EXIT(NewMemStream(65536), ::testing::ExitedWithCode(217), "");
  EXPECT_EXIT(NewFileStream("x", 1), ::testing::ExitedWithCode(217), "");
  EXPECT_EXIT(NewDirScanner(), ::testing::ExitedWithCode(217), "");
  // ResetStatus on a memory stream ends the run with 217 as well.
  EXPECT_EXIT(MemMsgStream().ResetStatus(), ::testing::ExitedWithCode(217), "");
  // The saved hooks are put back so later tests still have the standard streams.
  NewFileStream = file_stream;
  NewMemStream = mem_stream;
  NewDirScanner = dir_scanner;
}

TEST_F(StreamTest, DirScannerMasksAndAttributes) {
  testutil::TempDir dir;
  testutil::WriteFile(dir / "1.MSG", "12345");
  testutil::WriteFile(dir / "2.msg", "");
  testutil::WriteFile(dir / "notes.txt", "");
  fs::create_directory(dir / "7.msg");
  // Returns entries as "name/attr", sorted because the scan order is not fixed.
  auto names = [&](const std::string& mask, std::int32_t attr) {
    std::vector<std::string> out;
    auto scan = NewDirScanner();
    for (bool ok = scan->FindFirst(mask, attr); ok; ok = scan->FindNext()) {
      out.push_back(scan->Name.str() + "/" + std::to_string(scan->Attr));
      if (scan->Name == "1.MSG") {
        EXPECT_EQ(scan->Size, 5);
        EXPECT_NE(scan->Time, 0);
      }
    }
    scan->FindClose();
    std::sort(out.begin(), out.end());
    return out;
  };
  using V = std::vector<std::string>;
  // 0x21 lets only files through, each with attribute 32; the mask matches any letter case and
  // also takes a backslash separator, while 0x31 adds the directory 7.msg with attribute 16.
  EXPECT_EQ(names(dir / "*.MSG", 0x21), (V{"1.MSG/32", "2.msg/32"}));
  EXPECT_EQ(names(dir.path() + "\\*.msg", 0x21), (V{"1.MSG/32", "2.msg/32"}));
  EXPECT_EQ(names(dir / "*.MSG", 0x31), (V{"1.MSG/32", "2.msg/32", "7.msg/16"}));
  // With 0x3F the entries "." and ".." appear too; a mask in a missing directory finds nothing.
  EXPECT_EQ(names(dir / "*.*", 0x3F),
            (V{"../16", "./16", "1.MSG/32", "2.msg/32", "7.msg/16", "notes.txt/32"}));
  EXPECT_EQ(names(dir / "missing/*.*", 0x3F), V{});
}

TEST_F(StreamTest, DirExists) {
  testutil::TempDir dir;
  fs::create_directory(dir / "Empty");
  testutil::WriteFile(dir / "file", "");
  struct {
    std::string path;
    bool exists;
  } cases[] = {
      {dir / "Empty", true},         {dir / "Empty/", true},   {dir.path() + "\\Empty\\", true},
      {dir / "EMPTY", true},         {dir / "file", false},    {dir / "missing", false},
      {dir / "missing/", false},
  };
  // A trailing separator of either kind and another letter case are accepted; a file is not a
  // directory.
  for (const auto& c : cases) EXPECT_EQ(DirExists(c.path), c.exists) << c.path;
}

TEST_F(StreamTest, ForceDirsCreatesEveryLevelAndReusesExistingOnes) {
  testutil::TempDir dir;
  fs::create_directory(dir / "Net");
  // The existing Net level is reused for NET, so no second directory appears beside it.
  EXPECT_TRUE(ForceDirs(dir.path() + "\\NET\\Bases\\Echo\\"));
  EXPECT_TRUE(fs::is_directory(dir / "Net/Bases/Echo"));
#ifndef _WIN32  // there every letter case names the one directory
  EXPECT_FALSE(fs::exists(dir / "NET"));  // the existing level in another case is used
#endif
  testutil::WriteFile(dir / "blocker", "");
  // A plain file where a level should be makes creation impossible, yet the result is still true.
  EXPECT_TRUE(ForceDirs(dir / "blocker/sub"));  // cannot be made, still true
  EXPECT_FALSE(fs::exists(dir / "blocker/sub"));
  EXPECT_TRUE(ForceDirs(dir.path()));
  testutil::ScopedCwd cwd(dir.path());
  // A relative path is resolved against the current directory.
  EXPECT_TRUE(ForceDirs("rel\\a"));
  EXPECT_TRUE(fs::is_directory(dir / "rel/a"));
}

TEST_F(StreamTest, ParentDirAndTryEraseFile) {
  testutil::TempDir dir;
  std::string real = fs::canonical(dir.path()).string();
  testutil::ScopedCwd cwd(dir.path());
  // ParentDir gives the full path, so it is compared with the canonical temp directory; with a
  // trailing separator only that separator is cut.
  EXPECT_EQ(ParentDir("BASES\\ECHO"), testutil::Native(real + "/BASES"));
  EXPECT_EQ(ParentDir("BASES/ECHO/"), testutil::Native(real + "/BASES/ECHO"));
  testutil::WriteFile(dir / "gone", "x");
  // The erase finds GONE in any letter case; the second erase has nothing left to delete.
  EXPECT_TRUE(TryEraseFile("GONE"));
  EXPECT_FALSE(testutil::Exists(dir / "gone"));
  EXPECT_FALSE(TryEraseFile("gone"));
}

}  // namespace
