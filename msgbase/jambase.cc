/*
 * Keeps a JAM message area on disk as four files that share a base path. The header file holds the
 * header info, then the message headers with their subfields; the index holds fixed records that
 * point each message number at a header offset. The text file holds the bodies, and the last-read
 * file holds per-user records and is opened anew on each call. OpenArea or CreateArea opens the
 * first three streams and loads the header info; a message number is BaseMsgNum plus its record's
 * position in the index. ReadMsg turns a header's subfields into fields and kludge lines in a
 * memory text buffer, and StoreMessage reverses this, writing text, header and index record
 * through undo_ inside a store that FinishStore ends.
 */
#include "msgbase/jambase.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "msgbase/areakind.h"
#include "text/files.h"
#include "text/strings.h"

namespace {

// Header, index and text files are held so that no other program writes
// them while the area is open; the last-read file is shared.
constexpr std::int32_t kModeCreate = kStreamCreate | kShareDenyWrite;
constexpr std::int32_t kModeOpen = kStreamReadWrite | kShareDenyWrite;
constexpr std::int32_t kModeRead = kStreamRead | kShareDenyWrite;

using areafile::kJamHeader;
using areafile::kJamIndex;
using areafile::kJamLastRead;
using areafile::kJamText;

// Offsets and message numbers are kept at or below this so they fit the signed 32-bit members and
// numbers.
constexpr std::int64_t kMaxInt32 = std::numeric_limits<std::int32_t>::max();
// Bytes copied per ReadText call in StoreMessage; this fits the 16-bit length ReadText takes.
constexpr std::size_t kChunk = 32768;

// Converts a date to the unsigned 32-bit stamp the records hold by reinterpreting the signed Unix
// value bit for bit; t starts at 0.
std::uint32_t ToStamp(const MsgDateTime& dt) {
  std::int32_t t = 0;
  MsgDateToUnix(t, dt);
  return static_cast<std::uint32_t>(t);
}

}  // namespace

// Starts with an empty base path and no current message.
JamBase::JamBase() {
  SetBasePath(ShortStr());
  SetCurrent(0);
}

// CloseMsg drops the text buffer first, then CloseArea releases the files.
JamBase::~JamBase() {
  CloseMsg();
  CloseArea();
}

ShortStr JamBase::FileName(std::string_view ext) const { return AreaFileName(BasePath, ext); }

// Clears the status of each open stream so that later reads and writes start clean.
void JamBase::ResetAll() {
  for (MsgStream* s : {hdr_.get(), idx_.get(), txt_.get()})
    if (s) s->ResetStatus();
}

// Releases the three area streams and forgets what came from them: the header info, any pending
// new message, and the cached live count, which -1 marks as not yet counted.
void JamBase::DropStreams() {
  hdr_.reset();
  idx_.reset();
  txt_.reset();
  info_.Clear();
  unstored_ = false;
  live_ = -1;
}

// Counts whole index records only: a trailing partial record is dropped by the division, and a
// missing index or a non-positive size gives 0.
std::int64_t JamBase::Records() const {
  std::int64_t size = idx_ ? idx_->GetSize() : 0;
  return size > 0 ? size / static_cast<std::int64_t>(jam::kIndexRecSize) : 0;
}

// --- Area ---------------------------------------------------------------------

bool JamBase::LoadHeaderInfo() {
  // The header info is read from offset 0 of the header file. A file shorter than that block is
  // damaged, not empty.
  std::int64_t size = hdr_->GetSize();
  if (size < static_cast<std::int64_t>(jam::kHeaderInfoSize)) {
    SetError(jamerr::BadHeaderInfo);
    return false;
  }
  if (!ReadStreamAt(*hdr_, 0, info_.bytes.data(), jam::kHeaderInfoSize)) {
    SetError(jamerr::ReadFailure);
    return false;
  }
  // Every message number must be a signed 32-bit number.
  std::int64_t base = info_.BaseMsgNum();
  // For example, BaseMsgNum 0x7FFFFF00 with 0x200 records reaches 0x80000100 and is refused.
  if (!info_.SignatureOk() || base + Records() > kMaxInt32) {
    SetError(jamerr::BadHeaderInfo);
    return false;
  }
  // Once the header loads, stream status is cleared and MsgCount must scan the index again.
  ResetAll();
  live_ = -1;
  return true;
}

bool JamBase::OpenArea(const ShortStr& path) {
  // An area already open is closed first; DropStreams also clears anything a failed earlier open
  // left behind.
  if (hdr_) CloseArea();
  DropStreams();
  SetBasePath(DottedAreaPath(path));
  struct {
    std::string_view ext;
    std::int32_t err;
  } const files[] = {{kJamHeader, jamerr::HdrMissing},
                     {kJamIndex, jamerr::IdxMissing},
                     {kJamText, jamerr::TxtMissing}};
  // The open-failure value is reset before the checks. A missing file sets it to 2 and reports
  // which of the three is absent, before any stream is opened.
  SetOpenFailure(0, false);
  for (const auto& f : files)
    if (!FileExists(FileName(f.ext))) {
      SetOpenFailure(2, false);
      SetError(f.err);
      return false;
    }
  std::int32_t err = 0;
  const std::int32_t mode = ReadOnly() ? kModeRead : kModeOpen;
  // The streams open in the order header, index, text. The first that fails stops the rest and
  // records its own stream's failure, and the header info is loaded only after all three open.
  if (!StreamOpened(hdr_ = NewFileStream(FileName(kJamHeader), mode)))
    err = jamerr::HdrOpen, SetOpenFailure(hdr_.get());
  else if (!StreamOpened(idx_ = NewFileStream(FileName(kJamIndex), mode)))
    err = jamerr::IdxOpen, SetOpenFailure(idx_.get());
  else if (!StreamOpened(txt_ = NewFileStream(FileName(kJamText), mode)))
    err = jamerr::TxtOpen, SetOpenFailure(txt_.get());
  if (err == 0 && !LoadHeaderInfo()) err = GetError();
  return FinishOpen(err);
}

