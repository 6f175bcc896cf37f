/*
 * Tests the POSIX side of the platform file layer: name lookup that ignores letter case and
 * accepts backslashes, lower-case names for new files, DOS wildcard masks and directory listing,
 * and the File class's reads, writes, sharing and DOS error numbers. Each test builds its files
 * under a testutil::TempDir. The lookup test also moves the working directory with ScopedCwd so
 * that relative names resolve inside it. Failures are checked both through File::Error and through
 * the process-wide LastError and LastErrorReason, which ClearLastError empties.
 */
#include "platform/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "tests/testutil.h"

namespace {

// ResolvePath matches each existing component to the entry whose name differs only in case, and
// turns backslashes into slashes: "TEMPL\\ALL.TPL" becomes "templ/all.tpl".
TEST(PathTest, CaseInsensitiveLookup) {
  testutil::TempDir dir;
  std::filesystem::create_directories(dir / "templ");
  testutil::WriteFile(dir / "templ/all.tpl", "x");
  testutil::WriteFile(dir / "morvelt.LNG", "y");
  testutil::ScopedCwd cwd(dir.path());
  EXPECT_EQ(platform::ResolvePath("MORVELT.LNG"), "morvelt.LNG");
  EXPECT_EQ(platform::ResolvePath("TEMPL\\ALL.TPL"), "templ/all.tpl");
  EXPECT_EQ(platform::ResolvePath(dir / "TEMPL/ALL.TPL"), dir / "templ/all.tpl");
  // A name that does not exist keeps its own case for the missing part.
  EXPECT_EQ(platform::ResolvePath("Templ\\New.Msg"), "templ/New.Msg");
  // IsDirectory resolves the name the same way, so "TEMPL" finds the lower-case directory.
  EXPECT_TRUE(platform::IsDirectory("TEMPL"));
  EXPECT_FALSE(platform::PathExists("nothing"));
}

// Only ASCII letters are lowered: a CP866 letter in a name is no letter
// case to change.
TEST(PathTest, NewFilesTakeLowerCase) {
  const struct {
    const char* given;
    const char* name;
  } cases[] = {{".MSG", ".msg"}, {"MVT12.TMP", "mvt12.tmp"}, {"jhr", "jhr"},
               {"\x8E\x91.SQD", "\x8E\x91.sqd"}};
  for (const auto& c : cases) EXPECT_EQ(platform::NewFileCase(c.given), c.name) << c.given;
}

// The extension must match whole: "*.MSG" rejects "x.MSGX". "*.*" also takes a name with no dot,
// and "?" stands for exactly one character, so "A?.tpl" fails on "ABC.TPL".
TEST(PathTest, DosMasks) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  } cases[] = {
      {"1.msg", "*.MSG", true},    {"12.MSG", "*.msg", true},  {"x.MSGX", "*.MSG", false},
      {"noext", "*.*", true},      {"a.b", "*.*", true},       {"lastread", "*.MSG", false},
      {"AB.TPL", "A?.tpl", true},  {"ABC.TPL", "A?.tpl", false},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::MatchMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
  testutil::TempDir dir;
  testutil::WriteFile(dir / "1.msg", "");
  testutil::WriteFile(dir / "2.MSG", "");
  testutil::WriteFile(dir / "lastread", "");
  std::vector<platform::DirEntry> entries;
  // The listing filters with the same case-blind mask, so "1.msg" and "2.MSG" both count and
  // "lastread" does not.
  ASSERT_TRUE(platform::ListDirectory(dir.path(), "*.msg", &entries));
  EXPECT_EQ(entries.size(), 2u);
  // A missing directory fails rather than giving an empty listing.
  EXPECT_FALSE(platform::ListDirectory(dir / "none", "*.*", &entries));
}

