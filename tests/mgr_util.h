// Test helper: netmail requests written straight as *.MSG bytes (190-byte
// header, text, NUL), independent of the robot's own writer.
#ifndef MORVELT_TESTS_MGR_UTIL_H_
#define MORVELT_TESTS_MGR_UTIL_H_

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/testutil.h"
#include "text/littleendian.h"

namespace testutil {

struct FtnAddr {
  int zone = 2, net = 5020, node = 1, point = 0;
};

struct NetmailMsg {
  std::string from = "Ivan Petrov";
  std::string to = "Morvelt";
  std::string subject = "%ADD";
  FtnAddr orig{2, 5020, 77, 0};
  FtnAddr dest{2, 5020, 1, 0};
  std::uint16_t attr = 0x0001;  // Private
  // Body lines, each ended with CR when stored.
  std::vector<std::string> body;
  // When false, no kludge lines: net and node come from the header alone.
  bool kludges = true;
};

inline std::string Addr3D(const FtnAddr& a) {
  return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
}

// The stored text: INTL, FMPT and TOPT (for points), MSGID, then the body.
inline std::string NetmailText(const NetmailMsg& m) {
  std::string t;
  if (m.kludges) {
    t += "\x01INTL " + Addr3D(m.dest) + " " + Addr3D(m.orig) + "\r";
    if (m.orig.point) t += "\x01" "FMPT " + std::to_string(m.orig.point) + "\r";
    if (m.dest.point) t += "\x01TOPT " + std::to_string(m.dest.point) + "\r";
    t += "\x01MSGID: " + Addr3D(m.orig) +
         (m.orig.point ? "." + std::to_string(m.orig.point) : std::string()) + " 1234abcd\r";
  }
  for (const std::string& l : m.body) t += l + "\r";
  return t;
}

inline std::string MsgFileBytes(const NetmailMsg& m) {
  std::string h(190, '\0');
  auto text = [&](std::size_t off, std::size_t width, const std::string& s) {
    h.replace(off, std::min(s.size(), width - 1), s.substr(0, width - 1));
  };
  auto word = [&](std::size_t off, int v) {
    SetLE16At(h, off, static_cast<std::uint16_t>(v));
  };
  text(0, 36, m.from);
  text(36, 36, m.to);
  text(72, 72, m.subject);
  text(144, 20, "07 Mar 24  10:20:30");
  word(166, m.dest.node);
  word(168, m.orig.node);
  word(172, m.orig.net);
  word(174, m.dest.net);
  word(186, m.attr);
  return h + NetmailText(m) + std::string(1, '\0');
}

// Writes message number n into dir (as n.msg).
inline void WriteNetmail(const std::string& dir, int n, const NetmailMsg& m) {
  WriteFile(dir + "/" + std::to_string(n) + ".msg", MsgFileBytes(m));
}

inline std::uint16_t MsgAttrWord(const std::string& path) {
  const std::string b = ReadFile(path);
  if (b.size() < 190) return 0;
  return LE16At(b, 186);
}

}  // namespace testutil

#endif  // MORVELT_TESTS_MGR_UTIL_H_
