// The Win32 console.  When standard output is a console, texts go through
// WriteConsoleA with the output code page set to 866 and colours through
// SetConsoleTextAttribute.  When it is a file or a pipe the console calls
// have nothing to work on: the raw CP866 bytes are written, lines end with
// CR LF, and colours are only remembered, as they are while NO_COLOR is
// set to a non-empty value.
#include <io.h>

#include "platform/win32.h"

#include <cstdlib>
#include <string>

#include "platform/console.h"

namespace platform {

namespace {

struct ConsoleState {
  bool ready = false;
  HANDLE out = INVALID_HANDLE_VALUE;
  bool is_console = false;
  DWORD start_mode = 0;
  WORD start_attr = 0x07;
  UINT start_cp = 0;
  std::string pending;  // bytes not yet written to a file or pipe
};

ConsoleState g;
std::uint8_t g_attr = 0x07;

void WritePending() {
  if (g.pending.empty()) return;
  // Written to the standard output of the moment.
  if (g.out != INVALID_HANDLE_VALUE && g.out != nullptr) {
    const char* p = g.pending.data();
    size_t left = g.pending.size();
    while (left > 0) {
      DWORD done = 0;
      BOOL ok = g.is_console
                    ? WriteConsoleA(g.out, p, static_cast<DWORD>(left), &done, nullptr)
                    : WriteFile(g.out, p, static_cast<DWORD>(left), &done, nullptr);
      if (!ok || done == 0) break;  // nobody reads: drop the rest
      p += done;
      left -= done;
    }
  }
  g.pending.clear();
}

void RestoreCodePage() {
  WritePending();
  if (g.is_console && g.start_cp != 0) SetConsoleOutputCP(g.start_cp);
}

// Colours are left alone while NO_COLOR is set to a non-empty value.
bool Colours() {
  static const bool colours = [] {
    char value[2];
    return GetEnvironmentVariableA("NO_COLOR", value, sizeof value) == 0;
  }();
  return colours;
}

// Standard output as the C run-time holds it (descriptor 1): the handle
// the system gave the process, or whatever the program put there since.
HANDLE StdOut() {
  intptr_t h = _get_osfhandle(1);
  return h == -1 ? GetStdHandle(STD_OUTPUT_HANDLE) : reinterpret_cast<HANDLE>(h);
}

ConsoleState& State() {
  HANDLE out = StdOut();
  if (!g.ready || out != g.out) {
    if (g.ready) WritePending();
    g.out = out;
    DWORD mode = 0;
    g.is_console = out != INVALID_HANDLE_VALUE && out != nullptr && GetConsoleMode(out, &mode);
    if (g.is_console && g.start_cp == 0) {
      // The console as it was before the first write, for ConsoleRestore
      // and the end of the process.
      g.start_mode = mode;
      CONSOLE_SCREEN_BUFFER_INFO info;
      if (GetConsoleScreenBufferInfo(out, &info)) g.start_attr = info.wAttributes;
      g.start_cp = GetConsoleOutputCP();
      SetConsoleOutputCP(866);
    }
  }
  if (!g.ready) {
    g.ready = true;
    // Pending output is written, and the operator's code page put back, at
    // every end of the process.
    std::atexit(RestoreCodePage);
  }
  return g;
}

void Put(std::string_view s) {
  ConsoleState& st = State();
  st.pending.append(s.data(), s.size());
  if (st.is_console || st.pending.size() >= 4096) WritePending();
}

}  // namespace

bool ConsoleIsTerminal() { return State().is_console; }

void ConsoleSetAttr(std::uint8_t attr) {
  ConsoleState& st = State();
  g_attr = attr;
  if (st.is_console && Colours()) {
    WritePending();
    SetConsoleTextAttribute(st.out, attr);
  }
}

std::uint8_t ConsoleAttr() { return g_attr; }

void ConsoleWrite(std::string_view cp866) { Put(cp866); }

void ConsoleEndLine() {
  Put("\r\n");
  WritePending();
}

void ConsoleClear() {
  ConsoleState& st = State();
  if (!st.is_console) return;
  WritePending();
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(st.out, &info)) return;
  DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  COORD home{0, 0};
  DWORD done = 0;
  FillConsoleOutputCharacterA(st.out, ' ', cells, home, &done);
  FillConsoleOutputAttribute(st.out, Colours() ? g_attr : st.start_attr, cells, home, &done);
  SetConsoleCursorPosition(st.out, home);
}

void ConsoleRestore() {
  ConsoleState& st = State();
  WritePending();
  g_attr = 0x07;
  if (st.is_console) {
    SetConsoleMode(st.out, st.start_mode);
    SetConsoleOutputCP(866);
    SetConsoleTextAttribute(st.out, g_attr);
  }
}

void ConsoleResetColours() {
  ConsoleState& st = State();
  WritePending();
  g_attr = 0x07;
  if (st.is_console) SetConsoleTextAttribute(st.out, st.start_attr);
}

void ConsoleRestoreOnSignal() {
  // The pending bytes are dropped: another thread may be adding to them.
  if (!g.ready || !g.is_console) return;
  SetConsoleTextAttribute(g.out, g.start_attr);
  if (g.start_cp != 0) SetConsoleOutputCP(g.start_cp);
}

void ConsoleWaitKey() {
  WritePending();
  // Nobody sees the prompt when the output goes to a file or a pipe.
  if (!State().is_console) return;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (in == INVALID_HANDLE_VALUE || in == nullptr || !GetConsoleMode(in, &mode)) return;
  for (;;) {
    INPUT_RECORD rec;
    DWORD got = 0;
    if (!ReadConsoleInputA(in, &rec, 1, &got)) return;
    if (got == 0 || rec.EventType != KEY_EVENT || !rec.Event.KeyEvent.bKeyDown) continue;
    // Shift, Ctrl, Alt and the lock keys alone are no key press; any other
    // key, extended or not, is one event and counts once.
    switch (rec.Event.KeyEvent.wVirtualKeyCode) {
      case VK_SHIFT:
      case VK_CONTROL:
      case VK_MENU:
      case VK_LWIN:
      case VK_RWIN:
      case VK_CAPITAL:
      case VK_NUMLOCK:
      case VK_SCROLL:
        continue;
      default:
        return;
    }
  }
}

void ConsoleFlush() { WritePending(); }

}  // namespace platform
