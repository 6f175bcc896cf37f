// Files and paths.  The robot's texts name files with "\" or "/" as
// separators and without regard to letter case, as the Win32 file system
// finds them; the POSIX implementation maps both onto its own file system.
#ifndef MORVELT_PLATFORM_FILE_H_
#define MORVELT_PLATFORM_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class Access { Read, Write, ReadWrite };
enum class Disposition {
  OpenExisting,  // fail when missing
  OpenAlways,    // create when missing, keep the contents
  CreateAlways,  // create, or empty an existing file
  CreateNew,     // fail when it exists (atomic)
};
// DenyWrite: while the file is open no other DenyWrite opener gets it (a
// non-blocking advisory lock on POSIX, the share mode on Win32).  Creating a
// DenyWrite file takes the lock before the file is emptied.
enum class Share { DenyNone, DenyWrite };

// Error numbers are the DOS run-time numbers: 2 file not found, 3 path not
// found, 4 too many files, 5 access denied (also a sharing violation),
// 6 bad handle, 100 read failure, 101 write failure or disk full.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool Open(std::string_view path, Access access, Disposition disp,
            Share share = Share::DenyNone);
  bool IsOpen() const { return fd_ >= 0; }
  // Bytes read (0 at the end), -1 on failure.
  long Read(void* buf, std::size_t n);
  // True only when all n bytes were written.
  bool Write(const void* buf, std::size_t n);
  bool WriteText(std::string_view s) { return Write(s.data(), s.size()); }
  bool Seek(std::int64_t pos);
  bool SeekEnd();
  std::int64_t Tell();
  std::int64_t Size();
  bool Truncate(std::int64_t size);
  // Pushes written data to the disk.
  bool Flush();
  // Asks the system to begin writing `n` bytes of written data from offset
  // `from` on to the disk without waiting for it, so that a later Flush
  // has less left to wait for.  Only a hint: nothing is reported, Flush
  // still has to follow, and where the system has no such request it does
  // nothing.
  void StartFlush(std::int64_t from, std::int64_t n);
  bool Close();
  int Error() const { return error_; }
  // After a failed Open: another program holds the file (a DenyWrite open
  // met its lock or sharing), so trying again later may work.
  bool Held() const { return held_; }
  // The path the file was opened under, after resolution.
  const std::string& Path() const { return path_; }

 private:
  bool Fail(int err);
  intptr_t fd_ = -1;
  int error_ = 0;
  bool held_ = false;
  std::string path_;
};

// An exclusive lock of a whole existing file that programs change by turns
// (a base that two robot directories share).  POSIX systems: the lock of
// the open file, which is the lock other programs' whole-file and record
// locks meet; it belongs to the file that has the name when it is taken (a
// waiter whose file was replaced, a new one renamed over it, while it
// waited locks the new one instead).  Win32, where a file that is open
// cannot be replaced by a rename: a lock on the file "<name>.lck" beside
// it, made when missing and left in place.
enum class LockWait {
  Locked,   // this program holds the file
  Held,     // another program held it for the whole wait
  Missing,  // no file has the name
  Failed,   // the file cannot be opened; Error() tells why
};
class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  // Tries every tenth of a second until the lock is free, at most `wait_ms`
  // milliseconds.  A file system without locks gives Locked at once.
  LockWait Lock(std::string_view path, unsigned wait_ms);
  void Unlock();
  bool IsLocked() const { return handle_ != -1; }
  // The file the name now has is the locked file, with the size and the
  // time of the last change it had when it was locked: nobody changed it
  // or put another file in its place since.
  bool Unchanged() const;
  int Error() const { return error_; }

 private:
  std::intptr_t handle_ = -1;
  std::string path_;
  int error_ = 0;
  std::uint64_t file_id_ = 0;  // Win32: the file's volume and index
  std::int64_t size_ = 0, mtime_ = 0;
};

bool IsSeparator(char c);
char Separator();
// The name with "\" turned into the platform's separator.
std::string NativePath(std::string_view path);
// The native path of an existing file or directory, found component by
// component without regard to case when the exact name does not exist; a
// name that does not exist keeps its own case for its missing components.
std::string ResolvePath(std::string_view path);
// The name of a new file in the letter case the station's other programs
// look for on this system: FidoNet programs on POSIX systems look for their
// files in lower case ("2.msg", "area.sqd"), so the ASCII letters are
// lowered there; on Win32, whose file system does not care, the name keeps
// the upper case the formats give.  Existing files are found in any case
// (ResolvePath).
std::string NewFileCase(std::string_view name);

bool PathExists(std::string_view path);
bool IsDirectory(std::string_view path);
// True when this user may make and change files in the directory `path`
// (asked of the system, nothing is written).
bool IsWritableDirectory(std::string_view path);
// On failure *err gets the error number.
bool RemoveFile(std::string_view path, int* err = nullptr);
bool RenameFile(std::string_view from, std::string_view to, int* err = nullptr);
// Gives the file `from` the name `to` only when no file has that name: the
// test and the naming are one step of the file system (a hard link on POSIX
// systems, a move that replaces nothing on Win32), so a file another program
// creates under `to` in the meantime is never replaced or emptied.  `from`
// is gone afterwards.  On failure *taken tells whether `to` existed.
bool NameNewFile(std::string_view from, std::string_view to, bool* taken, int* err = nullptr);
bool MakeDirectory(std::string_view path, int* err = nullptr);
// Gives the file `to` the access rights of the file `from`: on POSIX its
// permission bits (owner, group, others, and the set-id and sticky bits);
// on Win32 files take their rights from their directory, and nothing is
// done.
bool CopyPermissions(std::string_view from, std::string_view to, int* err = nullptr);
std::string CurrentDirectory();  // ends with the separator
std::string FullPath(std::string_view path);
// The error number of the last failed system call.
int LastError();
// The system's own text of that failure (strerror, FormatMessage), such as
// "Permission denied" or "No space left on device"; empty when nothing
// failed yet.
std::string LastErrorReason();
// Forgets the last failure, so that LastError() and LastErrorReason() tell
// only of failures from now on.
void ClearLastError();
// The system's own text of a system error code (errno on POSIX systems,
// GetLastError() on Win32).
std::string SystemErrorText(unsigned long system_code);
// What the last failure LastError() reports was, when it was a File's
// operation that failed with error number `code`: "opening", "reading",
// "writing" or "using" (told by the number) and the File's path.  False
// when a call without a File failed last, or with another number.
bool LastFailedFileOperation(int code, std::string* operation, std::string* path);

struct DirEntry {
  std::string name;
  bool is_dir = false;
  std::int64_t size = 0;
  std::int64_t mtime = 0;  // seconds since 1970, local time as stored
};
// Entries of `dir` whose names match the DOS wildcard `mask` ("*", "?",
// "*.*" matches every name) without regard to case; "." and ".." are left
// out.  False when the directory cannot be read.
bool ListDirectory(std::string_view dir, std::string_view mask,
                   std::vector<DirEntry>* out);
bool MatchMask(std::string_view name, std::string_view mask);

}  // namespace platform

#endif  // MORVELT_PLATFORM_FILE_H_
