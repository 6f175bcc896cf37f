// The critical-error handler: a run-time failure (a file operation nothing
// handles, memory exhausted, a fault) is reported below the progress lines
// of the run, with the operation and the file that failed, and in one line
// of the run log when it is open; the run ends with its run-time error
// number as exit code.
#ifndef MORVELT_FRAME_RUNERROR_H_
#define MORVELT_FRAME_RUNERROR_H_

#include "text/shortstr.h"

// Installs the handler, the fault traps and the stop handlers (a closed
// pipe ends nothing; an interrupt, a termination request or a hang-up
// restores the console and ends with 128 + the signal number); the first
// thing the robot does.  At every end of the process the console is left in
// its own default colours.
void InstallErrorHandler();
// The text of a run-time error number.
ShortStr RunErrorText(int code);

#endif  // MORVELT_FRAME_RUNERROR_H_
