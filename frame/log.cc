// Run log, console output and the report of a failure that ends the run.
#include "frame/log.h"

#include <string>

#include "calendar/calendar.h"
#include "frame/busyflag.h"
#include "lang/language.h"
#include "lang/msgnames.h"
#include "platform/codes.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/version.h"
#include "text/strings.h"

// Log prints only messages whose level is at most this value. The default of 1 lets levels 0 and 1
// through.
int LogLevel = 1;

namespace {

// A pair of markers encloses a colour code, and two markers in a row stand for one literal '~'.
constexpr char kMarker = '~';
// Used wherever a colour of 0 is given and for blank lines.
constexpr std::uint8_t kLightGrey = 7;

// Seven box-drawing dashes (CP866 0xC4) and one "-": the unit the header and
// the footer of a run are drawn with.
constexpr std::string_view kRule = "\xC4\xC4\xC4\xC4\xC4\xC4\xC4-";

// enabled is true when a log name was given. opened is set only after the header is written, and
// lines are written only while both are true.
struct RunLogState {
  bool enabled = false;
  bool opened = false;
  ShortStr name;
  platform::File file;
};

RunLogState& RunLog() {
  static RunLogState state;
  return state;
}

// Writes to the open log file; a failure ends the run with its error number.
void WriteLogBytes(std::string_view bytes) {
  // Any failed write ends the run through RunError, with 101 when the file reports no error
  // number.
  platform::File& file = RunLog().file;
  if (!file.Write(bytes.data(), bytes.size())) {
    platform::RunError(file.Error() ? file.Error() : 101, "writing", RunLog().name.view());
  }
}

// Writes "timestamp text" and CRLF. It does nothing before OpenLog has written the header, after
// CloseLog or ResetLog, or when no log name was given.
void WriteLogLine(std::string_view text) {
  const RunLogState& log = RunLog();
  if (!log.opened || !log.enabled) return;
  std::string line(TimeStamp().view());
  line += ' ';
  line += text;
  line += "\r\n";
  WriteLogBytes(line);
}

// Sets the foreground colour and keeps the background.
void SetForeground(std::uint8_t colour) {
  // The high nibble keeps the background: attribute 0x1E with colour 0x0C becomes 0x1C.
  platform::ConsoleSetAttr(static_cast<std::uint8_t>((platform::ConsoleAttr() & 0xF0) | (colour & 0x0F)));
}

// Only capital hex letters are checked, because ColorCodeAttr upper-cases the digits first.
bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

enum class ByteClass { Capital, Other, Punct };

// Space (0x20) and lower-case letters fall in Other. Bytes 0x80–0x9F count as Capital along with
// A–Z.
ByteClass ClassOf(unsigned char b) {
  if ((b >= 0x21 && b <= 0x2F) || (b >= 0x3A && b <= 0x40) || (b >= 0x5B && b <= 0x60) || b == 0xFE) {
    return ByteClass::Punct;
  }
  if ((b >= 'A' && b <= 'Z') || (b >= 0x80 && b <= 0x9F)) return ByteClass::Capital;
  return ByteClass::Other;
}

}  // namespace

// Leading '$', '0', 'H', 'X', 'h' or 'x' characters are stripped, then trailing ones from the same
// set except '0', so "10" keeps its zero. The rest is read as hex: "$1E" gives 0x1E and "0x4F"
// gives 0x4F. Any non-hex character gives 0, as does an empty code. Only the low byte is kept, so
// "123" gives 0x23.
std::uint8_t ColorCodeAttr(std::string_view code) {
  constexpr std::string_view kLeading = "$0HXhx";
  constexpr std::string_view kTrailing = "$HXhx";
  while (!code.empty() && kLeading.find(code.front()) != std::string_view::npos) code.remove_prefix(1);
  while (!code.empty() && kTrailing.find(code.back()) != std::string_view::npos) code.remove_suffix(1);
  ShortStr digits = UpperCase866(code);
  unsigned value = 0;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    char c = digits[i];
    if (!IsHexDigit(c)) return 0;
    value = (value << 4) | static_cast<unsigned>(c <= '9' ? c - '0' : c - 'A' + 10);
  }
  return static_cast<std::uint8_t>(value & 0xFF);
}

// The first run has set false and holds any text before the first code. Each code starts a new run
// with set true. For example, "a~0C~b" gives {"a"} and then {0x0C, "b"}.
std::vector<ColorRun> SplitColorCodes(std::string_view text) {
  std::vector<ColorRun> runs(1);
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c != kMarker) {
      runs.back().text += c;
      ++i;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == kMarker) {
      runs.back().text += kMarker;
      i += 2;
      continue;
    }
    ColorRun run;
    run.set = true;
    std::size_t close = text.find(kMarker, i + 1);
    if (close == std::string_view::npos) {
      // An unclosed marker darkens the rest of the text.
      run.attr = 0;
      i += 1;
    } else {
      run.attr = ColorCodeAttr(text.substr(i + 1, close - i - 1));
      i = close + 1;
    }
    runs.push_back(run);
  }
  return runs;
}

