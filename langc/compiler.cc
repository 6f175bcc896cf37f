/*
 * Compiles a language source into lang.inc and the binary language file. RunCompiler installs the
 * fault traps and the run-error hook before anything else, so every later RunError prints through
 * ReportRunError, and it compiles only when exactly one argument is given. CompileSource numbers
 * each non-comment line from 1, adding its text to the list and a constant to lang.inc in one
 * step, so a constant's number is the position Msg later reads as Texts[n - 1].
 */
#include "langc/compiler.h"

#include <string>

#include "lang/langfile.h"
#include "platform/codes.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/process.h"
#include "text/files.h"
#include "text/strings.h"
#include "text/textfile.h"

namespace {

constexpr std::string_view kIncName = "lang.inc";
constexpr std::string_view kCrLf = "\r\n";

void ConsoleLine(std::string_view text) {
  platform::ConsoleWrite(text);
  platform::ConsoleEndLine();
}

// "lang.inc" has no status line: a failure there ends the run with the
// system's error number.
void WriteIncLine(platform::File& inc, std::string_view text) {
  // Either half of the line failing ends the run; 101 is reported only when the file gives no
  // error number of its own.
  if (!inc.WriteText(text) || !inc.WriteText(kCrLf)) {
    platform::RunError(inc.Error() ? inc.Error() : 101);
  }
}

int WriteLanguageFile(platform::File& file, const std::string& bytes) {
  const std::int64_t start = file.Tell();
  if (file.Write(bytes.data(), bytes.size())) return kWriteOk;
  // Some bytes stored, but not all: a short write.  Nothing stored: the
  // system refused the write.
  const std::int64_t end = file.Tell();
  // A negative start means the position could not be read, which counts as a refused write,
  // kWriteIoError.
  if (start >= 0 && end > start) return kShortWrite;
  return kWriteIoError;
}

// The run-time failure report: the error number is also the exit code.
void ReportRunError(const platform::RunErrorInfo& info) {
  std::string line = "mvtlng: run-time error " + IntToText(info.code).str();
  switch (info.code) {
    case DosError::FileNotFound: line += " (file not found)"; break;
    case DosError::PathNotFound: line += " (path not found)"; break;
    case DosError::TooManyOpenFiles: line += " (too many open files)"; break;
    case DosError::AccessDenied: line += " (file access denied)"; break;
    case DosError::ReadFault: line += " (disk read error)"; break;
    case DosError::WriteFault: line += " (disk write error)"; break;
    default: break;
  }
  line += ".";
  ConsoleLine(line);
  platform::ConsoleFlush();
}

}  // namespace

bool IsCommentLine(std::string_view line) {
  // substr stops at the end of the line, so a one-byte line such as "/" is compared without
  // reading past it and counts as a message.
  return line.empty() || line[0] == ';' || line.substr(0, 2) == "//";
}

MessageLine SplitMessageLine(std::string_view line) {
  MessageLine m;
  m.name = WordRange(line, 1, 1);
  m.text = WordRange(line, 2, 100);
  return m;
}

std::string ConstantLine(std::string_view name, int n) {
  // A name longer than the column is written whole, and the line is not a
  // ShortStr: it keeps its number even after a name of 255 bytes.
  std::string line(PadRight(name, 50).view());
  line += " = ";
  line += IntToText(n).view();
  line += ";";
  return line;
}

void CompileSource(std::string_view source_arg) {
  const ShortStr source(source_arg);
  if (!FileExists(source)) {
    ConsoleLine("error [m_lng] : " + source.str() + " not found.");
    platform::ConsoleFlush();
    // A source that is not there gets its own line and ends with ExitCode::Done before lang.inc is
    // created.
    platform::ExitProcess(ExitCode::Done);
  }

  TextReader reader;
  if (!reader.Open(source)) platform::RunError(reader.Error() ? reader.Error() : 2);
  platform::File inc;
  if (!inc.Open(kIncName, platform::Access::Write, platform::Disposition::CreateAlways)) {
    platform::RunError(inc.Error() ? inc.Error() : 5);
  }
  WriteIncLine(inc, "(* Language const for Morvelt *)");
  WriteIncLine(inc, "const");
  ConsoleLine("");

  std::vector<ShortStr> texts;
  texts.reserve(static_cast<std::size_t>(langfile::kListDelta));
  int n = 1;
  ShortStr line;
  while (reader.ReadLine(line)) {
    if (IsCommentLine(line)) continue;
    MessageLine m = SplitMessageLine(line);
    texts.push_back(m.text);
    // Comment lines take no number, so the numbers have no gaps: the third message line is 3
    // whatever lies between.
    WriteIncLine(inc, ConstantLine(m.name, n));
    ++n;
  }
  reader.Close();
  if (!inc.Close()) platform::RunError(inc.Error() ? inc.Error() : 101);

  const ShortStr lng_name = NameWithoutExt(source) + ".LNG";
  platform::File lng;
  // Stays kCreateFailed when the file cannot be created, so the console shows " RC=-2".
  int status = kCreateFailed;
  if (lng.Open(lng_name, platform::Access::Write, platform::Disposition::CreateAlways)) {
    status = WriteLanguageFile(lng, langfile::Encode(langfile::kSystemWin32, texts));
  }
  ConsoleLine(lng_name.str() + " RC=" + IntToText(status).str());
  if (lng.IsOpen()) lng.Close();
}

int RunCompiler(const std::vector<std::string_view>& args) {
  platform::InstallFaultTraps();
  platform::SetRunErrorHook(ReportRunError);
  ConsoleLine("Morvelt language compiler for [Win32].");
  ConsoleLine("Builds the robot's language file and lang.inc from a language source.");
  ConsoleLine(" use : mvtlng.exe ( morvelt.src )");
  ConsoleLine("");
  // Any other number of arguments shows only the banner and usage; the result is 0 either way.
  if (args.size() == 1) {
    CompileSource(args[0]);
    ConsoleLine("Done.");
  }
  platform::ConsoleFlush();
  return 0;
}