// Opens the last-read file for one call; the caller owns the stream. An existing file opens
// read-write when make is set, else read-only. A missing file is created only when make is set;
// otherwise LrdOpen is set and null is returned.
std::unique_ptr<MsgStream> JamBase::OpenLastRead(bool make) {
  // Shared with other programs: no sharing bits.
  std::unique_ptr<MsgStream> s;
  if (FileExists(FileName(kJamLastRead)) &&
      StreamOpened(s = NewFileStream(FileName(kJamLastRead), make ? kStreamReadWrite : kStreamRead)))
    return s;
  if (make && !FileExists(FileName(kJamLastRead)) &&
      StreamOpened(s = NewFileStream(FileName(kJamLastRead), kStreamCreate)))
    return s;
  SetError(jamerr::LrdOpen);
  return nullptr;
}

// On error, every stream is released and the base path cleared, so the base looks never opened;
// only success marks the area open.
bool JamBase::FinishOpen(std::int32_t err) {
  if (err != 0) {
    SetError(err);
    DropStreams();
    SetBasePath(ShortStr());
    return false;
  }
  SetOpen(true);
  return true;
}

bool JamBase::CreateArea(const ShortStr& path) {
  if (hdr_) CloseArea();
  DropStreams();
  SetBasePath(DottedAreaPath(path));
  // The parent directories are made before any file is created.
  ForceDirs(ParentDir(path));

  std::int32_t err = 0;
  if (FileExists(FileName(kJamHeader))) {
    // An existing area keeps its messages: it is opened, and only files
    // that are missing are made.
    auto openOrMake = [&](std::string_view ext, std::int32_t openErr, std::int32_t makeErr) {
      if (FileExists(FileName(ext))) {
        auto s = NewFileStream(FileName(ext), kModeOpen);
        if (!StreamOpened(s)) err = openErr;
        return s;
      }
      auto s = NewFileStream(FileName(ext), kModeCreate);
      if (!StreamOpened(s)) err = makeErr;
      return s;
    };
    // An existing header file must open; it is never made again over the old one.
    if (!StreamOpened(hdr_ = NewFileStream(FileName(kJamHeader), kModeOpen))) err = jamerr::HdrOpen;
    if (err == 0) idx_ = openOrMake(kJamIndex, jamerr::IdxOpen, jamerr::IdxCreate);
    if (err == 0) txt_ = openOrMake(kJamText, jamerr::TxtOpen, jamerr::TxtCreate);
    if (err == 0 && !LoadHeaderInfo()) err = GetError();
  } else {
    if (!StreamOpened(hdr_ = NewFileStream(FileName(kJamHeader), kModeCreate)))
      err = jamerr::HdrCreate;
    else if (!StreamOpened(idx_ = NewFileStream(FileName(kJamIndex), kModeCreate)))
      err = jamerr::IdxCreate;
    else if (!StreamOpened(txt_ = NewFileStream(FileName(kJamText), kModeCreate)))
      err = jamerr::TxtCreate;
    // A new area gets an empty last-read file too (one already there is
    // kept): some JAM programs open no area without one.
    else if (!FileExists(FileName(kJamLastRead)) &&
             !StreamOpened(NewFileStream(FileName(kJamLastRead), kStreamCreate)))
      err = jamerr::LrdOpen;
    // A new header file gets fresh header info stamped now, written through undo_ and flushed.
    // live_ is 0 because the index is empty, and undo_ must be told its three streams before the
    // first write.
    if (err == 0) {
      MsgDateTime now;
      GetMsgNow(now);
      info_ = jam::HeaderInfo::New(ToStamp(now));
      undo_.Begin({hdr_.get(), idx_.get(), txt_.get()});
      undo_.Write(*hdr_, 0, info_.bytes.data(), jam::kHeaderInfoSize);
      if (!undo_.Flush()) err = jamerr::HdrCreate;
      live_ = 0;
      ResetAll();
    }
  }
  return FinishOpen(err);
}

// Swaps BasePath only for the three existence checks and then restores it, so an open area's file
// names are unchanged. Returns true only when header, index and text all exist.
bool JamBase::AreaExists(const ShortStr& path) {
  ShortStr saved = BasePath;
  BasePath = DottedAreaPath(path);
  bool all = FileExists(FileName(kJamHeader)) && FileExists(FileName(kJamIndex)) &&
             FileExists(FileName(kJamText));
  BasePath = saved;
  return all;
}

void JamBase::CloseArea() {
  // Does nothing unless all the area streams are open.
  if (!AllStreams()) return;
  // Every store has written the header info; the files are only released.
  CloseMsg();
  DropStreams();
  SetOpen(false);
}

