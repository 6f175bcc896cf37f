#include <signal.h>
#include <langinfo.h>
#include <locale.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/console.h"

namespace platform {

namespace {

std::uint8_t g_attr = 0x07;
int g_is_tty = -1;
// The terminal mode a key wait changed, for a signal that ends the process
// during the wait.
struct termios g_saved_mode;
volatile sig_atomic_t g_raw_mode = 0;
int g_colours = -1;
int g_utf8 = -1;

// CP866 bytes 0x80-0xFF as Unicode code points.
const unsigned short kCp866[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A,
    0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425,
    0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430,
    0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x0440, 0x0441, 0x0442,
    0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D,
    0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0};

// PC colour number -> ANSI colour index.
const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool IsTty() {
  if (g_is_tty < 0) g_is_tty = isatty(1) ? 1 : 0;
  return g_is_tty == 1;
}

// Colour sequences go to a terminal only, and not when NO_COLOR is set to
// a non-empty value.
bool Colours() {
  if (g_colours < 0) {
    const char* no_color = std::getenv("NO_COLOR");
    g_colours = IsTty() && (no_color == nullptr || *no_color == '\0') ? 1 : 0;
  }
  return g_colours == 1;
}

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// True when the character set of the locale the environment names (LC_ALL,
// LC_CTYPE, LANG, the first that is set) is UTF-8.  A locale that is not
// installed on the system is judged by its name ("ru_RU.UTF-8").  The
// program's own locale stays "C".
bool LocaleIsUtf8() {
  locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (loc != static_cast<locale_t>(0)) {
    const std::string codeset = Upper(nl_langinfo_l(CODESET, loc));
    freelocale(loc);
    return codeset == "UTF-8" || codeset == "UTF8";
  }
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(var);
    if (value == nullptr || *value == '\0') continue;
    const std::string name = Upper(value);
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos) return false;
    const std::string codeset = name.substr(dot + 1, name.find('@', dot) - dot - 1);
    return codeset == "UTF-8" || codeset == "UTF8";
  }
  return false;
}

// Texts are shown in UTF-8 whenever the locale's character set is UTF-8,
// to a terminal, a pipe or a file alike; otherwise as the CP866 bytes.
bool Utf8() {
  if (g_utf8 < 0) g_utf8 = LocaleIsUtf8() ? 1 : 0;
  return g_utf8 == 1;
}

void Put(const std::string& s) { std::fwrite(s.data(), 1, s.size(), stdout); }

void EmitAttr() {
  if (!Colours()) return;
  int fg = g_attr & 0x0F, bg = (g_attr >> 4) & 0x0F;
  std::string s = "\x1b[0;";
  s += std::to_string((fg & 8 ? 90 : 30) + kAnsi[fg & 7]);
  s += ';';
  s += std::to_string((bg & 8 ? 100 : 40) + kAnsi[bg & 7]);
  s += 'm';
  Put(s);
}

}  // namespace

bool ConsoleIsTerminal() { return IsTty(); }

void ConsoleSetAttr(std::uint8_t attr) {
  if (attr == g_attr) return;
  g_attr = attr;
  EmitAttr();
}

std::uint8_t ConsoleAttr() { return g_attr; }

void ConsoleWrite(std::string_view cp866) {
  if (!Utf8()) {
    std::fwrite(cp866.data(), 1, cp866.size(), stdout);
    return;
  }
  std::string out;
  out.reserve(cp866.size() * 2);
  for (char ch : cp866) {
    unsigned char c = static_cast<unsigned char>(ch);
    unsigned cp = c < 0x80 ? c : kCp866[c - 0x80];
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  Put(out);
}

void ConsoleEndLine() {
  if (Colours()) {
    // Reset the colours before the line break so the background of the
    // next line starts clean, then set them again.
    Put("\x1b[0m\n");
    EmitAttr();
  } else {
    Put("\n");
  }
  std::fflush(stdout);
}

void ConsoleClear() {
  if (IsTty()) Put("\x1b[2J\x1b[H");
}

void ConsoleRestore() {
  g_attr = 0x07;
  if (Colours()) Put("\x1b[0m");
  std::fflush(stdout);
}

void ConsoleResetColours() {
  g_attr = 0x07;
  if (Colours()) Put("\x1b[0m");
  std::fflush(stdout);
}

void ConsoleRestoreOnSignal() {
  if (g_raw_mode) tcsetattr(0, TCSANOW, &g_saved_mode);
  if (g_colours == 1) {
    static const char kReset[] = "\x1b[0m\n";
    ssize_t ignored = write(1, kReset, sizeof kReset - 1);
    (void)ignored;
  }
}

void ConsoleWaitKey() {
  std::fflush(stdout);
  // Nobody sees the prompt when the output goes to a file or a pipe.
  if (!isatty(0) || !IsTty()) return;
  struct termios old_t, raw;
  if (tcgetattr(0, &old_t) != 0) return;
  raw = old_t;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  g_saved_mode = old_t;
  g_raw_mode = 1;
  tcsetattr(0, TCSANOW, &raw);
  char buf[16];
  ssize_t n = read(0, buf, 1);
  if (n == 1 && buf[0] == 0x1b) {
    // An extended key sends a sequence: take the rest of it so it counts once.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 1;
    tcsetattr(0, TCSANOW, &raw);
    while (read(0, buf, sizeof buf) > 0) {
    }
  }
  tcsetattr(0, TCSANOW, &old_t);
  g_raw_mode = 0;
}

void ConsoleFlush() { std::fflush(stdout); }

}  // namespace platform
