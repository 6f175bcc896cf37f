// MSGID serials that stay unique for the whole station: the serial value
// of a moment, the rule that keeps serials going forward, and the small
// file that carries the last serial handed out from one run to the next.
#ifndef MORVELT_MSGBASE_MSGIDSERIAL_H_
#define MORVELT_MSGBASE_MSGIDSERIAL_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "msgbase/ftnaddr.h"
#include "text/shortstr.h"

// The serial of a new MSGID (NewMsgIdSerialAt with the serial value of
// this moment).
ShortStr NewMsgIdSerial();
// The serial of a new MSGID when the clock's serial value is `clock`: that
// value when it comes after the last serial handed out (by this process,
// or by any earlier run of the station when a serial file is set), the
// last serial + 1 otherwise (NextMsgIdSerial).  No two serials of one
// station repeat within 2^25 seconds, however close together the runs and
// when the clock goes back by less than that; without a serial file only
// those of this process are known.
ShortStr NewMsgIdSerialAt(std::uint32_t clock);
// The last serial handed out, 0 at program start.
extern std::uint32_t LastMsgIdSerial;
// `clock` when it comes after `last` on the circle of 32-bit serials (less
// than 2^31 ahead), else `last` + 1.
std::uint32_t NextMsgIdSerial(std::uint32_t clock, std::uint32_t last);
// Keeps the last serial handed out in the file `path` (8 hexadecimal
// digits and CR LF), read and written under an exclusive lock of the whole
// file for every new serial, so that every later run of the station goes
// on after it.  A missing or damaged file is taken to hold no serial (the
// clock alone counts) and is written anew.  When the file cannot be
// opened, locked, read or written, this run forgets it, goes on with the
// serials it knows itself, and MsgIdSerialFileError tells why.  An empty
// path (the default) keeps the serials in this process only.
void SetMsgIdSerialFile(std::string_view path);
// The error number (as platform::File reports it) of the failure that
// made this run forget the serial file; 0 when none did.
int MsgIdSerialFileError();
// The serial file as set, after resolution; empty without one.
const std::string& MsgIdSerialFilePath();
// Back to the state of program start: no serial handed out, no file.
void ResetMsgIdSerials();
// The serial value of a given moment, before the check against the last
// one: the seconds since 1 January 1970 00:00:00 of the local clock shifted
// left by 7 bits, OR the hundredths (AND 0x7F), the low 32 bits.
std::uint32_t MsgIdSerialValue(const MsgDateTime& dt);

#endif  // MORVELT_MSGBASE_MSGIDSERIAL_H_