// A number maps to record position num - BaseMsgNum. For example, with base 1, number 5 reads
// bytes 32 to 39. Numbers below the base or past the last record give false without a read.
bool JamBase::ReadIndexRec(std::int32_t num, jam::IndexRec& rec) {
  if (!idx_) return false;
  std::int64_t rel = static_cast<std::int64_t>(num) - info_.BaseMsgNum();
  if (rel < 0 || rel >= Records()) return false;
  std::uint8_t b[jam::kIndexRecSize];
  if (!ReadStreamAt(*idx_, rel * static_cast<std::int64_t>(jam::kIndexRecSize), b, sizeof b)) return false;
  rec = jam::IndexRec::Decode(b);
  return true;
}

// Reads and checks the message header at off and its subfields, returning 0 or a jamerr code. The
// Subfields point into buf, so buf must outlive subs.
int JamBase::ReadMsgHeaderAt(std::int64_t off, std::vector<std::uint8_t>& buf, jam::MsgHeader& head,
                             std::vector<jam::Subfield>& subs) {
  // The message header: inside the header file, after the header info, and
  // signed.
  const std::int64_t hdrSize = hdr_->GetSize();
  // The offset must also leave room for the whole fixed header before the file's end.
  if (off > kMaxInt32 || off < static_cast<std::int64_t>(jam::kHeaderInfoSize) ||
      off + static_cast<std::int64_t>(jam::kMsgHeaderSize) > hdrSize)
    return jamerr::BadHdrOffset;
  // Reads at most the fixed header plus kSubfieldRoom bytes, and fewer near the file's end.
  // Subfields that lie beyond what is read are passed over by WalkSubfields, not reported.
  buf.resize(static_cast<std::size_t>(
      std::min<std::int64_t>(jam::kMsgHeaderSize + jam::kSubfieldRoom, hdrSize - off)));
  if (!ReadStreamAt(*hdr_, off, buf.data(), buf.size())) return jamerr::ReadFailure;
  std::memcpy(head.bytes.data(), buf.data(), jam::kMsgHeaderSize);
  if (!head.SignatureOk()) return jamerr::BadHdrOffset;
  // SubfieldLen may not claim more bytes than follow the fixed header in the file.
  if (head.SubfieldLen() > hdrSize - off - static_cast<std::int64_t>(jam::kMsgHeaderSize))
    return jamerr::BadSubfields;
  subs.clear();
  if (jam::WalkSubfields(buf.data() + jam::kMsgHeaderSize, buf.size() - jam::kMsgHeaderSize,
                         head.SubfieldLen(), subs) != jam::WalkResult::Ok)
    return jamerr::BadSubfields;
  // The text: inside the text file.
  const std::int64_t txtSize = txt_->GetSize();
  const std::int64_t txtOff = head.TxtOffset();
  const std::int64_t txtLen = head.TxtLen();
  // The text's offset and end, computed in 64 bits so they cannot wrap, must lie inside the text
  // file. For example, offset 100 with length 50 in a 120-byte file fails.
  if (txtOff > txtSize || txtOff + txtLen > txtSize || txtOff > kMaxInt32) return jamerr::BadTxtOffset;
  return 0;
}

bool JamBase::MsgExists(std::int32_t num) {
  jam::IndexRec rec;
  return AllStreams() && ReadIndexRec(num, rec) && !rec.Deleted();
}

std::int64_t JamBase::NumberOf(std::int64_t rel) const {
  return static_cast<std::int64_t>(info_.BaseMsgNum()) + rel;
}

// Finds the nearest live index position from rel in the direction of step (+1 or -1), or -1 when
// there is none or a read fails. It reads up to 1024 records at a time, forward chunks starting at
// rel and backward chunks ending at it, so each record is read once.
std::int64_t JamBase::FindLive(std::int64_t rel, int step) {
  constexpr std::int64_t kRecsPerChunk = 1024;
  const std::int64_t n = Records();
  if (!idx_ || n == 0) return -1;
  // Number 0 means "no message": a record of that number (BaseMsgNum 0)
  // cannot be made current and is passed over.
  const std::int64_t first = std::max<std::int64_t>(0, 1 - static_cast<std::int64_t>(info_.BaseMsgNum()));
  // A forward walk that starts below the first usable position begins there; a backward walk that
  // starts past the last record begins at the last one. For example, BaseMsgNum 0 makes first 1,
  // while base 5 makes it 0.
  if (step > 0) rel = std::max(rel, first);
  if (step < 0) rel = std::min(rel, n - 1);
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(kRecsPerChunk) * jam::kIndexRecSize);
  while (rel >= first && rel < n) {
    // The chunk that holds `rel`, read in the direction of the walk.
    std::int64_t lo = step > 0 ? rel : std::max(first, rel - kRecsPerChunk + 1);
    std::int64_t hi = step > 0 ? std::min(n, rel + kRecsPerChunk) : rel + 1;
    if (!ReadStreamAt(*idx_, lo * static_cast<std::int64_t>(jam::kIndexRecSize), chunk.data(),
                      static_cast<std::size_t>(hi - lo) * jam::kIndexRecSize))
      return -1;
    for (; rel >= lo && rel < hi; rel += step) {
      const std::uint8_t* p = &chunk[static_cast<std::size_t>(rel - lo) * jam::kIndexRecSize];
      if (!jam::IndexRec::Decode(p).Deleted()) return rel;
    }
  }
  return -1;
}

