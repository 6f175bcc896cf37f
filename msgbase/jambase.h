// JamBase: a message area in the JAM format.  Four files share the area's
// path: the header file ("jhr": the header info, then message headers with
// their subfields), the index ("jdx": 8 bytes per message), the message
// texts ("jdt") and the last-read records ("jlr").  On POSIX the files are
// created with lower-case extensions, as the FidoNet programs there expect;
// files of an existing area are found in any letter case.
//
// A message's number is BaseMsgNum plus the position of its index record,
// for as long as the area lives: a deleted message keeps its record, marked
// (UserCRC and HdrOffset 0xFFFFFFFF), and its header gets the deleted
// attribute, so other programs' numbers, last-read values and reply links
// stay right.  ActiveMsgs counts the messages that are not deleted.
// Opening and reading change nothing in the files; navigation goes from
// record to record of the index, passing over deleted ones.  The last-read
// file of an existing area may be missing (no last-read values); it is made
// when a value is stored.
//
// In the text of an open message the kludge lines stand first, then the
// body, then the Via, SEEN-BY and PATH lines; the header file keeps them as
// subfields and the text file only the body.  Everything read from the
// files is checked before use: a damaged message fails with the format's
// error code and the area stays usable; an area whose header info cannot be
// right for its files is not opened and nothing is written into it.
//
// Every store (WriteMsg, WriteMsgHeader, DeleteMsg) checks each of its
// writes; one that fails puts the files back as they were before the store
// and reports false.
#ifndef MORVELT_MSGBASE_JAMBASE_H_
#define MORVELT_MSGBASE_JAMBASE_H_

#include <array>
#include <cstdint>
#include <memory>
#include <tuple>
#include <vector>

#include "msgbase/jam_format.h"
#include "msgbase/msgbase.h"
#include "msgbase/storeundo.h"

// Error codes of the format (for diagnostics).
namespace jamerr {
inline constexpr std::int32_t HdrMissing = 0x2000;
inline constexpr std::int32_t IdxMissing = 0x2001;
inline constexpr std::int32_t TxtMissing = 0x2002;
inline constexpr std::int32_t HdrOpen = 0x2003;
inline constexpr std::int32_t IdxOpen = 0x2004;
inline constexpr std::int32_t TxtOpen = 0x2005;
inline constexpr std::int32_t ReadFailure = 0x2006;   // index or header cannot be read there
inline constexpr std::int32_t BadHdrOffset = 0x2007;  // deleted, or no message header there
inline constexpr std::int32_t BadTxtOffset = 0x2008;  // text outside the text file
inline constexpr std::int32_t BadHeaderInfo = 0x2009; // header file too short, wrong signature, numbers past 2^31
inline constexpr std::int32_t HdrCreate = 0x200A;
inline constexpr std::int32_t IdxCreate = 0x200B;
inline constexpr std::int32_t TxtCreate = 0x200C;
inline constexpr std::int32_t LrdMissing = 0x200D;
inline constexpr std::int32_t BadSubfields = 0x200E;  // SubfieldLen or a datlen outside the header
inline constexpr std::int32_t LrdOpen = 0x200F;
// A store could not be written whole; the files were put back as they were.
inline constexpr std::int32_t StoreFailed = 0x2010;
}  // namespace jamerr

class JamBase : public MsgBase {
 public:
  JamBase();
  ~JamBase() override;

  bool OpenArea(const ShortStr& path) override;
  // Creates a new area (all four files, the last-read file empty); an area
  // whose header file exists is opened as it is (its missing index or text
  // file created empty), never replaced.
  bool CreateArea(const ShortStr& path) override;
  // Whether the header, index and text files exist.
  bool AreaExists(const ShortStr& path) override;
  void CloseArea() override;
  bool MsgExists(std::int32_t num) override;

  // Straight along the index, in time that does not depend on BaseMsgNum.
  void SeekMsg(std::int32_t num) override;
  void NextMsg() override;
  void PrevMsg() override;

  std::int32_t GetMsgUid() override;
  void SetMsgUid(std::int32_t uid) override;
  bool OpenMsg() override;
  bool OpenMsgKludges() override;
  bool CloseMsg() override;
  std::int32_t HighMsg() override;
  std::int32_t MsgCount() override;

  void GetFrom(ShortStr& s) override;
  void GetTo(ShortStr& s) override;
  void GetSubject(ShortStr& s) override;
  void GetOrigAddr(FtnAddress& a) override;
  void GetDestAddr(FtnAddress& a) override;
  void GetAddrs(FtnAddress& orig, FtnAddress& dest) override;
  void SetFrom(const ShortStr& s) override;
  void SetTo(const ShortStr& s) override;
  void SetSubject(const ShortStr& s) override;

