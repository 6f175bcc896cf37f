// A fixed-size on-disk record of a message base, kept as its little-endian
// bytes.  Fields are read and written in place at their offsets, so a record
// read from a file and written back keeps every byte the robot does not set:
// fields another program uses and this one does not know survive a rewrite.
// The JAM, Squish and *.MSG records are all built on it.  Nothing here
// touches a file; the offsets are the callers' constants and always lie
// inside the record.
#ifndef MORVELT_MSGBASE_DISKRECORD_H_
#define MORVELT_MSGBASE_DISKRECORD_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "text/littleendian.h"

template <std::size_t N>
class DiskRecord {
 public:
  static constexpr std::size_t kSize = N;
  std::array<std::uint8_t, N> bytes{};

  std::uint32_t U32(std::size_t off) const { return GetLE32(bytes.data() + off); }
  void SetU32(std::size_t off, std::uint32_t v) { PutLE32(bytes.data() + off, v); }
  std::uint16_t U16(std::size_t off) const { return GetLE16(bytes.data() + off); }
  void SetU16(std::size_t off, std::uint16_t v) { PutLE16(bytes.data() + off, v); }
  std::uint8_t U8(std::size_t off) const { return bytes[off]; }
  void SetU8(std::size_t off, std::uint8_t v) { bytes[off] = v; }

  // A text field of `len` bytes: its bytes up to the first NUL, or all of
  // them when it fills the field.
  std::string_view Text(std::size_t off, std::size_t len) const {
    const char* p = reinterpret_cast<const char*>(bytes.data() + off);
    const std::size_t n = std::find(p, p + len, '\0') - p;
    return {p, n};
  }
  // Sets a text field: `v` cut to `len` bytes, the rest NULs.
  void SetText(std::size_t off, std::size_t len, std::string_view v) {
    const std::size_t n = std::min(len, v.size());
    std::copy_n(v.data(), n, reinterpret_cast<char*>(bytes.data() + off));
    std::memset(bytes.data() + off + n, 0, len - n);
  }

  void Clear() { bytes.fill(0); }
  const char* data() const { return reinterpret_cast<const char*>(bytes.data()); }
  char* data() { return reinterpret_cast<char*>(bytes.data()); }
};

#endif  // MORVELT_MSGBASE_DISKRECORD_H_