// Lands on num, or on the next live message above it when num is deleted or absent; with none, the
// current number becomes 0.
void JamBase::SeekMsg(std::int32_t num) {
  std::int64_t rel = FindLive(static_cast<std::int64_t>(num) - info_.BaseMsgNum(), 1);
  SetCurrent(rel < 0 ? 0 : Clamp32(NumberOf(rel)));
}

void JamBase::NextMsg() {
  // Searching from CurMsg + 1 still works when the current message has just been deleted.
  std::int64_t rel = FindLive(static_cast<std::int64_t>(CurMsg) + 1 - info_.BaseMsgNum(), 1);
  SetCurrent(rel < 0 ? 0 : Clamp32(NumberOf(rel)));
}

void JamBase::PrevMsg() {
  std::int64_t rel = FindLive(static_cast<std::int64_t>(CurMsg) - 1 - info_.BaseMsgNum(), -1);
  SetCurrent(rel < 0 ? 0 : Clamp32(NumberOf(rel)));
}

// --- Navigation and reading -------------------------------------------------------

std::int32_t JamBase::GetMsgUid() { return CurrentMsg(); }

void JamBase::SetMsgUid(std::int32_t uid) { SetCurrent(uid); }

// Gives the highest live number, or BaseMsgNum - 1 when none is live (0 for base 1).
std::int32_t JamBase::HighMsg() {
  std::int64_t rel = FindLive(Records() - 1, -1);
  return Clamp32(rel < 0 ? NumberOf(0) - 1 : NumberOf(rel));
}

std::int32_t JamBase::MsgCount() {
  // Counts live records once, 4096 at a time, and keeps the count in live_, which stores and
  // deletes then adjust without a rescan.
  if (live_ < 0 && idx_) {
    constexpr std::size_t kRecsPerChunk = 4096;
    const std::int64_t n = Records();
    std::vector<std::uint8_t> chunk(kRecsPerChunk * jam::kIndexRecSize);
    std::int64_t live = 0;
    for (std::int64_t first = 0; first < n; first += static_cast<std::int64_t>(kRecsPerChunk)) {
      const auto count = static_cast<std::size_t>(
          std::min<std::int64_t>(n - first, static_cast<std::int64_t>(kRecsPerChunk)));
      if (!ReadStreamAt(*idx_, first * static_cast<std::int64_t>(jam::kIndexRecSize), chunk.data(),
                        count * jam::kIndexRecSize))
        return Clamp32(live);  // not kept: counted again next time
      for (std::size_t i = 0; i < count; ++i)
        if (!jam::IndexRec::Decode(&chunk[i * jam::kIndexRecSize]).Deleted()) ++live;
    }
    live_ = live;
  }
  // The max turns the -1 of a missing index into 0.
  return Clamp32(std::max<std::int64_t>(live_, 0));
}

bool JamBase::OpenMsg() { return ReadMsg(true); }

bool JamBase::OpenMsgKludges() { return ReadMsg(false); }

