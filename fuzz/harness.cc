/*
 * Gives each fuzzing harness a scratch directory of its own, file helpers and a way to survive a
 * process end inside the code under test. The first EnterScratch makes the directory, points the
 * platform exit hook at ThrowProcessEnd and installs the message streams; later calls only
 * re-enter and empty it. Guarded turns the thrown ProcessEnd back into an exit code and closes the
 * log and configuration after every body, so one run's state does not reach the next. Finding
 * reports to standard error, removes the scratch directory and aborts.
 */
#include "fuzz/harness.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#include "config/config.h"
#include "frame/log.h"
#include "lang/language.h"
#include "msgbase/msgstream.h"
#include "platform/process.h"

namespace fuzz {

namespace fs = std::filesystem;

namespace {

// A function-local static shared by MakeScratch, RemoveScratch and EnterScratch; empty means the
// directory has not been made yet.
fs::path& ScratchPath() {
  static fs::path path;
  return path;
}

// Steps out to the parent first so the process is not standing in the tree it removes; errors are
// swallowed because this runs at exit and from Finding.
void RemoveScratch() {
  std::error_code ec;
  if (ScratchPath().empty()) return;
  fs::current_path(ScratchPath().parent_path(), ec);
  fs::remove_all(ScratchPath(), ec);
}

// Installed as the exit hook, so an exit in the code under test unwinds to the nearest Guarded
// instead of ending the process.
[[noreturn]] void ThrowProcessEnd(int code) { throw ProcessEnd{code}; }

// create_directory returns false for a name that already exists, so a collision just tries fresh
// random names, up to 100 times; the removal at exit is registered only once a directory exists.
void MakeScratch() {
  std::random_device random;
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[40];
    std::snprintf(name, sizeof name, "morvelt-fuzz-%08x%08x", random(), random());
    std::error_code ec;
    if (fs::create_directory(base / name, ec)) {
      ScratchPath() = base / name;
      std::atexit(RemoveScratch);
      return;
    }
  }
  std::fprintf(stderr, "cannot make a scratch directory under %s\n", base.string().c_str());
  std::abort();
}

}  // namespace

void EnterScratch() {
  if (ScratchPath().empty()) {
    MakeScratch();
    platform::SetExitHook(ThrowProcessEnd);
    InstallMsgStreams();
  }
  std::error_code ec;
  fs::current_path(ScratchPath(), ec);
  if (ec) Finding("scratch", "cannot enter the scratch directory");
  // A read-only entry is opened up first because remove_all could not empty it otherwise; a failed
  // removal is ignored.
  for (const fs::directory_entry& e : fs::directory_iterator(ScratchPath(), ec)) {
    std::error_code rec;
    // A directory made read-only by the code under test is opened up again.
    fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, rec);
    fs::remove_all(e.path(), rec);
  }
}

// Only ProcessEnd is caught; any other exception leaves without the cleanup below.
int Guarded(const std::function<void()>& body) {
  int code = -1;
  try {
    body();
  } catch (const ProcessEnd& end) {
    code = end.code;
  }
  CloseLog();
  ResetLog();
  CloseConfiguration();
  return code;
}

// With parts 3, "a" SEP "b" SEP "c" SEP "d" gives "a", "b" and "c" SEP "d"; an input without any
// separator and parts 4 gives the whole input and three empty strings, padded by resize.
std::vector<std::string> SplitInput(const std::uint8_t* data, std::size_t size, std::size_t parts) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> out;
  while (out.size() + 1 < parts) {
    const std::size_t at = rest.find(kSeparator);
    if (at == std::string_view::npos) break;
    out.emplace_back(rest.substr(0, at));
    rest.remove_prefix(at + kSeparator.size());
  }
  out.emplace_back(rest);
  out.resize(parts);
  return out;
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) Finding("scratch", "cannot write " + path);
}

// A missing file gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    names.push_back(e.path().filename().string());
  }
  return names;
}

// abort skips atexit handlers, so the scratch directory is removed here by hand.
void Finding(std::string_view harness, std::string_view what) {
  std::fprintf(stderr, "\n*** finding [%.*s]: %.*s\n", static_cast<int>(harness.size()), harness.data(),
               static_cast<int>(what.size()), what.data());
  std::fflush(stderr);
  RemoveScratch();
  std::abort();
}

// Any exit code other than -1 means the language file ended the process, which is a setup finding
// rather than a fault of the input.
void LoadRobotLanguage() {
  static bool loaded = false;
  if (loaded) return;
  EnterScratch();
  if (Guarded([] { LoadLanguage(MORVELT_FUZZ_LANGUAGE_FILE); }) != -1) {
    Finding("setup", "the robot's language file " MORVELT_FUZZ_LANGUAGE_FILE " does not load");
  }
  loaded = true;
}

}  // namespace fuzz
