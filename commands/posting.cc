#include "commands/posting.h"

#include <limits>
#include <string>

#include "calendar/calendar.h"
#include "frame/log.h"
#include "lang/language.h"
#include "lang/msgnames.h"
#include "platform/process.h"
#include "text/strings.h"

ShortStr RobotTearline() { return ShortStr("Morvelt - new version on ") + kReleaseAddress; }

Today TodayDate() {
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
  if (today.month < month || (today.month == month && today.day < day)) --age;
  return age;
}

unsigned BadAreaWaitMs(std::int32_t setting) {
  if (setting <= 0) return 0;
  const std::int64_t ms = static_cast<std::int64_t>(setting) * 600;
  constexpr std::int64_t kMax = std::numeric_limits<unsigned>::max();
  return static_cast<unsigned>(ms > kMax ? kMax : ms);
}

int AreaCount(std::string_view areas) { return WordCount(areas, MakeCharSet(",")); }

ShortStr AreaName(std::string_view areas, int n) {
  return TrimBlanks(ExtractWord(n, areas, MakeCharSet(",")).view());
}

bool NamesAnyArea(std::string_view areas) {
  const int n = AreaCount(areas);
  for (int i = 1; i <= n; ++i)
    if (!AreaName(areas, i).empty()) return true;
  return false;
}

bool OpenAreaForPost(PostArea& post, const PostHeader& hdr, std::string_view area,
                     std::int32_t wait_setting) {
  Log(1, Msg(msgPostingArea, area).view());
  if (LogLevel >= 2) {
    Log(2, Msg(msgPostFrom, (hdr.FromName + "#" + hdr.FromAddr).view()).view());
    Log(2, Msg(msgPostTo, (hdr.ToName + "#" + hdr.ToAddr).view()).view());
    Log(2, Msg(msgPostSubject, hdr.Subject.view()).view());
  }
  const bool selected = post.SelectArea(area);
  if (selected && post.OpenBase()) return true;
  Log(1, Msg(msgAreaNotOpened, UpperAscii(area).view()).view());
  Pause(BadAreaWaitMs(wait_setting));
  if (selected && post.OpenBase()) return true;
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
  if (g_deferred.code != 0 || code == 0) return;
  g_deferred = {code, std::string(operation), std::string(file)};
}

void EndWithDeferredRunError() {
  if (g_deferred.code == 0) return;
  platform::RunError(g_deferred.code, g_deferred.operation, g_deferred.file);
}