bool JamBase::ReadMsg(bool withBody) {
  // Any message already open and its text buffer are dropped first.
  CloseMsg();
  if (!AllStreams()) {
    SetError(jamerr::ReadFailure);
    return false;
  }
  ResetAll();

  // The index record.
  std::int64_t rel = static_cast<std::int64_t>(CurMsg) - info_.BaseMsgNum();
  std::uint8_t ib[jam::kIndexRecSize];
  if (rel < 0 || rel >= Records() ||
      !ReadStreamAt(*idx_, rel * static_cast<std::int64_t>(jam::kIndexRecSize), ib, sizeof ib)) {
    SetError(jamerr::ReadFailure);
    return false;
  }
  jam::IndexRec rec = jam::IndexRec::Decode(ib);

  // A deleted record has no header to read, so it reports a header offset error.
  if (rec.Deleted()) {
    SetError(jamerr::BadHdrOffset);
    return false;
  }
  const std::int64_t off = rec.HdrOffset;
  std::vector<std::uint8_t> buf;  // the subfields point into it
  jam::MsgHeader head;
  std::vector<jam::Subfield> subs;
  if (const int err = ReadMsgHeaderAt(off, buf, head, subs); err != 0) {
    SetError(err);
    return false;
  }
  const std::int64_t txtOff = head.TxtOffset();
  const std::int64_t txtLen = head.TxtLen();

  // Positions are kept only after every check passes; the offsets were bounded by kMaxInt32.
  idx_rec_ = rec;
  idx_pos_ = static_cast<std::int32_t>(rel * static_cast<std::int64_t>(jam::kIndexRecSize));
  hdr_offset_ = static_cast<std::int32_t>(off);
  msg_ = head;
  text_offset_ = static_cast<std::int32_t>(txtOff);
  text_len_ = static_cast<std::int32_t>(txtLen);

  ClearAddr(orig_);
  ClearAddr(dest_);
  from_.clear();
  to_.clear();
  subject_.clear();
  // Header subfields become fields, a later duplicate replacing an earlier one. msg_ is already
  // set, so TestAttr sees this message's attributes when file names decide whether to replace the
  // subject.
  for (const jam::Subfield& s : subs) {
    ShortStr data(s.Data);
    switch (s.LoID) {
      case jam::sf::OAddress: ParseAddr(data, orig_); break;
      case jam::sf::DAddress: ParseAddr(data, dest_); break;
      case jam::sf::SenderName: from_ = data; break;
      case jam::sf::ReceiverName: to_ = data; break;
      case jam::sf::Subject: subject_ = data; break;
      case jam::sf::EnclosedFile:
        if (TestAttr(MsgAttr::FileAttached)) subject_ = data;
        break;
      case jam::sf::EnclosedFreq:
        if (TestAttr(MsgAttr::FileRequest)) subject_ = data;
        break;
      default: break;
    }
  }
  // The destination is the one the header holds (DADDRESS), also where no
  // INTL line is made for it (outside netmail areas).
  dest_from_header_ = true;

  SetTextBuf(NewMemStream(65536));
  // Kludge subfields become lines at the start of the text buffer, in their stored order.
  for (const jam::Subfield& s : subs)
    if (jam::PlaceOf(s.LoID) == jam::LinePlace::Kludge) WriteLine(jam::LineOf(s.LoID, s.Data));
  // The body is copied straight from the text file, and any stream error discards the whole
  // buffer.
  if (withBody) {
    MsgStream* text = GetTextBuf();
    txt_->ResetStatus();
    txt_->Seek(text_offset_);
    text->CopyFrom(*txt_, text_len_);
    if (txt_->Status != 0) {
      SetTextBuf(nullptr);
      SetError(jamerr::ReadFailure);
      return false;
    }
    bool trailers = std::any_of(subs.begin(), subs.end(), [](const jam::Subfield& s) {
      jam::LinePlace p = jam::PlaceOf(s.LoID);
      return p == jam::LinePlace::Trace || p == jam::LinePlace::SeenBy || p == jam::LinePlace::Path;
    });
    // A body that another program stored without a closing CR still ends
    // its last line before the trailing lines.
    if (trailers && TextSize() > 0) {
      char last = 0;
      SeekText(TextSize() - 1);
      ReadText(1, &last);
      if (last != '\r' && last != '\n') WriteText(1, "\r");
    }
    SeekText(TextSize());
    // Trace, SEEN-BY and PATH lines follow the body, group by group in that order and in stored
    // order within each group.
    for (jam::LinePlace place : {jam::LinePlace::Trace, jam::LinePlace::SeenBy, jam::LinePlace::Path})
      for (const jam::Subfield& s : subs)
        if (jam::PlaceOf(s.LoID) == place) WriteLine(jam::LineOf(s.LoID, s.Data));
  }

  if (orig_.Zone != 0) {
    // A MSGID line of a network address gets the header's origin address
    // and keeps its serial.  A message without a MSGID line gets none made
    // up, and one whose MSGID is not an address (a gated message, say)
    // keeps it as it is; their origin is the header's.
    ShortStr line;
    FtnAddress probe;
    ClearAddr(probe);
    // The second space-separated word of the MSGID line is tried as an address.
    if (GetKludge(kKludgeMsgId, line) && ParseAddr(ExtractWord(2, line, MakeCharSet(" ")), probe)) {
      SetOrigAddr(orig_, false);
    } else {
      origin_from_header_ = true;
      WriteNetmailOrigin(orig_);
    }
  }
  if (dest_.Zone != 0) SetDestAddr(dest_);
  // Reading starts again from the beginning of the text.
  SeekText(0);
  return true;
}

// Clears the per-message flags even when no message is open; returns whether a text buffer was
// dropped.
bool JamBase::CloseMsg() {
  unstored_ = false;
  origin_from_header_ = false;
  dest_from_header_ = false;
  if (!GetTextBuf()) return false;
  SetTextBuf(nullptr);
  return true;
}

// --- Header values ----------------------------------------------------------------

void JamBase::GetFrom(ShortStr& s) { s = from_; }
void JamBase::GetTo(ShortStr& s) { s = to_; }
void JamBase::GetSubject(ShortStr& s) { s = subject_; }
void JamBase::SetFrom(const ShortStr& s) { from_ = s; }
void JamBase::SetTo(const ShortStr& s) { to_ = s; }
void JamBase::SetSubject(const ShortStr& s) { subject_ = s; }

// Starts from the header's address only when ReadMsg marked it as the origin, otherwise from an
// empty one, and passes it on to MsgBase::GetOrigAddr.
void JamBase::GetOrigAddr(FtnAddress& a) {
  if (origin_from_header_)
    a = orig_;
  else
    ClearAddr(a);
  MsgBase::GetOrigAddr(a);
}

void JamBase::GetDestAddr(FtnAddress& a) {
  if (dest_from_header_)
    a = dest_;
  else
    ClearAddr(a);
  MsgBase::GetDestAddr(a);
}

void JamBase::GetAddrs(FtnAddress& orig, FtnAddress& dest) {
  if (origin_from_header_)
    orig = orig_;
  else
    ClearAddr(orig);
  if (dest_from_header_)
    dest = dest_;
  else
    ClearAddr(dest);
  MsgBase::GetAddrs(orig, dest);
}

// A mask with no single JAM bit (AttrBit 0) always tests false; SetAttr ignores one.
bool JamBase::TestAttr(std::uint32_t mask) {
  std::uint32_t bit = jam::AttrBit(mask);
  return bit != 0 && (msg_.Attribute() & bit) != 0;
}

