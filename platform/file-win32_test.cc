// What the platform layer does on Win32 only: drive letters and drive
// roots, sharing between processes, DOS masks against 8.3 aliases, error
// numbers from the system's codes, the console without a console, the
// clock and the fault traps.
#include "platform/file.h"

#include <io.h>

#include "platform/win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/process.h"
#include "tests/testutil.h"

namespace {

using platform::Access;
using platform::Disposition;
using platform::File;
using platform::Share;

// --- A second process ---------------------------------------------------------

// Run as this same program with MORVELT_SHARE_PROBE naming a file that a
// test holds (read and write, denying write), before any test starts: tries
// the opens below and ends with one bit for each that did not behave.
int ProbeHeldFile(const std::string& path) {
  int fails = 0;
  File f;
  // Creating over the held file is refused (and so empties nothing).
  if (f.Open(path, Access::ReadWrite, Disposition::CreateAlways, Share::DenyWrite) || f.Error() != 5)
    fails |= 1;
  // So is reading while denying write: the holder writes.
  if (f.Open(path, Access::Read, Disposition::OpenExisting, Share::DenyWrite) || f.Error() != 5)
    fails |= 2;
  // And writing with the default sharing: others may only read.
  if (f.Open(path, Access::Write, Disposition::OpenExisting) || f.Error() != 5) fails |= 4;
  // Reading with the default sharing is allowed.
  char buf[16] = {};
  if (!f.Open(path, Access::Read, Disposition::OpenExisting) || f.Read(buf, sizeof buf) != 8 ||
      std::string(buf) != "precious")
    fails |= 8;
  return fails;
}

[[maybe_unused]] const int kProbe = [] {
  char buf[MAX_PATH + 1];
  DWORD n = GetEnvironmentVariableA("MORVELT_SHARE_PROBE", buf, sizeof buf);
  if (n > 0 && n < sizeof buf) ::ExitProcess(static_cast<UINT>(ProbeHeldFile(std::string(buf, n))));
  return 0;
}();

int ProbeFromAnotherProcess(const std::string& path) {
  char self[MAX_PATH + 1];
  DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
  SetEnvironmentVariableA("MORVELT_SHARE_PROBE", path.c_str());
  testutil::RunResult r = testutil::Run(std::string(self, n), {}, testutil::BinaryDir());
  SetEnvironmentVariableA("MORVELT_SHARE_PROBE", nullptr);
  return r.exit_code;
}

std::vector<std::string> Names(const std::vector<platform::DirEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.name);
  std::sort(out.begin(), out.end());
  return out;
}

// --- Sharing --------------------------------------------------------------------

TEST(Win32Sharing, DenyWriteLetsAnotherProcessOnlyRead) {
  testutil::TempDir dir;
  const std::string name = dir / "BASE.SQD";
  testutil::WriteFile(name, "precious");
  File holder;
  ASSERT_TRUE(holder.Open(name, Access::ReadWrite, Disposition::OpenExisting, Share::DenyWrite));
  EXPECT_EQ(ProbeFromAnotherProcess(name), 0);
  EXPECT_EQ(testutil::ReadFile(name), "precious");

  // A second opener in this process meets the same sharing.
  File twice;
  EXPECT_FALSE(twice.Open(name, Access::ReadWrite, Disposition::OpenExisting, Share::DenyWrite));
  EXPECT_EQ(twice.Error(), 5);
  holder.Close();
  File again;
  ASSERT_TRUE(again.Open(name, Access::ReadWrite, Disposition::CreateAlways, Share::DenyWrite));
  EXPECT_EQ(again.Size(), 0);
}

TEST(Win32Sharing, ReadersThatDenyWritingShareAFile) {
  testutil::TempDir dir;
  const std::string name = dir / "x.jlr";
  testutil::WriteFile(name, "1234");
  File a, b, w;
  ASSERT_TRUE(a.Open(name, Access::Read, Disposition::OpenExisting, Share::DenyWrite));
  ASSERT_TRUE(b.Open(name, Access::Read, Disposition::OpenExisting, Share::DenyWrite));
  EXPECT_FALSE(w.Open(name, Access::ReadWrite, Disposition::OpenExisting));
  EXPECT_EQ(w.Error(), 5);
}

