#include "msgbase/squish.h"

#include <algorithm>
#include <climits>
#include <unordered_set>
#include <vector>

#include "msgbase/areakind.h"
#include "msgbase/storeundo.h"
#include "text/files.h"

using squish::BaseHeader;
using squish::FrameHeader;
using squish::IndexRecord;
using squish::kFrameFree;
using squish::kFrameId;
using squish::kFrameMessage;

namespace {

// Record sizes as signed numbers, for arithmetic with file positions.
constexpr std::int64_t kBaseHeaderSize = squish::kBaseHeaderSize;
constexpr std::int64_t kFrameHeaderSize = squish::kFrameHeaderSize;
constexpr std::int64_t kMsgHeaderSize = squish::kMsgHeaderSize;
constexpr std::int64_t kIndexRecordSize = squish::kIndexRecordSize;

using areafile::kSquishData;
using areafile::kSquishIndex;
using areafile::kSquishLastRead;

// Largest piece a stream moves in one call.
constexpr std::size_t kChunk = 32768;

// Index records read at once while searching.
constexpr std::size_t kIndexBatch = 1024;

}  // namespace

SquishBase::SquishBase() {
  SetBasePath(ShortStr());
  SetCurrent(0);
}

SquishBase::~SquishBase() { CloseArea(); }

// --- Files and streams -------------------------------------------------------

ShortStr SquishBase::FileName(std::string_view ext) { return AreaFileName(GetBasePath(), ext); }

void SquishBase::DropStreams() {
  data_.reset();
  index_.reset();
}

std::int64_t SquishBase::DataSize() { return data_ ? data_->GetSize() : 0; }

std::int64_t SquishBase::IndexSize() { return index_ ? index_->GetSize() : 0; }

bool SquishBase::ReadData(std::int64_t pos, void* buf, std::size_t n, std::int64_t size) {
  if (!data_) return false;
  if (size < 0) size = DataSize();
  if (pos < 0 || pos + static_cast<std::int64_t>(n) > size) return false;
  data_->ResetStatus();
  data_->Seek(static_cast<std::int32_t>(pos));
  char* p = static_cast<char*>(buf);
  while (n > 0) {
    std::size_t k = std::min(n, kChunk);
    data_->Read(p, static_cast<std::uint16_t>(k));
    p += k;
    n -= k;
  }
  return data_->Status == 0;
}

bool SquishBase::WriteData(std::int64_t pos, const void* buf, std::size_t n) {
  if (!data_ || pos < 0 || pos + static_cast<std::int64_t>(n) > INT32_MAX) return false;
  return undo_.Write(*data_, pos, buf, n);
}

bool SquishBase::ReadFrame(std::uint32_t ofs, FrameHeader* f, std::int64_t size) {
  if (ofs == 0) return false;
  if (ofs < kBaseHeaderSize || !ReadData(ofs, f->data(), f->kSize, size)) {
    SetError(kErrFrameIo);
    return false;
  }
  return true;
}

bool SquishBase::ReadChainFrame(std::uint32_t ofs, std::uint16_t type, FrameHeader* f,
                                std::int64_t size) {
  return ReadFrame(ofs, f, size) && f->Id() == kFrameId && f->FrameType() == type;
}

void SquishBase::WriteFrame(std::uint32_t ofs, const FrameHeader& f) {
  // Offsets inside the base header are never written.
  if (ofs < kBaseHeaderSize) {
    SetError(kErrFrameIo);
    return;
  }
  if (!WriteData(ofs, f.data(), f.kSize)) SetError(kErrFrameIo);
}

void SquishBase::WriteBaseHeader() {
  // Every header this system writes names the frame header's size, also
  // in an area that an earlier version marked with the message header's
  // size (the frames are laid out the same).
  base_.SetSzSqhdr(squish::kFrameHeaderSize);
  WriteData(0, base_.data(), base_.kSize);
}

// --- Area ----------------------------------------------------------------------

bool SquishBase::AreaExists(const ShortStr& path) {
  ShortStr base = DottedAreaPath(path);
  return FileExists(AreaFileName(base, kSquishData).view()) &&
         FileExists(AreaFileName(base, kSquishIndex).view());
}

