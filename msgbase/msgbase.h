// MsgBase: the message area through which the whole system reads and writes
// messages.  An area is opened by a path; a current message number walks
// over the existing messages; one message at a time is opened (header into
// the object, text into a memory stream) or created, read or edited line by
// line with its kludge lines, stored and closed.
//
// The root holds what every storage format shares (navigation, the text
// buffer, kludge editing, the address kludges, area flags); each format
// supplies the rest.  A root operation that a format must supply ends the
// run with run-time error 217 when called on the root.
#ifndef MORVELT_MSGBASE_MSGBASE_H_
#define MORVELT_MSGBASE_MSGBASE_H_

#include <cstdint>
#include <memory>

#include "msgbase/ftnaddr.h"
#include "msgbase/msgstream.h"
#include "text/shortstr.h"

// Generic attribute bits of TestAttr and SetAttr; masks above 0xFFFF belong
// to one format only.
namespace MsgAttr {
inline constexpr std::uint32_t Private = 0x0001;
inline constexpr std::uint32_t Crash = 0x0002;
inline constexpr std::uint32_t Received = 0x0004;
inline constexpr std::uint32_t Sent = 0x0008;
inline constexpr std::uint32_t FileAttached = 0x0010;
inline constexpr std::uint32_t InTransit = 0x0020;
inline constexpr std::uint32_t Orphan = 0x0040;
inline constexpr std::uint32_t KillSent = 0x0080;
inline constexpr std::uint32_t Local = 0x0100;
inline constexpr std::uint32_t Hold = 0x0200;
inline constexpr std::uint32_t FileRequest = 0x0400;
inline constexpr std::uint32_t ReturnReceiptRequest = 0x0800;
inline constexpr std::uint32_t IsReturnReceipt = 0x1000;
inline constexpr std::uint32_t AuditRequest = 0x2000;
inline constexpr std::uint32_t FileUpdateRequest = 0x4000;
inline constexpr std::uint32_t Scanned = 0x8000;
}  // namespace MsgAttr

// Area flags.
inline constexpr std::uint32_t kAreaNetmail = 1;  // INTL, FMPT and TOPT are written
inline constexpr std::uint32_t kAreaEchomail = 2;
inline constexpr std::uint32_t kAreaLocal = 4;

// Buffer size of the kludge operations: a kludge line is read with at most
// kKludgeBufSize - 1 bytes.
inline constexpr std::uint16_t kKludgeBufSize = 16384;

class MsgBase {
 public:
  // Init: no error, closed, no area flags, no text.
  MsgBase();
  // InitOnStream: a plain line reader (ReadLineZ, ReadLine, TextEnd) over a
  // stream that the caller owns and keeps alive; destroying the reader
  // leaves the stream alone.
  explicit MsgBase(MsgStream* borrowed);
  // Done: releases the text.
  virtual ~MsgBase();
  MsgBase(const MsgBase&) = delete;
  MsgBase& operator=(const MsgBase&) = delete;

  // --- Area -----------------------------------------------------------------
  virtual bool OpenArea(const ShortStr& path);
  // Creates the area when missing, then opens it.
  virtual bool CreateArea(const ShortStr& path);
  virtual bool AreaExists(const ShortStr& path);
  virtual void CloseArea();
  virtual bool MsgExists(std::int32_t num);

  // --- Navigation -------------------------------------------------------------
  virtual std::int32_t CurrentMsg();
  // The lowest existing message at or above num becomes current.
  virtual void SeekMsg(std::int32_t num);
  virtual void NextMsg();
  virtual void PrevMsg();
  virtual bool MsgFound();
  virtual std::int32_t GetMsgUid();
  virtual void SetMsgUid(std::int32_t uid);

  // --- Messages ---------------------------------------------------------------
  virtual bool OpenMsg();
  // Header and only the kludge lines that lead the text.
  virtual bool OpenMsgKludges();
  // False when no message is open.
  virtual bool CloseMsg();
  virtual std::int32_t HighMsg();
  virtual std::int32_t MsgCount();

