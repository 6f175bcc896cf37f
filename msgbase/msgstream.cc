/*
 * Provides message streams over files and over blocks of memory, a directory scanner, and a few
 * file helpers, all created through replaceable factory pointers. Until InstallMsgStreams runs,
 * each factory raises RuntimeError::AbstractCall; afterwards they build FileMsgStream,
 * MemMsgStream and DirScanner. Every stream reports its construction and destruction to the
 * OnStreamOpen and OnStreamClose hooks. A file stream keeps the first error it meets in Status,
 * and a memory stream stores its bytes in fixed-size blocks. A scanner reads the whole listing in
 * FindFirst and then hands out one entry per call.
 */
#include "msgbase/msgstream.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "msgbase/ftnaddr.h"
#include "platform/clock.h"
#include "platform/codes.h"
#include "platform/process.h"

namespace {


// Default factory: calling it before InstallMsgStreams raises RuntimeError::AbstractCall instead
// of producing a stream.
std::unique_ptr<MsgStream> NoFileStream(std::string_view, std::int32_t) {
  platform::RunError(RuntimeError::AbstractCall);
}
std::unique_ptr<MsgStream> NoMemStream(std::int32_t) { platform::RunError(RuntimeError::AbstractCall); }
std::unique_ptr<DirScanner> NoDirScanner() { platform::RunError(RuntimeError::AbstractCall); }
void IgnoreOpen(MsgStream*, std::int32_t, const ShortStr&) {}
void IgnoreClose(MsgStream*) {}

// Only the low byte of the mode is checked. An unknown open kind gives nullptr instead of a stream
// whose Status says InvalidAccess.
std::unique_ptr<MsgStream> StdFileStream(std::string_view name, std::int32_t mode) {
  if (!FileMsgStream::ValidMode(mode)) return nullptr;
  return std::make_unique<FileMsgStream>(name, mode);
}
std::unique_ptr<MsgStream> StdMemStream(std::int32_t) { return std::make_unique<MemMsgStream>(); }
std::unique_ptr<DirScanner> StdDirScanner() { return std::make_unique<DirScanner>(); }

}  // namespace

// Plain globals, so a caller may point any of them at its own functions.
NewFileStreamFn NewFileStream = NoFileStream;
NewMemStreamFn NewMemStream = NoMemStream;
NewDirScannerFn NewDirScanner = NoDirScanner;
OnStreamOpenFn OnStreamOpen = IgnoreOpen;
OnStreamCloseFn OnStreamClose = IgnoreClose;

// Must run before the first NewFileStream, NewMemStream or NewDirScanner call. The open and close
// hooks are left as they are.
void InstallMsgStreams() {
  NewFileStream = StdFileStream;
  NewMemStream = StdMemStream;
  NewDirScanner = StdDirScanner;
}

// --- MsgStream ---------------------------------------------------------------

MsgStream::MsgStream(std::int32_t mode, std::string_view name) : Status(0), Mode(mode), Name(name) {
  // Called from the base constructor, so the hook sees the object before the derived part exists.
  // The destructor's hook likewise runs after ~FileMsgStream has already closed the file.
  OnStreamOpen(this, Mode, Name);
}

MsgStream::~MsgStream() { OnStreamClose(this); }

// Copies in chunks of at most 1024 bytes, which always fit the uint16 count. For example, 2500
// bytes go as 1024, 1024 and 452. A failing Read does not stop the loop, and a file stream
// zero-fills a short read, so zeros get written. A count of zero or less copies nothing.
void MsgStream::CopyFrom(MsgStream& src, std::int32_t count) {
  char buf[1024];
  while (count > 0) {
    std::uint16_t n = static_cast<std::uint16_t>(std::min<std::int32_t>(count, sizeof buf));
    src.Read(buf, n);
    Write(buf, n);
    count -= n;
  }
}

// --- FileMsgStream -------------------------------------------------------------

