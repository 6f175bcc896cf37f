/*
 * The root of the message-area classes. Format-specific operations end the run through Abstract,
 * while the shared behaviour works on the text stream `text_`: navigation moves `CurMsg` using the
 * format's `HighMsg` and `MsgExists`, line reading and writing use CR-ended lines, and kludge
 * editing finds a line by prefix, records its span in `FoundLineStart`/`FoundLineEnd`, then
 * splices the text with `ReplaceRange`. The address setters build MSGID, INTL, FMPT and TOPT lines
 * through `SetKludge`, and each one reads the other address back from the text. So the text must
 * be in place before these calls, and `SetAddrs` writes the origin before the destination.
 */
#include "msgbase/msgbase.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "msgbase/msgidserial.h"
#include "platform/codes.h"
#include "platform/process.h"
#include "text/strings.h"

namespace {

// An operation that every format supplies, called on the root.
[[noreturn]] void Abstract() { platform::RunError(RuntimeError::AbstractCall); }

// `substr` clamps to the line's length, so a line shorter than `key` never matches.
bool StartsWith(const ShortStr& line, const char* key) {
  return line.view().substr(0, std::strlen(key)) == std::string_view(key);
}

// Built once on the first call; it is the separator `ExtractWord` uses to split kludge lines into
// words.
const CharSet& Blank() {
  static const CharSet set = MakeCharSet(" ");
  return set;
}

}  // namespace

MsgBase::MsgBase() = default;

// `owns_text_` is false, so the destructor's `SetTextBuf(nullptr)` leaves the borrowed stream
// alone.
MsgBase::MsgBase(MsgStream* borrowed) : text_(borrowed), owns_text_(false) {}

// Deletes the stream only when it is owned, then clears `text_`.
MsgBase::~MsgBase() { SetTextBuf(nullptr); }

// --- Abstract operations -----------------------------------------------------

bool MsgBase::OpenArea(const ShortStr&) { Abstract(); }
// Abstract never returns, so these bodies need no return statement.
bool MsgBase::CreateArea(const ShortStr&) { Abstract(); }
bool MsgBase::AreaExists(const ShortStr&) { Abstract(); }
void MsgBase::CloseArea() { Abstract(); }
bool MsgBase::MsgExists(std::int32_t) { Abstract(); }
std::int32_t MsgBase::GetMsgUid() { Abstract(); }
void MsgBase::SetMsgUid(std::int32_t) { Abstract(); }
bool MsgBase::OpenMsg() { Abstract(); }
bool MsgBase::OpenMsgKludges() { Abstract(); }
bool MsgBase::CloseMsg() { Abstract(); }
std::int32_t MsgBase::HighMsg() { Abstract(); }
std::int32_t MsgBase::MsgCount() { Abstract(); }
void MsgBase::GetFrom(ShortStr&) { Abstract(); }
void MsgBase::GetTo(ShortStr&) { Abstract(); }
void MsgBase::GetSubject(ShortStr&) { Abstract(); }
void MsgBase::SetFrom(const ShortStr&) { Abstract(); }
void MsgBase::SetTo(const ShortStr&) { Abstract(); }
void MsgBase::SetSubject(const ShortStr&) { Abstract(); }
bool MsgBase::TestAttr(std::uint32_t) { Abstract(); }
void MsgBase::SetAttr(std::uint32_t, bool) { Abstract(); }
void MsgBase::GetDateWritten(MsgDateTime&) { Abstract(); }
void MsgBase::GetDateArrived(MsgDateTime&) { Abstract(); }
void MsgBase::SetDateWritten(const MsgDateTime&) { Abstract(); }
void MsgBase::SetDateArrived(const MsgDateTime&) { Abstract(); }
bool MsgBase::WriteMsg() { Abstract(); }
bool MsgBase::WriteMsgHeader() { Abstract(); }
bool MsgBase::CreateMsg() { Abstract(); }
bool MsgBase::DeleteMsg() { Abstract(); }
std::int32_t MsgBase::GetLastRead(std::int32_t) { Abstract(); }
void MsgBase::SetLastRead(std::int32_t, std::int32_t) { Abstract(); }