// --- Paths ----------------------------------------------------------------------

TEST(Win32Paths, DriveRootsAndDriveLetters) {
  testutil::TempDir dir;
  testutil::ScopedCwd cwd(dir.path());
  testutil::WriteFile(dir / "here.txt", "");
  const std::string cur = platform::CurrentDirectory();
  ASSERT_GE(cur.size(), 4u);
  ASSERT_EQ(cur[1], ':');
  EXPECT_EQ(cur.back(), '\\');
  const std::string drive = cur.substr(0, 2);  // "C:"

  // The root is "C:\" and keeps its separator.
  EXPECT_TRUE(platform::IsDirectory(drive + "\\"));
  EXPECT_EQ(platform::FullPath(drive + "\\"), drive + "\\");
  EXPECT_EQ(platform::FullPath("\\MAIL\\1.MSG"), drive + "\\MAIL\\1.MSG");
  int err = 0;
  EXPECT_FALSE(platform::MakeDirectory(drive + "\\", &err));
  EXPECT_EQ(err, 5);

  // "C:" alone is the current directory of the drive, not its root.
  EXPECT_TRUE(platform::IsDirectory(drive));
  EXPECT_EQ(platform::FullPath(drive + "here.txt"), cur + "here.txt");
  std::vector<platform::DirEntry> entries;
  ASSERT_TRUE(platform::ListDirectory(drive, "*.TXT", &entries));
  EXPECT_EQ(Names(entries), std::vector<std::string>{"here.txt"});

  // Either separator, any letter case: the same file.
  std::filesystem::create_directory(dir / "templ");
  testutil::WriteFile(dir / "templ/all.tpl", "x");
  File f;
  EXPECT_TRUE(f.Open("TEMPL\\ALL.TPL", Access::Read, Disposition::OpenExisting));
  EXPECT_TRUE(platform::PathExists("Templ/All.Tpl"));
  EXPECT_EQ(platform::FullPath("templ/../TEMPL\\all.tpl"), cur + "TEMPL\\all.tpl");

  // A drive letter that names no drive.
  DWORD drives = GetLogicalDrives();
  char free_letter = 0;
  for (char c = 'Q'; c <= 'Y' && !free_letter; ++c)
    if (!(drives & (1u << (c - 'A')))) free_letter = c;
  ASSERT_NE(free_letter, 0);
  const std::string nowhere = std::string(1, free_letter) + ":\\";
  EXPECT_FALSE(platform::IsDirectory(nowhere));
  EXPECT_FALSE(f.Open(nowhere + "x.msg", Access::Read, Disposition::OpenExisting));
  EXPECT_TRUE(f.Error() == 3 || f.Error() == 2) << f.Error();
}

TEST(Win32Paths, MaskChecksTheLongNameNotItsAlias) {
  testutil::TempDir dir;
  for (const char* n : {"1.MSG", "2.msg", "x.MSGX", "longer name.msgs", "12.MSG.BAK", "lastread"})
    testutil::WriteFile(dir / n, "12345");
  std::filesystem::create_directory(dir / "SUB.MSG");
  struct Case {
    const char* mask;
    std::vector<std::string> names;
  } cases[] = {
      {"*.MSG", {"1.MSG", "2.msg", "SUB.MSG"}},
      {"?.msg", {"1.MSG", "2.msg"}},
      {"*.*", {"1.MSG", "12.MSG.BAK", "2.msg", "SUB.MSG", "lastread", "longer name.msgs", "x.MSGX"}},
      {"LASTREAD", {"lastread"}},
      {"*.SQD", {}},
  };
  for (const Case& c : cases) {
    std::vector<platform::DirEntry> entries;
    ASSERT_TRUE(platform::ListDirectory(dir.path(), c.mask, &entries)) << c.mask;
    EXPECT_EQ(Names(entries), c.names) << c.mask;
  }
  std::vector<platform::DirEntry> entries;
  ASSERT_TRUE(platform::ListDirectory(dir.path() + "\\", "*.MSG", &entries));
  std::int64_t now = platform::UnixTime();
  for (const auto& e : entries) {
    EXPECT_EQ(e.is_dir, e.name == "SUB.MSG") << e.name;
    if (!e.is_dir) {
      EXPECT_EQ(e.size, 5) << e.name;
    }
    EXPECT_LT(std::abs(e.mtime - now), 3600) << e.name;
  }
  EXPECT_FALSE(platform::ListDirectory(dir / "none", "*.*", &entries));
  EXPECT_EQ(platform::LastError(), 3);
}

