#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file.h"
#include "platform/file_internal.h"
#include "platform/flagfile.h"

namespace platform {

namespace {

void (*g_opened_hook)(const std::string& path) = nullptr;

enum class Lock { Taken, Busy, Unsupported };

// An exclusive lock on the whole open file.  It belongs to the open file
// (an OFD lock where the kernel has them), so a second open in this process
// conflicts too, and it ends with the last descriptor of that open file:
// with the process, however the process ends.
Lock TryLock(int fd) {
  const int r = LockWholeFile(fd, F_WRLCK);
  if (r == 0) return Lock::Taken;
  if (errno == EAGAIN || errno == EACCES) return Lock::Busy;
  return Lock::Unsupported;
}

bool SameFile(int fd, const std::string& path) {
  struct stat open_file, named;
  return ::fstat(fd, &open_file) == 0 && ::stat(path.c_str(), &named) == 0 &&
         open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

}  // namespace

void SetFlagOpenedHookForTesting(void (*hook)(const std::string& path)) { g_opened_hook = hook; }

FlagFile::~FlagFile() { Release(); }

void FlagFile::Release() {
  if (handle_ != -1) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

FlagRaise FlagFile::Raise(std::string_view path) {
  Release();
  error_ = 0;
  // A few rounds: a flag can vanish or be replaced between two looks when
  // another copy ends or starts in that instant.
  for (int round = 0; round < 8; ++round) {
    path_ = ResolvePath(path);
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // Between creating and locking, a copy starting in the same instant
      // may have found the new flag without a lock and taken it over; then
      // that copy runs.
      if (TryLock(fd) == Lock::Busy) {
        ::close(fd);
        return FlagRaise::Held;
      }
      handle_ = fd;
      return FlagRaise::Created;
    }
    if (errno != EEXIST) {
      error_ = DosErrorOf(static_cast<unsigned long>(errno));
      return FlagRaise::Failed;
    }
    fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT) continue;  // dropped in the meantime: look again
      // A flag this program may not write cannot be proved stale.
      return FlagRaise::Held;
    }
    if (g_opened_hook) g_opened_hook(path_);
    const Lock lock = TryLock(fd);
    if (lock != Lock::Taken) {
      // Busy: its holder lives.  Unsupported (a file system without locks):
      // whether it lives cannot be told, so it is taken to live.
      ::close(fd);
      return FlagRaise::Held;
    }
    if (SameFile(fd, path_)) {
      handle_ = fd;
      return FlagRaise::TakenOver;
    }
    // The holder dropped it (or another copy replaced it) between the open
    // and the lock: the locked file is no flag any more.
    ::close(fd);
  }
  return FlagRaise::Held;
}

bool FlagFile::Drop() {
  if (handle_ == -1) return true;
  // Deleted while still locked, so no starting copy can take the flag over
  // between the deletion and the end of the lock.
  bool ok = ::unlink(path_.c_str()) == 0;
  if (!ok) error_ = DosErrorOf(static_cast<unsigned long>(errno));
  Release();
  return ok;
}

}  // namespace platform