// --- Navigation ----------------------------------------------------------------

std::int32_t MsgBase::CurrentMsg() { return CurMsg; }

void MsgBase::SeekMsg(std::int32_t num) {
  // Stepping back one lets `NextMsg`'s increment test `num` itself. For example, `SeekMsg(5)` with
  // 5 missing and 6 present sets 4, then tries 5, then lands on 6. `INT32_MIN` is kept as is,
  // because subtracting one from it would overflow.
  CurMsg = num == INT32_MIN ? num : num - 1;
  NextMsg();
}

// Calls `HighMsg` and `MsgExists` on every step. With `HighMsg` 10 and `CurMsg` 10, the result is
// 0, meaning no message.
void MsgBase::NextMsg() {
  for (;;) {
    if (CurMsg >= HighMsg()) {
      CurMsg = 0;
      return;
    }
    ++CurMsg;
    if (MsgExists(CurMsg)) return;
  }
}

void MsgBase::PrevMsg() {
  for (;;) {
    // Message 1 is the lowest, so starting at 0 or 1 gives 0.
    if (CurMsg <= 1) {
      CurMsg = 0;
      return;
    }
    --CurMsg;
    if (MsgExists(CurMsg)) return;
  }
}

// 0 is the "none" value that `NextMsg` and `PrevMsg` leave when they run off either end.
bool MsgBase::MsgFound() { return CurMsg != 0; }

// --- Addresses -------------------------------------------------------------------

void MsgBase::GetOrigAddr(FtnAddress& a) { ScanAddrs(&a, nullptr); }

void MsgBase::GetDestAddr(FtnAddress& a) { ScanAddrs(nullptr, &a); }

void MsgBase::GetAddrs(FtnAddress& orig, FtnAddress& dest) { ScanAddrs(&orig, &dest); }

void MsgBase::ScanAddrs(FtnAddress* orig, FtnAddress* dest) {
  // Only the first line and the kludge lines after it count; a later line
  // overrides an earlier one.
  SeekText(0);
  // The outputs are never reset: a field keeps the caller's value unless a line sets it. Any line
  // starting with `\x01` counts wherever it appears, and the text position ends at the end of the
  // text.
  bool first = true;
  ShortStr line;
  while (!TextEnd()) {
    ReadLine(line);
    if (first || (!line.empty() && line[0] == '\x01')) {
      if (orig) ParseOrigKludge(line, *orig);
      if (dest) ParseDestKludge(line, *dest);
    }
    first = false;
  }
}

void MsgBase::ParseOrigKludge(const ShortStr& line, FtnAddress& a) {
  // The second word of MSGID is the address. INTL keeps the point already held, so an FMPT line
  // read before INTL still survives.
  if (StartsWith(line, kKludgeMsgId)) {
    ParseAddr(ExtractWord(2, line, Blank()), a);
  } else if (StartsWith(line, kKludgeIntl)) {
    std::int16_t point = a.Point;
    ParseAddr(ExtractWord(3, line, Blank()), a);
    a.Point = point;
  } else if (StartsWith(line, kKludgeFmpt)) {
    a.Point = static_cast<std::int16_t>(StrToWord(ExtractWord(2, line, Blank())));
  }
}

void MsgBase::ParseDestKludge(const ShortStr& line, FtnAddress& a) {
  // For the destination, INTL's second word is used, again keeping the point, which comes only
  // from TOPT.
  if (StartsWith(line, kKludgeIntl)) {
    std::int16_t point = a.Point;
    ParseAddr(ExtractWord(2, line, Blank()), a);
    a.Point = point;
  } else if (StartsWith(line, kKludgeTopt)) {
    a.Point = static_cast<std::int16_t>(StrToWord(ExtractWord(2, line, Blank())));
  }
}

