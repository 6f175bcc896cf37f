// Helpers for tests: temporary directories, files, and running the built
// programs with standard input not a terminal.
#ifndef MORVELT_TESTS_TESTUTIL_H_
#define MORVELT_TESTS_TESTUTIL_H_

#include <string>
#include <vector>

namespace testutil {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Changes the current directory for the lifetime of the object.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir);
  ~ScopedCwd();

 private:
  std::string old_;
};

// The separator the programs put after a directory name: a backslash on
// Win32, "/" elsewhere.
inline std::string Sep() {
#ifdef _WIN32
  return "\\";
#else
  return "/";
#endif
}
// `path` with every "/" turned into Sep(), as the Win32 system writes a
// path it has expanded.
inline std::string Native(std::string path) {
#ifdef _WIN32
  for (char& c : path)
    if (c == '/') c = '\\';
#endif
  return path;
}
// A file name as a directory listing is compared: on Win32, where letter
// case means nothing to the file system, in lower case.
inline std::string CaseBlind(std::string name) {
#ifdef _WIN32
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
#endif
  return name;
}

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);

// While it lives, files this process (and the programs it starts) writes
// may grow to at most `bytes`: a write past that fails as on a full disk,
// and the signal such a write raises is ignored in this process (programs
// started with Run get the signal's default action back).  Win32 has no such limit:
// there the object does nothing and Works() is false.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(unsigned long long bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  static bool Works();

 private:
  unsigned long long old_cur_ = 0;
  void (*old_handler_)(int) = nullptr;
};

struct RunResult {
  int exit_code = -1;  // -1 when killed by a signal
  std::string out;     // standard output and standard error, in order
};
// Runs `program` with `args` in `cwd`, standard input from /dev/null, and
// waits at most `timeout_s` seconds (then kills it).  The program runs in
// the "C" locale (LC_ALL=C), so its console texts arrive as the CP866 bytes
// whatever the locale of the test run; `env` sets further variables
// ("NAME=value") or removes them ("NAME").
RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const std::string& cwd, int timeout_s = 60,
              const std::vector<std::string>& env = {});

// Paths of the built programs and of the source tree.
std::string BinaryDir();
std::string SourceDir();
std::string MorveltExe();
std::string MvtlngExe();

}  // namespace testutil

#endif  // MORVELT_TESTS_TESTUTIL_H_
