// Temporary directories and child processes on Win32 (also under Wine).
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "tests/testutil.h"

namespace fs = std::filesystem;

namespace testutil {

namespace {

// One argument quoted so that the C run-time of the child splits the
// command line back into the same words.
void AppendQuoted(std::string* line, const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
    *line += arg;
    return;
  }
  *line += '"';
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      line->append(backslashes * 2 + 1, '\\');
    } else {
      line->append(backslashes, '\\');
    }
    backslashes = 0;
    *line += c;
  }
  line->append(backslashes * 2, '\\');
  *line += '"';
}

std::string WithoutCarriageReturns(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    out += s[i];
  }
  return out;
}

}  // namespace

// A death test on Win32 runs in a new process that goes through the test
// again up to the statement that is to die.  So that the statement works on
// the same files as the test that checks them afterwards, the child takes
// the temporary directories of its parent: each one made is announced in
// the environment (which the child inherits) under its test's name and
// its place in the order in which the test makes them.
namespace {

std::string CurrentTestName() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return info ? std::string(info->test_suite_name()) + "." + info->name() : std::string();
}

int NextTempDirSerial(const std::string& test) {
  static std::string last;
  static int serial = 0;
  if (test != last) {
    last = test;
    serial = 0;
  }
  return ++serial;
}

bool InDeathTestChild() { return !GTEST_FLAG_GET(internal_run_death_test).empty(); }

}  // namespace

FileSizeLimit::FileSizeLimit(unsigned long long) {}
FileSizeLimit::~FileSizeLimit() = default;
bool FileSizeLimit::Works() { return false; }

TempDir::TempDir() {
  const std::string test = CurrentTestName();
  const std::string var = "MORVELT_TEST_TEMPDIR_" + std::to_string(NextTempDirSerial(test));
  if (InDeathTestChild()) {
    char buf[2048];
    DWORD n = GetEnvironmentVariableA(var.c_str(), buf, sizeof buf);
    if (n > 0 && n < sizeof buf) {
      std::string value(buf, n);
      size_t tab = value.find('\t');
      if (tab != std::string::npos && value.compare(0, tab, test) == 0 &&
          GetFileAttributesA(value.c_str() + tab + 1) != INVALID_FILE_ATTRIBUTES) {
        path_ = value.substr(tab + 1);
        return;
      }
    }
  }
  std::random_device rd;
  std::mt19937 gen(rd() ^ static_cast<unsigned>(GetCurrentProcessId()) ^
                   static_cast<unsigned>(GetTickCount()));
  const char* alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
  fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "morvelt-";
    for (int i = 0; i < 6; ++i) name += alphabet[gen() % 36];
    std::string candidate = (base / name).string();
    if (CreateDirectoryA(candidate.c_str(), nullptr)) {
      path_ = candidate;
      SetEnvironmentVariableA(var.c_str(), (test + "\t" + path_).c_str());
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("cannot create a temporary directory");
}

// Console output of a Win32 program ends its lines with CR LF; the result
// holds LF alone, as on POSIX systems.
RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const std::string& cwd, int timeout_s, const std::vector<std::string>& env) {
  RunResult r;
  // The child inherits the variables as they are set here for the moment.
  struct Saved {
    std::string name;
    bool had = false;
    std::string value;
  };
  std::vector<Saved> saved;
  for (const std::string& e : env) {
    const std::size_t eq = e.find('=');
    Saved s;
    s.name = e.substr(0, eq);
    char buf[32768];
    const DWORD n = GetEnvironmentVariableA(s.name.c_str(), buf, sizeof buf);
    s.had = n > 0 && n < sizeof buf;
    if (s.had) s.value.assign(buf, n);
    saved.push_back(s);
    SetEnvironmentVariableA(s.name.c_str(), eq == std::string::npos ? nullptr : e.c_str() + eq + 1);
  }
  auto restore = [&saved] {
    for (const Saved& s : saved) SetEnvironmentVariableA(s.name.c_str(), s.had ? s.value.c_str() : nullptr);
    saved.clear();
  };
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 1 << 16)) {
    restore();
    return r;
  }
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  HANDLE nul = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, nullptr);

  std::string line;
  AppendQuoted(&line, program);
  for (const auto& a : args) {
    line += ' ';
    AppendQuoted(&line, a);
  }
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nul;
  si.hStdOutput = write_end;
  si.hStdError = write_end;
  PROCESS_INFORMATION pi{};
  // No console: the program sees files and pipes on its standard handles.
  BOOL started = CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                CREATE_NO_WINDOW, nullptr, cwd.c_str(), &si, &pi);
  restore();
  CloseHandle(write_end);
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  if (!started) {
    CloseHandle(read_end);
    return r;
  }
  CloseHandle(pi.hThread);

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  bool killed = false;
  // Poll the pipe instead of reading it to its end: a process that the
  // child leaves behind could hold the pipe open.
  auto drain = [&] {
    char buf[4096];
    DWORD avail = 0;
    while (PeekNamedPipe(read_end, nullptr, 0, nullptr, &avail, nullptr) && avail > 0) {
      DWORD got = 0;
      if (!::ReadFile(read_end, buf, avail < sizeof buf ? avail : sizeof buf, &got, nullptr) ||
          got == 0)
        break;
      r.out.append(buf, got);
    }
  };
  for (;;) {
    drain();
    if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0) break;
    if (std::chrono::steady_clock::now() > deadline) {
      TerminateProcess(pi.hProcess, 1);
      WaitForSingleObject(pi.hProcess, INFINITE);
      killed = true;
      break;
    }
    WaitForSingleObject(pi.hProcess, 5);
  }
  // Whatever the child wrote before it ended is in the pipe now.
  drain();
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(read_end);
  r.exit_code = killed ? -1 : static_cast<int>(code);
  r.out = WithoutCarriageReturns(r.out);
  return r;
}

std::string MorveltExe() { return BinaryDir() + "/MORVELT.EXE"; }
std::string MvtlngExe() { return BinaryDir() + "/mvtlng.exe"; }

}  // namespace testutil
