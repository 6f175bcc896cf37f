// Test helper for the interoperability tests: finding the FidoNet programs
// of Debian that the tests run against (crashmail, binkd, and the JAM tools
// scripts/jamtools.sh prepares), and reading a JAM area as a peer sees it.
#ifndef MORVELT_TESTS_FTN_PEERS_H_
#define MORVELT_TESTS_FTN_PEERS_H_

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "msgbase/jambase.h"

namespace testutil {

inline bool Executable(const std::string& path) {
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(path, ec);
  return !ec && std::filesystem::is_regular_file(st) &&
         (st.permissions() & (std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                              std::filesystem::perms::others_exec)) != std::filesystem::perms::none;
}

// The first executable `name` on PATH (and the sbin directories); empty when
// there is none.
inline std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(std::string(path ? path : "") + ":/usr/sbin:/sbin:/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    const std::string p = dir + "/" + name;
    if (Executable(p)) return p;
  }
  return "";
}

// The directory of the JAM-capable programs: $MORVELT_JAMTOOLS/bin (default
// /opt/morvelt-jamtools/bin).
inline std::string JamToolsBin() {
  const char* d = std::getenv("MORVELT_JAMTOOLS");
  return std::string(d && *d ? d : "/opt/morvelt-jamtools") + "/bin";
}

// One of those programs; empty when it is not there.
inline std::string JamTool(const std::string& name) {
  const std::string p = JamToolsBin() + "/" + name;
  return Executable(p) ? p : "";
}

// A message of a JAM area as JamBase reads it.
struct JamMessage {
  std::string from, to, subject, msgid;  // msgid: the value of the MSGID line
  FtnAddress orig{}, dest{};
  std::vector<std::string> kludges;  // without their 0x01
  std::vector<std::string> body;     // every other line
};

inline std::vector<JamMessage> ReadJam(const std::string& path, bool netmail = false) {
  std::vector<JamMessage> out;
  JamBase b;
  if (!b.OpenArea(ShortStr(path))) {
    ADD_FAILURE() << "JAM area " << path << " does not open: error " << std::hex << b.GetError();
    return out;
  }
  if (netmail) b.SetAreaFlag(kAreaNetmail, true);
  for (b.SeekMsg(1); b.MsgFound(); b.NextMsg()) {
    if (!b.OpenMsg()) {
      ADD_FAILURE() << "message " << b.CurrentMsg() << " does not open: error " << std::hex
                    << b.GetError();
      continue;
    }
    JamMessage m;
    ShortStr s;
    b.GetFrom(s);
    m.from = s.str();
    b.GetTo(s);
    m.to = s.str();
    b.GetSubject(s);
    m.subject = s.str();
    b.GetAddrs(m.orig, m.dest);
    b.SeekText(0);
    while (!b.TextEnd()) {
      b.ReadLine(s);
      const std::string l = s.str();
      if (!l.empty() && l[0] == '\x01') {
        m.kludges.push_back(l.substr(1));
        if (l.rfind("\x01MSGID: ", 0) == 0) m.msgid = l.substr(8);
      } else {
        m.body.push_back(l);
      }
    }
    out.push_back(m);
  }
  return out;
}

}  // namespace testutil

#endif  // MORVELT_TESTS_FTN_PEERS_H_
