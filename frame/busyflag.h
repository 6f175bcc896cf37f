// The busy flag "MORVELT.BSY": while one copy of the robot runs, the file
// exists and is held open, and a second copy stops with code 8.
#ifndef MORVELT_FRAME_BUSYFLAG_H_
#define MORVELT_FRAME_BUSYFLAG_H_

inline constexpr const char* kBusyFlagName = "MORVELT.BSY";

// Creates the flag in one exclusive step.  False when it exists already
// (the caller reports code 8 and leaves the flag alone); any other failure to
// create it ends the run with the system's error number.
bool RaiseBusyFlag();
// Closes and deletes the flag this run raised; does nothing when this run
// holds no flag.  A failed deletion ends the run with the system's error
// number.
void DropBusyFlag();
// True while this run holds the flag.
bool BusyFlagRaised();

#endif  // MORVELT_FRAME_BUSYFLAG_H_
