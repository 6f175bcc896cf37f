#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/codes.h"
#include "platform/file.h"
#include "platform/file_internal.h"
#include "platform/flagfile.h"
#include "platform/process.h"

namespace platform {

namespace {
int g_lock_failure = 0;
}  // namespace

void SetLockFailureForTesting(int code) { g_lock_failure = code; }

int LockWholeFile(int fd, int type) {
  if (g_lock_failure != 0) {
    errno = g_lock_failure;
    return -1;
  }
  struct flock fl {};
  fl.l_type = static_cast<short>(type);
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
#ifdef F_OFD_SETLK
  const int r = ::fcntl(fd, F_OFD_SETLK, &fl);
  if (r == 0 || errno != EINVAL) return r;
#endif
  return ::fcntl(fd, F_SETLK, &fl);
}

namespace {

// The DOS run-time number of an errno value.
int DosNumber(int e) {
  switch (e) {
    case ENOENT: return DosError::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return DosError::PathNotFound;
    case EMFILE:
    case ENFILE: return DosError::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK: return DosError::AccessDenied;
    case EBADF: return DosError::InvalidHandle;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return DosError::WriteFault;
    case EIO: return DosError::ReadFault;
    default: return DosError::AccessDenied;
  }
}

// Sets errno to the system's code of a failure that no system call
// reported (or one a later call may have overwritten), so that the text of
// the failure is the right one; gives the DOS number.
int Because(int dos, int e) {
  errno = e;
  return dos;
}

bool SetError(int* err) {
  RecordError(DosNumber(errno));
  if (err) *err = LastError();
  return false;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

bool Exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

// Finds a name in `dir` that equals `name` without regard to case.
bool FindNoCase(const std::string& dir, const std::string& name, std::string* found) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool ok = false;
  while (struct dirent* e = ::readdir(d)) {
    if (EqualNoCase(e->d_name, name)) {
      *found = e->d_name;
      ok = true;
      break;
    }
  }
  ::closedir(d);
  return ok;
}

// True when the lock was taken, false when another opener holds the file.
// Both kinds of advisory lock are taken, so that programs that lock with
// fcntl() (POSIX record locks, as lockf() does) and programs that lock with
// flock() see it.  The fcntl lock belongs to this open file (an OFD lock
// where the kernel has them), so a second open in this process conflicts
// too and closing another descriptor of the file does not drop it.  Writers
// lock exclusively; readers share, as two readers that deny writing share
// a file on Win32.  A file system without locks gives no lock and no error.
bool LockFile(int fd, bool exclusive) {
  const int r = LockWholeFile(fd, exclusive ? F_WRLCK : F_RDLCK);
  if (r != 0 && (errno == EAGAIN || errno == EACCES)) return false;
  if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0 && errno == EWOULDBLOCK) return false;
  return true;
}

}  // namespace

int DosErrorOf(unsigned long system_code) { return DosNumber(static_cast<int>(system_code)); }

unsigned long CurrentSystemCode() { return static_cast<unsigned long>(errno); }

std::string SystemErrorText(unsigned long system_code) {
  // strerror's texts are plain ASCII in the C locale the robot runs in.
  char buf[256];
  const char* text = buf;
  buf[0] = '\0';
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
  text = ::strerror_r(static_cast<int>(system_code), buf, sizeof buf);
#else
  if (::strerror_r(static_cast<int>(system_code), buf, sizeof buf) != 0) buf[0] = '\0';
#endif
  if (!text || !*text) return "system error " + std::to_string(system_code);
  return text;
}

bool File::Open(std::string_view path, Access access, Disposition disp, Share share) {
  Close();
  error_ = 0;
  held_ = false;
  path_ = ResolvePath(path);
  int flags = O_CLOEXEC;
  switch (access) {
    case Access::Read: flags |= O_RDONLY; break;
    case Access::Write: flags |= O_WRONLY; break;
    case Access::ReadWrite: flags |= O_RDWR; break;
  }
  switch (disp) {
    case Disposition::OpenExisting: break;
    case Disposition::OpenAlways:
    case Disposition::CreateAlways: flags |= O_CREAT; break;
    case Disposition::CreateNew: flags |= O_CREAT | O_EXCL; break;
  }
  int fd = ::open(path_.c_str(), flags, 0666);
  if (fd < 0) return Fail(DosNumber(errno));
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return Fail(Because(DosError::AccessDenied, EISDIR));
  }
  if (share == Share::DenyWrite) {
    // Others that ask for the same mode fail while we hold the file, as a
    // sharing violation would on Win32.  The lock is taken before the file
    // is emptied, so a file another program holds is never truncated.
    if (!LockFile(fd, access != Access::Read)) {
      ::close(fd);
      held_ = true;
      return Fail(Because(DosError::AccessDenied, EWOULDBLOCK));
    }
  }
  if (disp == Disposition::CreateAlways && access != Access::Read) {
    if (::ftruncate(fd, 0) != 0) {
      int e = errno;
      ::close(fd);
      return Fail(Because(DosNumber(e), e));
    }
  }
  fd_ = fd;
  return true;
}

