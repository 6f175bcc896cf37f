// Files and paths on Win32.  The file system itself ignores letter case and
// takes "\" and "/" alike, so paths are handed over as they are.  A drive
// letter alone ("C:") names the current directory of that drive, a drive
// letter with a separator ("C:\") its root; the root keeps its separator
// wherever a trailing one is otherwise dropped.
#include "platform/win32.h"

#include <cstring>

#include "platform/codes.h"
#include "platform/file.h"
#include "platform/file_internal.h"
#include "platform/process.h"

namespace platform {

namespace {

// The DOS run-time number of a Win32 error code.  Codes 2 to 17 are the
// same in both; the device errors 19 to 31 are the run-time errors 150 to
// 162.
int DosNumber(DWORD e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND: return DosError::FileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return DosError::PathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES: return DosError::TooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_DIR_NOT_EMPTY:
    case ERROR_CANNOT_MAKE: return DosError::AccessDenied;
    case ERROR_INVALID_HANDLE: return DosError::InvalidHandle;
    case ERROR_INVALID_ACCESS: return DosError::InvalidAccess;
    case ERROR_INVALID_DRIVE: return DosError::InvalidDrive;
    case ERROR_CURRENT_DIRECTORY: return DosError::CurrentDirectory;
    case ERROR_NOT_SAME_DEVICE: return DosError::NotSameDevice;
    case ERROR_HANDLE_EOF: return DosError::ReadFault;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: return DosError::WriteFault;
    default:
      if (e >= ERROR_WRITE_PROTECT && e <= ERROR_GEN_FAILURE) return static_cast<int>(e - ERROR_WRITE_PROTECT) + DosError::WriteProtected;
      return DosError::AccessDenied;
  }
}

// Sets the thread's last error to the system's code of a failure that no
// system call reported (or one a later call may have overwritten), so that
// the text of the failure is the right one; gives the DOS number.
int Because(int dos, DWORD e) {
  SetLastError(e);
  return dos;
}

bool SetError(int* err) {
  RecordError(DosNumber(GetLastError()));
  if (err) *err = LastError();
  return false;
}

HANDLE AsHandle(intptr_t fd) { return reinterpret_cast<HANDLE>(fd); }

// "X:" alone.
bool IsDriveOnly(std::string_view p) {
  return p.size() == 2 && p[1] == ':' &&
         ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

DWORD Attributes(std::string_view path) {
  if (path.empty()) return INVALID_FILE_ATTRIBUTES;
  std::string p(path);
  return GetFileAttributesA(p.c_str());
}

std::int64_t UnixSeconds(const FILETIME& ft) {
  std::uint64_t t = (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  if (t == 0) return 0;
  return (static_cast<std::int64_t>(t) - 116444736000000000LL) / 10000000LL;
}

}  // namespace

int DosErrorOf(unsigned long system_code) { return DosNumber(static_cast<DWORD>(system_code)); }

unsigned long CurrentSystemCode() { return GetLastError(); }

std::string SystemErrorText(unsigned long system_code) {
  // The system's own text in English where the system has it, without its
  // closing line break and full stop.
  char buf[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(system_code), MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT),
                           buf, sizeof buf, nullptr);
  if (n == 0)
    n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(system_code), 0, buf, sizeof buf, nullptr);
  while (n > 0 && (buf[n - 1] == '\r' || buf[n - 1] == '\n' || buf[n - 1] == ' ' || buf[n - 1] == '.')) --n;
  if (n == 0) return "system error " + std::to_string(system_code);
  return std::string(buf, n);
}