// --- Files ----------------------------------------------------------------------

TEST(Win32Files, ErrorNumbersFromTheSystemCodes) {
  testutil::TempDir dir;
  testutil::WriteFile(dir / "there", "abc");
  struct Case {
    std::string path;
    Access access;
    Disposition disp;
    int error;
  } cases[] = {
      {dir / "missing", Access::Read, Disposition::OpenExisting, 2},
      {dir / "no/such/file", Access::Read, Disposition::OpenExisting, 3},
      {dir / "no/such/file", Access::Write, Disposition::CreateAlways, 3},
      {dir.path(), Access::Read, Disposition::OpenExisting, 5},
      {dir / "there", Access::Write, Disposition::CreateNew, 5},
      {dir.path(), Access::Write, Disposition::OpenAlways, 5},
  };
  for (const Case& c : cases) {
    File f;
    EXPECT_FALSE(f.Open(c.path, c.access, c.disp)) << c.path;
    EXPECT_EQ(f.Error(), c.error) << c.path;
    EXPECT_EQ(platform::LastError(), c.error) << c.path;
  }
  int err = 0;
  EXPECT_FALSE(platform::RemoveFile(dir / "missing", &err));
  EXPECT_EQ(err, 2);
  EXPECT_FALSE(platform::RenameFile(dir / "missing", dir / "other", &err));
  EXPECT_EQ(err, 2);

  // Reading and writing against the access a file was opened with.
  File r;
  ASSERT_TRUE(r.Open(dir / "there", Access::Read, Disposition::OpenExisting));
  EXPECT_FALSE(r.WriteText("x"));
  EXPECT_EQ(r.Error(), 101);
  File w;
  ASSERT_TRUE(w.Open(dir / "there", Access::Write, Disposition::OpenExisting));
  char buf[4];
  EXPECT_EQ(w.Read(buf, sizeof buf), -1);
  EXPECT_EQ(w.Error(), 100);
}

TEST(Win32Files, TruncateKeepsThePositionAndRenameReplaces) {
  testutil::TempDir dir;
  File f;
  ASSERT_TRUE(f.Open(dir / "f.bin", Access::ReadWrite, Disposition::CreateAlways));
  ASSERT_TRUE(f.WriteText("0123456789"));
  ASSERT_TRUE(f.Seek(8));
  ASSERT_TRUE(f.Truncate(4));
  EXPECT_EQ(f.Size(), 4);
  EXPECT_EQ(f.Tell(), 8);
  ASSERT_TRUE(f.WriteText("x"));  // past the end: the gap reads as zeros
  ASSERT_TRUE(f.SeekEnd());
  EXPECT_EQ(f.Tell(), 9);
  EXPECT_TRUE(f.Flush());
  ASSERT_TRUE(f.Close());
  EXPECT_EQ(testutil::ReadFile(dir / "f.bin"), std::string("0123\0\0\0\0x", 9));

  testutil::WriteFile(dir / "new", "new");
  ASSERT_TRUE(platform::RenameFile(dir / "new", dir / "f.bin"));
  EXPECT_EQ(testutil::ReadFile(dir / "f.bin"), "new");
  EXPECT_FALSE(testutil::Exists(dir / "new"));
}

// --- Console without a console ---------------------------------------------------