bool SquishBase::HeaderFitsFile(std::int64_t data_size) {
  // sz_sqhdr is the size of the frame header; earlier versions of this
  // system wrote the message header's size there, with the same layout.
  if (base_.Len() != kBaseHeaderSize ||
      (base_.SzSqhdr() != squish::kFrameHeaderSize && base_.SzSqhdr() != squish::kOldSzSqhdr)) {
    SetError(kErrBadHeader);
    return false;
  }
  auto frame_ok = [&](std::uint32_t ofs) {
    return ofs == 0 || (ofs >= kBaseHeaderSize &&
                        static_cast<std::int64_t>(ofs) + kFrameHeaderSize <= data_size);
  };
  if (!frame_ok(base_.BeginFrame()) || !frame_ok(base_.LastFrame()) ||
      !frame_ok(base_.FreeFrame()) || !frame_ok(base_.LastFreeFrame()) ||
      static_cast<std::int64_t>(base_.EndFrame()) > data_size) {
    SetError(kErrBadFrameOffset);
    return false;
  }
  return true;
}

bool SquishBase::OpenArea(const ShortStr& path) {
  if (IsOpen()) CloseArea();
  SetBasePath(DottedAreaPath(path));
  auto fail = [&](std::int32_t code) {
    SetError(code);
    DropStreams();
    SetBasePath(ShortStr());
    return false;
  };
  SetOpenFailure(0, false);
  if (!FileExists(FileName(kSquishData).view())) return SetOpenFailure(2, false), fail(kErrNoDataFile);
  if (!FileExists(FileName(kSquishIndex).view())) return SetOpenFailure(2, false), fail(kErrNoIndexFile);
  const std::int32_t mode = ReadOnly() ? kModeRead : kModeReadWrite;
  data_ = NewFileStream(FileName(kSquishData).view(), mode);
  if (!StreamOpened(data_)) return SetOpenFailure(data_.get()), fail(kErrOpenData);
  index_ = NewFileStream(FileName(kSquishIndex).view(), mode);
  if (!StreamOpened(index_)) return SetOpenFailure(index_.get()), fail(kErrOpenIndex);

  // A header that cannot belong to this data file is refused, so that
  // nothing is ever written into the area on its word.
  std::int64_t size = DataSize();
  if (size < static_cast<std::int64_t>(kBaseHeaderSize)) return fail(kErrShortData);
  BaseHeader header;
  if (!ReadData(0, header.data(), header.kSize)) return fail(kErrShortData);
  base_ = header;
  if (!HeaderFitsFile(size)) return fail(GetError());

  return Opened();
}

bool SquishBase::CreateArea(const ShortStr& path) {
  if (IsOpen()) CloseArea();
  SetOpen(false);
  SetBasePath(DottedAreaPath(path));
  ForceDirs(ParentDir(path.view()).view());
  auto fail = [&](std::int32_t code) {
    SetError(code);
    DropStreams();
    SetBasePath(ShortStr());
    return false;
  };
  data_ = NewFileStream(FileName(kSquishData).view(), kModeCreate);
  if (!StreamOpened(data_)) return fail(kErrCreateData);
  index_ = NewFileStream(FileName(kSquishIndex).view(), kModeCreate);
  if (!StreamOpened(index_)) return fail(kErrCreateIndex);

  ShortStr name = GetBasePath();
  if (name.back() == '.') name.resize(name.size() - 1);
  base_ = BaseHeader::New(name.view());
  undo_.Begin({data_.get(), index_.get()});
  WriteBaseHeader();
  if (!undo_.Flush()) return fail(kErrCreateData);
  return Opened();
}

bool SquishBase::Opened() {
  SetOpen(true);
  index_pos_ = 0;
  frame_ofs_ = 0;
  new_msg_ = false;
  unstored_ = false;
  SetCurrent(0);
  return true;
}

void SquishBase::CloseArea() {
  SetOpen(false);
  unstored_ = false;
  DropStreams();
}

// --- Index and navigation ----------------------------------------------------------

std::int64_t SquishBase::IndexCount() {
  std::int64_t records = IndexSize() / kIndexRecordSize;
  return std::min<std::int64_t>(records, base_.NumMsg());
}

