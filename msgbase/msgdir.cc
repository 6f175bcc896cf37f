#include "msgbase/msgdir.h"

#include <algorithm>
#include <climits>
#include <string>

#include "platform/file.h"
#include "text/littleendian.h"
#include "text/strings.h"

namespace {

// New files take the letter case of the platform (platform::NewFileCase):
// FidoNet programs on POSIX systems look for message files only as "N.msg".
const std::string kMsgExt = platform::NewFileCase(".MSG");
const std::string kTempPrefix = platform::NewFileCase("MVT");
const std::string kTempExt = platform::NewFileCase(".TMP");
// Temporary names tried before creating a message fails.
constexpr int kTempNames = 1000;

constexpr const char* kLastRead = "lastread";

ShortStr WithSeparator(const ShortStr& path) {
  if (!path.empty() && (path.back() == '\\' || path.back() == '/')) return path;
  return path + "\\";
}

}  // namespace

// --- MsgDirBase ----------------------------------------------------------------------

MsgDirBase::MsgDirBase() = default;

MsgDirBase::~MsgDirBase() {
  if (msg_open_) CloseMsg();
  CloseArea();
}

ShortStr MsgDirBase::MsgFileName(std::int32_t n) const { return BasePath + IntToText(n) + kMsgExt; }

void MsgDirBase::Mark(std::int32_t n) {
  if (n > 0 && n < kMaxMsgs) {
    exists_[static_cast<std::size_t>(n / 8)] |= static_cast<std::uint8_t>(1u << (n % 8));
    ++count_;
  }
}

void MsgDirBase::Unmark(std::int32_t n) {
  if (MsgExists(n)) {
    exists_[static_cast<std::size_t>(n / 8)] &= static_cast<std::uint8_t>(~(1u << (n % 8)));
    --count_;
  }
}

void MsgDirBase::Scan() {
  exists_.fill(0);
  count_ = 0;
  high_ = 0;
  std::unique_ptr<DirScanner> scan = NewDirScanner();
  for (bool ok = scan->FindFirst(BasePath + "*.MSG", 0x21); ok; ok = scan->FindNext()) {
    std::string_view name = scan->Name.view();
    std::int32_t n = 0;
    if (ParseInteger(name.substr(0, name.find('.')), &n) && n > 0) {
      Mark(n);
      if (n > high_) high_ = n;
    }
  }
  scan->FindClose();
}

bool MsgDirBase::OpenArea(const ShortStr& path) {
  SetOpen(false);
  BasePath = WithSeparator(path);
  if (!DirExists(path)) {
    SetError(kErrNoDir);
    return false;
  }
  Scan();
  SetOpen(true);
  return true;
}

bool MsgDirBase::CreateArea(const ShortStr& path) {
  SetOpen(false);
  BasePath = WithSeparator(path);
  ForceDirs(BasePath);
  Scan();
  SetOpen(true);
  return true;
}

bool MsgDirBase::AreaExists(const ShortStr& path) { return DirExists(path); }

void MsgDirBase::CloseArea() {
  BasePath.clear();
  SetOpen(false);
}

bool MsgDirBase::MsgExists(std::int32_t num) {
  if (num < 0 || num >= kMaxMsgs) return false;
  return (exists_[static_cast<std::size_t>(num / 8)] >> (num % 8)) & 1;
}

void MsgDirBase::NextMsg() {
  for (;;) {
    if (CurMsg >= HighMsg() || CurMsg >= kMaxMsgs - 1) {
      CurMsg = 0;
      return;
    }
    ++CurMsg;
    if (MsgExists(CurMsg)) return;
  }
}

void MsgDirBase::PrevMsg() {
  if (CurMsg > kMaxMsgs) CurMsg = kMaxMsgs;
  MsgBase::PrevMsg();
}

std::int32_t MsgDirBase::GetMsgUid() { return CurMsg; }

void MsgDirBase::SetMsgUid(std::int32_t uid) { CurMsg = uid; }

std::int32_t MsgDirBase::HighMsg() { return high_; }

std::int32_t MsgDirBase::MsgCount() { return count_; }

