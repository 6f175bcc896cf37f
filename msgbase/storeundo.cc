/*
 * Lets a failed store put an area's files back. Begin records each stream's size. Write and
 * Truncate save the bytes they replace that existed at Begin. Undo writes the saved pieces back,
 * latest first, then cuts each file to its Begin size. One failed_ flag, set through Fail, makes
 * every later Write, Truncate and Flush refuse, so a store stops at its first error.
 */
#include "msgbase/storeundo.h"

#include <algorithm>
#include <climits>

namespace {

// Largest piece a stream moves in one call.
constexpr std::size_t kChunk = 32768;

// True when [pos, pos+n) lies at non-negative offsets no greater than INT32_MAX, so the 32-bit
// Seek cast cannot overflow.
bool InRange(std::int64_t pos, std::size_t n) {
  return pos >= 0 && pos + static_cast<std::int64_t>(n) <= INT32_MAX;
}

}  // namespace

bool ReadStreamAt(MsgStream& s, std::int64_t pos, void* buf, std::size_t n) {
  if (!InRange(pos, n)) return false;
  // Status is cleared first so an earlier error on the stream cannot fail this call.
  s.ResetStatus();
  s.Seek(static_cast<std::int32_t>(pos));
  auto* p = static_cast<char*>(buf);
  while (n > 0 && s.Status == 0) {
    // Pieces fit the 16-bit count: n = 70000 goes as 32768, 32768, 4464, stopping after the first
    // piece that sets Status.
    std::size_t k = std::min(n, kChunk);
    s.Read(p, static_cast<std::uint16_t>(k));
    p += k;
    n -= k;
  }
  return s.Status == 0;
}

bool WriteStreamAt(MsgStream& s, std::int64_t pos, const void* buf, std::size_t n) {
  if (!InRange(pos, n)) return false;
  s.ResetStatus();
  s.Seek(static_cast<std::int32_t>(pos));
  const auto* p = static_cast<const char*>(buf);
  while (n > 0 && s.Status == 0) {
    std::size_t k = std::min(n, kChunk);
    s.Write(p, static_cast<std::uint16_t>(k));
    p += k;
    n -= k;
  }
  return s.Status == 0;
}

void StoreUndo::Begin(std::initializer_list<MsgStream*> files) {
  // A new store drops the last one's records, so one StoreUndo serves many stores.
  files_.clear();
  saved_.clear();
  failed_ = false;
  for (MsgStream* s : files) {
    if (!s) continue;
    s->ResetStatus();
    std::int64_t size = s->GetSize();
    // An unreadable size fails the store at once, so its first Write refuses.
    if (s->Status != 0) failed_ = true;
    files_.push_back(File{s, size});
  }
}

StoreUndo::File* StoreUndo::Find(MsgStream& s) {
  for (File& f : files_)
    if (f.stream == &s) return &f;
  return nullptr;
}

bool StoreUndo::Fail() {
  failed_ = true;
  return false;
}

bool StoreUndo::Write(MsgStream& s, std::int64_t pos, const void* buf, std::size_t n) {
  File* f = Find(s);
  if (failed_ || !f || !InRange(pos, n)) return Fail();
  if (n == 0) return true;
  // Only bytes that were in the file at Begin need saving: whatever lies
  // beyond goes when the file is cut back.  Bytes a cut of this store
  // removed were saved by the cut.
  s.ResetStatus();
  std::int64_t now = s.GetSize();
  if (s.Status != 0) return Fail();
  // Begin size 10, now 14, writing 6 bytes at 8: end is 10, so only bytes 8..9 are saved; 10..13
  // go when Undo cuts to 10.
  std::int64_t end = std::min({pos + static_cast<std::int64_t>(n), f->size, now});
  if (end > pos) {
    Saved saved{&s, pos, std::string(static_cast<std::size_t>(end - pos), '\0')};
    if (!ReadStreamAt(s, pos, saved.bytes.data(), saved.bytes.size())) return Fail();
    saved_.push_back(std::move(saved));
  }
  // A failed write may stop part way; the piece saved above covers it.
  if (!WriteStreamAt(s, pos, buf, n)) return Fail();
  return true;
}

bool StoreUndo::Truncate(MsgStream& s, std::int64_t size) {
  File* f = Find(s);
  if (failed_ || !f || size < 0 || size > INT32_MAX) return Fail();
  s.ResetStatus();
  std::int64_t now = s.GetSize();
  if (s.Status != 0) return Fail();
  // Begin size 26, cut to 5: the 21 bytes from 5 are saved.
  std::int64_t end = std::min(now, f->size);
  if (end > size) {
    Saved saved{&s, size, std::string(static_cast<std::size_t>(end - size), '\0')};
    if (!ReadStreamAt(s, size, saved.bytes.data(), saved.bytes.size())) return Fail();
    saved_.push_back(std::move(saved));
  }
  // Truncate never lengthens a file.
  if (now <= size) return true;
  s.Seek(static_cast<std::int32_t>(size));
  s.Truncate();
  if (s.Status != 0) return Fail();
  return true;
}

bool StoreUndo::Flush() {
  if (failed_) return false;
  for (File& f : files_) {
    f.stream->ResetStatus();
    f.stream->Flush();
    if (f.stream->Status != 0) return Fail();
  }
  return true;
}

bool StoreUndo::Undo() {
  bool ok = true;
  // Latest first, so the earliest save, holding the original bytes, lands last: "XY" at 2 then
  // "QQQ" at 1 restores "1XY" at 1, then "23" at 2.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
    if (!WriteStreamAt(*it->stream, it->pos, it->bytes.data(), it->bytes.size())) ok = false;
  for (File& f : files_) {
    MsgStream& s = *f.stream;
    s.ResetStatus();
    std::int64_t now = s.GetSize();
    if (s.Status == 0 && now != f.size) {
      s.Seek(static_cast<std::int32_t>(f.size));
      s.Truncate();
    }
    s.Flush();
    if (s.Status != 0) ok = false;
    s.ResetStatus();
  }
  // Dropped so a second Undo rewrites nothing.
  saved_.clear();
  return ok;
}
