// SquishBase: a message area in the Squish format.
//
// The area is named by a path without extension; a "." is added unless the
// path ends with one, and the three files are that text plus "SQD" (data:
// base header and frames), "SQI" (index) and "SQL" (last-read).  New files
// get lower-case extensions on POSIX systems; existing ones are found in any
// letter case.
// Record layouts are in squish_format.h.
//
// The index is the first num_msg records of the index file; records after
// them (other programs leave blank ones there) are no messages, and a new
// message's record goes at position num_msg.  A message counts in num_msg
// once its record is stored.
//
// Every store (WriteMsg, WriteMsgHeader, DeleteMsg) checks each of its
// writes; one that fails puts both files back as they were before the store
// and reports false.
//
// Message numbers that cross the MsgBase interface (CurMsg, SeekMsg,
// MsgExists, HighMsg) are UMSGIDs, the lasting numbers the base header
// hands out, not positions in the area.  GetMsgUid and SetMsgUid deal in
// byte positions of index records.
//
// While the area is open both files are held with the sharing that denies
// other writers.  Everything read from the files is checked against their
// sizes before use: OpenArea refuses a base header that cannot belong to its
// data file, a damaged frame makes OpenMsg fail with a format error code,
// and walks along the frame chains stop at a frame already visited or one
// that is not where the chain says, so a damaged area never makes an
// operation read out of bounds or run forever.
#ifndef MORVELT_MSGBASE_SQUISH_H_
#define MORVELT_MSGBASE_SQUISH_H_

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>

#include "msgbase/msgbase.h"
#include "msgbase/squish_format.h"
#include "msgbase/storeundo.h"

class SquishBase : public MsgBase {
 public:
  // Error codes (GetError).
  static constexpr std::int32_t kErrNoDataFile = 0x3000;
  static constexpr std::int32_t kErrNoIndexFile = 0x3001;
  static constexpr std::int32_t kErrOpenData = 0x3002;
  static constexpr std::int32_t kErrOpenIndex = 0x3003;
  // OpenArea refuses the area: the data file is shorter than its header.
  static constexpr std::int32_t kErrShortData = 0x3004;
  // OpenArea refuses the area: len or sz_sqhdr is not what the format fixes.
  static constexpr std::int32_t kErrBadHeader = 0x3005;
  // OpenArea refuses the area: a frame offset of the base header (or
  // end_frame) lies outside the data file.
  static constexpr std::int32_t kErrBadFrameOffset = 0x3006;
  // Wrong frame id, not a message frame, or lengths that do not fit.
  static constexpr std::int32_t kErrBadFrame = 0x3007;
  // A frame header cannot be sought, read or written where it should be.
  static constexpr std::int32_t kErrFrameIo = 0x3008;
  static constexpr std::int32_t kErrCreateData = 0x3009;
  static constexpr std::int32_t kErrCreateIndex = 0x300A;
  // A store could not be written whole; the area's files were put back as
  // they were before it.
  static constexpr std::int32_t kErrStore = 0x300B;

  // File modes: create, open read-write, read, write; each denies other
  // writers.
  static constexpr std::int32_t kModeCreate = kShareDenyWrite | kStreamCreate;
  static constexpr std::int32_t kModeReadWrite = kShareDenyWrite | kStreamReadWrite;
  static constexpr std::int32_t kModeRead = kShareDenyWrite | kStreamRead;
  static constexpr std::int32_t kModeWrite = kShareDenyWrite | kStreamWrite;

  SquishBase();
  // Closes the area.
  ~SquishBase() override;

  bool OpenArea(const ShortStr& path) override;
  // Makes both files anew (existing ones are emptied) and opens them.
  bool CreateArea(const ShortStr& path) override;
  bool AreaExists(const ShortStr& path) override;
  // Releases both files (every store has written the base header already).
  void CloseArea() override;
  bool MsgExists(std::int32_t num) override;

  void SeekMsg(std::int32_t num) override;
  void NextMsg() override;
  void PrevMsg() override;
  bool MsgFound() override;
  std::int32_t GetMsgUid() override;
  void SetMsgUid(std::int32_t pos) override;

  bool OpenMsg() override;
  bool OpenMsgKludges() override;
  bool CloseMsg() override;
  std::int32_t HighMsg() override;
  std::int32_t MsgCount() override;

  void GetFrom(ShortStr& s) override;
  void GetTo(ShortStr& s) override;
  void GetSubject(ShortStr& s) override;
  // Cleared, then the address kludges of the text; the header's own
  // address fields are not read.
  void GetOrigAddr(FtnAddress& a) override;
  void GetDestAddr(FtnAddress& a) override;
  void GetAddrs(FtnAddress& orig, FtnAddress& dest) override;
  // Longer texts are cut to 35 (names) and 71 (subject) bytes.
  void SetFrom(const ShortStr& s) override;
  void SetTo(const ShortStr& s) override;
  void SetSubject(const ShortStr& s) override;

