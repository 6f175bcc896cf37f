// Little-endian integers in byte buffers: the one set of codecs every binary
// file of the system (message bases, the language file) is read and written
// with.  The callers check that the bytes are there; nothing here checks a
// length.
#ifndef MORVELT_TEXT_LITTLEENDIAN_H_
#define MORVELT_TEXT_LITTLEENDIAN_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Fields at a byte pointer.
inline std::uint16_t GetLE16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t GetLE32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void PutLE16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutLE32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Fields at an offset of bytes held as chars.
inline std::uint16_t LE16At(std::string_view bytes, std::size_t off) {
  return GetLE16(reinterpret_cast<const std::uint8_t*>(bytes.data() + off));
}
inline std::uint32_t LE32At(std::string_view bytes, std::size_t off) {
  return GetLE32(reinterpret_cast<const std::uint8_t*>(bytes.data() + off));
}
inline void SetLE16At(std::string& bytes, std::size_t off, std::uint16_t v) {
  PutLE16(reinterpret_cast<std::uint8_t*>(bytes.data() + off), v);
}
inline void SetLE32At(std::string& bytes, std::size_t off, std::uint32_t v) {
  PutLE32(reinterpret_cast<std::uint8_t*>(bytes.data() + off), v);
}

// Fields appended to bytes held as chars.
inline void AppendLE16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
inline void AppendLE32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

#endif  // MORVELT_TEXT_LITTLEENDIAN_H_
