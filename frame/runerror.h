// The critical-error handler: a run-time failure (a file operation nothing
// handles, memory exhausted, a fault) is reported on a cleared screen and
// ends the run with its run-time error number as exit code.
#ifndef MORVELT_FRAME_RUNERROR_H_
#define MORVELT_FRAME_RUNERROR_H_

#include "text/shortstr.h"

// Installs the handler and the fault traps; the first thing the robot does.
// At every end of the process the console is left light grey on black.
void InstallErrorHandler();
// The text of a run-time error number.
ShortStr RunErrorText(int code);

#endif  // MORVELT_FRAME_RUNERROR_H_
