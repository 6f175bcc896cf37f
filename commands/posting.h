// What the list and card commands share: the robot's tearline, ages, and
// posting one message into every area of a comma-separated list.
#ifndef MORVELT_COMMANDS_POSTING_H_
#define MORVELT_COMMANDS_POSTING_H_

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "calendar/calendar.h"
#include "config/keys.h"
#include "post/bodylines.h"
#include "post/fpost.h"
#include "text/files.h"
#include "text/shortstr.h"

// Where new versions of the robot are published.
inline constexpr std::string_view kReleaseAddress = "2:5020/1957";
// "Morvelt - new version on " and that address.
ShortStr RobotTearline();

// Today's date as the commands read it (format DD/MM/YYYY).
struct Today {
  int day = 0;
  int month = 0;
  int year = 0;
};
Today TodayDate();

// Completed years from a DD/MM/YYYY birth date to `today`; on the birthday
// itself the new year counts.
std::int32_t AgeOf(std::string_view birthday, const Today& today);
// The same of a birth date's fields as DateTextFields reads them.
std::int32_t AgeOf(const DateFields& birth, const Today& today);

// Milliseconds of the wait before the second try at an area: the setting
// times 600; a negative setting waits nothing.
unsigned BadAreaWaitMs(std::int32_t setting);

// The steps of PostToAreas around the body: logs the area and the header
// and chooses and opens the area; an area that is not in the list or does
// not open is waited for once and tried again.  True when the area is ready
// for the message; otherwise it is left out (and logged so).
// An area another program holds (a tosser tossing into it) is waited for
// instead, up to `lock_wait_setting` seconds; the log tells which it was.
bool OpenAreaForPost(PostArea& post, const PostHeader& hdr, std::string_view area,
                     std::int32_t wait_setting, std::int32_t lock_wait_setting);
// The seconds of a lock wait setting; a negative one waits nothing.
std::int32_t LockWaitSeconds(std::int32_t setting);
// Steps of a lock wait.
inline constexpr unsigned kLockRetryMs = 100;
// The items of a comma-separated list of area tags, blanks around them
// removed.
int AreaCount(std::string_view areas);
ShortStr AreaName(std::string_view areas, int n);
// True when the list names at least one area: a value made only of commas
// and blanks names none, as an empty value does.
bool NamesAnyArea(std::string_view areas);

// Posts one message into each area named in `areas`, in order; after each
// area that got it, touches `flag_file` when that is not empty.  A BodyLines
// body is used up by the last area (its memory is given back while that
// area's message grows), so it must not be needed afterwards.
template <class Lines>
void PostToAreas(PostArea& post, const PostHeader& hdr, std::string_view areas,
                 std::int32_t wait_setting, Lines& lines, std::string_view flag_file) {
  const int n = AreaCount(areas);
  for (int i = 1; i <= n; ++i) {
    if (!OpenAreaForPost(post, hdr, AreaName(areas, i).view(), wait_setting,
                         cfg::PostAreaLockWait))
      continue;
    post.SetHeader(hdr);
    if constexpr (std::is_same_v<Lines, BodyLines>) {
      if (i == n) {
        lines.Drain([&post](std::string_view line) { post.WriteBodyLine(line); });
        post.FinishBody();
      } else {
        post.WriteBody(lines);
      }
    } else {
      post.WriteBody(lines);
    }
    post.ReleaseArea();
    TouchFile(flag_file);
  }
}

#endif  // MORVELT_COMMANDS_POSTING_H_
