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

// What the run's messages came to: how many were stored, and how many
// could not be posted or stored (an area left out, a failed store, an
// answer not written, a request that could not be marked).
void CountPosted();
void CountNotPosted();
std::int32_t PostedCount();
std::int32_t NotPostedCount();

// A failure that spoiled no message but must still end the run with its
// run-time error number: kept (the first one) until all else is done, then
// EndWithDeferredRunError reports it and ends the run.
void DeferRunError(int code, std::string_view operation, std::string_view file);
// Does nothing when no failure was kept.
void EndWithDeferredRunError();

// What a command remembers of the areas one message went to, so that a
// later run does not post it there again.
class PostJournal {
 public:
  virtual ~PostJournal() = default;
  // True when the message was stored in `area` before: it is not posted
  // there again.
  virtual bool Has(std::string_view area) = 0;
  // Called after the message is stored in `area`.
  virtual void Stored(std::string_view area) = 0;
};

// Posts one message into each area named in `areas`, in order, leaving out
// the areas `journal` (when given) already has; after each area that got
// it, touches `flag_file` when that is not empty and tells the journal.
// Every area counts as posted or not posted.  A BodyLines body is used up
// by the last area (its memory is given back while that area's message
// grows), so it must not be needed afterwards.
template <class Lines>
void PostToAreas(PostArea& post, const PostHeader& hdr, std::string_view areas,
                 std::int32_t wait_setting, Lines& lines, std::string_view flag_file,
                 PostJournal* journal = nullptr) {
  const int n = AreaCount(areas);
  for (int i = 1; i <= n; ++i) {
    const ShortStr area = AreaName(areas, i);
    if (journal && journal->Has(area.view())) continue;
    if (!OpenAreaForPost(post, hdr, area.view(), wait_setting, cfg::PostAreaLockWait)) {
      CountNotPosted();
      continue;
    }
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
    const bool stored = post.Stored();
    post.ReleaseArea();
    if (!stored) {
      CountNotPosted();
      continue;
    }
    CountPosted();
    TouchFile(flag_file);
    if (journal) journal->Stored(area.view());
  }
}

#endif  // MORVELT_COMMANDS_POSTING_H_