void MsgBase::SetOrigAddr(const FtnAddress& a, bool newMsgId) {
  ShortStr line;
  bool found = GetKludge(kKludgeMsgId, line);
  ShortStr serial;
  // Word 3 of the existing MSGID line is the serial.
  if (found && !newMsgId) serial = ExtractWord(3, line, Blank());
  // A MSGID line without a serial gets a new one rather than none.
  if (serial.empty()) serial = NewMsgIdSerial();
  SetKludge(kKludgeMsgId, ShortStr(kKludgeMsgId) + " " + AddrToStr(a) + " " + serial);
  WriteNetmailOrigin(a);
}

void MsgBase::WriteNetmailOrigin(const FtnAddress& orig) {
  // The destination is read from the text, so INTL keeps whatever destination is already written
  // there.
  if (!TestAreaFlag(kAreaNetmail)) return;
  FtnAddress dest;
  GetDestAddr(dest);
  SetIntlLines(dest, orig, kKludgeFmpt, orig.Point);
}

void MsgBase::SetDestAddr(const FtnAddress& a) {
  // Reads the origin back from MSGID, INTL and FMPT, so `SetOrigAddr` must run first for a fresh
  // origin.
  if (!TestAreaFlag(kAreaNetmail)) return;
  FtnAddress orig;
  GetOrigAddr(orig);
  SetIntlLines(a, orig, kKludgeTopt, a.Point);
}

void MsgBase::SetIntlLines(const FtnAddress& dest, const FtnAddress& orig, const char* pointKludge,
                           std::int16_t point) {
  SetKludge(kKludgeIntl, ShortStr(kKludgeIntl) + " " + AddrToStr3D(dest) + " " + AddrToStr3D(orig));
  // Point 0 removes any old point line instead of writing "0".
  if (point == 0)
    DeleteKludge(pointKludge);
  else
    SetKludge(pointKludge, ShortStr(pointKludge) + " " + IntToText(point));
}

void MsgBase::SetCharset(const ShortStr& charset) {
  if (charset.empty()) return;
  SetKludge(kKludgeChrs, ShortStr(kKludgeChrs) + " " + charset);
}

void MsgBase::SetAddrs(const FtnAddress& orig, const FtnAddress& dest, bool newMsgId) {
  SetOrigAddr(orig, newMsgId);
  SetDestAddr(dest);
}

// --- Text ------------------------------------------------------------------------

void MsgBase::ReadLineZ(char* buf, std::uint16_t maxLen) {
  // With `maxLen` 0 nothing is stored in `buf` at all. With 256, up to 255 bytes are kept, plus
  // the NUL.
  std::size_t limit = maxLen ? maxLen - 1u : 0u;
  std::size_t len = 0;
  if (maxLen) buf[0] = '\0';
  if (!text_) return;
  std::int32_t pos = text_->GetPos();
  std::int32_t size = text_->GetSize();
  char chunk[1024];
  bool done = false;
  while (!done && pos < size) {
    // Reads from the current position in chunks of at most 1024 bytes, seeking again before each
    // chunk.
    std::uint16_t n = static_cast<std::uint16_t>(std::min<std::int32_t>(size - pos, sizeof chunk));
    text_->Seek(pos);
    text_->Read(chunk, n);
    std::uint16_t i = 0;
    for (; i < n; ++i) {
      char c = chunk[i];
      if (c == '\r' || c == '\0') break;
      if (len < limit) buf[len++] = c;
    }
    // No terminator in this chunk: the whole chunk belongs to the line, so the next chunk is read.
    if (i == n) {
      pos += n;
      continue;
    }
    done = true;
    // Steps past the terminator. After a CR, a following LF is skipped too, even when it lies at
    // the start of the next chunk, which costs a one-byte read.
    pos += i + 1;
    if (chunk[i] == '\r' && pos < size) {
      char next;
      if (i + 1 < n) {
        next = chunk[i + 1];
      } else {
        text_->Seek(pos);
        text_->Read(&next, 1);
      }
      if (next == '\n') ++pos;
    }
  }
  // Leaves the position just after the line's terminator, or at the end of the text.
  text_->Seek(pos);
  if (maxLen) buf[len] = '\0';
}