bool File::Open(std::string_view path, Access access, Disposition disp, Share share) {
  Close();
  error_ = 0;
  held_ = false;
  path_ = ResolvePath(path);
  DWORD desired = 0;
  switch (access) {
    case Access::Read: desired = GENERIC_READ; break;
    case Access::Write: desired = GENERIC_WRITE; break;
    case Access::ReadWrite: desired = GENERIC_READ | GENERIC_WRITE; break;
  }
  DWORD creation = OPEN_EXISTING;
  switch (disp) {
    case Disposition::OpenExisting: creation = OPEN_EXISTING; break;
    case Disposition::OpenAlways: creation = OPEN_ALWAYS; break;
    // The system checks the sharing of a file another program holds before
    // it empties it, so such a file is never truncated.  A file opened for
    // reading only is not emptied.
    case Disposition::CreateAlways:
      creation = access == Access::Read ? OPEN_ALWAYS : CREATE_ALWAYS;
      break;
    case Disposition::CreateNew: creation = CREATE_NEW; break;
  }
  // Denying write lets others only read; the default sharing lets them read
  // and write (and delete, as on POSIX systems).
  DWORD share_mode = share == Share::DenyWrite
                         ? FILE_SHARE_READ
                         : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  if (path_.empty()) return Fail(Because(DosError::FileNotFound, ERROR_FILE_NOT_FOUND));
  HANDLE h = CreateFileA(path_.c_str(), desired, share_mode, nullptr, creation,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    held_ = e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION;
    return Fail(DosNumber(e));
  }
  fd_ = reinterpret_cast<intptr_t>(h);
  return true;
}

long File::Read(void* buf, std::size_t n) {
  if (fd_ < 0) return Fail(Because(DosError::FileNotOpen, ERROR_INVALID_HANDLE)), -1;
  char* p = static_cast<char*>(buf);
  std::size_t got = 0;
  while (got < n) {
    DWORD chunk = static_cast<DWORD>(n - got > 0x40000000u ? 0x40000000u : n - got);
    DWORD r = 0;
    if (!ReadFile(AsHandle(fd_), p + got, chunk, &r, nullptr)) {
      if (GetLastError() == ERROR_HANDLE_EOF || GetLastError() == ERROR_BROKEN_PIPE) break;
      Fail(DosError::ReadFault);
      return -1;
    }
    if (r == 0) break;
    got += r;
  }
  return static_cast<long>(got);
}

bool File::Write(const void* buf, std::size_t n) {
  if (fd_ < 0) return Fail(Because(DosError::NotOpenForOutput, ERROR_INVALID_HANDLE));
  const char* p = static_cast<const char*>(buf);
  std::size_t done = 0;
  while (done < n) {
    DWORD chunk = static_cast<DWORD>(n - done > 0x40000000u ? 0x40000000u : n - done);
    DWORD w = 0;
    if (!WriteFile(AsHandle(fd_), p + done, chunk, &w, nullptr) || w == 0) return Fail(DosError::WriteFault);
    done += w;
  }
  return true;
}

bool File::Seek(std::int64_t pos) {
  if (fd_ < 0) return Fail(Because(DosError::FileNotOpen, ERROR_INVALID_HANDLE));
  LARGE_INTEGER to;
  to.QuadPart = pos;
  if (!SetFilePointerEx(AsHandle(fd_), to, nullptr, FILE_BEGIN)) return Fail(DosNumber(GetLastError()));
  return true;
}

bool File::SeekEnd() {
  if (fd_ < 0) return Fail(Because(DosError::FileNotOpen, ERROR_INVALID_HANDLE));
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  if (!SetFilePointerEx(AsHandle(fd_), zero, nullptr, FILE_END)) return Fail(DosNumber(GetLastError()));
  return true;
}

std::int64_t File::Tell() {
  if (fd_ < 0) return Fail(Because(DosError::FileNotOpen, ERROR_INVALID_HANDLE)), -1;
  LARGE_INTEGER zero, at;
  zero.QuadPart = 0;
  if (!SetFilePointerEx(AsHandle(fd_), zero, &at, FILE_CURRENT)) return Fail(DosNumber(GetLastError())), -1;
  return at.QuadPart;
}

std::int64_t File::Size() {
  if (fd_ < 0) return Fail(Because(DosError::FileNotOpen, ERROR_INVALID_HANDLE)), -1;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(AsHandle(fd_), &size)) return Fail(DosNumber(GetLastError())), -1;
  return size.QuadPart;
}