bool SquishBase::ReadIndex(std::int64_t pos, IndexRecord* r) {
  if (!index_) return false;
  index_->ResetStatus();
  if (pos < 0 || pos % kIndexRecordSize != 0 || pos + kIndexRecordSize > IndexCount() * kIndexRecordSize)
    return false;
  index_->Seek(static_cast<std::int32_t>(pos));
  index_->Read(r->data(), static_cast<std::uint16_t>(r->kSize));
  if (index_->Status != 0) {
    index_->ResetStatus();
    return false;
  }
  return true;
}

bool SquishBase::FindRecord(std::int64_t pos, std::int64_t step, IndexRecord* r, std::int64_t* at) {
  // A record with offset 0 names no frame (a blank record): passed over,
  // as is one no walk may stop at.
  for (; ReadIndex(pos, r); pos += step) {
    if (r->Ofs() != 0 && Walkable(*r)) {
      *at = pos;
      return true;
    }
  }
  return false;
}

namespace {

// Calls fn(position, record) for each of the first `count` records of the
// index, in batches, passing over blank records (offset 0); stops early
// when fn returns true.  Returns whether it did.
template <typename Fn>
bool ScanIndex(MsgStream* index, std::int64_t count, Fn fn) {
  if (!index) return false;
  index->ResetStatus();
  std::vector<std::uint8_t> buf(kIndexBatch * kIndexRecordSize);
  for (std::int64_t first = 0; first < count; first += kIndexBatch) {
    std::int64_t n = std::min<std::int64_t>(kIndexBatch, count - first);
    index->Seek(static_cast<std::int32_t>(first * kIndexRecordSize));
    index->Read(buf.data(), static_cast<std::uint16_t>(n * kIndexRecordSize));
    if (index->Status != 0) {
      index->ResetStatus();
      return false;
    }
    for (std::int64_t i = 0; i < n; ++i) {
      const auto r = squish::RecordAt<IndexRecord>(buf.data() + i * kIndexRecordSize);
      if (r.Ofs() != 0 && fn((first + i) * static_cast<std::int64_t>(kIndexRecordSize), r)) return true;
    }
  }
  return false;
}

}  // namespace

bool SquishBase::MsgExists(std::int32_t num) {
  return ScanIndex(index_.get(), IndexCount(), [&](std::int64_t, const IndexRecord& r) {
    return static_cast<std::int32_t>(r.Umsgid()) == num;
  });
}

void SquishBase::SeekMsg(std::int32_t num) {
  std::int64_t found_pos = -1;
  IndexRecord found;
  ScanIndex(index_.get(), IndexCount(), [&](std::int64_t pos, const IndexRecord& r) {
    if (static_cast<std::int32_t>(r.Umsgid()) < num) return false;
    found_pos = pos;
    found = r;
    return true;
  });
  if (found_pos < 0) {
    NoCurrent();
    return;
  }
  MakeCurrent(found_pos, found);
}

// An index record with UMSGID 0 or one above 2^31 - 1 (damaged) cannot be
// a current message: number 0 means none, and message numbers are positive
// 32-bit numbers (SeekMsg(1) never lands on such a record either).  The
// walks pass over it rather than end there or step onto it, so it hides no
// message behind it and both directions see the same messages.
bool SquishBase::Walkable(const squish::IndexRecord& r) {
  return r.Umsgid() != 0 && r.Umsgid() <= static_cast<std::uint32_t>(INT32_MAX);
}

void SquishBase::NextMsg() {
  IndexRecord r;
  std::int64_t at = 0;
  if (!FindRecord(static_cast<std::int64_t>(index_pos_) + kIndexRecordSize, kIndexRecordSize, &r, &at)) {
    NoCurrent();
    return;
  }
  MakeCurrent(at, r);
}

void SquishBase::PrevMsg() {
  IndexRecord r;
  std::int64_t at = 0;
  if (!FindRecord(static_cast<std::int64_t>(index_pos_) - kIndexRecordSize, -kIndexRecordSize, &r, &at)) {
    NoCurrent();
    return;
  }
  MakeCurrent(at, r);
}

void SquishBase::MakeCurrent(std::int64_t pos, const IndexRecord& r) {
  index_pos_ = static_cast<std::int32_t>(pos);
  idx_ = r;
  SetCurrent(static_cast<std::int32_t>(r.Umsgid()));
}

void SquishBase::NoCurrent() {
  SetCurrent(0);
  index_pos_ = 0;
  idx_ = IndexRecord();
}