// Standard output on a file: the CP866 bytes as they are, lines ended with
// CR LF, no colour codes and no clearing; the attribute is still kept.
TEST(Win32Console, OnAFileTheBytesGoOutAsTheyAre) {
  testutil::TempDir dir;
  const std::string out = dir / "out.txt";
  std::fflush(stdout);
  int saved = _dup(1);
  FILE* f = std::fopen(out.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  _dup2(_fileno(f), 1);
  const std::uint8_t before = platform::ConsoleAttr();
  bool terminal = platform::ConsoleIsTerminal();
  platform::ConsoleSetAttr(0x1E);
  platform::ConsoleWrite("\xC4\xC4 \x80\xAF ~1E~");
  platform::ConsoleClear();
  platform::ConsoleEndLine();
  platform::ConsoleWrite("last");
  platform::ConsoleWaitKey();  // no console to read from: returns at once
  platform::ConsoleFlush();
  _dup2(saved, 1);
  _close(saved);
  std::fclose(f);
  EXPECT_FALSE(terminal);
  EXPECT_EQ(platform::ConsoleAttr(), 0x1E);
  platform::ConsoleSetAttr(before);
  EXPECT_EQ(testutil::ReadFile(out), "\xC4\xC4 \x80\xAF ~1E~\r\nlast");
}

// --- Clock ------------------------------------------------------------------------

TEST(Win32Clock, LocalTimeComesFromTheSystem) {
  platform::LocalTime t;
  SYSTEMTIME st;
  for (int tries = 0; tries < 3; ++tries) {  // not across a second boundary
    GetLocalTime(&st);
    t = platform::Now();
    if (t.second == st.wSecond) break;
  }
  EXPECT_EQ(t.year, st.wYear);
  EXPECT_EQ(t.month, st.wMonth);
  EXPECT_EQ(t.day, st.wDay);
  EXPECT_EQ(t.hour, st.wHour);
  EXPECT_EQ(t.minute, st.wMinute);
  EXPECT_EQ(t.weekday, st.wDayOfWeek);
  EXPECT_GE(t.hundredths, 0);
  EXPECT_LT(t.hundredths, 100);

  platform::LocalTime u = platform::ToLocal(platform::UnixTime());
  EXPECT_EQ(u.day, t.day);
  EXPECT_EQ(u.hour, t.hour);
  EXPECT_LE(std::abs((u.minute * 60 + u.second) - (t.minute * 60 + t.second)), 2);

  // 7 November 2000 at noon UTC is that Tuesday in every time zone.
  platform::LocalTime tue = platform::ToLocal(973598400);
  EXPECT_EQ(tue.year, 2000);
  EXPECT_EQ(tue.month, 11);
  EXPECT_EQ(tue.day, 7);
  EXPECT_EQ(tue.weekday, 2);
  EXPECT_EQ(tue.hundredths, 0);

  LARGE_INTEGER freq, start, end;
  QueryPerformanceFrequency(&freq);
  QueryPerformanceCounter(&start);
  platform::SleepMs(50);
  QueryPerformanceCounter(&end);
  EXPECT_GE((end.QuadPart - start.QuadPart) * 1000 / freq.QuadPart, 45);
}

// --- Faults -----------------------------------------------------------------------

void ReportTo(const platform::RunErrorInfo& info) { std::fprintf(stderr, "run-time error %d\n", info.code); }

TEST(Win32ProcessDeathTest, FaultsEndWithTheirRunTimeNumbers) {
  EXPECT_EXIT(
      {
        platform::SetRunErrorHook(ReportTo);
        platform::InstallFaultTraps();
        volatile std::uintptr_t nowhere = 0;
        *reinterpret_cast<volatile int*>(nowhere) = 1;
      },
      ::testing::ExitedWithCode(216), "run-time error 216");
  EXPECT_EXIT(
      {
        platform::SetRunErrorHook(ReportTo);
        platform::InstallFaultTraps();
        volatile int one = 1;
        volatile int zero = 0;
        volatile int quotient = one / zero;
        (void)quotient;
      },
      ::testing::ExitedWithCode(200), "run-time error 200");
  EXPECT_EXIT(
      {
        platform::SetRunErrorHook(ReportTo);
        platform::RunError(103);
      },
      ::testing::ExitedWithCode(103), "run-time error 103");
}

}  // namespace