void MsgBase::ReadLine(ShortStr& s) {
  char buf[256];
  ReadLineZ(buf, sizeof buf);
  s = buf;
}

void MsgBase::WriteBytes(const char* p, std::size_t n) {
  if (!text_) return;
  while (n > 0) {
    // Writes in pieces of at most 0xFFFF bytes, the largest the `uint16_t` count can hold.
    std::uint16_t k = static_cast<std::uint16_t>(std::min<std::size_t>(n, 0xFFFF));
    text_->Write(p, k);
    p += k;
    n -= k;
  }
}

void MsgBase::WriteLineZ(const char* z) {
  WriteBytes(z, std::strlen(z));
  // Lines end with CR only; `ReadLineZ` also accepts CR LF.
  WriteBytes("\r", 1);
}

void MsgBase::WriteLine(const ShortStr& s) {
  // The bytes of the line up to a NUL, as the Z-text form writes them.
  WriteLineZ(s.c_str());
}

// True when there is no stream, since 0 >= 0.
bool MsgBase::TextEnd() { return TextPos() >= TextSize(); }

void MsgBase::SeekText(std::int32_t pos) {
  if (text_) text_->Seek(pos);
}

std::int32_t MsgBase::TextPos() { return text_ ? text_->GetPos() : 0; }

std::int32_t MsgBase::TextSize() { return text_ ? text_->GetSize() : 0; }

void MsgBase::TruncateText() {
  if (text_) text_->Truncate();
}

void MsgBase::ReadText(std::uint16_t count, void* buf) {
  if (text_)
    text_->Read(buf, count);
  else
    std::memset(buf, 0, count);
}

void MsgBase::WriteText(std::uint16_t count, const void* buf) {
  WriteBytes(static_cast<const char*>(buf), count);
}

// --- Kludge lines -------------------------------------------------------------------

bool MsgBase::FindKludgeZ(const char* name, char* buf, std::uint16_t maxLen) {
  std::size_t l = std::strlen(name);
  // Each search starts over from the start of the text and looks at every line, not only the
  // leading kludges. Only the first `strlen(name)` bytes are compared, so a match can be a longer
  // name with the same prefix. On a miss, the position is left at the end of the text.
  SeekText(0);
  while (!TextEnd()) {
    FoundLineStart = TextPos();
    ReadLineZ(buf, maxLen);
    if (maxLen && std::strncmp(buf, name, l) == 0) {
      FoundLineEnd = TextPos();
      return true;
    }
  }
  return false;
}

bool MsgBase::GetKludge(const ShortStr& name, ShortStr& line) {
  char buf[256] = {};  // an empty text reads no line into it
  // 255 rather than 256 keeps the zeroed last byte of `buf` as a terminator.
  bool found = FindKludgeZ(name.c_str(), buf, 255);
  line = buf;
  return found;
}

void MsgBase::ReplaceRange(std::int32_t from, std::int32_t to, const char* line) {
  if (!text_) return;
  // Saves the tail from `to` onward, writes `line` at `from`, copies the tail back after it, then
  // truncates, since the new text may be shorter. For example, deleting the range 2..4 of
  // "A\rB\rC\r" writes "C\r" at 2, giving "A\rC\r". The position ends at the end of the text.
  std::unique_ptr<MsgStream> rest = NewMemStream(65536);
  std::int32_t size = TextSize();
  text_->Seek(to);
  rest->CopyFrom(*text_, size - to);
  SeekText(from);
  if (line) WriteLineZ(line);
  rest->Seek(0);
  text_->CopyFrom(*rest, rest->GetSize());
  TruncateText();
}

void MsgBase::SetKludgeZ(const char* name, const char* line) {
  std::unique_ptr<char[]> buf(new char[kKludgeBufSize]);
  if (FindKludgeZ(name, buf.get(), kKludgeBufSize))
    ReplaceRange(FoundLineStart, FoundLineEnd, line);
  else
    AddKludgeZ(line);
}

void MsgBase::SetKludge(const ShortStr& name, const ShortStr& line) {
  SetKludgeZ(name.c_str(), line.c_str());
}