// Ends the file at `size`; the file position stays where it was.
bool File::Truncate(std::int64_t size) {
  if (fd_ < 0) return Fail(Because(DosError::FileNotOpen, ERROR_INVALID_HANDLE));
  std::int64_t at = Tell();
  if (at < 0) return false;
  LARGE_INTEGER to;
  to.QuadPart = size;
  bool ok = SetFilePointerEx(AsHandle(fd_), to, nullptr, FILE_BEGIN) && SetEndOfFile(AsHandle(fd_));
  DWORD err = ok ? 0 : GetLastError();
  to.QuadPart = at;
  SetFilePointerEx(AsHandle(fd_), to, nullptr, FILE_BEGIN);
  if (!ok) return Fail(err == ERROR_DISK_FULL || err == ERROR_HANDLE_DISK_FULL ? DosError::WriteFault : DosNumber(err));
  return true;
}

bool File::Flush() {
  if (fd_ < 0) return Fail(Because(DosError::FileNotOpen, ERROR_INVALID_HANDLE));
  if (!FlushFileBuffers(AsHandle(fd_))) {
    const DWORD e = GetLastError();
    // Only files hold buffers to push; a device or pipe has nothing to do.
    if (GetFileType(AsHandle(fd_)) != FILE_TYPE_DISK) return true;
    return Fail(Because(DosError::WriteFault, e));
  }
  return true;
}

// Windows writes cached data back on its own schedule; FlushFileBuffers
// alone waits for it.
void File::StartFlush(std::int64_t, std::int64_t) {}

bool File::Close() {
  if (fd_ < 0) return true;
  BOOL ok = CloseHandle(AsHandle(fd_));
  fd_ = -1;
  if (!ok) return Fail(DosNumber(GetLastError()));
  return true;
}

FileLock::~FileLock() { Unlock(); }

// The system refuses to rename a file onto one that is open, so the lock is
// not held on the file itself, which SORT replaces that way: it is held on
// a lock file beside it (the file's name followed by ".lck"), which stays.
// What Unchanged compares is taken from the file when the lock is taken.
namespace {

struct FileStamp {
  std::uint64_t id = 0;  // volume serial and file index
  std::int64_t size = 0, written = 0;
};

bool StampOfName(const std::string& path, FileStamp* s) {
  HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  if (!ok) return false;
  s->id = (static_cast<std::uint64_t>(info.dwVolumeSerialNumber) << 40) ^
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) ^ info.nFileIndexLow;
  s->size = (static_cast<std::int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  s->written = (static_cast<std::int64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
               info.ftLastWriteTime.dwLowDateTime;
  return true;
}

}  // namespace

void FileLock::Unlock() {
  if (handle_ != -1) {
    HANDLE h = reinterpret_cast<HANDLE>(handle_);
    OVERLAPPED ov{};
    UnlockFileEx(h, 0, 1, 0, &ov);
    CloseHandle(h);
  }
  handle_ = -1;
}

LockWait FileLock::Lock(std::string_view path, unsigned wait_ms) {
  Unlock();
  error_ = 0;
  path_ = ResolvePath(path);
  for (unsigned waited = 0;;) {
    if (GetFileAttributesA(path_.c_str()) == INVALID_FILE_ATTRIBUTES) {
      const DWORD e = GetLastError();
      if (e == ERROR_FILE_NOT_FOUND) return LockWait::Missing;
      error_ = DosNumber(e);
      return LockWait::Failed;
    }
    const std::string lock_name = path_ + ".lck";
    HANDLE h = CreateFileA(lock_name.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      error_ = DosNumber(GetLastError());
      return LockWait::Failed;
    }
    HoldPoint("lockopened");
    OVERLAPPED ov{};
    if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov)) {
      FileStamp stamp;
      if (!StampOfName(path_, &stamp)) {
        error_ = DosNumber(GetLastError());
        UnlockFileEx(h, 0, 1, 0, &ov);
        CloseHandle(h);
        return LockWait::Failed;
      }
      handle_ = reinterpret_cast<std::intptr_t>(h);
      file_id_ = stamp.id;
      size_ = stamp.size;
      mtime_ = stamp.written;
      return LockWait::Locked;
    }
    const DWORD e = GetLastError();
    CloseHandle(h);
    if (e != ERROR_LOCK_VIOLATION) {
      error_ = DosNumber(e);
      return LockWait::Failed;
    }
    if (waited >= wait_ms) return LockWait::Held;
    const unsigned step = wait_ms - waited < 100 ? wait_ms - waited : 100;
    Sleep(step);
    waited += step;
  }
}

