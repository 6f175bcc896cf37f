// Builders and readers the message base tests share: addresses and dates
// from plain numbers, and the lines of an open message's text.
#ifndef MORVELT_MSGBASE_MSGBASE_TESTING_H_
#define MORVELT_MSGBASE_MSGBASE_TESTING_H_

#include <cstdint>
#include <string>
#include <vector>

#include "msgbase/ftnaddr.h"
#include "msgbase/msgbase.h"
#include "text/shortstr.h"

namespace msgtest {

inline FtnAddress Addr(int z, int n, int f, int p) {
  FtnAddress a;
  a.Zone = static_cast<std::int16_t>(z);
  a.Net = static_cast<std::int16_t>(n);
  a.Node = static_cast<std::int16_t>(f);
  a.Point = static_cast<std::int16_t>(p);
  return a;
}

inline MsgDateTime Date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int s100 = 0) {
  MsgDateTime dt;
  dt.Year = static_cast<std::uint16_t>(y);
  dt.Month = static_cast<std::uint16_t>(mo);
  dt.Day = static_cast<std::uint16_t>(d);
  dt.Hour = static_cast<std::uint16_t>(h);
  dt.Min = static_cast<std::uint16_t>(mi);
  dt.Sec = static_cast<std::uint16_t>(s);
  dt.Sec100 = static_cast<std::uint16_t>(s100);
  return dt;
}

// Every line of the open message's text, kludges included, read from its
// start.
inline std::vector<std::string> Lines(MsgBase& b) {
  std::vector<std::string> out;
  b.SeekText(0);
  ShortStr line;
  while (!b.TextEnd()) {
    b.ReadLine(line);
    out.push_back(line.str());
  }
  return out;
}

}  // namespace msgtest

#endif  // MORVELT_MSGBASE_MSGBASE_TESTING_H_
