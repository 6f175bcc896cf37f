// The parts of the file layer that are the same on every system.
#include <utility>

#include "platform/codes.h"
#include "platform/file.h"
#include "platform/file_internal.h"

namespace platform {

namespace {

int g_last_error = 0;
// The system's code of that failure.
unsigned long g_last_system_code = 0;
// The File behind g_last_error; empty when a call without a File failed last.
std::string g_last_failed_path;

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// DOS wildcard match of one name part: "*" any run, "?" one character,
// letters without regard to case.
bool MatchPart(std::string_view n, std::string_view m) {
  while (!m.empty()) {
    if (m[0] == '*') {
      m.remove_prefix(1);
      for (size_t k = 0; k <= n.size(); ++k)
        if (MatchPart(n.substr(k), m)) return true;
      return false;
    }
    if (n.empty()) return false;
    if (m[0] != '?' && Upper(n[0]) != Upper(m[0])) return false;
    n.remove_prefix(1);
    m.remove_prefix(1);
  }
  return n.empty();
}

}  // namespace

void RecordError(int err) {
  g_last_system_code = CurrentSystemCode();
  g_last_error = err;
  g_last_failed_path.clear();
}
int LastError() { return g_last_error; }
void ClearLastError() {
  g_last_error = 0;
  g_last_system_code = 0;
  g_last_failed_path.clear();
}
std::string LastErrorReason() {
  return g_last_error == 0 ? std::string() : SystemErrorText(g_last_system_code);
}

bool LastFailedFileOperation(int code, std::string* operation, std::string* path) {
  if (g_last_failed_path.empty() || code != g_last_error) return false;
  switch (code) {
    case DosError::ReadFault: *operation = "reading"; break;
    case DosError::WriteFault: *operation = "writing"; break;
    case DosError::InvalidHandle:
    case DosError::FileNotOpen:
    case DosError::NotOpenForInput:
    case DosError::NotOpenForOutput: *operation = "using"; break;
    default: *operation = "opening"; break;
  }
  *path = g_last_failed_path;
  return true;
}

File::~File() { Close(); }

File::File(File&& other) noexcept
    : fd_(other.fd_), error_(other.error_), held_(other.held_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    error_ = other.error_;
    held_ = other.held_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

bool File::Fail(int err) {
  g_last_system_code = CurrentSystemCode();
  error_ = err;
  g_last_error = err;
  g_last_failed_path = path_;
  return false;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool MatchMask(std::string_view name, std::string_view mask) {
  // "*.*" matches every name, also one without a dot.
  if (mask == "*.*" || mask == "*") return true;
  // With a dot in the mask the name's extension is matched apart from its
  // base name, as DOS does; without one the whole name is matched.
  size_t mdot = mask.rfind('.');
  if (mdot == std::string_view::npos) return MatchPart(name, mask);
  size_t ndot = name.rfind('.');
  std::string_view base = ndot == std::string_view::npos ? name : name.substr(0, ndot);
  std::string_view ext = ndot == std::string_view::npos ? std::string_view() : name.substr(ndot + 1);
  return MatchPart(base, mask.substr(0, mdot)) && MatchPart(ext, mask.substr(mdot + 1));
}

}  // namespace platform