bool SquishBase::MsgFound() { return CurrentMsg() != 0; }

std::int32_t SquishBase::GetMsgUid() { return index_pos_; }

void SquishBase::SetMsgUid(std::int32_t pos) {
  IndexRecord r;
  if (!ReadIndex(pos, &r) || r.Ofs() == 0) {
    NoCurrent();
    if (index_) index_->ResetStatus();
    return;
  }
  MakeCurrent(pos, r);
}

std::int32_t SquishBase::HighMsg() {
  // A header (damaged) whose next UMSGID is 0 or above 2^31 would give no
  // message number at all: the highest number in the index stands in, so
  // that a walk down from HighMsg sees what a walk up sees.
  if (base_.Uid() == 0 || base_.Uid() - 1 > static_cast<std::uint32_t>(INT32_MAX))
    return static_cast<std::int32_t>(HighestWalkable());
  return static_cast<std::int32_t>(base_.Uid() - 1);
}

std::uint32_t SquishBase::HighestWalkable() {
  std::uint32_t high = 0;
  ScanIndex(index_.get(), IndexCount(), [&](std::int64_t, const IndexRecord& r) {
    if (Walkable(r) && r.Umsgid() > high) high = r.Umsgid();
    return false;
  });
  return high;
}

std::int32_t SquishBase::MsgCount() { return static_cast<std::int32_t>(IndexCount()); }

// --- Reading messages -----------------------------------------------------------

bool SquishBase::LoadMessage(bool with_body) {
  CloseMsg();
  frame_ofs_ = 0;
  if (!IsOpen()) return false;
  FrameHeader f;
  if (!ReadFrame(idx_.Ofs(), &f)) return false;
  std::int64_t size = DataSize();
  std::int64_t msg_end = static_cast<std::int64_t>(idx_.Ofs()) + kFrameHeaderSize + f.MsgLength();
  if (f.Id() != kFrameId || f.FrameType() != kFrameMessage || f.Clen() + 1ull > squish::kControlLimit ||
      kMsgHeaderSize + static_cast<std::uint64_t>(f.Clen()) > f.MsgLength() ||
      f.MsgLength() > f.FrameLength() || msg_end > size) {
    SetError(kErrBadFrame);
    return false;
  }
  frame_ = f;

  std::int64_t pos = static_cast<std::int64_t>(idx_.Ofs()) + kFrameHeaderSize;
  squish::MsgHeader header;
  if (!ReadData(pos, header.data(), header.kSize)) {
    SetError(kErrFrameIo);
    return false;
  }
  msg_ = header;
  pos += kMsgHeaderSize;

  std::string info(f.Clen(), '\0');
  if (!ReadData(pos, info.data(), info.size())) {
    SetError(kErrFrameIo);
    return false;
  }
  pos += f.Clen();

  SetTextBuf(NewMemStream(65536));
  std::string lines = squish::ControlInfoToText(info);
  MsgStream* text = GetTextBuf();
  for (std::size_t i = 0; i < lines.size(); i += kChunk) {
    std::size_t k = std::min(kChunk, lines.size() - i);
    text->Write(lines.data() + i, static_cast<std::uint16_t>(k));
  }
  if (with_body) {
    // The body without its closing NUL; the lengths were checked above.
    std::int64_t body = static_cast<std::int64_t>(f.MsgLength()) - kMsgHeaderSize - f.Clen() - 1;
    if (body > 0) {
      data_->ResetStatus();
      data_->Seek(static_cast<std::int32_t>(pos));
      text->CopyFrom(*data_, static_cast<std::int32_t>(body));
    }
  }
  SeekText(0);
  frame_ofs_ = idx_.Ofs();
  msg_idx_ = idx_;
  msg_pos_ = index_pos_;
  new_msg_ = false;
  return true;
}

bool SquishBase::OpenMsg() { return LoadMessage(true); }

bool SquishBase::OpenMsgKludges() { return LoadMessage(false); }

bool SquishBase::CloseMsg() {
  if (!GetTextBuf()) return false;
  SetTextBuf(nullptr);
  return true;
}

// --- Header fields -----------------------------------------------------------------