void JamBase::SetAttr(std::uint32_t mask, bool on) {
  std::uint32_t bit = jam::AttrBit(mask);
  if (bit == 0) return;
  msg_.SetAttribute(on ? msg_.Attribute() | bit : msg_.Attribute() & ~bit);
}

void JamBase::GetDateWritten(MsgDateTime& dt) {
  // The stamp is read back as signed 32-bit, the reverse of ToStamp.
  UnixToMsgDate(dt, static_cast<std::int32_t>(msg_.DateWritten()));
}

void JamBase::GetDateArrived(MsgDateTime& dt) {
  // The arrival date is the processed date field.
  UnixToMsgDate(dt, static_cast<std::int32_t>(msg_.DateProcessed()));
}

void JamBase::SetDateWritten(const MsgDateTime& dt) { msg_.SetDateWritten(ToStamp(dt)); }

void JamBase::SetDateArrived(const MsgDateTime& dt) { msg_.SetDateProcessed(ToStamp(dt)); }

// --- Writing ----------------------------------------------------------------------

bool JamBase::CreateMsg() {
  // Prepares a new message in memory only; nothing reaches the files until WriteMsg.
  if (ReadOnly()) return false;
  if (!AllStreams()) return false;
  ResetAll();
  CloseMsg();
  // Number 0 means "no message": an empty area that counts from 0 counts
  // from 1 instead (written with the first store; no message of another
  // program changes its number, as there is none).
  if (Records() == 0 && info_.BaseMsgNum() == 0) info_.SetBaseMsgNum(1);
  // The number it will have when stored now; WriteMsg gives it the number
  // after the index's last record at that time.
  std::int64_t number = NumberOf(Records());
  // A number at the signed 32-bit limit is refused.
  if (number >= kMaxInt32) return false;
  SetCurrent(static_cast<std::int32_t>(number));
  unstored_ = true;

  msg_ = jam::MsgHeader::New(static_cast<std::uint32_t>(number));
  from_.clear();
  to_.clear();
  subject_.clear();
  ClearAddr(orig_);
  ClearAddr(dest_);
  // The index record stays incomplete until the store, and idx_pos_ is only where it would go now.
  idx_rec_ = jam::IndexRec{jam::kNone, 0};
  idx_pos_ = Clamp32(Records() * static_cast<std::int64_t>(jam::kIndexRecSize));
  hdr_offset_ = 0;
  text_offset_ = 0;
  text_len_ = 0;

  MsgDateTime now;
  GetMsgNow(now);
  SetDateWritten(now);
  SetTextBuf(NewMemStream(65536));
  SetDatesNow();
  return true;
}

// On success, the modification counter rises and the header info is rewritten inside the same
// store as the message writes. End(ok) finishes the store; if it fails, streams are reset and
// StoreFailed is reported.
bool JamBase::FinishStore(StoreTransaction& store, bool ok) {
  if (ok) {
    info_.SetModCounter(info_.ModCounter() + 1);
    undo_.Write(*hdr_, 0, info_.bytes.data(), jam::kHeaderInfoSize);
  }
  if (store.End(ok)) return true;
  ResetAll();
  SetError(jamerr::StoreFailed);
  return false;
}

namespace {
// A name or subject as the JAM format holds it: at most 100 bytes.
std::string_view NameField(const ShortStr& s) {
  return s.view().substr(0, std::min(s.view().size(), jam::kMaxNameField));
}
}  // namespace

// Builds and writes the message in one store; StoreMessage's result decides what FinishStore does
// with it.
bool JamBase::WriteMsg() {
  if (ReadOnly()) return false;
  if (!AllStreams() || !GetTextBuf()) return false;
  StoreTransaction store = BeginStore();
  return FinishStore(store, StoreMessage());
}

