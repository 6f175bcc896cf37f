// Test helper: a stored *.MSG message read straight from its bytes (190-byte
// header, text up to the NUL), independent of the robot's own reader.
#ifndef MORVELT_TESTS_POST_MSGFILE_H_
#define MORVELT_TESTS_POST_MSGFILE_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/testutil.h"
#include "text/littleendian.h"

namespace testutil {

struct StoredMsg {
  std::string from, to, subject, date;
  int orig_node = 0, orig_net = 0, dest_node = 0, dest_net = 0;
  std::uint16_t attr = 0;
  std::string text;                // raw, CR line ends
  std::vector<std::string> lines;  // text split at CR
  bool ok = false;                 // header complete and NUL found

  // The lines that begin with 0x01, without that byte.
  std::vector<std::string> Kludges() const {
    std::vector<std::string> k;
    for (const std::string& l : lines)
      if (!l.empty() && l[0] == '\x01') k.push_back(l.substr(1));
    return k;
  }
  // The lines that do not begin with 0x01.
  std::vector<std::string> Body() const {
    std::vector<std::string> b;
    for (const std::string& l : lines)
      if (l.empty() || l[0] != '\x01') b.push_back(l);
    return b;
  }
};

inline StoredMsg ReadStoredMsg(const std::string& path) {
  StoredMsg m;
  const std::string bytes = ReadFile(path);
  if (bytes.size() < 190) return m;
  auto field = [&](std::size_t off, std::size_t width) {
    std::string s = bytes.substr(off, width);
    return s.substr(0, s.find('\0'));
  };
  auto word = [&](std::size_t off) {
    return LE16At(bytes, off);
  };
  m.from = field(0, 36);
  m.to = field(36, 36);
  m.subject = field(72, 72);
  m.date = field(144, 20);
  m.dest_node = static_cast<std::int16_t>(word(166));
  m.orig_node = static_cast<std::int16_t>(word(168));
  m.orig_net = static_cast<std::int16_t>(word(172));
  m.dest_net = static_cast<std::int16_t>(word(174));
  m.attr = word(186);
  const std::size_t nul = bytes.find('\0', 190);
  if (nul == std::string::npos) return m;
  m.text = bytes.substr(190, nul - 190);
  std::size_t at = 0;
  while (at < m.text.size()) {
    std::size_t cr = m.text.find('\r', at);
    if (cr == std::string::npos) cr = m.text.size();
    m.lines.push_back(m.text.substr(at, cr - at));
    at = cr + 1;
  }
  m.ok = nul + 1 == bytes.size();
  return m;
}

}  // namespace testutil

#endif  // MORVELT_TESTS_POST_MSGFILE_H_
