// The console path of the Win32 console writer.  A test run has no console
// of its own; under Wine a program gets one when it runs on a terminal, so
// the program is run again on a pseudo-terminal made by script(1), where
// Wine's console shows CP866 text in UTF-8 and attributes as colour
// sequences.  Elsewhere the test skips.
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/console.h"
#include "tests/testutil.h"

namespace {

// "Привет" in CP866.
const char kHello[] = "\x8F\xE0\xA8\xA2\xA5\xE2";

// Run with MORVELT_CONSOLE_PROBE set, before any test starts: writes on the
// console and reads the screen back; one bit for each thing that is wrong.
int ProbeConsole() {
  int fails = 0;
  if (!platform::ConsoleIsTerminal()) return 64;
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  platform::ConsoleClear();
  platform::ConsoleSetAttr(0x1E);
  platform::ConsoleWrite("\xC4\xC4\xC4 ");
  platform::ConsoleWrite(kHello);
  platform::ConsoleEndLine();
  if (GetConsoleOutputCP() != 866) fails |= 1;
  // The screen holds the bytes in yellow on blue from the top left corner.
  char chars[10] = {};
  WORD attrs[10] = {};
  DWORD n = 0;
  COORD home{0, 0};
  if (!ReadConsoleOutputCharacterA(out, chars, 10, home, &n) || n != 10 ||
      std::string(chars, 10) != std::string("\xC4\xC4\xC4 ") + kHello)
    fails |= 2;
  if (!ReadConsoleOutputAttribute(out, attrs, 10, home, &n) || n != 10 || attrs[0] != 0x1E ||
      attrs[9] != 0x1E)
    fails |= 4;
  platform::ConsoleRestore();
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out, &info) || info.wAttributes != 0x07 ||
      platform::ConsoleAttr() != 0x07)
    fails |= 8;
  platform::ConsoleWrite("after restore");
  platform::ConsoleEndLine();
  return fails;
}

[[maybe_unused]] const int kProbe = [] {
  char buf[8];
  if (GetEnvironmentVariableA("MORVELT_CONSOLE_PROBE", buf, sizeof buf) > 0) {
    int fails = ProbeConsole();
    platform::ConsoleFlush();
    ::ExitProcess(static_cast<UINT>(fails));
  }
  return 0;
}();

// The Unix name of a Windows path, from Wine.
std::string UnixName(const std::string& path) {
  using Fn = char*(CDECL*)(LPCWSTR);
  auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (!fn) return "";
  std::wstring wide(path.size(), L'\0');
  wide.resize(static_cast<size_t>(
      MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), wide.data(),
                          static_cast<int>(wide.size()))));
  char* name = fn(wide.c_str());
  if (!name) return "";
  std::string out = name;
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

TEST(Win32ConsoleTerminal, TextInCp866AndColoursOnAConsole) {
  char loader[MAX_PATH + 1];
  DWORD n = GetEnvironmentVariableA("WINELOADER", loader, sizeof loader);
  if (n == 0 || n >= sizeof loader) GTEST_SKIP() << "not under Wine";
  const std::string script = "Z:\\usr\\bin\\script";
  if (GetFileAttributesA(script.c_str()) == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "no script(1)";
  char self[MAX_PATH + 1];
  DWORD len = GetModuleFileNameA(nullptr, self, MAX_PATH);
  testutil::TempDir dir;
  const std::string screen = dir / "screen.txt";
  const std::string self_unix = UnixName(std::string(self, len));
  const std::string screen_unix = UnixName(screen);
  ASSERT_FALSE(self_unix.empty());
  ASSERT_FALSE(screen_unix.empty());

  // script(1) is a Unix program: Wine starts it but gives no handle to wait
  // on, so its transcript is read until it reports the program's end.
  std::string line = script + " -qec \"'" + std::string(loader, n) + "' '" + self_unix + "'\" \"" +
                     screen_unix + "\"";
  SetEnvironmentVariableA("MORVELT_CONSOLE_PROBE", "1");
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                                nullptr, nullptr, &si, &pi);
  SetEnvironmentVariableA("MORVELT_CONSOLE_PROBE", nullptr);
  ASSERT_TRUE(started);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  const std::string done = "COMMAND_EXIT_CODE=\"";
  std::string out;
  for (int waited = 0; waited < 600 && out.find(done) == std::string::npos; ++waited) {
    Sleep(100);
    out = testutil::ReadFile(screen);
  }
  size_t at = out.find(done);
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_EQ(std::atoi(out.c_str() + at + done.size()), 0) << out;
  // On the terminal: the box-drawing rule and the Cyrillic word in UTF-8,
  // in bright yellow on blue, and the text after the restore.
  EXPECT_NE(out.find("\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80 "), std::string::npos) << out;
  EXPECT_NE(out.find("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[93m"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[44m"), std::string::npos) << out;
  EXPECT_NE(out.find("after restore"), std::string::npos) << out;
}

}  // namespace