void SquishBase::GetFrom(ShortStr& s) { s = msg_.From(); }
void SquishBase::GetTo(ShortStr& s) { s = msg_.To(); }
void SquishBase::GetSubject(ShortStr& s) { s = msg_.Subj(); }
void SquishBase::SetFrom(const ShortStr& s) { msg_.SetFrom(s.view()); }
void SquishBase::SetTo(const ShortStr& s) { msg_.SetTo(s.view()); }
void SquishBase::SetSubject(const ShortStr& s) { msg_.SetSubj(s.view()); }

void SquishBase::GetOrigAddr(FtnAddress& a) {
  ClearAddr(a);
  MsgBase::GetOrigAddr(a);
}

void SquishBase::GetDestAddr(FtnAddress& a) {
  ClearAddr(a);
  MsgBase::GetDestAddr(a);
}

void SquishBase::GetAddrs(FtnAddress& orig, FtnAddress& dest) {
  ClearAddr(orig);
  ClearAddr(dest);
  MsgBase::GetAddrs(orig, dest);
}

bool SquishBase::TestAttr(std::uint32_t mask) {
  // A mask the format has no bit for maps to 0 and tests false.
  return (msg_.Attr() & squish::SquishAttrBit(mask)) != 0;
}

void SquishBase::SetAttr(std::uint32_t mask, bool on) {
  std::uint32_t bit = squish::SquishAttrBit(mask);
  if (bit == 0) return;
  if (on)
    msg_.SetAttr(msg_.Attr() | bit);
  else
    msg_.SetAttr(msg_.Attr() & ~bit);
}

// The stored stamp holds the date word first (low half); UnpackDosStamp
// and PackDosStamp want the time word first.
namespace {
std::uint32_t SwapWords(std::uint32_t v) { return (v >> 16) | (v << 16); }
}  // namespace

void SquishBase::GetDateWritten(MsgDateTime& dt) { UnpackDosStamp(dt, SwapWords(msg_.DateWritten())); }

void SquishBase::GetDateArrived(MsgDateTime& dt) { UnpackDosStamp(dt, SwapWords(msg_.DateArrived())); }

void SquishBase::SetDateWritten(const MsgDateTime& dt) {
  std::uint32_t stamp = 0;
  PackDosStamp(stamp, dt);
  msg_.SetDateWritten(SwapWords(stamp));
}

void SquishBase::SetDateArrived(const MsgDateTime& dt) {
  std::uint32_t stamp = 0;
  PackDosStamp(stamp, dt);
  msg_.SetDateArrived(SwapWords(stamp));
}

// --- Frame chains -------------------------------------------------------------------

void SquishBase::Unlink(std::uint32_t ofs, const FrameHeader& f, std::uint16_t type) {
  // A neighbour that is the frame itself or no frame of the chain (a
  // damaged link) is no neighbour: nothing is linked to it, and the ends
  // of the chain in the base header change only where they named this
  // frame, so a damaged link never reaches the header.
  FrameHeader p, n;
  const bool has_prev = f.PrevFrame() != ofs && ReadChainFrame(f.PrevFrame(), type, &p);
  const bool has_next = f.NextFrame() != ofs && ReadChainFrame(f.NextFrame(), type, &n);
  if (has_prev) {
    p.SetNextFrame(has_next ? f.NextFrame() : 0);
    WriteFrame(f.PrevFrame(), p);
  } else if (base_.First(type) == ofs) {
    base_.SetFirst(type, has_next ? f.NextFrame() : 0);
  }
  if (has_next) {
    n.SetPrevFrame(has_prev ? f.PrevFrame() : 0);
    WriteFrame(f.NextFrame(), n);
  } else if (base_.Last(type) == ofs) {
    base_.SetLast(type, has_prev ? f.PrevFrame() : 0);
  }
}

void SquishBase::AppendFree(std::uint32_t ofs, FrameHeader f) {
  f.SetNextFrame(0);
  f.SetFrameType(kFrameFree);
  FrameHeader l;
  std::uint32_t last = base_.LastFreeFrame();
  if (last != ofs && ReadChainFrame(last, kFrameFree, &l)) {
    f.SetPrevFrame(last);
    l.SetNextFrame(ofs);
    WriteFrame(last, l);
  } else {
    f.SetPrevFrame(0);
  }
  base_.SetLast(kFrameFree, ofs);
  if (f.PrevFrame() == 0) base_.SetFirst(kFrameFree, ofs);
  WriteFrame(ofs, f);
}