// Joins the run texts, so codes vanish and "~~" becomes "~".
ShortStr StripColorCodes(std::string_view text) {
  ShortStr out;
  for (const ColorRun& run : SplitColorCodes(text)) out += run.text;
  return out;
}

// Only clears opened: later lines stop reaching the file, while the file and name stay as they
// were.
void ResetLog() {
  RunLog().opened = false;
}

// An empty name disables logging without opening anything. If the file cannot be opened at its
// end, the run ends with ExitCode::NoAreaOrLog. opened is set last, so no line goes to the file
// before the header.
void OpenLog(std::string_view name) {
  RunLogState& log = RunLog();
  log.name = name;
  log.enabled = !log.name.empty();
  if (!log.enabled) return;
  if (!log.file.Open(log.name, platform::Access::Write, platform::Disposition::OpenAlways) ||
      !log.file.SeekEnd()) {
    log.file.Close();
    FatalError(ExitCode::NoAreaOrLog, Msg(msgLogNotWritable, log.name));
  }
  ShortStr header(kRule);
  header += "  [ ";
  header += DateStamp();
  header += " ] run Morvelt ";
  header += kProgramVersion;
  WriteLogBytes(header.view());
  WriteLogBytes("\r\n");
  log.opened = true;
}

// Writes a closing rule, longer than the header's, and closes the file. It does nothing when
// logging is disabled or the file is not open.
void CloseLog() {
  RunLogState& log = RunLog();
  log.opened = false;
  if (!log.enabled || !log.file.IsOpen()) return;
  std::string footer;
  for (int i = 0; i < 9; ++i) footer += kRule;
  footer += "\xC4\xC4\xC4\xC4\xC4-\r\n \r\n";
  // Failures while closing are of no consequence any more.
  log.file.Write(footer.data(), footer.size());
  log.file.Close();
}

// Messages above LogLevel go nowhere. The console attribute from before the call is restored
// afterwards, and the log file receives the text with colour codes stripped.
void Log(int level, std::string_view text) {
  if (level > LogLevel) return;
  std::uint8_t before = platform::ConsoleAttr();
  for (const ColorRun& run : SplitColorCodes(text)) {
    if (run.set) platform::ConsoleSetAttr(run.attr);
    platform::ConsoleWrite(run.text.view());
  }
  platform::ConsoleEndLine();
  platform::ConsoleSetAttr(before);
  WriteLogLine(StripColorCodes(text).view());
}

// Goes to the log file only: no console output and no level check.
void LogRaw(std::string_view text) { WriteLogLine(text); }

// Like WriteLogLine but ignores a failed write, so it can run while the run is already ending
// without calling RunError.
void LogLastWords(std::string_view text) {
  RunLogState& log = RunLog();
  if (!log.opened || !log.enabled || !log.file.IsOpen()) return;
  std::string line(TimeStamp().view());
  line += ' ';
  line += text;
  line += "\r\n";
  log.file.Write(line.data(), line.size());
}

// Splits the text into runs of bytes of one class and writes each run in its own foreground, with
// 0 meaning light grey. "ABC, def" is written as "ABC" in the capital colour, "," in the punct
// colour and " def" in the other colour.
void WriteColored(std::uint8_t capital, std::uint8_t other, std::uint8_t punct,
                  std::string_view text) {
  if (capital == 0) capital = kLightGrey;
  if (other == 0) other = kLightGrey;
  if (punct == 0) punct = kLightGrey;
  std::size_t i = 0;
  while (i < text.size()) {
    ByteClass cls = ClassOf(static_cast<unsigned char>(text[i]));
    std::size_t j = i + 1;
    while (j < text.size() && ClassOf(static_cast<unsigned char>(text[j])) == cls) ++j;
    SetForeground(cls == ByteClass::Capital ? capital : cls == ByteClass::Punct ? punct : other);
    platform::ConsoleWrite(text.substr(i, j - i));
    i = j;
  }
  platform::ConsoleEndLine();
}

void EmptyLine() {
  SetForeground(kLightGrey);
  platform::ConsoleEndLine();
}

void WaitKey() { platform::ConsoleWaitKey(); }

// Writes the line to the console and the log before CloseLog, so it lands above the footer. The
// flag is dropped before exit except on the busy code.
void FatalError(int code, std::string_view text) {
  ShortStr line("Error [ ");
  line += IntToText(code);
  line += " ] : ";
  line += text;
  WriteColored(4, 12, 7, line.view());
  LogRaw(line.view());
  EmptyLine();
  // Code 8: the flag belongs to the copy that is running.
  if (code != ExitCode::Busy) DropBusyFlag();
  CloseLog();
  platform::ExitProcess(code);
}

// dir is changed in place: a missing trailing separator is added, and an empty dir becomes just
// the separator. A directory that is missing ends the run with ExitCode::DirectoryMissing.
void CheckDirectory(ShortStr& dir) {
  if (dir.empty() || !platform::IsSeparator(dir.back())) dir += platform::Separator();
  // A directory counts as present when it exists, empty or not.
  if (!platform::IsDirectory(dir.view())) FatalError(ExitCode::DirectoryMissing, Msg(msgDirMissing, dir.view()));
}
