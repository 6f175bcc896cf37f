// MSGID serials that stay unique for the whole station: the last one
// handed out is kept in a small file, so that a run started within the
// same hundredth of a second as the one before, or after the clock went
// back, still goes on after it.
#include "msgbase/msgidserial.h"

#include <cctype>
#include <string>

#include "msgbase/ftnaddr.h"
#include "platform/clock.h"
#include "platform/file.h"

std::uint32_t LastMsgIdSerial = 0;

namespace {

// A serial was handed out by this process (LastMsgIdSerial holds it).
bool g_have_last = false;
// The serial file; empty when there is none or this run gave it up.
std::string g_path;
std::string g_set_path;
int g_error = 0;

// Another program of the station may hold the file for the few
// microseconds it takes to read and write it: it is waited for, up to two
// seconds.
constexpr int kLockTries = 200;
constexpr unsigned kLockPauseMs = 10;

constexpr std::size_t kSerialDigits = 8;

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The serial the file's bytes hold: exactly 8 hexadecimal digits, then
// nothing or an end of line.
bool ParseSerial(const char* bytes, long n, std::uint32_t* serial) {
  if (n < static_cast<long>(kSerialDigits) || n > static_cast<long>(kSerialDigits) + 2) return false;
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < kSerialDigits; ++i) {
    if (!IsHex(bytes[i])) return false;
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(bytes[i])));
    v = v << 4 | static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
  }
  const std::string_view rest(bytes + kSerialDigits, static_cast<std::size_t>(n) - kSerialDigits);
  if (rest != "" && rest != "\r\n" && rest != "\n") return false;
  *serial = v;
  return true;
}

bool OpenLocked(platform::File& file) {
  for (int i = 0; i < kLockTries; ++i) {
    if (file.Open(g_path, platform::Access::ReadWrite, platform::Disposition::OpenAlways,
                  platform::Share::DenyWrite))
      return true;
    // Only a file held by another opener is worth waiting for.
    if (file.Error() != 5) return false;
    platform::SleepMs(kLockPauseMs);
  }
  return false;
}

// Gives the file up for the rest of the run.
void GiveUp(int error) {
  g_error = error != 0 ? error : 5;
  g_path.clear();
}

}  // namespace

void SetMsgIdSerialFile(std::string_view path) {
  g_path = path.empty() ? std::string() : platform::ResolvePath(path);
  g_set_path = g_path;
  g_error = 0;
}

int MsgIdSerialFileError() { return g_error; }

const std::string& MsgIdSerialFilePath() { return g_set_path; }

void ResetMsgIdSerials() {
  LastMsgIdSerial = 0;
  g_have_last = false;
  SetMsgIdSerialFile("");
}

ShortStr NewMsgIdSerialAt(std::uint32_t clock) {
  bool have_last = g_have_last;
  std::uint32_t last = LastMsgIdSerial;
  platform::File file;
  if (!g_path.empty()) {
    if (!OpenLocked(file)) {
      GiveUp(file.Error());
    } else {
      char bytes[kSerialDigits + 3];
      const long n = file.Read(bytes, sizeof bytes);
      std::uint32_t kept = 0;
      // A missing, empty or damaged file holds no serial: the clock counts.
      if (n >= 0 && ParseSerial(bytes, n, &kept) &&
          (!have_last || NextMsgIdSerial(kept, last) == kept)) {
        last = kept;
        have_last = true;
      }
    }
  }
  const std::uint32_t serial = have_last ? NextMsgIdSerial(clock, last) : clock;
  const ShortStr text = HexStr32(serial);
  if (file.IsOpen()) {
    const std::string line = text.str() + "\r\n";
    if (!file.Seek(0) || !file.Write(line.data(), line.size()) ||
        !file.Truncate(static_cast<std::int64_t>(line.size())) || !file.Close())
      GiveUp(file.Error());
  }
  LastMsgIdSerial = serial;
  g_have_last = true;
  return text;
}

namespace {

// Days from 1 January 1970 to the given date of the proleptic Gregorian
// calendar.
std::int64_t DaysSince1970(std::int64_t year, std::int64_t month, std::int64_t day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

}  // namespace

std::uint32_t MsgIdSerialValue(const MsgDateTime& dt) {
  // Every second of the local clock counts once, so the serial repeats only
  // after 2^25 seconds (about 388 days).
  const std::int64_t seconds = DaysSince1970(dt.Year, dt.Month, dt.Day) * 86400 +
                               std::int64_t{dt.Hour} * 3600 + std::int64_t{dt.Min} * 60 + dt.Sec;
  const std::uint64_t v = (static_cast<std::uint64_t>(seconds) << 7) | (dt.Sec100 & 0x7Fu);
  return static_cast<std::uint32_t>(v & 0xFFFFFFFFu);
}

std::uint32_t NextMsgIdSerial(std::uint32_t clock, std::uint32_t last) {
  // The serials run round the 32-bit circle once in 2^25 seconds: "after"
  // means less than half the circle ahead.
  const std::uint32_t ahead = clock - last;
  return ahead != 0 && ahead < 0x80000000u ? clock : last + 1;
}

ShortStr NewMsgIdSerial() {
  MsgDateTime now;
  GetMsgNow(now);
  return NewMsgIdSerialAt(MsgIdSerialValue(now));
}