bool FileLock::Unchanged() const {
  FileStamp now;
  return handle_ != -1 && StampOfName(path_, &now) && now.id == file_id_ && now.size == size_ &&
         now.written == mtime_;
}

char Separator() { return '\\'; }

std::string NewFileCase(std::string_view name) { return std::string(name); }

std::string NativePath(std::string_view path) { return std::string(path); }

std::string ResolvePath(std::string_view path) { return NativePath(path); }

bool PathExists(std::string_view path) { return Attributes(path) != INVALID_FILE_ATTRIBUTES; }

bool IsDirectory(std::string_view path) {
  DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsWritableDirectory(std::string_view path) {
  // The read-only attribute of a directory does not stop files being made
  // in it, and the access lists are not asked here: a directory counts as
  // writable.
  return IsDirectory(path);
}

bool RemoveFile(std::string_view path, int* err) {
  std::string p(path);
  if (!DeleteFileA(p.c_str())) return SetError(err);
  return true;
}

// An existing target is replaced, as rename() does on POSIX systems; a
// move to another drive fails with 17.
bool RenameFile(std::string_view from, std::string_view to, int* err) {
  std::string f(from), t(to);
  if (!MoveFileExA(f.c_str(), t.c_str(), MOVEFILE_REPLACE_EXISTING)) return SetError(err);
  return true;
}

bool NameNewFile(std::string_view from, std::string_view to, bool* taken, int* err) {
  *taken = false;
  std::string f(from), t(to);
  // Without MOVEFILE_REPLACE_EXISTING an existing `to` makes the move fail.
  if (MoveFileExA(f.c_str(), t.c_str(), 0)) return true;
  const DWORD e = GetLastError();
  *taken = e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS;
  return SetError(err);
}

bool CopyPermissions(std::string_view, std::string_view, int*) {
  // A file's rights come from its directory's inherited access control
  // list; the read-only attribute is not carried over, since the base must
  // stay writable for the robot.
  return true;
}

bool MakeDirectory(std::string_view path, int* err) {
  std::string p(path);
  if (!CreateDirectoryA(p.c_str(), nullptr)) return SetError(err);
  return true;
}

std::string CurrentDirectory() {
  char buf[MAX_PATH + 1];
  DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
  if (n == 0 || n > MAX_PATH) return ".\\";
  std::string s(buf, n);
  if (s.empty() || !IsSeparator(s.back())) s += '\\';
  return s;
}

std::string FullPath(std::string_view path) {
  if (path.empty()) return CurrentDirectory();
  std::string p(path);
  char buf[MAX_PATH + 1];
  DWORD n = GetFullPathNameA(p.c_str(), sizeof buf, buf, nullptr);
  if (n == 0 || n > MAX_PATH) return p;
  return std::string(buf, n);
}

// The system's search may also match a name by its 8.3 alias ("*.MSG" finds
// "x.MSGX" through "X~1.MSG"), so every long name is checked against the
// mask again.  The order of the entries is the file system's.
bool ListDirectory(std::string_view dir, std::string_view mask, std::vector<DirEntry>* out) {
  std::string d(dir.empty() ? std::string_view(".") : dir);
  std::string pattern = d;
  // "C:" + mask searches the current directory of drive C.
  if (!IsSeparator(pattern.back()) && !IsDriveOnly(pattern)) pattern += '\\';
  pattern += mask.empty() ? std::string_view("*") : mask;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    // Nothing matched in a directory that is there: an empty listing.
    if ((e == ERROR_FILE_NOT_FOUND || e == ERROR_NO_MORE_FILES) && IsDirectory(d)) return true;
    RecordError(Because(e == ERROR_FILE_NOT_FOUND ? DosError::PathNotFound : DosNumber(e), e));
    return false;
  }
  do {
    std::string_view n = fd.cFileName;
    if (n == "." || n == "..") continue;
    if (!MatchMask(n, mask.empty() ? std::string_view("*") : mask)) continue;
    DirEntry de;
    de.name = fd.cFileName;
    de.is_dir = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    de.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(fd.nFileSizeHigh) << 32) |
                                        fd.nFileSizeLow);
    de.mtime = UnixSeconds(fd.ftLastWriteTime);
    out->push_back(std::move(de));
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  return true;
}

}  // namespace platform
