/*
 * Holds the one message table of a run and loads it. LoadLanguage reads through ReadLanguageFile,
 * which pulls the whole file into memory and hands it to langfile::Decode. On any refusal it
 * prints the line from LoadFailureLine and ends the process with ExitCode::CannotOpen, so g_table
 * only ever receives a table that decoded as kOk. After FreeLanguage, Msg gives the bad-number
 * text for every number.
 */
#include "lang/language.h"

#include <string>
#include <utility>

#include "lang/langfile.h"
#include "lang/loader.h"
#include "platform/codes.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/process.h"
#include "text/files.h"
#include "text/strings.h"

namespace {

// The one table of the run: loaded before the banner, read-only afterwards.
langfile::LangTable g_table;

constexpr std::string_view kBadNumber = "error [m_lng]: bad lng number";

}  // namespace

LoadStatus ReadLanguageFile(std::string_view name, langfile::LangTable* table) {
  // Cleared first so that a kMissing return leaves an empty table with identifier 0, as Decode
  // does on its own refusals.
  table->SystemId = 0;
  table->Texts.clear();
  if (!FileExists(name)) return LoadStatus::kMissing;

  platform::File file;
  if (!file.Open(name, platform::Access::Read, platform::Disposition::OpenExisting,
                 platform::Share::DenyNone)) {
    platform::RunError(file.Error() ? file.Error() : 2, "opening", name);
  }
  std::string bytes;
  char buf[8192];
  for (;;) {
    long n = file.Read(buf, sizeof buf);
    if (n < 0) platform::RunError(file.Error() ? file.Error() : 100, "reading", name);
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  file.Close();

  switch (langfile::Decode(bytes, table)) {
    case langfile::DecodeStatus::kOk: return LoadStatus::kOk;
    case langfile::DecodeStatus::kForeign: return LoadStatus::kForeign;
    case langfile::DecodeStatus::kDamaged: break;
  }
  return LoadStatus::kDamaged;
}

ShortStr LoadFailureLine(LoadStatus status, std::string_view name, std::uint32_t system_id) {
  switch (status) {
    case LoadStatus::kOk: return ShortStr();
    case LoadStatus::kMissing: return "error [m_lng]: " + ShortStr(name) + " not found.";
    case LoadStatus::kForeign:
    case LoadStatus::kDamaged: break;
  }
  // A foreign and a damaged file share this line, which names the identifier read: a damaged file
  // with a readable 1002 says "lng for WIN32", and one too short to hold it says "lng for Unknown
  // OS.".
  return "error [M_LNG]: Bad language file.(lng for " + OsName(system_id) + ")";
}

void LoadLanguage(std::string_view name) {
  langfile::LangTable table;
  LoadStatus status = ReadLanguageFile(name, &table);
  if (status != LoadStatus::kOk) {
    platform::ConsoleWrite(LoadFailureLine(status, name, table.SystemId).view());
    platform::ConsoleEndLine();
    platform::ConsoleFlush();
    platform::ExitProcess(ExitCode::CannotOpen);
  }
  g_table = std::move(table);
}

std::size_t MessageCount() { return g_table.Texts.size(); }

ShortStr Msg(int number, std::string_view argument) {
  // Numbers start at 1, since message n is Texts[n - 1]; 0, negatives and anything above the count
  // give the bad-number text.
  if (number < 1 || static_cast<std::size_t>(number) > g_table.Texts.size()) return ShortStr(kBadNumber);
  ShortStr text = g_table.Texts[static_cast<std::size_t>(number) - 1];
  const ShortStr arg(argument);
  const CharSet hash = MakeCharSet("#");
  const int words = WordCount(arg, hash);
  for (int i = 1; i <= words; ++i) {
    // Always from the start: a value that holds "%S" is filled by the next one.
    int pos = FindText("%S", UpperAscii(text));
    // FindText gives a 1-based position and 0 when none is left, and it searches an upper-cased
    // copy, so "%s" matches too; words beyond the last placeholder are dropped.
    if (pos == 0) break;
    // The two placeholder bytes go at 0-based index pos - 1 and the word takes their place:
    // "[%S][%S]" with "a#b" becomes "[a][%S]" and then "[a][b]".
    text = InsertAfter(ExtractWord(i, arg, hash), DeleteAfter(text, pos - 1, 2), pos - 1);
  }
  return text;
}

ShortStr OsName(std::uint32_t id) {
  switch (id) {
    case 1000: return "DOS/DPMI-16";
    case 1001: return "DOS-32";
    case 1002: return "WIN32";
    case 1003: return "OS/2";
    default: return "Unknown OS.";
  }
}

void FreeLanguage() {
  g_table.SystemId = 0;
  g_table.Texts.clear();
  // shrink_to_fit gives back the storage as well; afterwards MessageCount is 0.
  g_table.Texts.shrink_to_fit();
}