  bool TestAttr(std::uint32_t mask) override;
  void SetAttr(std::uint32_t mask, bool on) override;
  void GetDateWritten(MsgDateTime& dt) override;
  void GetDateArrived(MsgDateTime& dt) override;
  void SetDateWritten(const MsgDateTime& dt) override;
  void SetDateArrived(const MsgDateTime& dt) override;
  bool WriteMsg() override;
  bool WriteMsgHeader() override;

  bool CreateMsg() override;
  bool DeleteMsg() override;
  std::int32_t GetLastRead(std::int32_t user) override;
  void SetLastRead(std::int32_t user, std::int32_t num) override;

  // The header info as held in memory (every store writes it).
  const jam::HeaderInfo& HeaderInfo() const { return info_; }
  // The fixed header of the open message.
  const jam::MsgHeader& MessageHeader() const { return msg_; }

 private:
  bool AllStreams() const { return hdr_ && idx_ && txt_; }
  void ResetAll();
  void DropStreams();
  // The name of one of the area's files: the base path plus the extension
  // (AreaFileName).
  ShortStr FileName(std::string_view ext) const;
  // Header info read from the header file and checked against the files.
  bool LoadHeaderInfo();
  // The end of opening or making the area: open on err 0, else the error
  // set, the files closed and the base path cleared.
  bool FinishOpen(std::int32_t err);
  bool ReadMsg(bool withBody);
  std::int64_t Records() const;
  // The index record of message `num`, when it lies inside the index.
  bool ReadIndexRec(std::int32_t num, jam::IndexRec& rec);
  // Reads the message header at `off` of the header file with its
  // subfields (which point into `buf`), checking that all of it and its
  // text lie inside their files; 0, or the error code of what is wrong.
  int ReadMsgHeaderAt(std::int64_t off, std::vector<std::uint8_t>& buf, jam::MsgHeader& head,
                      std::vector<jam::Subfield>& subs);
  // The position of the first record from `rel` on (step 1) or back (step
  // -1) that is not deleted; -1 when there is none.
  std::int64_t FindLive(std::int64_t rel, int step);
  // The number of index position `rel`.
  std::int64_t NumberOf(std::int64_t rel) const;
  // The last-read file: opened for reading, or with `make` for reading
  // and writing (made when missing); null when it cannot be had.
  std::unique_ptr<MsgStream> OpenLastRead(bool make);
  // The first last-read record of `user` and its offset; without one, the
  // offset where a new record goes.
  bool FindLastRead(MsgStream& lrd, std::int32_t user, jam::LastReadRec& rec, std::int64_t& at);
  // The area and message state a store changes in memory, put back with
  // the files when the store fails.
  auto StoreState() {
    return std::tie(info_, msg_, idx_rec_, idx_pos_, hdr_offset_, text_offset_, text_len_, CurMsg,
                    orig_, dest_, live_, unstored_);
  }
  // Begins a store over the header, index and text files.
  StoreTransaction BeginStore() {
    return StoreTransaction(undo_, {hdr_.get(), idx_.get(), txt_.get()}, StoreState());
  }
  // Ends a store (StoreTransaction::End) that did all its steps when `ok`:
  // the header info is written with ModCounter one up first; a failed
  // store sets StoreFailed.
  bool FinishStore(StoreTransaction& store, bool ok);
  bool StoreMessage();

  std::int32_t text_offset_ = 0;
  std::int32_t text_len_ = 0;
  jam::HeaderInfo info_;
  std::int32_t hdr_offset_ = 0;
  jam::IndexRec idx_rec_;
  std::int32_t idx_pos_ = 0;
  FtnAddress orig_, dest_;
  ShortStr from_, to_, subject_;
  jam::MsgHeader msg_;
  std::unique_ptr<MsgStream> hdr_, idx_, txt_;
  // What the store under way changed in the files.
  StoreUndo undo_;
  // The number of index records that are not deleted; -1 until counted.
  std::int64_t live_ = -1;

  // A message made by CreateMsg and not stored yet: its record goes at the
  // end of the index when it is stored.
  bool unstored_ = false;
  // The open message was read and its text has no MSGID line: its origin
  // comes from the header before the kludge lines are applied.
  bool origin_from_header_ = false;
  // The open message was read: its destination is the header's before the
  // kludge lines are applied.
  bool dest_from_header_ = false;
};

#endif  // MORVELT_MSGBASE_JAMBASE_H_