bool FileMsgStream::ValidMode(std::int32_t mode) {
  // Only the low byte selects how the file is opened. Higher bits such as kShareDenyWrite are
  // flags.
  switch (mode & 0xFF) {
    case kStreamCreate:
    case kStreamCreateNew:
    case kStreamReadWrite:
    case kStreamRead:
    case kStreamWrite:
      return true;
    default:
      return false;
  }
}

FileMsgStream::FileMsgStream(std::string_view name, std::int32_t mode) : MsgStream(mode, name) {
  platform::Access access = platform::Access::ReadWrite;
  platform::Disposition disp = platform::Disposition::OpenExisting;
  // Starts from ReadWrite and OpenExisting, so kStreamRead and kStreamWrite open existing files
  // only.
  switch (mode & 0xFF) {
    case kStreamCreate:
      disp = platform::Disposition::CreateAlways;
      break;
    case kStreamCreateNew:
      disp = platform::Disposition::CreateNew;
      break;
    case kStreamReadWrite:
      break;
    case kStreamRead:
      access = platform::Access::Read;
      break;
    case kStreamWrite:
      access = platform::Access::Write;
      break;
    default:
      Status = DosError::InvalidAccess;
      return;
  }
  platform::Share share = (mode & kShareDenyWrite) ? platform::Share::DenyWrite
                                                   : platform::Share::DenyNone;
  if (!file_.Open(Name.view(), access, disp, share)) {
    // An open failure that reports error 0 is still recorded, as 2, so Status is never 0 after a
    // failed open.
    Status = file_.Error() ? file_.Error() : 2;
    Held = file_.Held();
  }
}

FileMsgStream::~FileMsgStream() { file_.Close(); }

// Keeps the first error: later failures leave Status alone until ResetStatus. The fallback is used
// only when the platform reports no number.
void FileMsgStream::Fail(int fallback) {
  if (Status == 0) Status = file_.Error() ? file_.Error() : fallback;
}

void FileMsgStream::Read(void* buf, std::uint16_t count) {
  char* p = static_cast<char*>(buf);
  long got = file_.Read(p, count);
  // A negative result counts as nothing read. The unread tail of buffer is zeroed, so callers
  // never see stale bytes.
  if (got < 0) got = 0;
  if (got < count) {
    std::memset(p + got, 0, count - static_cast<std::size_t>(got));
    Fail(DosError::ReadFault);
  }
}

void FileMsgStream::Write(const void* buf, std::uint16_t count) {
  // A zero-length write never reaches the file.
  if (count && !file_.Write(buf, count)) Fail(DosError::WriteFault);
}

void FileMsgStream::Seek(std::int32_t pos) {
  if (!file_.Seek(pos)) Fail(DosError::ReadFault);
}

std::int32_t FileMsgStream::GetPos() {
  std::int64_t p = file_.Tell();
  if (p < 0) {
    Fail(DosError::ReadFault);
    return 0;
  }
  return Clamp32(p);
}

std::int32_t FileMsgStream::GetSize() {
  std::int64_t s = file_.Size();
  if (s < 0) {
    Fail(DosError::ReadFault);
    return 0;
  }
  return Clamp32(s);
}

void FileMsgStream::Flush() {
  if (!file_.Flush()) Fail(DosError::WriteFault);
}

bool FileMsgStream::Close() {
  if (file_.Close()) return true;
  Fail(DosError::WriteFault);
  return false;
}

// Cuts the file at the current position.
void FileMsgStream::Truncate() {
  std::int64_t p = file_.Tell();
  if (p < 0 || !file_.Truncate(p)) Fail(DosError::WriteFault);
}

void FileMsgStream::ResetStatus() { Status = 0; }

// --- MemMsgStream --------------------------------------------------------------

MemMsgStream::MemMsgStream() : MsgStream(0, std::string_view()) {}

MemMsgStream::~MemMsgStream() = default;