long File::Read(void* buf, std::size_t n) {
  if (fd_ < 0) return Fail(Because(DosError::FileNotOpen, EBADF)), -1;
  char* p = static_cast<char*>(buf);
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(static_cast<int>(fd_), p + got, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      Fail(DosError::ReadFault);
      return -1;
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<long>(got);
}

bool File::Write(const void* buf, std::size_t n) {
  if (fd_ < 0) return Fail(Because(DosError::NotOpenForOutput, EBADF));
  const char* p = static_cast<const char*>(buf);
  std::size_t done = 0;
  while (done < n) {
    ssize_t r = ::write(static_cast<int>(fd_), p + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return Fail(DosError::WriteFault);
    }
    if (r == 0) return Fail(Because(DosError::WriteFault, EIO));
    done += static_cast<std::size_t>(r);
  }
  return true;
}

bool File::Seek(std::int64_t pos) {
  if (fd_ < 0) return Fail(Because(DosError::FileNotOpen, EBADF));
  if (::lseek(static_cast<int>(fd_), pos, SEEK_SET) < 0) return Fail(DosNumber(errno));
  return true;
}

bool File::SeekEnd() {
  if (fd_ < 0) return Fail(Because(DosError::FileNotOpen, EBADF));
  if (::lseek(static_cast<int>(fd_), 0, SEEK_END) < 0) return Fail(DosNumber(errno));
  return true;
}

std::int64_t File::Tell() {
  if (fd_ < 0) return Fail(Because(DosError::FileNotOpen, EBADF)), -1;
  off_t r = ::lseek(static_cast<int>(fd_), 0, SEEK_CUR);
  if (r < 0) Fail(DosNumber(errno));
  return r;
}

std::int64_t File::Size() {
  if (fd_ < 0) return Fail(Because(DosError::FileNotOpen, EBADF)), -1;
  struct stat st;
  if (::fstat(static_cast<int>(fd_), &st) != 0) return Fail(DosNumber(errno)), -1;
  return st.st_size;
}

bool File::Truncate(std::int64_t size) {
  if (fd_ < 0) return Fail(Because(DosError::FileNotOpen, EBADF));
  if (::ftruncate(static_cast<int>(fd_), size) != 0) return Fail(DosNumber(errno));
  return true;
}

bool File::Flush() {
  if (fd_ < 0) return Fail(Because(DosError::FileNotOpen, EBADF));
  if (::fsync(static_cast<int>(fd_)) != 0 && errno != EINVAL) return Fail(DosError::WriteFault);
  return true;
}

void File::StartFlush(std::int64_t from, std::int64_t n) {
#if defined(__linux__)
  // Starts the write-back of the range; a failure here is left for Flush.
  if (fd_ >= 0 && from >= 0 && n > 0)
    (void)::sync_file_range(static_cast<int>(fd_), from, n, SYNC_FILE_RANGE_WRITE);
#else
  (void)from;
  (void)n;
#endif
}

bool File::Close() {
  if (fd_ < 0) return true;
  int r = ::close(static_cast<int>(fd_));
  fd_ = -1;
  if (r != 0) return Fail(DosNumber(errno));
  return true;
}

FileLock::~FileLock() { Unlock(); }

void FileLock::Unlock() {
  if (handle_ != -1) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

namespace {

std::int64_t NanoTime(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

LockWait FileLock::Lock(std::string_view path, unsigned wait_ms) {
  Unlock();
  error_ = 0;
  path_ = ResolvePath(path);
  for (unsigned waited = 0;;) {
    const int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT) return LockWait::Missing;
      error_ = DosNumber(errno);
      return LockWait::Failed;
    }
    HoldPoint("lockopened");
    if (LockWholeFile(fd, F_WRLCK) == 0 || (errno != EAGAIN && errno != EACCES)) {
      // Locked, or a file system without locks, where nothing can be
      // excluded.  The file may have been replaced while this waited.
      struct stat open_file, named;
      if (::fstat(fd, &open_file) == 0 && ::stat(path_.c_str(), &named) == 0 &&
          open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino) {
        handle_ = fd;
        size_ = open_file.st_size;
        mtime_ = NanoTime(open_file);
        return LockWait::Locked;
      }
      ::close(fd);
      continue;  // the name now has another file: lock that one
    }
    ::close(fd);
    if (waited >= wait_ms) return LockWait::Held;
    const unsigned step = wait_ms - waited < 100 ? wait_ms - waited : 100;
    ::usleep(step * 1000);
    waited += step;
  }
}

bool FileLock::Unchanged() const {
  struct stat open_file, named;
  return handle_ != -1 && ::fstat(static_cast<int>(handle_), &open_file) == 0 &&
         ::stat(path_.c_str(), &named) == 0 && open_file.st_dev == named.st_dev &&
         open_file.st_ino == named.st_ino && named.st_size == size_ && NanoTime(named) == mtime_;
}

char Separator() { return '/'; }

std::string NewFileCase(std::string_view name) {
  std::string s(name);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string NativePath(std::string_view path) {
  std::string p(path);
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

std::string ResolvePath(std::string_view path) {
  std::string p = NativePath(path);
  if (p.empty() || Exists(p)) return p;
  // Walk the components; each one that does not exist as written is looked
  // up without regard to case.  Once a component is missing, the rest is
  // kept as given.
  std::string out;
  size_t i = 0;
  if (p[0] == '/') {
    out = "/";
    i = 1;
  }
  bool missing = false;
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string comp = p.substr(i, j - i);
    if (!comp.empty()) {
      std::string dir = out;
      std::string cand = out + comp;
      if (!missing && comp != "." && comp != ".." && !Exists(cand)) {
        std::string found;
        if (FindNoCase(dir.empty() ? "." : dir, comp, &found)) {
          cand = out + found;
        } else {
          missing = true;
        }
      }
      out = cand;
    }
    if (j < p.size()) out += '/';
    i = j + 1;
  }
  return out;
}

bool PathExists(std::string_view path) { return Exists(ResolvePath(path)); }

bool IsDirectory(std::string_view path) {
  struct stat st;
  return ::stat(ResolvePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsWritableDirectory(std::string_view path) {
  const std::string native = ResolvePath(path);
  return IsDirectory(path) && ::access(native.c_str(), W_OK | X_OK) == 0;
}

bool RemoveFile(std::string_view path, int* err) {
  if (::unlink(ResolvePath(path).c_str()) != 0) return SetError(err);
  return true;
}

bool RenameFile(std::string_view from, std::string_view to, int* err) {
  if (::rename(ResolvePath(from).c_str(), ResolvePath(to).c_str()) != 0) return SetError(err);
  return true;
}

bool NameNewFile(std::string_view from, std::string_view to, bool* taken, int* err) {
  *taken = false;
  const std::string f = ResolvePath(from), t = ResolvePath(to);
  if (::link(f.c_str(), t.c_str()) == 0) {
    // The file has its new name; a left temporary name would only be a
    // second name of the same file.
    ::unlink(f.c_str());
    return true;
  }
  if (errno == EEXIST) {
    *taken = true;
    return SetError(err);
  }
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  // File systems without hard links (FAT, some network file systems): a
  // rename that refuses an existing name.
  if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS) {
    if (::renameat2(AT_FDCWD, f.c_str(), AT_FDCWD, t.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) *taken = true;
  }
#endif
  return SetError(err);
}

bool CopyPermissions(std::string_view from, std::string_view to, int* err) {
  struct stat st;
  if (::stat(ResolvePath(from).c_str(), &st) != 0) return SetError(err);
  if (::chmod(ResolvePath(to).c_str(), st.st_mode & 07777) != 0) return SetError(err);
  return true;
}

bool MakeDirectory(std::string_view path, int* err) {
  if (::mkdir(ResolvePath(path).c_str(), 0777) != 0) return SetError(err);
  return true;
}

std::string CurrentDirectory() {
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) return "./";
  std::string s(buf);
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

std::string FullPath(std::string_view path) {
  std::string p = ResolvePath(path);
  if (!p.empty() && p[0] == '/') return p;
  return CurrentDirectory() + p;
}

bool ListDirectory(std::string_view dir, std::string_view mask, std::vector<DirEntry>* out) {
  std::string d = ResolvePath(dir);
  if (d.empty()) d.assign(1, '.');
  DIR* h = ::opendir(d.c_str());
  if (!h) {
    RecordError(DosNumber(errno));
    return false;
  }
  while (struct dirent* e = ::readdir(h)) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    if (!MatchMask(n, mask)) continue;
    DirEntry de;
    de.name = e->d_name;
    struct stat st;
    std::string full = d + (d.back() == '/' ? "" : "/") + de.name;
    if (::stat(full.c_str(), &st) == 0) {
      de.is_dir = S_ISDIR(st.st_mode);
      de.size = st.st_size;
      de.mtime = st.st_mtime;
    }
    out->push_back(std::move(de));
  }
  ::closedir(h);
  return true;
}

}  // namespace platform