bool JamBase::StoreMessage() {
  // orig_ and dest_ are refreshed through GetAddrs before they are written.
  GetAddrs(orig_, dest_);
  FtnAddress none;
  ClearAddr(none);
  // Header subfields come first, in this order, then those taken from kludge lines. A subfield
  // that Add cannot fit is left out whole.
  jam::SubfieldWriter subs;
  subs.Add(jam::sf::SenderName, NameField(from_));
  subs.Add(jam::sf::OAddress, AddrToStr(orig_));
  subs.Add(jam::sf::ReceiverName, NameField(to_));
  // Echomail has no destination: no DADDRESS.
  if (CompareAddr(dest_, none) != 0) subs.Add(jam::sf::DAddress, AddrToStr(dest_));
  if (!subject_.empty()) subs.Add(jam::sf::Subject, NameField(subject_));
  // A file name is the full subject, not cut to 100 bytes.
  if (TestAttr(MsgAttr::FileAttached)) subs.Add(jam::sf::EnclosedFile, subject_);
  if (TestAttr(MsgAttr::FileRequest)) subs.Add(jam::sf::EnclosedFreq, subject_);
  // Both CRCs stay kNone unless a MSGID or REPLY line is found below; with several such lines, the
  // last wins.
  msg_.SetMsgIdCrc(jam::kNone);
  msg_.SetReplyCrc(jam::kNone);

  // The whole text, line by line: kludge-like lines become subfields, the
  // rest is the body.  Body lines are kept whole, however long.
  std::string all(static_cast<std::size_t>(std::max(TextSize(), 0)), '\0');
  SeekText(0);
  for (std::size_t at = 0; at < all.size();) {
    std::size_t k = std::min(all.size() - at, kChunk);
    ReadText(static_cast<std::uint16_t>(k), &all[at]);
    at += k;
  }
  std::string body;
  // Lines end at a CR or NUL, and a CR followed by LF counts as one ending. Each body line is kept
  // ending in a CR alone, so "a\r\nb" gives body "a\rb\r".
  for (std::size_t pos = 0; pos < all.size();) {
    std::size_t end = all.find_first_of(std::string_view("\r\0", 2), pos);
    if (end == std::string::npos) end = all.size();
    std::string_view line(all.data() + pos, end - pos);
    pos = end;
    if (pos < all.size()) {
      bool cr = all[pos] == '\r';
      ++pos;
      if (cr && pos < all.size() && all[pos] == '\n') ++pos;
    }
    ShortStr s(line);
    jam::LineKind kind = jam::ClassifyLine(s);
    switch (kind.kind) {
      case jam::LineKind::Subfield:
        subs.Add(kind.loId, kind.data);
        if (kind.loId == jam::sf::MsgId) msg_.SetMsgIdCrc(jam::Crc(kind.data));
        if (kind.loId == jam::sf::ReplyId) msg_.SetReplyCrc(jam::Crc(kind.data));
        break;
      case jam::LineKind::Dropped: break;
      case jam::LineKind::Body:
        body.append(line);
        body += '\r';
        break;
    }
  }
  // The text buffer's read position is left at its end.
  SeekText(TextSize());

  // A message is of one kind: in a netmail area it is not echomail.
  SetAttr(jam::attr::TypeEcho, TestAreaFlag(kAreaEchomail) && !TestAreaFlag(kAreaNetmail));
  SetAttr(jam::attr::TypeNet, TestAreaFlag(kAreaNetmail));
  SetAttr(jam::attr::TypeLocal, TestAreaFlag(kAreaLocal));

  // A message already stored keeps its number and index position, but gets new header and text at
  // the file ends, and its index record is repointed to them.
  if (unstored_) {
    // The record goes after the index's last record, whatever was stored
    // or deleted since the message was created.
    std::int64_t number = NumberOf(Records());
    if (number >= kMaxInt32) return false;
    idx_pos_ = Clamp32(Records() * static_cast<std::int64_t>(jam::kIndexRecSize));
    msg_.SetMessageNumber(static_cast<std::uint32_t>(number));
    SetCurrent(Clamp32(number));
  }
  // Header and body are appended at the current file ends, and both must end within kMaxInt32 so
  // the offsets fit the signed members.
  const std::int64_t hdrEnd = hdr_->GetSize(), txtEnd = txt_->GetSize();
  std::vector<std::uint8_t> header(msg_.bytes.begin(), msg_.bytes.end());
  header.insert(header.end(), subs.Bytes().begin(), subs.Bytes().end());
  if (hdrEnd + static_cast<std::int64_t>(header.size()) > kMaxInt32 ||
      txtEnd + static_cast<std::int64_t>(body.size()) > kMaxInt32)
    return false;
  hdr_offset_ = static_cast<std::int32_t>(hdrEnd);
  // The index record is keyed on the CRC of the receiver name.
  idx_rec_ = jam::IndexRec{jam::Crc(to_), static_cast<std::uint32_t>(hdr_offset_)};
  text_offset_ = static_cast<std::int32_t>(txtEnd);
  text_len_ = static_cast<std::int32_t>(body.size());
  msg_.SetSubfieldLen(subs.Length());
  msg_.SetTxtOffset(static_cast<std::uint32_t>(text_offset_));
  msg_.SetTxtLen(static_cast<std::uint32_t>(text_len_));
  // msg_ goes over the header buffer's start again now that its length and offsets are set.
  std::copy(msg_.bytes.begin(), msg_.bytes.end(), header.begin());

  // The text and the header first, the index record that makes them a
  // message last.
  std::uint8_t ib[jam::kIndexRecSize];
  idx_rec_.Encode(ib);
  undo_.Write(*txt_, text_offset_, body.data(), body.size());
  undo_.Write(*hdr_, hdr_offset_, header.data(), header.size());
  undo_.Write(*idx_, idx_pos_, ib, sizeof ib);
  // Only the first store of a new message adds to the active and live counts.
  if (unstored_) {
    info_.SetActiveMsgs(info_.ActiveMsgs() + 1);
    if (live_ >= 0) ++live_;
    unstored_ = false;
  }
  return !undo_.Failed();
}

bool JamBase::WriteMsgHeader() {
  if (ReadOnly()) return false;
  // Only a message that has a header in the file: a new one is stored
  // whole by WriteMsg first.
  if (!AllStreams() || !GetTextBuf() || unstored_ ||
      hdr_offset_ < static_cast<std::int32_t>(jam::kHeaderInfoSize))
    return false;
  StoreTransaction store = BeginStore();
  // Only the fixed header is rewritten in place; subfields and text stay as they were.
  const bool ok = undo_.Write(*hdr_, hdr_offset_, msg_.bytes.data(), jam::kMsgHeaderSize);
  return FinishStore(store, ok);
}