  bool TestAttr(std::uint32_t mask) override;
  void SetAttr(std::uint32_t mask, bool on) override;
  void GetDateWritten(MsgDateTime& dt) override;
  void GetDateArrived(MsgDateTime& dt) override;
  void SetDateWritten(const MsgDateTime& dt) override;
  void SetDateArrived(const MsgDateTime& dt) override;
  // Stores the open message: in its own frame when it still fits, else in
  // the first free frame that fits, else at the end of the data file.
  bool WriteMsg() override;
  // Rewrites the message header of a stored message in place; false for a
  // message that has no frame yet.
  bool WriteMsgHeader() override;

  bool CreateMsg() override;
  // Deletes the current message; its frame joins the free chain.
  bool DeleteMsg() override;
  std::int32_t GetLastRead(std::int32_t user) override;
  void SetLastRead(std::int32_t user, std::int32_t num) override;

 private:
  // The file of the open area with the extension `ext` (AreaFileName).
  ShortStr FileName(std::string_view ext);
  void DropStreams();
  // The area's files are open and its base header held: the area is open,
  // at its start, with no message in hand.
  bool Opened();
  bool HeaderFitsFile(std::int64_t data_size);

  std::int64_t DataSize();
  std::int64_t IndexSize();
  // `size` is the data file's size when the caller knows it, else -1.
  bool ReadData(std::int64_t pos, void* buf, std::size_t n, std::int64_t size = -1);
  bool WriteData(std::int64_t pos, const void* buf, std::size_t n);

  // Frame headers.  ReadFrame fails silently for offset 0 and with
  // kErrFrameIo for one that is not inside the data file.  ReadChainFrame
  // also wants the frame id and the given frame type: a chain that leads
  // anywhere else counts as ending there.
  bool ReadFrame(std::uint32_t ofs, squish::FrameHeader* f, std::int64_t size = -1);
  bool ReadChainFrame(std::uint32_t ofs, std::uint16_t type, squish::FrameHeader* f,
                      std::int64_t size = -1);
  void WriteFrame(std::uint32_t ofs, const squish::FrameHeader& f);
  void WriteBaseHeader();
  // Takes frame `ofs` (header `f`) out of the message or free chain.
  void Unlink(std::uint32_t ofs, const squish::FrameHeader& f, std::uint16_t type);
  // Puts frame `ofs` at the end of the free chain and writes its header.
  void AppendFree(std::uint32_t ofs, squish::FrameHeader f);
  // The first free frame with room for `length` bytes, unlinked from the
  // free chain; 0 when none.
  std::uint32_t TakeFreeFrame(std::uint32_t length, squish::FrameHeader* f);

  // The number of index records that are messages: num_msg, or fewer when
  // the index file holds fewer whole records.
  std::int64_t IndexCount();
  bool ReadIndex(std::int64_t pos, squish::IndexRecord* r);
  // The first record at or after (step 12) or at or before (step -12)
  // byte `pos` that names a frame; false when there is none.
  bool FindRecord(std::int64_t pos, std::int64_t step, squish::IndexRecord* r, std::int64_t* at);
  // Navigation found the index record at byte `pos`: it becomes current.
  void MakeCurrent(std::int64_t pos, const squish::IndexRecord& r);
  // Navigation found nothing: no current message, no current record.
  void NoCurrent();
  // Whether a walk may stop at the index record (its UMSGID can be a
  // message number).
  static bool Walkable(const squish::IndexRecord& r);
  // The highest walkable UMSGID in the index (0 when there is none).
  std::uint32_t HighestWalkable();
  bool LoadMessage(bool with_body);
  std::string TextBytes();
  // The message and area state a store changes in memory, put back with
  // the files when the store fails.
  auto StoreState() {
    return std::tie(idx_, index_pos_, msg_idx_, msg_pos_, frame_, frame_ofs_, new_msg_, unstored_,
                    base_, msg_, CurMsg);
  }
  // Begins a store over both files.
  StoreTransaction BeginStore() {
    return StoreTransaction(undo_, {data_.get(), index_.get()}, StoreState());
  }
  // Ends a store (StoreTransaction::End); a failed one sets kErrStore.
  bool FinishStore(StoreTransaction& store, bool ok);
  bool StoreMessage();

  // Navigation: the current index record and its byte position.
  squish::IndexRecord idx_;
  std::int32_t index_pos_ = 0;
  // The open message: its index record and where it is (or goes) in the
  // index, kept apart from navigation so that moving about while a message
  // is open never makes WriteMsg store it over another message's record.
  squish::IndexRecord msg_idx_;
  std::int32_t msg_pos_ = 0;
  squish::FrameHeader frame_;
  std::uint32_t frame_ofs_ = 0;  // 0: the message has no frame yet
  bool new_msg_ = false;
  // Made by CreateMsg and not stored yet: its record goes at the end of
  // the index and counts in num_msg once stored.
  bool unstored_ = false;
  squish::BaseHeader base_;
  squish::MsgHeader msg_;
  std::unique_ptr<MsgStream> data_;
  std::unique_ptr<MsgStream> index_;
  // What the store under way changed in the files.
  StoreUndo undo_;
};

#endif  // MORVELT_MSGBASE_SQUISH_H_