std::uint32_t SquishBase::TakeFreeFrame(std::uint32_t length, FrameHeader* out) {
  std::int64_t size = DataSize();
  std::unordered_set<std::uint32_t> seen;
  std::uint32_t ofs = base_.FreeFrame();
  FrameHeader f;
  // The walk ends at a frame already visited (a looping chain) and at one
  // that is not a free frame where the chain says.
  while (seen.insert(ofs).second && ReadChainFrame(ofs, kFrameFree, &f, size)) {
    bool inside = static_cast<std::int64_t>(ofs) + kFrameHeaderSize + f.FrameLength() <= size;
    if (inside && f.FrameLength() >= length) {
      Unlink(ofs, f, kFrameFree);
      *out = f;
      return ofs;
    }
    ofs = f.NextFrame();
  }
  return 0;
}

// --- Writing messages ---------------------------------------------------------------

bool SquishBase::CreateMsg() {
  if (ReadOnly()) return false;
  if (!IsOpen()) return false;
  // A header (damaged) whose next UMSGID is above 2^31 - 1 would hand out
  // a number no walk reaches: the numbers go on above the highest one in
  // the index instead.
  if (base_.Uid() > static_cast<std::uint32_t>(INT32_MAX)) {
    const std::uint32_t high = HighestWalkable();
    if (high == static_cast<std::uint32_t>(INT32_MAX)) {
      SetError(kErrBadHeader);
      return false;
    }
    base_.SetUid(high + 1);
  }
  msg_ = squish::MsgHeader();
  frame_ = FrameHeader();
  // UMSGID 0 would read as "no message"; a header that hands it out
  // starts at 1.  The base header changes only when the message is stored.
  std::uint32_t uid = base_.Uid() == 0 ? 1 : base_.Uid();
  SetCurrent(static_cast<std::int32_t>(uid));
  msg_.SetUmsgid(uid);
  msg_idx_ = IndexRecord(0, uid, 0);
  frame_.SetId(kFrameId);
  frame_ofs_ = 0;
  msg_.SetAttr(squish::kAttrUmsgid);
  idx_ = msg_idx_;
  index_->ResetStatus();
  index_pos_ = static_cast<std::int32_t>(IndexCount() * kIndexRecordSize);
  msg_pos_ = index_pos_;
  SetTextBuf(NewMemStream(65536));
  SetDatesNow();
  new_msg_ = true;
  unstored_ = true;
  return true;
}

std::string SquishBase::TextBytes() {
  MsgStream* text = GetTextBuf();
  std::string out(static_cast<std::size_t>(std::max<std::int32_t>(text->GetSize(), 0)), '\0');
  text->Seek(0);
  for (std::size_t i = 0; i < out.size(); i += kChunk) {
    std::size_t k = std::min(kChunk, out.size() - i);
    text->Read(out.data() + i, static_cast<std::uint16_t>(k));
  }
  return out;
}

bool SquishBase::FinishStore(StoreTransaction& store, bool ok) {
  if (store.End(ok)) return true;
  SetError(kErrStore);
  return false;
}

bool SquishBase::WriteMsg() {
  if (ReadOnly() || !IsOpen() || !GetTextBuf()) return false;
  StoreTransaction store = BeginStore();
  return FinishStore(store, StoreMessage());
}