bool JamBase::DeleteMsg() {
  if (ReadOnly()) return false;
  if (!AllStreams()) return false;
  ResetAll();
  jam::IndexRec rec;
  // The current message must have a live index record.
  if (!ReadIndexRec(CurMsg, rec) || rec.Deleted()) {
    SetError(jamerr::ReadFailure);
    return false;
  }
  const std::int64_t rel = static_cast<std::int64_t>(CurMsg) - info_.BaseMsgNum();
  StoreTransaction store = BeginStore();
  // The header gets the deleted attribute when it is a message header that
  // reads whole where the record says, as OpenMsg would take it; its text
  // stays where it is.  A damaged record may point into the middle of
  // another message's header: that header is left alone.
  std::vector<std::uint8_t> buf;
  jam::MsgHeader head;
  std::vector<jam::Subfield> subs;
  const std::int64_t off = rec.HdrOffset;
  if (ReadMsgHeaderAt(off, buf, head, subs) == 0) {
    head.SetAttribute(head.Attribute() | jam::attr::Deleted);
    undo_.Write(*hdr_, off, head.bytes.data(), jam::kMsgHeaderSize);
    // The open message's in-memory header gets the flag too when it is this header, so a later
    // WriteMsgHeader does not clear it.
    if (off == hdr_offset_) msg_.SetAttribute(msg_.Attribute() | jam::attr::Deleted);
  }
  std::uint8_t ib[jam::kIndexRecSize];
  // Both fields kNone is the deleted form of an index record.
  jam::IndexRec{jam::kNone, jam::kNone}.Encode(ib);
  undo_.Write(*idx_, rel * static_cast<std::int64_t>(jam::kIndexRecSize), ib, sizeof ib);
  // The active count never goes below zero, and live_ changes only when it holds a count.
  if (info_.ActiveMsgs() > 0) info_.SetActiveMsgs(info_.ActiveMsgs() - 1);
  if (live_ > 0) --live_;
  // The number stays current: NextMsg goes on to the message after it.
  return FinishStore(store, true);
}

// --- Last-read records ---------------------------------------------------------------

bool JamBase::FindLastRead(MsgStream& lrd, std::int32_t user, jam::LastReadRec& rec,
                           std::int64_t& at) {
  // Scans the last-read file 1024 records at a time for user; a hit sets rec and at, its byte
  // offset. On a miss or a read failure, at is just past the last whole record, so a trailing
  // partial record is overwritten by a new one.
  constexpr std::size_t kRecsPerChunk = 1024;
  lrd.ResetStatus();
  const std::int64_t n = lrd.GetSize() / static_cast<std::int64_t>(jam::kLastReadRecSize);
  std::vector<std::uint8_t> chunk(kRecsPerChunk * jam::kLastReadRecSize);
  for (std::int64_t first = 0; first < n; first += static_cast<std::int64_t>(kRecsPerChunk)) {
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(n - first, static_cast<std::int64_t>(kRecsPerChunk)));
    const std::int64_t from = first * static_cast<std::int64_t>(jam::kLastReadRecSize);
    if (!ReadStreamAt(lrd, from, chunk.data(), count * jam::kLastReadRecSize)) break;
    for (std::size_t i = 0; i < count; ++i) {
      rec = jam::LastReadRec::Decode(&chunk[i * jam::kLastReadRecSize]);
      if (rec.UserID == static_cast<std::uint32_t>(user)) {
        at = from + static_cast<std::int64_t>(i * jam::kLastReadRecSize);
        return true;
      }
    }
  }
  // A new record follows the whole ones.
  at = std::max<std::int64_t>(n, 0) * static_cast<std::int64_t>(jam::kLastReadRecSize);
  return false;
}

// Returns the user's HighReadMsg, or 0 when the area is not open, the file is absent, or the user
// has no record.
std::int32_t JamBase::GetLastRead(std::int32_t user) {
  if (!AllStreams()) return 0;
  // No last-read file: no last-read values.
  if (!FileExists(FileName(kJamLastRead))) return 0;
  std::unique_ptr<MsgStream> lrd = OpenLastRead(false);
  if (!lrd) return 0;
  jam::LastReadRec rec;
  std::int64_t at = 0;
  return FindLastRead(*lrd, user, rec, at) ? static_cast<std::int32_t>(rec.HighReadMsg) : 0;
}

void JamBase::SetLastRead(std::int32_t user, std::int32_t num) {
  if (ReadOnly()) return;
  if (!AllStreams()) return;
  std::unique_ptr<MsgStream> lrd = OpenLastRead(true);
  if (!lrd) return;
  const auto u = static_cast<std::uint32_t>(user);
  const auto v = static_cast<std::uint32_t>(num);
  jam::LastReadRec rec;
  std::int64_t at = 0;
  // An existing record keeps its first two fields; a new one holds the user in both, and num in
  // both read values.
  if (FindLastRead(*lrd, user, rec, at)) {
    rec.LastReadMsg = v;
    rec.HighReadMsg = v;
  } else {
    rec = jam::LastReadRec{u, u, v, v};
  }
  std::uint8_t b[jam::kLastReadRecSize];
  rec.Encode(b);
  if (!WriteStreamAt(*lrd, at, b, sizeof b)) SetError(jamerr::LrdOpen);
  // The write is flushed before the stream is dropped on return.
  lrd->Flush();
}
