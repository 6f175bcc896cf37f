// MsgDirBase: a message area stored as a directory of numbered message
// files (FTS-0001 stored messages): a 190-byte header, the text, one NUL.
//
// The directory is listed once when the area is opened; new messages take
// the next number above the highest, but never 1 (tossers keep 1.MSG as the
// area's high-water mark and never export it), so the first message of an
// empty area is 2.  New files are named "N.msg" on POSIX
// ("N.MSG" on Win32); every open finds a message file in any letter case.
// Zones and points live in the INTL, FMPT, TOPT and MSGID lines of the text.
//
// A new message is either stored whole or not at all: when a write, the
// flush to disk or the closing of its file fails, or when it is closed
// without ever being stored, its file is removed, so a tosser never finds a
// truncated or empty message file.
#ifndef MORVELT_MSGBASE_MSGDIR_H_
#define MORVELT_MSGBASE_MSGDIR_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "msgbase/msgbase.h"
#include "msgbase/msgdir_format.h"

class MsgDirBase : public MsgBase {
 public:
  // Message numbers 1..kMaxMsgs - 1 can be marked as existing.
  static constexpr std::int32_t kMaxMsgs = 61440;
  // Error codes.
  static constexpr std::int32_t kErrNoDir = 0x1000;
  static constexpr std::int32_t kErrNoMsg = 0x1001;
  static constexpr std::int32_t kErrOpen = 0x1002;
  static constexpr std::int32_t kErrNotOpen = 0x1003;
  static constexpr std::int32_t kErrWrite = 0x1004;  // a store failed

  MsgDirBase();
  // Closes the open message and the area.
  ~MsgDirBase() override;

  bool OpenArea(const ShortStr& path) override;
  // Creates the directories when missing; always true.
  bool CreateArea(const ShortStr& path) override;
  bool AreaExists(const ShortStr& path) override;
  void CloseArea() override;
  bool MsgExists(std::int32_t num) override;
  // As the root's, without stepping one by one over numbers that can
  // never exist.
  void NextMsg() override;
  void PrevMsg() override;
  std::int32_t GetMsgUid() override;
  void SetMsgUid(std::int32_t uid) override;
  bool OpenMsg() override;
  bool OpenMsgKludges() override;
  // Closes the open message.  A new message that was never stored whole is
  // removed here.  False when no message is open, or when closing its file
  // failed (a new message is then removed).
  bool CloseMsg() override;
  std::int32_t HighMsg() override;
  std::int32_t MsgCount() override;
  void GetFrom(ShortStr& s) override;
  void GetTo(ShortStr& s) override;
  void GetSubject(ShortStr& s) override;
  // Net and node from the header, then the kludge lines; zone 2 when none
  // is given.
  void GetOrigAddr(FtnAddress& a) override;
  void GetDestAddr(FtnAddress& a) override;
  void GetAddrs(FtnAddress& orig, FtnAddress& dest) override;
  // Cut to 35 (From, To) and 71 (Subject) bytes.
  void SetFrom(const ShortStr& s) override;
  void SetTo(const ShortStr& s) override;
  void SetSubject(const ShortStr& s) override;
  void SetOrigAddr(const FtnAddress& a, bool newMsgId) override;
  void SetDestAddr(const FtnAddress& a) override;
  void SetAddrs(const FtnAddress& orig, const FtnAddress& dest, bool newMsgId) override;
  bool TestAttr(std::uint32_t mask) override;
  void SetAttr(std::uint32_t mask, bool on) override;
  void GetDateWritten(MsgDateTime& dt) override;
  void GetDateArrived(MsgDateTime& dt) override;
  void SetDateWritten(const MsgDateTime& dt) override;
  void SetDateArrived(const MsgDateTime& dt) override;
  // Both write, flush to disk and check every step; false (error kErrWrite)
  // when any failed.  A new message is then removed at once; a message
  // that was there before stays as the failed write left it.
  bool WriteMsg() override;
  bool WriteMsgHeader() override;
  bool CreateMsg() override;
  bool DeleteMsg() override;
  std::int32_t GetLastRead(std::int32_t user) override;
  void SetLastRead(std::int32_t user, std::int32_t num) override;

  // The header of the open (or last) message.
  const MsgHeaderRec& Header() const { return header_; }
  // The path of message file n.
  ShortStr MsgFileName(std::int32_t n) const;
  // The attribute word bit of a generic attribute mask (0 when none).
  static std::uint16_t AttrBits(std::uint32_t mask);

 private:
  void Scan();
  void Mark(std::int32_t n);
  void Unmark(std::int32_t n);
  bool OpenFile();
  // After a failed write: false; a new message is removed.
  bool StoreFailed();
  // Closes and removes the file of the new open message and unmarks it.
  void DiscardNewMsg();
  // Gives the new message written under temp_name_ its number.
  bool Publish();

  std::array<std::uint8_t, kMaxMsgs / 8> exists_{};
  std::int32_t count_ = 0;
  std::int32_t high_ = 0;
  std::unique_ptr<MsgStream> msg_file_;
  bool msg_open_ = false;    // a message is open (its file may be gone)
  bool new_msg_ = false;     // the open message was made by CreateMsg
  bool stored_ = false;      // ... and WriteMsg has stored it whole
  std::int32_t open_num_ = 0;  // the number of the open message
  ShortStr temp_name_;         // the new message's name until it is stored
  MsgHeaderRec header_;
};

#endif  // MORVELT_MSGBASE_MSGDIR_H_
