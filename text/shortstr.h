// ShortStr: the byte string every name, line, path, key and value of the
// system is held in.  At most 255 bytes of CP866 text; every construction,
// assignment and append cuts at that limit, so callers never check it.  The
// bytes live inside the object (no heap), followed by a NUL for c_str().
#ifndef MORVELT_TEXT_SHORTSTR_H_
#define MORVELT_TEXT_SHORTSTR_H_

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// Each object is a one-byte length plus 256 bytes of storage, so even a full 255-byte string has
// room for its NUL. Copies are plain member copies.
class ShortStr {
 public:
  // 255 is the largest length that fits len_'s uint8_t; every mutator clamps to kMax before it
  // casts to that type.
  static constexpr std::size_t kMax = 255;

  // data_ is zero-filled here, so a default object's c_str() is "" without any further write.
  constexpr ShortStr() noexcept : len_(0), data_{} {}
  // A null pointer gives the empty string instead of being read through.
  ShortStr(const char* s) noexcept { assign(s ? std::string_view(s) : std::string_view()); }
  ShortStr(std::string_view s) noexcept { assign(s); }
  ShortStr(const std::string& s) noexcept { assign(std::string_view(s)); }
  // The count is clamped before memset, so ShortStr(300, 'x') holds 255 bytes and its NUL lands at
  // index 255.
  ShortStr(std::size_t count, char c) noexcept {
    len_ = static_cast<std::uint8_t>(count > kMax ? kMax : count);
    std::memset(data_, c, len_);
    data_[len_] = 0;
  }

  ShortStr& operator=(std::string_view s) noexcept { assign(s); return *this; }
  ShortStr& operator=(const char* s) noexcept { assign(s ? std::string_view(s) : std::string_view()); return *this; }
  ShortStr& operator=(const std::string& s) noexcept { assign(std::string_view(s)); return *this; }

  void assign(std::string_view s) noexcept {
    std::size_t n = s.size() > kMax ? kMax : s.size();
    // memmove: s may point into this object.
    if (n) std::memmove(data_, s.data(), n);
    len_ = static_cast<std::uint8_t>(n);
    // n is at most kMax, so the terminator always lands inside data_[kMax + 1].
    data_[n] = 0;
  }

  std::size_t size() const noexcept { return len_; }
  std::size_t length() const noexcept { return len_; }
  bool empty() const noexcept { return len_ == 0; }
  const char* data() const noexcept { return data_; }
  char* data() noexcept { return data_; }
  const char* c_str() const noexcept { return data_; }
  std::string_view view() const noexcept { return std::string_view(data_, len_); }
  operator std::string_view() const noexcept { return view(); }
  std::string str() const { return std::string(data_, len_); }

  // 0-based byte access (the text operations of strings.h count from 1).
  char operator[](std::size_t i) const noexcept { return data_[i]; }
  // Writing through this reference leaves len_ unchanged: a NUL written inside shortens c_str()
  // but not size(). Callers keep i below size().
  char& operator[](std::size_t i) noexcept { return data_[i]; }
  // char may be signed, so bytes at or above 0x80 are read here as 0..255, ready for CharSet
  // lookups and range tests.
  unsigned char byte(std::size_t i) const noexcept { return static_cast<unsigned char>(data_[i]); }
  // An empty string gives '\0' instead of reading data_[-1].
  char back() const noexcept { return len_ ? data_[len_ - 1] : '\0'; }

  // Only the length and the first byte change; the older bytes stay in data_ but lie outside
  // view().
  void clear() noexcept { len_ = 0; data_[0] = 0; }
  // Shortens to n bytes; a larger n pads with `fill` up to the limit.
  void resize(std::size_t n, char fill = ' ') noexcept {
    if (n > kMax) n = kMax;
    // Only growth writes bytes, from the old end up to n; shrinking just moves the terminator.
    if (n > len_) std::memset(data_ + len_, fill, n - len_);
    len_ = static_cast<std::uint8_t>(n);
    data_[n] = 0;
  }

  ShortStr& append(std::string_view s) noexcept {
    // len_ never exceeds kMax, so room cannot underflow. With len_ 200 and 200 bytes to add, room
    // is 55 and the result holds 255 bytes.
    std::size_t room = kMax - len_;
    std::size_t n = s.size() < room ? s.size() : room;
    // memmove rather than memcpy, because s may view this object's own bytes, as in
    // a.append(a.view()).
    if (n) std::memmove(data_ + len_, s.data(), n);
    len_ = static_cast<std::uint8_t>(len_ + n);
    data_[len_] = 0;
    return *this;
  }
  ShortStr& push_back(char c) noexcept {
    // At 255 bytes the character is dropped silently, in keeping with the cut rule.
    if (len_ < kMax) { data_[len_++] = c; data_[len_] = 0; }
    return *this;
  }
  ShortStr& operator+=(std::string_view s) noexcept { return append(s); }
  ShortStr& operator+=(const ShortStr& s) noexcept { return append(s.view()); }
  ShortStr& operator+=(const char* s) noexcept { return append(std::string_view(s)); }
  ShortStr& operator+=(char c) noexcept { return push_back(c); }
  ShortStr& operator+=(const std::string& s) noexcept { return append(std::string_view(s)); }

  // The left operand is taken by value and appended to, so the result obeys the same 255-byte cut.
  friend ShortStr operator+(ShortStr a, std::string_view b) noexcept { a.append(b); return a; }
  friend ShortStr operator+(ShortStr a, const ShortStr& b) noexcept { a.append(b.view()); return a; }
  friend ShortStr operator+(ShortStr a, const char* b) noexcept { a.append(b); return a; }
  friend ShortStr operator+(ShortStr a, char b) noexcept { a.push_back(b); return a; }
  friend ShortStr operator+(ShortStr a, const std::string& b) noexcept { a.append(std::string_view(b)); return a; }
  // With a foreign string on the left, that string is cut to 255 bytes first; b is then appended
  // into whatever room is left.
  friend ShortStr operator+(const std::string& a, const ShortStr& b) noexcept { ShortStr r(a); r.append(b.view()); return r; }
  friend ShortStr operator+(std::string_view a, const ShortStr& b) noexcept { ShortStr r(a); r.append(b.view()); return r; }
  friend ShortStr operator+(const char* a, const ShortStr& b) noexcept { ShortStr r(a); r.append(b.view()); return r; }

  // Equality compares only the first len_ bytes through view(), so stale bytes past the end never
  // matter.
  friend bool operator==(const ShortStr& a, const ShortStr& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const ShortStr& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const ShortStr& a, const char* b) noexcept { return a.view() == std::string_view(b); }
  friend bool operator==(const ShortStr& a, const std::string& b) noexcept { return a.view() == std::string_view(b); }
  // string_view compares through char_traits<char>, which orders bytes as unsigned char, so bytes
  // of 0x80 and above sort after ASCII.
  friend std::strong_ordering operator<=>(const ShortStr& a, const ShortStr& b) noexcept {
    return a.view() <=> b.view();
  }

 private:
  // len_ alone says where the text ends; data_[len_] is kept 0 by every mutator that changes the
  // length.
  std::uint8_t len_;
  char data_[kMax + 1];
};

#endif  // MORVELT_TEXT_SHORTSTR_H_