bool SquishBase::StoreMessage() {
  std::string text = TextBytes();
  squish::ControlSplit ctrl = squish::SplitControlInfo(text);
  std::string_view body = std::string_view(text).substr(ctrl.body_start);
  std::uint64_t length64 = kMsgHeaderSize + ctrl.info.size() + body.size() + 1;
  if (length64 + kFrameHeaderSize > static_cast<std::uint64_t>(INT32_MAX)) return false;
  std::uint32_t length = static_cast<std::uint32_t>(length64);

  // A message that has a frame (one read from the area, or a new one
  // already stored once) keeps its place in the message chain; a new one
  // goes to the end.
  bool stored = frame_ofs_ != 0;
  if (stored) {
    // The links as they are now: neighbours may have been stored or
    // deleted since the message was read.
    FrameHeader now;
    if (ReadChainFrame(frame_ofs_, kFrameMessage, &now)) {
      frame_.SetPrevFrame(now.PrevFrame());
      frame_.SetNextFrame(now.NextFrame());
      frame_.SetFrameLength(now.FrameLength());
    } else {
      stored = false;
      frame_ofs_ = 0;
    }
  }
  FrameHeader old = frame_;
  if (!stored) {
    frame_.SetPrevFrame(base_.LastFrame());
    frame_.SetNextFrame(0);
  }
  bool appended = false;
  if (stored && old.FrameLength() >= length) {
    frame_.SetFrameLength(old.FrameLength());
  } else {
    if (stored) {
      Unlink(frame_ofs_, old, kFrameMessage);
      AppendFree(frame_ofs_, old);
    }
    FrameHeader free_frame;
    std::uint32_t ofs = TakeFreeFrame(length, &free_frame);
    if (ofs != 0) {
      frame_ofs_ = ofs;
      frame_.SetFrameLength(free_frame.FrameLength());
    } else {
      std::int64_t end = DataSize();
      if (end < static_cast<std::int64_t>(kBaseHeaderSize)) end = kBaseHeaderSize;
      if (end + kFrameHeaderSize + length > INT32_MAX) return false;
      frame_ofs_ = static_cast<std::uint32_t>(end);
      frame_.SetFrameLength(length);
      appended = true;
    }
  }

  ShortStr to;
  GetTo(to);
  msg_idx_.SetOfs(frame_ofs_);
  msg_idx_.SetHash(squish::NameHash(to.view()));

  frame_.SetId(kFrameId);
  frame_.SetMsgLength(length);
  frame_.SetClen(static_cast<std::uint32_t>(ctrl.info.size()));
  frame_.SetFrameType(kFrameMessage);
  frame_.SetRsvd(0);
  FrameHeader n;
  // A neighbour that is not a message frame where the link says (or the
  // frame itself) counts as absent.
  if (frame_.NextFrame() != 0) {
    if (frame_.NextFrame() != frame_ofs_ && ReadChainFrame(frame_.NextFrame(), kFrameMessage, &n)) {
      n.SetPrevFrame(frame_ofs_);
      WriteFrame(frame_.NextFrame(), n);
    } else {
      frame_.SetNextFrame(0);
    }
  }
  if (frame_.PrevFrame() != 0) {
    if (frame_.PrevFrame() != frame_ofs_ && ReadChainFrame(frame_.PrevFrame(), kFrameMessage, &n)) {
      n.SetNextFrame(frame_ofs_);
      WriteFrame(frame_.PrevFrame(), n);
    } else {
      frame_.SetPrevFrame(0);
    }
  }
  if (frame_.NextFrame() == 0) base_.SetLast(kFrameMessage, frame_ofs_);
  if (frame_.PrevFrame() == 0) base_.SetFirst(kFrameMessage, frame_ofs_);

  FtnAddress orig, dest;
  GetAddrs(orig, dest);
  msg_.SetOrig(orig);
  msg_.SetDest(dest);
  msg_.SetUtcOfs(0);
  MsgDateTime written;
  GetDateWritten(written);
  msg_.SetFtscDate(FtsDateText(written).view());

  // A new message's record goes right after the index's messages, over a
  // blank record when there is one, whatever was deleted since it was
  // created.
  if (unstored_) msg_pos_ = static_cast<std::int32_t>(IndexCount() * kIndexRecordSize);
  undo_.Write(*index_, msg_pos_, msg_idx_.data(), msg_idx_.kSize);

  std::string frame;
  frame.reserve(kFrameHeaderSize + length);
  frame.append(frame_.data(), frame_.kSize);
  frame.append(msg_.data(), msg_.kSize);
  frame.append(ctrl.info);
  frame.append(body);
  frame.push_back('\0');
  WriteData(frame_ofs_, frame.data(), frame.size());

  if (appended) base_.SetEndFrame(frame_ofs_ + static_cast<std::uint32_t>(frame.size()));
  if (unstored_) {
    std::uint32_t uid = msg_idx_.Umsgid();
    if (base_.Uid() <= uid) base_.SetUid(uid + 1);
    base_.SetNumMsg(static_cast<std::uint32_t>(msg_pos_ / kIndexRecordSize + 1));
    base_.SetHighMsg(base_.NumMsg());
    unstored_ = false;
  }
  WriteBaseHeader();
  return !undo_.Failed();
}

