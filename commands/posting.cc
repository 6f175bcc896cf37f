/*
 * Holds the helpers the list and card commands share: dates and ages from DD/MM/YYYY text, parsing
 * comma-separated area lists, opening an area with bounded waits, and run-wide state.
 * OpenAreaForPost is the open step that PostToAreas performs for each area. The posted and
 * not-posted counters and the single deferred run error are file-level state that lasts the whole
 * run and is read at its end.
 */
#include "commands/posting.h"

#include <limits>
#include <string>

#include "calendar/calendar.h"
#include "frame/log.h"
#include "frame/runerror.h"
#include "lang/language.h"
#include "lang/msgnames.h"
#include "platform/process.h"
#include "text/strings.h"

ShortStr RobotTearline() { return ShortStr("Morvelt - new version on ") + kReleaseAddress; }

Today TodayDate() {
  // Today is formatted and parsed back in the same DD/MM/YYYY format the birthdays use.
  const ShortStr today = FormatDayNumber(TodayDayNumber(), kDdMmYyyy);
  Today t;
  t.day = DateTextDay(today.view(), kDdMmYyyy);
  t.month = DateTextMonth(today.view(), kDdMmYyyy);
  t.year = DateTextYear(today.view(), kDdMmYyyy);
  return t;
}

std::int32_t AgeOf(std::string_view birthday, const Today& today) {
  return AgeOf(DateTextFields(birthday, kDdMmYyyy), today);
}

std::int32_t AgeOf(const DateFields& birth, const Today& today) {
  const int day = birth.day;
  const int month = birth.month;
  std::int32_t age = today.year - birth.year;
  // A birth of 16/03/2014 on 15/03/2024 gives 10, then 9 because that birthday has not come yet.
  if (today.month < month || (today.month == month && today.day < day)) --age;
  return age;
}

unsigned BadAreaWaitMs(std::int32_t setting) {
  if (setting <= 0) return 0;
  // The multiplication is done in 64 bits, so the largest int32 times 600 cannot overflow; the
  // result is clamped to the unsigned maximum. A setting of 5 gives 3000.
  const std::int64_t ms = static_cast<std::int64_t>(setting) * 600;
  constexpr std::int64_t kMax = std::numeric_limits<unsigned>::max();
  return static_cast<unsigned>(ms > kMax ? kMax : ms);
}

int AreaCount(std::string_view areas) { return WordCount(areas, MakeCharSet(",")); }

ShortStr AreaName(std::string_view areas, int n) {
  // Blanks around an item are trimmed, so " ECHO , NET.MAIL" gives "NET.MAIL" as item 2.
  return TrimBlanks(ExtractWord(n, areas, MakeCharSet(",")).view());
}

bool NamesAnyArea(std::string_view areas) {
  const int n = AreaCount(areas);
  for (int i = 1; i <= n; ++i)
    if (!AreaName(areas, i).empty()) return true;
  return false;
}

namespace {

// The area is open (and held by this run) and the message not yet made.
bool Opened() {
  // Every successful open passes through this point.
  platform::HoldPoint("areaopen");
  return true;
}

}  // namespace

std::int32_t LockWaitSeconds(std::int32_t setting) { return setting < 0 ? 0 : setting; }

bool OpenAreaForPost(PostArea& post, const PostHeader& hdr, std::string_view area,
                     std::int32_t wait_setting, std::int32_t lock_wait_setting) {
  Log(1, Msg(msgPostingArea, area).view());
  if (LogLevel >= 2) {
    Log(2, Msg(msgPostFrom, (hdr.FromName + "#" + hdr.FromAddr).view()).view());
    Log(2, Msg(msgPostTo, (hdr.ToName + "#" + hdr.ToAddr).view()).view());
    Log(2, Msg(msgPostSubject, hdr.Subject.view()).view());
  }
  const bool selected = post.SelectArea(area);
  // First try: a selected area that opens returns at once.
  if (selected && post.OpenBase()) return Opened();
  const ShortStr tag = UpperAscii(area);
  if (selected && post.AreaHeld()) {
    // A tosser or reader holds the area while it works in it: wait for it,
    // a bounded time, trying again every tenth of a second.
    const std::int32_t seconds = LockWaitSeconds(lock_wait_setting);
    Log(1, Msg(msgAreaHeld, (tag + "#" + IntToText(seconds)).view()).view());
    // With 3 seconds this makes up to 30 pauses of 100 ms; the product is computed in 64 bits.
    for (std::int64_t waited = 0; waited < seconds * 1000LL; waited += kLockRetryMs) {
      Pause(kLockRetryMs);
      if (post.OpenBase()) return Opened();
      // The area is free but still closed, so control falls through to the bad-area wait and the
      // second try.
      if (!post.AreaHeld()) break;  // no longer held, but still not open
    }
    // An area still held after the whole wait is released and left out, without the bad-area wait.
    if (post.AreaHeld()) {
      Log(1, Msg(msgAreaStillHeld, tag.view()).view());
      post.ReleaseArea();
      return false;
    }
  }
  if (selected && post.OpenFailCode() != 0)
    Log(1, Msg(msgAreaOpenError, (tag + "#" + RunErrorText(post.OpenFailCode())).view()).view());
  Log(1, Msg(msgAreaNotOpened, tag.view()).view());
  // An area that is not selected also waits here, but it is never tried again, because selected
  // stays false.
  Pause(BadAreaWaitMs(wait_setting));
  if (selected && post.OpenBase()) return Opened();
  Log(1, Msg(msgAreaSkipped).view());
  post.ReleaseArea();
  return false;
}

namespace {

std::int32_t g_posted = 0;
std::int32_t g_not_posted = 0;

struct DeferredRunError {
  int code = 0;
  std::string operation;
  std::string file;
};
DeferredRunError g_deferred;

}  // namespace

void CountPosted() { ++g_posted; }
void CountNotPosted() { ++g_not_posted; }
std::int32_t PostedCount() { return g_posted; }
std::int32_t NotPostedCount() { return g_not_posted; }

void DeferRunError(int code, std::string_view operation, std::string_view file) {
  // Only the first nonzero code is kept; later failures and code 0 are ignored.
  if (g_deferred.code != 0 || code == 0) return;
  g_deferred = {code, std::string(operation), std::string(file)};
}

void EndWithDeferredRunError() {
  if (g_deferred.code == 0) return;
  platform::RunError(g_deferred.code, g_deferred.operation, g_deferred.file);
}
