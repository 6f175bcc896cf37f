// The lock on the base file that MGR's append and SORT's read, sort and
// replace hold, so that two robot directories sharing one base take turns
// and no confirmed record is lost.
#ifndef MORVELT_BASE_BASELOCK_H_
#define MORVELT_BASE_BASELOCK_H_

#include "platform/file.h"
#include "text/shortstr.h"

// Locks the base file `name`, waiting for another run that holds it up to
// Base.Lock.Wait seconds (the wait is logged).  When it stays held the run
// ends with ExitCode::BaseHeld and nothing changed.  False, with nothing held,
// when no file has the name or it cannot be opened: the caller goes on as
// it does with a base that is missing or does not open.
bool LockBase(platform::FileLock& lock, const ShortStr& name);

#endif  // MORVELT_BASE_BASELOCK_H_