void MemMsgStream::SetCapacity(std::int64_t c) {
  // Rounds up to the whole block strictly above c, so c = 0 gives one block and c = 2*kBlockSize
  // gives three. Capacity always exceeds c. Shrinking drops trailing blocks, and newly made blocks
  // start zeroed.
  std::int64_t target = (c / kBlockSize + 1) * kBlockSize;
  if (target > INT32_MAX) platform::RunError(RuntimeError::HeapOverflow);
  std::size_t blocks = static_cast<std::size_t>(target / kBlockSize);
  while (blocks_.size() < blocks) blocks_.push_back(std::make_unique<char[]>(kBlockSize));
  while (blocks_.size() > blocks) blocks_.pop_back();
  capacity_ = static_cast<std::int32_t>(target);
}

void MemMsgStream::Write(const void* buf, std::uint16_t count) {
  // The end is computed in 64 bits, so position_ + count cannot overflow before the capacity
  // check.
  std::int64_t end = static_cast<std::int64_t>(position_) + count;
  if (end > capacity_) SetCapacity(end);
  const char* p = static_cast<const char*>(buf);
  std::int32_t pos = position_;
  std::size_t left = count;
  while (left > 0) {
    // Splits the copy at block borders: from offset kBlockSize-3, a 10-byte write goes as 3 bytes,
    // then 7 into the next block.
    std::size_t block = static_cast<std::size_t>(pos / kBlockSize);
    std::size_t off = static_cast<std::size_t>(pos % kBlockSize);
    std::size_t n = std::min(left, static_cast<std::size_t>(kBlockSize) - off);
    std::memcpy(blocks_[block].get() + off, p, n);
    p += n;
    pos += static_cast<std::int32_t>(n);
    left -= n;
  }
  position_ = pos;
  // Size only grows. Writing over existing bytes, or after a Seek back, leaves it unchanged.
  if (position_ > size_) size_ = position_;
}

void MemMsgStream::CopyFrom(MsgStream& src, std::int32_t count) {
  // Grows the capacity once for the whole copy, so the base loop's chunked writes never resize.
  if (count <= 0) return;
  std::int64_t end = static_cast<std::int64_t>(position_) + count;
  if (end > capacity_) SetCapacity(end);
  MsgStream::CopyFrom(src, count);
}

void MemMsgStream::Read(void* buf, std::uint16_t count) {
  char* p = static_cast<char*>(buf);
  // At or past the end nothing is available, and the whole buffer is zero-filled without setting
  // any status.
  std::size_t avail = position_ < size_ ? static_cast<std::size_t>(size_ - position_) : 0;
  std::size_t n = std::min<std::size_t>(count, avail);
  std::size_t done = 0;
  std::int32_t pos = position_;
  while (done < n) {
    std::size_t block = static_cast<std::size_t>(pos / kBlockSize);
    std::size_t off = static_cast<std::size_t>(pos % kBlockSize);
    std::size_t k = std::min(n - done, static_cast<std::size_t>(kBlockSize) - off);
    std::memcpy(p + done, blocks_[block].get() + off, k);
    done += k;
    pos += static_cast<std::int32_t>(k);
  }
  if (done < count) std::memset(p + done, 0, count - done);
  // Advances only by the bytes actually copied, so a read past the end leaves the position
  // unchanged.
  position_ = pos;
}

// A negative position becomes 0. A position past the end is allowed, and the next write leaves a
// gap there.
void MemMsgStream::Seek(std::int32_t pos) { position_ = pos < 0 ? 0 : pos; }

void MemMsgStream::Truncate() {
  size_ = position_;
  // Keeps the blocks up to and including the one that holds the new end.
  SetCapacity(position_);
  // Bytes past the end read as zeros when a later write leaves a gap.
  std::size_t block = static_cast<std::size_t>(size_ / kBlockSize);
  std::size_t off = static_cast<std::size_t>(size_ % kBlockSize);
  if (block < blocks_.size()) std::memset(blocks_[block].get() + off, 0, kBlockSize - off);
}

// Resetting the status of a memory stream is a run error.
void MemMsgStream::ResetStatus() { platform::RunError(RuntimeError::AbstractCall); }

// --- DirScanner ----------------------------------------------------------------

DirScanner::~DirScanner() = default;