void MsgBase::DeleteKludgeZ(const char* name) {
  std::unique_ptr<char[]> buf(new char[kKludgeBufSize]);
  if (FindKludgeZ(name, buf.get(), kKludgeBufSize)) ReplaceRange(FoundLineStart, FoundLineEnd, nullptr);
}

void MsgBase::DeleteKludge(const ShortStr& name) { DeleteKludgeZ(name.c_str()); }

void MsgBase::AddKludgeZ(const char* line) {
  std::int32_t p = KludgeEnd();
  // At the end of the text the line is appended directly; otherwise the following text is spliced
  // after it.
  if (p >= TextSize()) {
    SeekText(p);
    WriteLineZ(line);
  } else {
    ReplaceRange(p, p, line);
  }
}

void MsgBase::AddKludge(const ShortStr& line) { AddKludgeZ(line.c_str()); }

MsgStream* MsgBase::GetTextBuf() { return text_; }

std::int32_t MsgBase::KludgeEnd() {
  std::int32_t result = TextSize();
  SeekText(0);
  bool seen = false;
  // Only the first character matters, so a 2-byte buffer is enough. Lines before the first kludge
  // are skipped. For "\x01MSGID x\rHello\r" the result is the start of "Hello". With no kludge, or
  // nothing after the kludges, the result is the text size.
  char buf[2];
  while (!TextEnd()) {
    std::int32_t start = TextPos();
    ReadLineZ(buf, sizeof buf);
    if (buf[0] == '\x01') {
      seen = true;
    } else if (seen) {
      result = start;
      break;
    }
  }
  return result;
}

// --- Flags and state -------------------------------------------------------------------

void MsgBase::SetAreaFlag(std::uint32_t mask, bool on) {
  if (on)
    AreaFlags |= mask;
  else
    AreaFlags &= ~mask;
}

// A zero mask is always true, and a mask of several bits needs all of them.
bool MsgBase::TestAreaFlag(std::uint32_t mask) { return (AreaFlags & mask) == mask; }

void MsgBase::SetAreaKind(int kind) {
  // Any kind outside 0..2 clears all three flags.
  SetAreaFlag(kAreaNetmail, kind == 0);
  SetAreaFlag(kAreaEchomail, kind == 1);
  SetAreaFlag(kAreaLocal, kind == 2);
}

void MsgBase::WriteOrigin(const ShortStr& text, const FtnAddress& a) {
  static constexpr std::size_t kMaxLine = 79;
  ShortStr head(" * Origin: ");
  ShortStr tail = " (" + AddrToStr(a) + ")";
  // The head is 11 characters. An address text of 8 characters makes a tail of 11, leaving 79 - 11
  // - 11 = 57 characters for the text. If head and tail alone reach 79, no text is kept.
  std::size_t room = kMaxLine > head.size() + tail.size() ? kMaxLine - head.size() - tail.size() : 0;
  WriteLine(head + text.view().substr(0, room) + tail);
}

void MsgBase::SetTextBuf(std::unique_ptr<MsgStream> stream) {
  // A borrowed stream is not deleted here. Any non-null stream passed in becomes owned from then
  // on.
  if (owns_text_) delete text_;
  text_ = stream.release();
  owns_text_ = text_ != nullptr;
}

void MsgBase::SetError(std::int32_t code) { ErrorCode = code; }
std::int32_t MsgBase::GetError() { return ErrorCode; }
void MsgBase::SetOpen(bool open) { OpenFlag = open; }
bool MsgBase::IsOpen() { return OpenFlag; }
void MsgBase::SetCurrent(std::int32_t num) { CurMsg = num; }
void MsgBase::SetBasePath(const ShortStr& path) { BasePath = path; }
ShortStr MsgBase::GetBasePath() { return BasePath; }

void MsgBase::SetDatesNow() {
  // One time value is used for both dates, so they are equal.
  MsgDateTime now;
  GetMsgNow(now);
  SetDateWritten(now);
  SetDateArrived(now);
}
