/*
 * Platform-independent test helpers: temporary directory cleanup, a current-directory change
 * undone on scope exit, byte-exact file reading and writing, and the build and source paths fixed
 * when the tests were compiled.
 */
#include "tests/testutil.h"

#include <filesystem>
#include <fstream>
#include <sstream>

// The parts that start processes and make temporary directories are in
// testutil-posix.cc and testutil-win32.cc.

namespace fs = std::filesystem;

namespace testutil {

// Owner permissions are added first so that a directory a test made read-only can still be
// emptied; errors go into `ec`, so the destructor never throws.
TempDir::~TempDir() {
  std::error_code ec;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

// `old_` is taken in the initializer, before the change; if `dir` cannot be entered, the
// constructor throws and nothing is restored.
ScopedCwd::ScopedCwd(const std::string& dir) : old_(fs::current_path().string()) {
  fs::current_path(dir);
}
ScopedCwd::~ScopedCwd() {
  std::error_code ec;
  fs::current_path(old_, ec);
}

// Binary mode keeps CR LF pairs exactly as the programs wrote them.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// Both values are macros supplied by the build.
std::string BinaryDir() { return MORVELT_BINARY_DIR; }
std::string SourceDir() { return MORVELT_SOURCE_DIR; }

}  // namespace testutil