TEST(FileTest, ReadWriteSeekTruncate) {
  testutil::TempDir dir;
  platform::File f;
  ASSERT_TRUE(f.Open(dir / "f.bin", platform::Access::ReadWrite, platform::Disposition::CreateAlways));
  ASSERT_TRUE(f.WriteText("hello world"));
  EXPECT_EQ(f.Size(), 11);
  ASSERT_TRUE(f.Seek(6));
  // The buffer is zero-filled, so the five bytes read still end as a C string.
  char buf[16] = {};
  // Read returns the bytes left after offset 6 (5 of "world"), not the buffer size.
  EXPECT_EQ(f.Read(buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "world");
  ASSERT_TRUE(f.Truncate(5));
  EXPECT_EQ(f.Size(), 5);
  EXPECT_TRUE(f.Flush());
  EXPECT_TRUE(f.Close());
  platform::File g;
  EXPECT_FALSE(g.Open(dir / "missing", platform::Access::Read, platform::Disposition::OpenExisting));
  EXPECT_EQ(g.Error(), 2);
  // CreateNew on a file that exists fails with the same 5 as a denied access.
  EXPECT_FALSE(g.Open(dir / "f.bin", platform::Access::Write, platform::Disposition::CreateNew));
  EXPECT_EQ(g.Error(), 5);
}

// The child process tries CreateAlways while the parent holds the file denying write. It exits 0
// only if it was refused with 5, 1 if it opened, and 2 on any other error. The unchanged contents
// then show the refused create emptied nothing.
TEST(FileTest, DenyWriteExcludesAnotherProcessAndNeverTruncatesItsFile) {
  testutil::TempDir dir;
  testutil::WriteFile(dir / "held", "precious");
  platform::File holder;
  ASSERT_TRUE(holder.Open(dir / "held", platform::Access::ReadWrite, platform::Disposition::OpenExisting,
                          platform::Share::DenyWrite));
  pid_t pid = fork();
  if (pid == 0) {
    platform::File other;
    bool opened = other.Open(dir / "held", platform::Access::ReadWrite, platform::Disposition::CreateAlways,
                             platform::Share::DenyWrite);
    // _exit skips atexit handlers and stdio flushing in the forked child.
    _exit(opened ? 1 : (other.Error() == 5 ? 0 : 2));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(testutil::ReadFile(dir / "held"), "precious");
  holder.Close();
  // Once the holder closes, the same DenyWrite open succeeds again.
  platform::File again;
  EXPECT_TRUE(again.Open(dir / "held", platform::Access::ReadWrite, platform::Disposition::OpenExisting,
                         platform::Share::DenyWrite));
}

TEST(FileTest, ErrorNumbers) {
  testutil::TempDir dir;
  platform::File f;
  EXPECT_FALSE(f.Open(dir / "no/such/file", platform::Access::Read, platform::Disposition::OpenExisting));
  EXPECT_EQ(f.Error(), 2);
  EXPECT_FALSE(f.Open(dir.path(), platform::Access::Read, platform::Disposition::OpenExisting));
  EXPECT_EQ(f.Error(), 5);
  // Root ignores permission bits, so the read-only directory case runs only for other users; mode
  // 0500 leaves the owner unable to create entries.
  if (getuid() != 0) {
    chmod(dir.path().c_str(), 0500);
    EXPECT_FALSE(f.Open(dir / "x", platform::Access::Write, platform::Disposition::CreateAlways));
    EXPECT_EQ(f.Error(), 5);
  }
  platform::File full;
  // /dev/full opens but every write fails for lack of space; where it cannot be opened, the check
  // is skipped.
  if (full.Open("/dev/full", platform::Access::Write, platform::Disposition::OpenExisting)) {
    EXPECT_FALSE(full.WriteText("x"));
    EXPECT_EQ(full.Error(), 101);
  }
}

// Each failure keeps the system's own reason beside its DOS number, also
// one no system call reported (a directory opened as a file, a closed
// file); forgetting it leaves none.
TEST(FileTest, ErrorReasons) {
  testutil::TempDir dir;
  platform::File f;
  struct Case {
    const char* what;
    bool (*fail)(platform::File&, const std::string&);
    int code;
    const char* reason;
  };
  const Case cases[] = {
      {"missing", [](platform::File& file, const std::string& d) {
         return file.Open(d + "/no/such/file", platform::Access::Read, platform::Disposition::OpenExisting);
       }, 2, "No such file or directory"},
      {"directory", [](platform::File& file, const std::string& d) {
         return file.Open(d, platform::Access::Read, platform::Disposition::OpenExisting);
       }, 5, "Is a directory"},
      {"not open", [](platform::File& file, const std::string&) { return file.WriteText("x"); }, 105,
       "Bad file descriptor"},
      {"disk full", [](platform::File& file, const std::string&) {
         return file.Open("/dev/full", platform::Access::Write, platform::Disposition::OpenExisting) &&
                file.WriteText("x");
       }, 101, "No space left on device"},
  };
  for (const Case& c : cases) {
    // The disk-full case needs /dev/full and is skipped without it.
    if (c.code == 101 && !testutil::Exists("/dev/full")) continue;
    // Clearing first means a reason left by an earlier case cannot satisfy the check.
    platform::ClearLastError();
    EXPECT_EQ(platform::LastErrorReason(), "") << c.what;
    errno = 0;
    EXPECT_FALSE(c.fail(f, dir.path())) << c.what;
    // The shared File is closed after each case, and the checks that follow require that this
    // Close leave the recorded error and reason as they were.
    f.Close();
    EXPECT_EQ(platform::LastError(), c.code) << c.what;
    EXPECT_EQ(platform::LastErrorReason(), c.reason) << c.what;
  }
}

}  // namespace