  virtual void GetFrom(ShortStr& s);
  virtual void GetTo(ShortStr& s);
  virtual void GetSubject(ShortStr& s);
  // The address kludges of the text applied to `a` (formats put their
  // header values in first).
  virtual void GetOrigAddr(FtnAddress& a);
  virtual void GetDestAddr(FtnAddress& a);
  virtual void GetAddrs(FtnAddress& orig, FtnAddress& dest);
  virtual void SetFrom(const ShortStr& s);
  virtual void SetTo(const ShortStr& s);
  virtual void SetSubject(const ShortStr& s);
  // Writes the MSGID line (a new serial when newMsgId, else the serial of
  // the existing line) and, in a netmail area, INTL and FMPT.
  virtual void SetOrigAddr(const FtnAddress& a, bool newMsgId);
  // In a netmail area, writes INTL and TOPT.
  virtual void SetDestAddr(const FtnAddress& a);
  virtual void SetAddrs(const FtnAddress& orig, const FtnAddress& dest, bool newMsgId);
  // Writes the CHRS line with `charset` ("CP866 2") after the kludge lines
  // written so far (MSGID, and in a netmail area INTL, FMPT, TOPT); an empty
  // charset writes none.
  void SetCharset(const ShortStr& charset);

  // --- Text -------------------------------------------------------------------
  // The next line into `buf` as a NUL-terminated text of at most maxLen - 1
  // bytes; the rest of a longer line is passed over.  A line ends at CR,
  // CR LF, NUL or the end of the text.
  virtual void ReadLineZ(char* buf, std::uint16_t maxLen);
  // The next line, up to 255 bytes.
  virtual void ReadLine(ShortStr& s);
  // Writes the bytes of a NUL-terminated text, then CR.
  virtual void WriteLineZ(const char* z);
  virtual void WriteLine(const ShortStr& s);
  virtual bool TextEnd();
  virtual void SeekText(std::int32_t pos);
  virtual std::int32_t TextPos();
  virtual std::int32_t TextSize();
  // The text ends at the text position.
  virtual void TruncateText();
  virtual void ReadText(std::uint16_t count, void* buf);
  virtual void WriteText(std::uint16_t count, const void* buf);

  // --- Header -----------------------------------------------------------------
  virtual bool TestAttr(std::uint32_t mask);
  virtual void SetAttr(std::uint32_t mask, bool on);
  virtual void GetDateWritten(MsgDateTime& dt);
  virtual void GetDateArrived(MsgDateTime& dt);
  virtual void SetDateWritten(const MsgDateTime& dt);
  virtual void SetDateArrived(const MsgDateTime& dt);
  virtual bool WriteMsg();
  virtual bool WriteMsgHeader();

  // --- Kludge lines -------------------------------------------------------------
  // The first line of the text whose leading bytes equal `name`, into `buf`
  // (at most maxLen - 1 bytes).  Remembers where the line begins and ends.
  virtual bool FindKludgeZ(const char* name, char* buf, std::uint16_t maxLen);
  // FindKludgeZ with a 255-byte limit (254 bytes of the line).
  virtual bool GetKludge(const ShortStr& name, ShortStr& line);
  // Replaces the line found by `name`, or adds `line` after the leading
  // kludge lines.  The text position is then at the end of the text.
  virtual void SetKludgeZ(const char* name, const char* line);
  virtual void SetKludge(const ShortStr& name, const ShortStr& line);
  virtual void DeleteKludgeZ(const char* name);
  virtual void DeleteKludge(const ShortStr& name);
  // Inserts `line` at KludgeEnd.
  virtual void AddKludgeZ(const char* line);
  virtual void AddKludge(const ShortStr& line);
  virtual MsgStream* GetTextBuf();

