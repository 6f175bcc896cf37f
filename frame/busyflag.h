// The busy flag "MORVELT.BSY": while one copy of the robot runs, the file
// exists and that copy holds it, and a second copy stops with code 8.  A
// flag that no running copy holds (its run was killed or crashed) is stale:
// the next run takes it over and goes on.
#ifndef MORVELT_FRAME_BUSYFLAG_H_
#define MORVELT_FRAME_BUSYFLAG_H_

inline constexpr const char* kBusyFlagName = "MORVELT.BSY";

enum class BusyFlag {
  Raised,     // this run created the flag
  TakenOver,  // this run found a stale flag and holds it now
  Busy,       // another running copy holds the flag; it is left alone
};

// Raises the flag in one step that two copies started at the same instant
// cannot both pass.  A failure to create it ends the run with the system's
// error number.
BusyFlag RaiseBusyFlag();
// Deletes and lets go of the flag this run raised; does nothing when this
// run holds no flag.  A failed deletion ends the run with the system's error
// number.
void DropBusyFlag();
// True while this run holds the flag.
bool BusyFlagRaised();

#endif  // MORVELT_FRAME_BUSYFLAG_H_
