// Storage streams of the message bases and the small file utilities they
// share.
//
// The bases never touch files directly: they read and write through
// MsgStream objects that three replaceable factory hooks create (a file
// stream, a memory stream for the text of the open message, a directory
// scanner).  InstallMsgStreams installs the standard implementations; until
// it has run, every hook ends the run with run-time error 217.  Each program
// calls it once where it starts (the test programs through the environment
// of tests/msgstreams_env.cc).
#ifndef MORVELT_MSGBASE_MSGSTREAM_H_
#define MORVELT_MSGBASE_MSGSTREAM_H_

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "text/shortstr.h"

// Stream positions and sizes, and the message numbers made from them, are
// signed 32-bit numbers: `v` cut to that range.
inline std::int32_t Clamp32(std::int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

class MsgStream {
 public:
  // 0 after success; after a failed open, read, write or seek of a file
  // stream the error number, kept until ResetStatus.
  std::int32_t Status = 0;
  std::int32_t Mode = 0;
  ShortStr Name;
  // A file stream that did not open because another program holds the file.
  bool Held = false;

  // Calls OnStreamClose.
  virtual ~MsgStream();
  MsgStream(const MsgStream&) = delete;
  MsgStream& operator=(const MsgStream&) = delete;

  // Copies `count` bytes from the position of `src` to this position
  // through a 1024-byte buffer; nothing for count <= 0.
  virtual void CopyFrom(MsgStream& src, std::int32_t count);
  // Reads `count` bytes at the position; bytes that are not there read as
  // zeros.
  virtual void Read(void* buf, std::uint16_t count) = 0;
  virtual void Write(const void* buf, std::uint16_t count) = 0;
  virtual void Seek(std::int32_t pos) = 0;
  virtual std::int32_t GetPos() = 0;
  virtual std::int32_t GetSize() = 0;
  virtual void Flush() = 0;
  // Lets go of the underlying file (a file stream); false, with Status
  // set, when closing reported an error.  Nothing works on the stream
  // afterwards.  A memory stream has nothing to close.
  virtual bool Close() { return true; }
  // Ends the stream at the position.
  virtual void Truncate() = 0;
  virtual void ResetStatus() = 0;

 protected:
  // Sets Status 0, Mode and Name, then calls OnStreamOpen.
  MsgStream(std::int32_t mode, std::string_view name);
};

// File modes of NewFileStream: the low byte is one of these, the high byte
// may add kShareDenyWrite.
inline constexpr std::int32_t kStreamCreate = 1;     // create or empty, read and write
inline constexpr std::int32_t kStreamReadWrite = 2;  // existing file
inline constexpr std::int32_t kStreamRead = 4;       // existing file, read only
inline constexpr std::int32_t kStreamWrite = 8;      // existing file, write only
inline constexpr std::int32_t kStreamCreateNew = 32; // a new file, read and write; fails
                                                     // when the name exists
// Others that ask for the same are refused while the file is open (an
// advisory lock that cooperating programs see); a file another program
// holds that way fails to open with Status 5.
inline constexpr std::int32_t kShareDenyWrite = 0x2000;

class FileMsgStream : public MsgStream {
 public:
  // Opens `name` (found in any letter case) in `mode`; Status tells
  // whether that worked.  An invalid mode gives Status 12.
  FileMsgStream(std::string_view name, std::int32_t mode);
  ~FileMsgStream() override;

  // Whether `mode` has a valid low byte.
  static bool ValidMode(std::int32_t mode);

  void Read(void* buf, std::uint16_t count) override;
  void Write(const void* buf, std::uint16_t count) override;
  void Seek(std::int32_t pos) override;
  std::int32_t GetPos() override;
  std::int32_t GetSize() override;
  void Flush() override;
  bool Close() override;
  void Truncate() override;
  void ResetStatus() override;

 private:
  void Fail(int fallback);
  platform::File file_;
};

// The text of one message in memory, in blocks of 8192 bytes that never
// move once written.  The block of a position is found by index, so reading
// or writing a text of any length piece by piece costs time in proportion
// to its size.
class MemMsgStream : public MsgStream {
 public:
  static constexpr std::int32_t kBlockSize = 8192;

  MemMsgStream();
  ~MemMsgStream() override;

  void CopyFrom(MsgStream& src, std::int32_t count) override;
  // Reads up to the end of the content; the rest of `buf` is zeroed.
  void Read(void* buf, std::uint16_t count) override;
  void Write(const void* buf, std::uint16_t count) override;
  // A negative position is taken as 0.
  void Seek(std::int32_t pos) override;
  std::int32_t GetPos() override { return position_; }
  std::int32_t GetSize() override { return size_; }
  void Flush() override {}
  void Truncate() override;
  // Not available on a memory stream: ends the run with run-time error 217.
  void ResetStatus() override;

  std::int32_t Capacity() const { return capacity_; }

 private:
  // Capacity becomes the next multiple of the block size above `c`.
  void SetCapacity(std::int64_t c);

  std::vector<std::unique_ptr<char[]>> blocks_;  // each kBlockSize bytes
  std::int32_t position_ = 0;
  std::int32_t capacity_ = 0;
  std::int32_t size_ = 0;
};

// Lists a directory with a DOS mask and attribute mask.
class DirScanner {
 public:
  // DOS attribute bits.
  static constexpr std::int32_t kReadOnly = 0x01, kHidden = 0x02, kSystem = 0x04,
                                kVolume = 0x08, kDirectory = 0x10, kArchive = 0x20;

  ShortStr Name;         // the entry found, without its path
  std::int32_t Attr = 0;
  std::int32_t Time = 0;  // packed DOS time (low word) and date (high word)
  std::int32_t Size = 0;

  DirScanner() = default;
  virtual ~DirScanner();
  DirScanner(const DirScanner&) = delete;
  DirScanner& operator=(const DirScanner&) = delete;

  // `mask` is a path whose last component may hold "*" and "?".  Normal
  // files always match; directories (also "." and "..") only when `attr`
  // has kDirectory.
  virtual bool FindFirst(std::string_view mask, std::int32_t attr);
  virtual bool FindNext();
  virtual void FindClose();

 private:
  bool Take();
  std::vector<platform::DirEntry> entries_;
  std::size_t next_ = 0;
};

// Factory hooks.
using NewFileStreamFn = std::unique_ptr<MsgStream> (*)(std::string_view name, std::int32_t mode);
using NewMemStreamFn = std::unique_ptr<MsgStream> (*)(std::int32_t size);
using NewDirScannerFn = std::unique_ptr<DirScanner> (*)();
using OnStreamOpenFn = void (*)(MsgStream* stream, std::int32_t mode, const ShortStr& name);
using OnStreamCloseFn = void (*)(MsgStream* stream);

// A file stream; check Status right after.  An invalid mode yields no
// stream (nullptr).
extern NewFileStreamFn NewFileStream;
// An empty memory stream (the size argument is ignored; callers pass 65536).
extern NewMemStreamFn NewMemStream;
extern NewDirScannerFn NewDirScanner;
extern OnStreamOpenFn OnStreamOpen;    // does nothing by default
extern OnStreamCloseFn OnStreamClose;  // does nothing by default

// Sets the three factory hooks to the standard streams; harmless to repeat.
void InstallMsgStreams();

// True when a file stream came into being and opened.
inline bool StreamOpened(const std::unique_ptr<MsgStream>& s) { return s && s->Status == 0; }

// Whether `path` is an existing directory (with or without a trailing
// separator).
bool DirExists(std::string_view path);
// Deletes a file; true when that worked.
bool TryEraseFile(std::string_view name);
// Creates every missing directory level of `path`; always true.
bool ForceDirs(std::string_view path);
// The full path of `path` cut before its last separator; empty when it has
// none.
ShortStr ParentDir(std::string_view path);

#endif  // MORVELT_MSGBASE_MSGSTREAM_H_
