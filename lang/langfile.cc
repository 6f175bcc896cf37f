/*
 * Reads and writes the language file: a header of little-endian 32-bit system id, list tag, count,
 * limit and delta, then per text an entry tag, one length byte and the text bytes. Encode lays
 * this out from a text list; Decode checks it field by field and fills a LangTable only once every
 * entry has been read.
 */
#include "lang/langfile.h"

#include <limits>
#include <utility>

#include "text/littleendian.h"

namespace langfile {

void PutI32(std::string& out, std::int32_t value) { AppendLE32(out, static_cast<std::uint32_t>(value)); }

// For 0xFFFFFFFF the high branch gives 0x7FFFFFFF plus INT32_MIN, which is -1.
std::int32_t GetI32(const unsigned char* p) {
  std::uint32_t u = GetLE32(p);
  // Two's complement without relying on a narrowing conversion.
  if (u <= static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
    return static_cast<std::int32_t>(u);
  }
  return static_cast<std::int32_t>(u - 0x80000000u) + std::numeric_limits<std::int32_t>::min();
}

// Rounds count up to a whole number of kListDelta steps, at least one step, capped at the largest
// multiple of the delta that fits an int32; with a delta of 10, counts 1 to 10 give 10 and 23
// gives 30.
std::int32_t ListLimit(std::size_t count) {
  constexpr std::size_t kMaxLimit =
      static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) / kListDelta * kListDelta;
  if (count == 0) return kListDelta;
  std::size_t steps = (count + kListDelta - 1) / kListDelta;
  if (steps > kMaxLimit / kListDelta) return static_cast<std::int32_t>(kMaxLimit);
  return static_cast<std::int32_t>(steps * kListDelta);
}

std::string Encode(std::uint32_t system_id, const std::vector<ShortStr>& texts) {
  std::string out;
  // The exact output size is reserved from the header and the entries so appending never
  // reallocates.
  std::size_t size = kHeaderSize;
  for (const ShortStr& t : texts) size += kEntryHeadSize + t.size();
  out.reserve(size);
  AppendLE32(out, system_id);
  AppendLE32(out, kListTag);
  PutI32(out, static_cast<std::int32_t>(texts.size()));
  PutI32(out, ListLimit(texts.size()));
  PutI32(out, kListDelta);
  for (const ShortStr& t : texts) {
    AppendLE32(out, kEntryTag);
    out.push_back(static_cast<char>(t.size()));
    out.append(t.data(), t.size());
  }
  return out;
}

// The table is cleared first, so every refusal leaves Texts empty; SystemId keeps whatever was
// read before a refusal.
DecodeStatus Decode(std::string_view bytes, LangTable* table) {
  table->SystemId = 0;
  table->Texts.clear();
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  if (size < 4) return DecodeStatus::kDamaged;
  table->SystemId = GetLE32(p);
  if (table->SystemId != kSystemWin32) return DecodeStatus::kForeign;
  if (size < kHeaderSize) return DecodeStatus::kDamaged;
  if (GetLE32(p + 4) != kListTag) return DecodeStatus::kDamaged;
  const std::int32_t count = GetI32(p + 8);
  const std::int32_t limit = GetI32(p + 12);
  // The limit is only checked to be at least the count, not against ListLimit.
  if (count < 0 || limit < count) return DecodeStatus::kDamaged;
  // Every entry takes at least its five head bytes: a Count the data
  // cannot hold is refused before anything is sized from it.
  std::size_t pos = kHeaderSize;
  if (static_cast<std::size_t>(count) > (size - pos) / kEntryHeadSize) return DecodeStatus::kDamaged;

  std::vector<ShortStr> texts;
  texts.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    // pos never passes size, so size - pos cannot wrap; bytes after the last entry are ignored.
    if (size - pos < kEntryHeadSize) return DecodeStatus::kDamaged;
    if (GetLE32(p + pos) != kEntryTag) return DecodeStatus::kDamaged;
    const std::size_t len = p[pos + 4];
    pos += kEntryHeadSize;
    if (size - pos < len) return DecodeStatus::kDamaged;
    texts.emplace_back(bytes.substr(pos, len));
    pos += len;
  }
  table->Texts = std::move(texts);
  return DecodeStatus::kOk;
}

}  // namespace langfile
