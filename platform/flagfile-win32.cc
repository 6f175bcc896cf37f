#include "platform/win32.h"

#include "platform/file.h"
#include "platform/file_internal.h"
#include "platform/flagfile.h"

namespace platform {

namespace {

HANDLE AsHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

FlagFile::~FlagFile() { Release(); }

void FlagFile::Release() {
  if (handle_ != -1) CloseHandle(AsHandle(handle_));
  handle_ = -1;
}

// Flags are held by sharing here: there is no lock to fail, and the open
// and the hold are one step.
void SetLockFailureForTesting(int) {}
void SetFlagOpenedHookForTesting(void (*)(const std::string&)) {}

FlagRaise FlagFile::Raise(std::string_view path) {
  Release();
  error_ = 0;
  bool stale = false;
  // A few rounds: a flag can vanish or be replaced between two looks when
  // another copy ends or starts in that instant.
  for (int round = 0; round < 8; ++round) {
    path_ = ResolvePath(path);
    // Others may read the flag, but neither write nor delete it while it is
    // held.  DELETE access lets Drop delete it before letting it go.
    HANDLE h = CreateFileA(path_.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      handle_ = reinterpret_cast<std::intptr_t>(h);
      return stale ? FlagRaise::TakenOver : FlagRaise::Created;
    }
    DWORD e = GetLastError();
    if (e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) {
      error_ = DosErrorOf(e);
      return FlagRaise::Failed;
    }
    // A held flag cannot be deleted: its holder shares no deletion.
    if (DeleteFileA(path_.c_str())) {
      stale = true;
      continue;
    }
    if (GetLastError() == ERROR_FILE_NOT_FOUND) continue;  // dropped meanwhile
    // A sharing violation: its holder lives.  Access denied (a read-only
    // flag, or one being deleted): whether it lives cannot be told.
    return FlagRaise::Held;
  }
  return FlagRaise::Held;
}

bool FlagFile::Drop() {
  if (handle_ == -1) return true;
  // Marked for deletion while still held, so no starting copy can create
  // its own flag in between: the file goes when the handle is closed.
  FILE_DISPOSITION_INFO info;
  info.DeleteFile = TRUE;
  bool ok = SetFileInformationByHandle(AsHandle(handle_), FileDispositionInfo, &info, sizeof info);
  Release();
  if (!ok) {
    // Without the marking: deleted after closing.
    ok = DeleteFileA(path_.c_str()) != 0;
    if (!ok) error_ = DosErrorOf(GetLastError());
  }
  return ok;
}

}  // namespace platform
