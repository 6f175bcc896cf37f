// The binary language file, shared by the robot's loader and mvtlng.
// All integers are little-endian; texts are CP866.
//
//   0  u32  system identifier (1002, Win32)
//   4  u32  type tag of the message list (50)
//   8  i32  Count: number of messages
//  12  i32  Limit: capacity of the writer's list, never below Count
//  16  i32  Delta: growth step of that list (20)
//  20  ...  Count entries: u32 type tag 201, one length byte L, L text bytes
//
// The file ends after the last entry.
#ifndef MORVELT_LANG_LANGFILE_H_
#define MORVELT_LANG_LANGFILE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/shortstr.h"

namespace langfile {

inline constexpr std::uint32_t kSystemWin32 = 1002;
inline constexpr std::uint32_t kListTag = 50;
inline constexpr std::uint32_t kEntryTag = 201;
inline constexpr std::int32_t kListDelta = 20;
inline constexpr std::size_t kHeaderSize = 20;
inline constexpr std::size_t kEntryHeadSize = 5;

// Signed little-endian fields (the unsigned ones are in text/littleendian.h).
void PutI32(std::string& out, std::int32_t value);
std::int32_t GetI32(const unsigned char* p);

// The capacity a list of `count` messages has when it starts at 20 and
// grows by 20: 20 times count / 20 rounded up, at least 20.
std::int32_t ListLimit(std::size_t count);

// The whole file for these texts.
std::string Encode(std::uint32_t system_id, const std::vector<ShortStr>& texts);

struct LangTable {
  std::uint32_t SystemId = 0;
  std::vector<ShortStr> Texts;  // message n is Texts[n - 1]
};

enum class DecodeStatus {
  kOk,
  kForeign,  // a readable system identifier other than 1002
  kDamaged,  // too short, wrong type tag, bad Count or Limit, truncated entry
};

// Parses the bytes of a language file.  Every length and count is checked
// against the data before use; nothing past `bytes` is ever read.  On
// kForeign and kDamaged, table->SystemId holds the identifier read (0 when
// the file is too short to hold one) and table->Texts is empty.
DecodeStatus Decode(std::string_view bytes, LangTable* table);

}  // namespace langfile

#endif  // MORVELT_LANG_LANGFILE_H_