// Splits the mask at its last / or \. "C:\MAIL\*.PKT" lists "C:\MAIL" with pattern "*.PKT", and a
// separator at index 0 keeps "/" as the directory. A mask without one lists ".".
bool DirScanner::FindFirst(std::string_view mask, std::int32_t attr) {
  entries_.clear();
  next_ = 0;
  std::size_t sep = mask.find_last_of("/\\");
  std::string dir;
  std::string_view pattern = mask;
  if (sep != std::string_view::npos) {
    dir = std::string(mask.substr(0, sep == 0 ? 1 : sep));
    pattern = mask.substr(sep + 1);
  }
  std::vector<platform::DirEntry> all;
  if (!platform::ListDirectory(dir.empty() ? std::string_view(".") : std::string_view(dir), pattern,
                               &all))
    return false;
  // Directories are kept only when attr asks for kDirectory. In that case "." and ".." come first
  // when the pattern matches ".".
  bool dirs = (attr & kDirectory) != 0;
  if (dirs && platform::MatchMask(".", pattern)) {
    platform::DirEntry self;
    self.name = ".";
    self.is_dir = true;
    entries_.push_back(self);
    self.name = "..";
    entries_.push_back(self);
  }
  for (auto& e : all)
    if (!e.is_dir || dirs) entries_.push_back(std::move(e));
  // False when the listing matched nothing.
  return Take();
}

bool DirScanner::FindNext() { return Take(); }

void DirScanner::FindClose() {
  entries_.clear();
  next_ = 0;
}

bool DirScanner::Take() {
  if (next_ >= entries_.size()) return false;
  const platform::DirEntry& e = entries_[next_++];
  Name = e.name;
  // Attributes reduce to directory or archive, and sizes above INT32_MAX are capped. Time is 0
  // when no modification time is known; otherwise it holds the packed DOS stamp of the local time.
  Attr = e.is_dir ? kDirectory : kArchive;
  Size = e.size > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(e.size);
  Time = 0;
  if (e.mtime != 0) {
    MsgDateTime dt = MsgDateOf(platform::ToLocal(e.mtime));
    std::uint32_t stamp;
    PackDosStamp(stamp, dt);
    Time = static_cast<std::int32_t>(stamp);
  }
  return true;
}

// --- File utilities --------------------------------------------------------------

bool DirExists(std::string_view path) {
  // Appends "*.*", adding a backslash unless path already ends in a separator. The result is true
  // when the listing yields any entry and false when it fails. This goes through NewDirScanner, so
  // InstallMsgStreams must have run.
  std::string mask(path);
  if (!mask.empty() && platform::IsSeparator(mask.back()))
    mask += "*.*";
  else
    mask += "\\*.*";
  std::unique_ptr<DirScanner> scan = NewDirScanner();
  bool found = scan->FindFirst(mask, 0x3F);
  scan->FindClose();
  return found;
}

bool TryEraseFile(std::string_view name) { return platform::RemoveFile(name); }

// Trailing separators are dropped, and an empty path counts as done.
bool ForceDirs(std::string_view path) {
  std::string full = platform::FullPath(path);
  while (!full.empty() && platform::IsSeparator(full.back())) full.pop_back();
  if (full.empty()) return true;
  // Creates each missing ancestor from left to right. Starting at index 1 and skipping doubled
  // separators avoids empty or repeated prefixes. The result is true whatever MakeDirectory does.
  for (std::size_t i = 1; i < full.size(); ++i)
    if (platform::IsSeparator(full[i]) && !platform::IsSeparator(full[i - 1]) &&
        !platform::IsDirectory(full.substr(0, i)))
      platform::MakeDirectory(full.substr(0, i));
  if (!platform::IsDirectory(full)) platform::MakeDirectory(full);
  return true;
}

// Everything before the last separator of the full path: "/a/b" gives "/a", "/a" gives "", and a
// path with no separator gives an empty ShortStr.
ShortStr ParentDir(std::string_view path) {
  std::string full = platform::FullPath(path);
  std::size_t sep = full.find_last_of("/\\");
  if (sep == std::string::npos) return ShortStr();
  return ShortStr(std::string_view(full).substr(0, sep));
}