bool MsgDirBase::OpenFile() {
  if (!MsgExists(CurMsg)) {
    SetError(kErrNoMsg);
    return false;
  }
  if (msg_open_) CloseMsg();
  msg_file_ = NewFileStream(MsgFileName(CurMsg), ReadOnly() ? kStreamRead : kStreamReadWrite);
  if (!StreamOpened(msg_file_)) {
    msg_file_.reset();
    SetError(kErrOpen);
    return false;
  }
  SetTextBuf(NewMemStream(65536));
  if (!GetTextBuf() || GetTextBuf()->Status != 0) {
    msg_file_.reset();
    SetTextBuf(nullptr);
    SetError(kErrOpen);
    return false;
  }
  msg_open_ = true;
  new_msg_ = stored_ = false;
  open_num_ = CurMsg;
  // A file shorter than the header reads as zeros where it ends.  Nothing
  // is read beyond the file's size, so a pipe or device that someone put
  // in the directory under a message's name cannot block the reader.
  header_.Clear();
  std::int32_t size = msg_file_->GetSize();
  msg_file_->Seek(0);
  if (size > 0)
    msg_file_->Read(header_.data(),
                    static_cast<std::uint16_t>(std::min<std::int32_t>(size, MsgHeaderRec::kSize)));
  return true;
}

bool MsgDirBase::OpenMsg() {
  if (!OpenFile()) return false;
  std::int32_t n = msg_file_->GetSize() - static_cast<std::int32_t>(MsgHeaderRec::kSize) - 1;
  if (n > 0) {
    msg_file_->Seek(MsgHeaderRec::kSize);
    GetTextBuf()->CopyFrom(*msg_file_, n);
  }
  SeekText(0);
  return true;
}

bool MsgDirBase::OpenMsgKludges() {
  if (!OpenFile()) return false;
  MsgBase reader(msg_file_.get());
  std::unique_ptr<char[]> line(new char[kKludgeBufSize]);
  while (!reader.TextEnd()) {
    reader.ReadLineZ(line.get(), kKludgeBufSize);
    if (line[0] != '\x01') break;
    WriteLineZ(line.get());
  }
  SeekText(0);
  return true;
}

bool MsgDirBase::CloseMsg() {
  if (!msg_open_) {
    SetError(kErrNotOpen);
    return false;
  }
  bool ok = true;
  if (msg_file_) {
    if (new_msg_ && !stored_) {
      DiscardNewMsg();  // created, never stored: no empty message is left
    } else if (!msg_file_->Close()) {
      ok = false;
      SetError(kErrWrite);
      if (new_msg_) DiscardNewMsg();
    }
  }
  msg_file_.reset();
  SetTextBuf(nullptr);
  msg_open_ = new_msg_ = stored_ = false;
  return ok;
}

void MsgDirBase::DiscardNewMsg() {
  if (!temp_name_.empty()) {
    // Never numbered: only the temporary name is removed.
    msg_file_.reset();
    TryEraseFile(temp_name_.view());
    temp_name_.clear();
    return;
  }
  const ShortStr name = msg_file_ ? msg_file_->Name : MsgFileName(open_num_);
  msg_file_.reset();
  if (TryEraseFile(name.view())) Unmark(open_num_);
}

bool MsgDirBase::StoreFailed() {
  SetError(kErrWrite);
  if (new_msg_) DiscardNewMsg();
  return false;
}

// A new message is written under a temporary name of the area (no number,
// no *.MSG: no tosser or reader takes it for a message) and created with
// CreateNew, so that no file of another program is ever emptied.  It gets
// its number only when it is stored whole (Publish).
bool MsgDirBase::CreateMsg() {
  if (ReadOnly()) return false;
  // A file numbered at the very top leaves no number above it.
  if (high_ == INT32_MAX) return false;
  if (msg_open_) CloseMsg();
  // Number 1 is never handed out: FidoNet tossers keep 1.MSG as the
  // area's high-water mark and never export it, so a first message written
  // there would never leave the station.
  CurMsg = high_ + 1 < 2 ? 2 : high_ + 1;
  open_num_ = CurMsg;
  for (int i = 0; i < kTempNames && !StreamOpened(msg_file_); ++i) {
    temp_name_ = BasePath + kTempPrefix + IntToText(i) + kTempExt;
    msg_file_ = NewFileStream(temp_name_.view(), kStreamCreateNew);
    // A name in use (another run's message on its way, or one left by a
    // run that was stopped) is passed over; any other failure ends the try.
    if (!StreamOpened(msg_file_) && !platform::PathExists(temp_name_.view())) break;
  }
  if (!StreamOpened(msg_file_)) {
    msg_file_.reset();
    temp_name_.clear();
    return false;
  }
  SetTextBuf(NewMemStream(65536));
  if (!GetTextBuf() || GetTextBuf()->Status != 0) {
    DiscardNewMsg();
    SetTextBuf(nullptr);
    return false;
  }
  msg_open_ = new_msg_ = true;
  stored_ = false;
  header_.Clear();
  SetDatesNow();
  return true;
}

