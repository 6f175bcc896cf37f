#include "base/baseappend.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/baselock.h"
#include "base/recordtext.h"
#include "config/keys.h"
#include "frame/log.h"
#include "lang/language.h"
#include "lang/msgnames.h"
#include "platform/file.h"
#include "platform/process.h"
#include "text/charset.h"

namespace {

constexpr char kCtrlZ = 0x1A;

[[noreturn]] void FileFailure(const platform::File& file, int fallback) {
  platform::RunError(file.Error() != 0 ? file.Error() : fallback);
}

// Where new bytes go: the end of the file, or the first byte of a run of
// Ctrl-Z bytes that ends it (an end-of-text mark old editors leave, behind
// which the reader would never see the new record).
std::int64_t AppendPosition(platform::File& file) {
  std::int64_t size = file.Size();
  if (size < 0) FileFailure(file, 100);
  std::int64_t pos = size;
  char tail[512];
  while (pos > 0) {
    std::int64_t chunk = std::min<std::int64_t>(pos, sizeof tail);
    if (!file.Seek(pos - chunk) || file.Read(tail, static_cast<std::size_t>(chunk)) != chunk)
      FileFailure(file, 100);
    std::int64_t i = chunk;
    while (i > 0 && tail[i - 1] == kCtrlZ) --i;
    pos -= chunk - i;
    if (i > 0) break;
  }
  return pos;
}

}  // namespace

void AppendToBase(const ShortStr& fileName, const BirthRecord& record) {
  const std::string text = RecordTextOf(record, RecordLayout::Appended);
  std::string_view bytes = text;
  // Another run (SORT or MGR of a robot directory sharing the base) may be
  // changing it: the append waits its turn, or the run ends with nothing
  // changed and the request left for the next run.
  platform::FileLock lock;
  LockBase(lock, fileName);
  platform::File file;
  bool made = false;
  if (!file.Open(fileName.view(), platform::Access::ReadWrite,
                 platform::Disposition::OpenExisting)) {
    Log(1, Msg(msgBaseNotOpened, fileName.view()).view());
    if (!file.Open(fileName.view(), platform::Access::ReadWrite,
                   platform::Disposition::CreateNew))
      FileFailure(file, 5);
    made = true;
  }
  // A base kept in UTF-8 gets the record in UTF-8, its lines ended as the
  // base's are, so that it stays all of one charset.
  std::string turned;
  bool lf_alone = false;
  if (!made && DetectCharset(file, cfg::CharsetBase, nullptr, &lf_alone) == Charset::Utf8) {
    AppendTextInForm(bytes, true, lf_alone, turned);
    bytes = turned;
  }
  const std::int64_t size = file.Size();
  if (size < 0) FileFailure(file, 100);
  const std::int64_t pos = AppendPosition(file);
  if (!file.Seek(pos) || !file.Write(bytes.data(), bytes.size()) || !file.Flush()) {
    const int err = file.Error() != 0 ? file.Error() : 101;
    const std::string mark(static_cast<std::size_t>(size - pos), kCtrlZ);
    if (file.Truncate(pos) && !mark.empty() && file.Seek(pos)) file.Write(mark.data(), mark.size());
    file.Close();
    if (made) platform::RemoveFile(file.Path());
    platform::RunError(err);
  }
  if (!file.Close()) FileFailure(file, 101);
}
