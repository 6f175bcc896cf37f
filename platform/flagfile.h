// A flag file that a running program holds: its presence tells other
// programs of the station that the program runs, and the hold tells a second
// copy whether the program that left it is still alive.  A flag whose
// holder has gone (killed, crashed, the machine stopped) is stale and is
// taken over.
//
// POSIX systems: the holder keeps an exclusive lock on the open file; a
// starting copy that finds the flag and can take the lock knows its holder
// is gone.  Win32: the holder keeps the file open without sharing its
// deletion; a starting copy that can delete the flag knows it is stale.
#ifndef MORVELT_PLATFORM_FLAGFILE_H_
#define MORVELT_PLATFORM_FLAGFILE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class FlagRaise {
  Created,    // there was no flag; this program holds a new one
  TakenOver,  // a stale flag was found; this program holds it now
  Held,       // another running program holds the flag (or that cannot be
              // ruled out): it is left as it is
  Failed,     // the flag could not be created; Error() tells why
};

class FlagFile {
 public:
  FlagFile() = default;
  // Lets a held flag go without deleting it.
  ~FlagFile();
  FlagFile(const FlagFile&) = delete;
  FlagFile& operator=(const FlagFile&) = delete;

  // The path is found without regard to letter case, as File finds it.
  FlagRaise Raise(std::string_view path);
  // Deletes the held flag and lets it go; no other copy can take it in
  // between.  False (Error() set) when the deletion failed, for example
  // because someone removed the file; the flag is let go all the same.
  bool Drop();
  bool IsHeld() const { return handle_ != -1; }
  const std::string& Path() const { return path_; }
  int Error() const { return error_; }

 private:
  void Release();
  std::intptr_t handle_ = -1;
  std::string path_;
  int error_ = 0;
};

// For tests of the rare paths of Raise on POSIX systems, where a flag's
// hold is a lock (Win32 holds flags by sharing; there these do nothing).
// Every lock call of the file layer fails with the system error `code`, as
// on a file system without locks (ENOLCK, EINVAL); 0 ends that.
void SetLockFailureForTesting(int code);
// Called with the flag's path after a starting copy opened an existing flag
// and before it locks it (another copy may drop or replace the flag in that
// instant); nullptr for none.
void SetFlagOpenedHookForTesting(void (*hook)(const std::string& path));

}  // namespace platform

#endif  // MORVELT_PLATFORM_FLAGFILE_H_