  // --- Area flags and more ----------------------------------------------------------
  virtual void SetAreaFlag(std::uint32_t mask, bool on);
  // True when every bit of mask is set.
  virtual bool TestAreaFlag(std::uint32_t mask);
  virtual void ParseOrigKludge(const ShortStr& line, FtnAddress& a);
  virtual void ParseDestKludge(const ShortStr& line, FtnAddress& a);
  virtual bool CreateMsg();
  virtual bool DeleteMsg();
  virtual std::int32_t GetLastRead(std::int32_t user);
  virtual void SetLastRead(std::int32_t user, std::int32_t num);
  // 0 netmail, 1 echomail, 2 local.
  virtual void SetAreaKind(int kind);
  // " * Origin: " + text + " (" + address + ")", the text cut so that the
  // line has at most 79 characters.
  virtual void WriteOrigin(const ShortStr& text, const FtnAddress& a);
  // Start of the first ordinary line after the first run of kludge lines,
  // or the end of the text.
  virtual std::int32_t KludgeEnd();
  // Replaces (and destroys) the owned text; nullptr for none.
  virtual void SetTextBuf(std::unique_ptr<MsgStream> stream);
  virtual void SetError(std::int32_t code);
  virtual std::int32_t GetError();
  virtual void SetOpen(bool open);
  virtual bool IsOpen();
  virtual void SetCurrent(std::int32_t num);
  virtual void SetBasePath(const ShortStr& path);
  virtual ShortStr GetBasePath();

  // Both dates := now.
  void SetDatesNow();

  // An area opened after SetReadOnly(true) is read only: its files are
  // opened for reading (a Squish or JAM base shares them with other
  // readers and still denies writers), so nothing can write a byte into
  // them; every store (CreateMsg, WriteMsg, WriteMsgHeader, DeleteMsg,
  // SetLastRead) is refused.  For looking at another program's area.
  void SetReadOnly(bool on) { read_only_ = on; }
  bool ReadOnly() const { return read_only_; }

  // Why the last OpenArea of a Squish or JAM base failed: the error number
  // of the file that did not open or is missing (0 when the files opened
  // and something else failed, as a damaged header), and whether another
  // program holds the area (the open may work when tried again later).
  std::int32_t OpenFailCode() const { return open_fail_code_; }
  bool OpenFailHeld() const { return open_fail_held_; }
  void SetOpenFailure(std::int32_t code, bool held) {
    open_fail_code_ = code;
    open_fail_held_ = held;
  }
  // The failure of a stream that did not open.
  void SetOpenFailure(const MsgStream* s) {
    SetOpenFailure(s ? s->Status : 2, s && s->Held);
  }

 protected:
  // In a netmail area, the INTL line of `orig` and the destination
  // GetDestAddr gives, and the FMPT line of orig's point (none for point 0).
  void WriteNetmailOrigin(const FtnAddress& orig);

  std::int32_t FoundLineStart = 0;
  std::int32_t FoundLineEnd = 0;
  std::int32_t ErrorCode = 0;
  bool OpenFlag = false;
  std::uint32_t AreaFlags = 0;
  std::int32_t CurMsg = 0;
  ShortStr BasePath;

 private:
  std::int32_t open_fail_code_ = 0;
  bool open_fail_held_ = false;
  bool read_only_ = false;
  void ScanAddrs(FtnAddress* orig, FtnAddress* dest);
  // The INTL line of `dest` and `orig`, and the point line `pointKludge`
  // (FMPT or TOPT) of `point`, removed for point 0.
  void SetIntlLines(const FtnAddress& dest, const FtnAddress& orig, const char* pointKludge,
                    std::int16_t point);
  // Replaces the text from `from` to `to` by `line` plus CR (no line when
  // `line` is null), keeping what follows.
  void ReplaceRange(std::int32_t from, std::int32_t to, const char* line);
  void WriteBytes(const char* p, std::size_t n);

  MsgStream* text_ = nullptr;  // TextBuf
  bool owns_text_ = false;
};

#endif  // MORVELT_MSGBASE_MSGBASE_H_