// Gives the stored new message the lowest free number from the one chosen
// at CreateMsg on.  The naming fails when the name exists, so a message
// another program wrote in the meantime keeps its number and its text, and
// the next number is tried.
bool MsgDirBase::Publish() {
  const bool closed = msg_file_->Close();
  msg_file_.reset();
  if (!closed) return false;
  std::int32_t n = open_num_ > high_ ? open_num_ : high_ + 1;
  if (n < 2) n = 2;
  for (;; ++n) {
    bool taken = false;
    if (platform::NameNewFile(temp_name_.view(), MsgFileName(n).view(), &taken)) break;
    if (!taken || n == INT32_MAX) return false;
    if (!MsgExists(n)) Mark(n);
    if (n > high_) high_ = n;
  }
  temp_name_.clear();
  CurMsg = open_num_ = n;
  if (!MsgExists(n)) Mark(n);
  if (n > high_) high_ = n;
  // Open again under its number for later header writes; the message is
  // stored whether or not that works.
  msg_file_ = NewFileStream(MsgFileName(n).view(), kStreamReadWrite);
  if (!StreamOpened(msg_file_)) msg_file_.reset();
  return true;
}

// Status keeps the first failure of any step, so one test at the end
// covers the writes, the truncation and the flush to disk.
bool MsgDirBase::WriteMsg() {
  if (ReadOnly()) return false;
  if (!msg_file_) return false;
  msg_file_->ResetStatus();
  msg_file_->Seek(0);
  msg_file_->Write(header_.data(), MsgHeaderRec::kSize);
  SeekText(0);
  if (MsgStream* text = GetTextBuf()) msg_file_->CopyFrom(*text, text->GetSize());
  const char nul = '\0';
  msg_file_->Write(&nul, 1);
  msg_file_->Truncate();
  msg_file_->Flush();
  if (msg_file_->Status != 0) return StoreFailed();
  if (!temp_name_.empty() && !Publish()) return StoreFailed();
  stored_ = true;
  return true;
}

bool MsgDirBase::WriteMsgHeader() {
  if (ReadOnly()) return false;
  if (!msg_file_) return false;
  msg_file_->ResetStatus();
  msg_file_->Seek(0);
  msg_file_->Write(header_.data(), MsgHeaderRec::kSize);
  msg_file_->Flush();
  if (msg_file_->Status != 0) return StoreFailed();
  return true;
}

bool MsgDirBase::DeleteMsg() {
  if (ReadOnly()) return false;
  if (!MsgExists(CurMsg)) return false;
  if (!TryEraseFile(MsgFileName(CurMsg))) return false;
  Unmark(CurMsg);
  return true;
}

// --- Header fields ---------------------------------------------------------------------

void MsgDirBase::GetFrom(ShortStr& s) { s = header_.FromUserName(); }
void MsgDirBase::GetTo(ShortStr& s) { s = header_.ToUserName(); }
void MsgDirBase::GetSubject(ShortStr& s) {
  s = header_.Subject();
}

// Header fields take the bytes up to a NUL, as the Z-text form does.
void MsgDirBase::SetFrom(const ShortStr& s) {
  header_.SetFromUserName(s.c_str());
}
void MsgDirBase::SetTo(const ShortStr& s) {
  header_.SetToUserName(s.c_str());
}
void MsgDirBase::SetSubject(const ShortStr& s) {
  header_.SetSubject(s.c_str());
}

void MsgDirBase::GetOrigAddr(FtnAddress& a) {
  ClearAddr(a);
  a.Net = static_cast<std::int16_t>(header_.OrigNet());
  a.Node = static_cast<std::int16_t>(header_.OrigNode());
  MsgBase::GetOrigAddr(a);
  if (a.Zone == 0) a.Zone = DefaultZone;
}

void MsgDirBase::GetDestAddr(FtnAddress& a) {
  ClearAddr(a);
  a.Net = static_cast<std::int16_t>(header_.DestNet());
  a.Node = static_cast<std::int16_t>(header_.DestNode());
  MsgBase::GetDestAddr(a);
  if (a.Zone == 0) a.Zone = DefaultZone;
}

