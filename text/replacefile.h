// Writing a file anew without ever leaving it half-written.  The new
// contents go into a temporary file beside it; only when every byte is
// written and flushed to disk does that file take the old one's place, in
// one rename.  Until then, and after any failure, the file stays exactly
// as it was and the temporary file is removed.
#ifndef MORVELT_TEXT_REPLACEFILE_H_
#define MORVELT_TEXT_REPLACEFILE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"

class FileReplacement {
 public:
  static constexpr std::size_t kDefaultBuffer = 64 * 1024;

  // Creates the temporary file beside `file_name`: the name followed by
  // ".$$$", or by ".$01" to ".$99" when that is taken, with the permissions
  // of the file it is to replace, if that exists.  Check ok().  The
  // written bytes reach the file in blocks of about `buffer` bytes.
  explicit FileReplacement(std::string_view file_name, std::size_t buffer = kDefaultBuffer);
  // Abandons the new contents unless Commit succeeded.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // The step that failed first.
  enum class Step { None, Creating, Writing, Flushing, Renaming };

  // No failure so far.
  bool ok() const { return error_ == 0; }
  Step FailedStep() const { return step_; }
  // The system's own text of the first failure ("No space left on
  // device"); empty when none.
  const std::string& Reason() const { return reason_; }
  // The error number of the first failure (platform::File numbers), 0 when
  // none.
  int Error() const { return error_; }
  const std::string& FileName() const { return name_; }
  const std::string& TemporaryName() const { return temp_; }

  // Adds bytes; false once anything failed (later bytes are dropped) or
  // after Commit or Abandon.
  bool Write(std::string_view bytes);
  // Adds `a`, `b` and CR LF.
  bool WriteLine(std::string_view a, std::string_view b = {});
  // Writes what is buffered, flushes it to disk and closes the temporary
  // file, which then holds the whole new contents, not yet in place.  False
  // on any failure: the temporary file is then gone.  Called again, it
  // gives the first call's result.
  bool Complete();
  // Completes the file when not yet done and renames it onto the file.  False on any failure (also an earlier
  // one): the file is then untouched and the temporary file gone.  Called
  // again, it gives the first call's result.
  bool Commit();
  // Closes and removes the temporary file; the file stays as it was.
  void Abandon();

 private:
  bool Fail(Step step, int err);
  bool FlushBuffer();
  // Writes bytes to the temporary file; every few megabytes the system is
  // asked to start putting them on the disk, so that Commit's flush has
  // less to wait for.
  bool WriteFile(const char* data, std::size_t n);

  std::string name_;
  std::string temp_;
  platform::File file_;
  std::string buf_;
  std::size_t flush_at_;
  std::int64_t written_ = 0;        // bytes written to the temporary file
  std::int64_t flush_started_ = 0;  // of which the disk was asked to take
  int error_ = 0;
  Step step_ = Step::None;
  std::string reason_;
  bool done_ = false;  // committed or abandoned
  bool committed_ = false;
  bool completed_ = false;
};

#endif  // MORVELT_TEXT_REPLACEFILE_H_
