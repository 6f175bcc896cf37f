#include "text/replacefile.h"

#include "platform/codes.h"

namespace {

// How many written bytes gather before the disk is asked to take them.
constexpr std::int64_t kStartFlushEvery = std::int64_t{8} << 20;

}  // namespace

FileReplacement::FileReplacement(std::string_view file_name, std::size_t buffer)
    : name_(file_name), flush_at_(buffer > 0 ? buffer : 1) {
  buf_.reserve(flush_at_ + 256);
  for (int i = 0; i < 100; ++i) {
    std::string suffix = ".$$$";
    if (i > 0) suffix = ".$" + std::to_string(100 + i).substr(1);
    temp_ = name_ + suffix;
    if (file_.Open(temp_, platform::Access::Write, platform::Disposition::CreateNew)) {
      // The new file is as private as the one it replaces before it holds
      // anything.
      int err = 0;
      if (platform::PathExists(name_) && !platform::CopyPermissions(name_, temp_, &err)) {
        Fail(Step::Creating, err);
        Abandon();
      }
      return;
    }
    // Any other failure than "exists" ends the search.
    if (file_.Error() != 5 || !platform::PathExists(temp_)) break;
  }
  temp_.clear();
  done_ = true;
  Fail(Step::Creating, file_.Error());
}

FileReplacement::~FileReplacement() { Abandon(); }

bool FileReplacement::Fail(Step step, int err) {
  if (error_ == 0) {
    error_ = err != 0 ? err : DosError::WriteFault;
    step_ = step;
    // Called right after the failed call, while the file layer still holds
    // its reason.
    reason_ = platform::LastErrorReason();
  }
  return false;
}

bool FileReplacement::WriteFile(const char* data, std::size_t n) {
  if (!file_.Write(data, n)) return Fail(Step::Writing, file_.Error());
  written_ += static_cast<std::int64_t>(n);
  if (written_ - flush_started_ >= kStartFlushEvery) {
    file_.StartFlush(flush_started_, written_ - flush_started_);
    flush_started_ = written_;
  }
  return true;
}

bool FileReplacement::FlushBuffer() {
  if (!ok()) return false;
  if (!buf_.empty()) WriteFile(buf_.data(), buf_.size());
  buf_.clear();
  return ok();
}

bool FileReplacement::Write(std::string_view bytes) {
  if (!ok() || done_ || completed_) return false;
  // A block of a buffer's size or more goes straight to the file.
  if (buf_.empty() && bytes.size() >= flush_at_) {
    return WriteFile(bytes.data(), bytes.size());
  }
  buf_.append(bytes);
  if (buf_.size() >= flush_at_) return FlushBuffer();
  return true;
}

bool FileReplacement::WriteLine(std::string_view a, std::string_view b) {
  if (!ok() || done_ || completed_) return false;
  buf_.append(a);
  buf_.append(b);
  buf_.append("\r\n");
  if (buf_.size() >= flush_at_) return FlushBuffer();
  return true;
}

bool FileReplacement::Complete() {
  if (done_) return committed_;
  if (completed_) return true;
  if (FlushBuffer() && !file_.Flush()) Fail(Step::Flushing, file_.Error());
  if (!file_.Close()) Fail(Step::Flushing, file_.Error());
  if (!ok()) {
    Abandon();
    return false;
  }
  completed_ = true;
  return true;
}

bool FileReplacement::Commit() {
  if (done_) return committed_;
  if (!Complete()) return false;
  int err = 0;
  if (ok() && !platform::RenameFile(temp_, name_, &err)) Fail(Step::Renaming, err);
  if (!ok()) {
    Abandon();
    return false;
  }
  done_ = committed_ = true;
  return true;
}

void FileReplacement::Abandon() {
  if (done_) return;
  done_ = true;
  file_.Close();
  buf_.clear();
  platform::RemoveFile(temp_);
}