bool SquishBase::WriteMsgHeader() {
  if (ReadOnly()) return false;
  // A message without a frame has no header in the file yet; writing at
  // offset 28 would overwrite the base header.
  if (!IsOpen() || frame_ofs_ < kBaseHeaderSize) {
    SetError(kErrFrameIo);
    return false;
  }
  StoreTransaction store = BeginStore();
  const bool ok =
      WriteData(static_cast<std::int64_t>(frame_ofs_) + kFrameHeaderSize, msg_.data(), msg_.kSize);
  return FinishStore(store, ok);
}

// --- Deleting ----------------------------------------------------------------------

bool SquishBase::DeleteMsg() {
  if (ReadOnly()) return false;
  if (!IsOpen() || !MsgFound()) return false;
  IndexRecord r;
  // The current record must still be where navigation left it.
  if (!ReadIndex(index_pos_, &r) || r.Umsgid() != idx_.Umsgid() || r.Ofs() == 0) return false;
  FrameHeader f;
  if (!ReadFrame(r.Ofs(), &f)) return false;
  if (f.Id() != kFrameId || f.FrameType() != kFrameMessage) {
    SetError(kErrBadFrame);
    return false;
  }
  StoreTransaction store = BeginStore();
  std::uint32_t ofs = r.Ofs();
  Unlink(ofs, f, kFrameMessage);

  // Close the gap among the index's messages; records after them (blank
  // ones) go with the last one.
  std::int64_t count = IndexCount();
  std::int64_t from = static_cast<std::int64_t>(index_pos_) + kIndexRecordSize;
  std::int64_t end = count * kIndexRecordSize;
  std::string rest(static_cast<std::size_t>(std::max<std::int64_t>(end - from, 0)), '\0');
  if (!ReadStreamAt(*index_, from, rest.data(), rest.size())) return FinishStore(store, false);
  undo_.Write(*index_, index_pos_, rest.data(), rest.size());
  undo_.Truncate(*index_, end - kIndexRecordSize);

  AppendFree(ofs, f);
  // The open message keeps its own record: it moved up with the rest, or
  // it was the one deleted and is released.
  bool released = frame_ofs_ == ofs;
  if (!released && msg_pos_ > index_pos_ && !unstored_)
    msg_pos_ -= static_cast<std::int32_t>(kIndexRecordSize);
  base_.SetNumMsg(static_cast<std::uint32_t>(count - 1));
  base_.SetHighMsg(base_.NumMsg());
  WriteBaseHeader();
  if (!FinishStore(store, true)) return false;
  if (released) {
    CloseMsg();
    frame_ofs_ = 0;
  }
  index_pos_ -= static_cast<std::int32_t>(kIndexRecordSize);
  return true;
}

// --- Last-read ------------------------------------------------------------------------

std::int32_t SquishBase::GetLastRead(std::int32_t user) {
  // Without an area path the file name would be the bare extension.
  if (user < 0 || GetBasePath().empty()) return 0;
  std::unique_ptr<MsgStream> s = NewFileStream(FileName(kSquishLastRead).view(), kModeRead);
  if (!StreamOpened(s)) return 0;
  std::int64_t end = (static_cast<std::int64_t>(user) + 1) * 4;
  if (end > s->GetSize()) return 0;
  std::uint8_t b[4];
  s->Seek(static_cast<std::int32_t>(end - 4));
  s->Read(b, 4);
  if (s->Status != 0) return 0;
  return static_cast<std::int32_t>(GetLE32(b));
}

void SquishBase::SetLastRead(std::int32_t user, std::int32_t num) {
  if (ReadOnly()) return;
  if (user < 0 || static_cast<std::int64_t>(user) * 4 + 4 > INT32_MAX || GetBasePath().empty())
    return;
  std::unique_ptr<MsgStream> s = NewFileStream(FileName(kSquishLastRead).view(), kModeWrite);
  if (!StreamOpened(s)) s = NewFileStream(FileName(kSquishLastRead).view(), kModeCreate);
  if (!StreamOpened(s)) return;
  std::uint8_t b[4];
  PutLE32(b, static_cast<std::uint32_t>(num));
  s->Seek(user * 4);
  s->Write(b, 4);
}