void MsgDirBase::GetAddrs(FtnAddress& orig, FtnAddress& dest) {
  ClearAddr(orig);
  ClearAddr(dest);
  orig.Net = static_cast<std::int16_t>(header_.OrigNet());
  orig.Node = static_cast<std::int16_t>(header_.OrigNode());
  dest.Net = static_cast<std::int16_t>(header_.DestNet());
  dest.Node = static_cast<std::int16_t>(header_.DestNode());
  MsgBase::GetAddrs(orig, dest);
  if (orig.Zone == 0) orig.Zone = DefaultZone;
  if (dest.Zone == 0) dest.Zone = DefaultZone;
}

void MsgDirBase::SetOrigAddr(const FtnAddress& a, bool newMsgId) {
  MsgBase::SetOrigAddr(a, newMsgId);
  header_.SetOrigNet(static_cast<std::uint16_t>(a.Net));
  header_.SetOrigNode(static_cast<std::uint16_t>(a.Node));
}

void MsgDirBase::SetDestAddr(const FtnAddress& a) {
  MsgBase::SetDestAddr(a);
  header_.SetDestNet(static_cast<std::uint16_t>(a.Net));
  header_.SetDestNode(static_cast<std::uint16_t>(a.Node));
}

void MsgDirBase::SetAddrs(const FtnAddress& orig, const FtnAddress& dest, bool newMsgId) {
  MsgBase::SetAddrs(orig, dest, newMsgId);
  header_.SetOrigNet(static_cast<std::uint16_t>(orig.Net));
  header_.SetOrigNode(static_cast<std::uint16_t>(orig.Node));
  header_.SetDestNet(static_cast<std::uint16_t>(dest.Net));
  header_.SetDestNode(static_cast<std::uint16_t>(dest.Node));
}

std::uint16_t MsgDirBase::AttrBits(std::uint32_t mask) {
  // Private to Hold keep their value; FileRequest to FileUpdateRequest move
  // up one bit (0x0400 of the word is never used); Scanned and above have
  // no place.
  return static_cast<std::uint16_t>((mask & 0x03FF) | ((mask & 0x7C00) << 1));
}

bool MsgDirBase::TestAttr(std::uint32_t mask) {
  std::uint16_t bits = AttrBits(mask);
  return bits != 0 && (header_.Attribute() & bits) == bits;
}

void MsgDirBase::SetAttr(std::uint32_t mask, bool on) {
  std::uint16_t bits = AttrBits(mask);
  std::uint16_t word = header_.Attribute();
  word = on ? static_cast<std::uint16_t>(word | bits) : static_cast<std::uint16_t>(word & ~bits);
  header_.SetAttribute(word);
}

void MsgDirBase::GetDateWritten(MsgDateTime& dt) {
  ParseFtsDate(header_.DateTime(), dt);
}

void MsgDirBase::GetDateArrived(MsgDateTime& dt) {
  UnpackMsgStamp(dt, header_.DateArrived());
}

void MsgDirBase::SetDateWritten(const MsgDateTime& dt) {
  header_.SetDateTime(FtsDateText(dt).view());
  std::uint32_t stamp;
  PackMsgStamp(stamp, dt);
  header_.SetDateWritten(stamp);
}

void MsgDirBase::SetDateArrived(const MsgDateTime& dt) {
  std::uint32_t stamp;
  PackMsgStamp(stamp, dt);
  header_.SetDateArrived(stamp);
}

// --- Last-read file -------------------------------------------------------------------------

std::int32_t MsgDirBase::GetLastRead(std::int32_t user) {
  std::unique_ptr<MsgStream> f = NewFileStream(BasePath + kLastRead, kStreamRead);
  if (!StreamOpened(f) || user < 0) return 0;
  if ((static_cast<std::int64_t>(user) + 1) * 2 > f->GetSize()) return 0;
  std::uint8_t b[2];
  f->Seek(user * 2);
  f->Read(b, 2);
  return GetLE16(b);
}

void MsgDirBase::SetLastRead(std::int32_t user, std::int32_t num) {
  if (ReadOnly()) return;
  if (user < 0 || user > INT32_MAX / 2 - 1) return;
  std::unique_ptr<MsgStream> f = NewFileStream(BasePath + kLastRead, kStreamWrite);
  if (!StreamOpened(f)) f = NewFileStream(BasePath + kLastRead, kStreamCreate);
  if (!StreamOpened(f)) return;
  std::uint8_t b[2];
  PutLE16(b, static_cast<std::uint16_t>(num));
  f->Seek(user * 2);
  f->Write(b, 2);
}
