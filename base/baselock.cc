/*
 * Takes the base lock without waiting first; if another run holds it, logs the wait, tries once
 * more for the configured time, and ends the run when it is still held.
 */
#include "base/baselock.h"

#include "config/keys.h"
#include "frame/log.h"
#include "lang/language.h"
#include "lang/msgnames.h"
#include "platform/codes.h"
#include "platform/process.h"
#include "text/strings.h"

bool LockBase(platform::FileLock& lock, const ShortStr& name) {
  platform::LockWait got = lock.Lock(name.view(), 0);
  if (got == platform::LockWait::Held) {
    // Clamped to 0..86400 seconds, so the milliseconds passed below (at most 86,400,000) fit in an
    // unsigned.
    const std::int32_t seconds =
        cfg::BaseLockWait < 0 ? 0 : cfg::BaseLockWait > 86400 ? 86400 : cfg::BaseLockWait;
    Log(1, Msg(msgBaseHeld, (name + "#" + IntToText(seconds)).view()).view());
    got = lock.Lock(name.view(), static_cast<unsigned>(seconds) * 1000u);
    if (got == platform::LockWait::Held)
      FatalError(ExitCode::BaseHeld, Msg(msgBaseStillHeld, name.view()).view());
  }
  // Any result other than Locked returns false with nothing held.
  if (got != platform::LockWait::Locked) return false;
  platform::HoldPoint("baselocked");
  return true;
}
