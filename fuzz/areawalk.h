// The walk over a message area that the area harnesses share: open, walk
// forwards and backwards reading every message, post one, delete one,
// reopen and walk again, with the promises checked on the way.
#ifndef MORVELT_FUZZ_AREAWALK_H_
#define MORVELT_FUZZ_AREAWALK_H_

#include <cstdint>
#include <memory>
#include <string_view>

#include "fuzz/harness.h"
#include "msgbase/msgbase.h"

namespace fuzz {

// A message base that counts the numbers a walk asks about: a walk that
// asks about more numbers than the area's files could hold messages goes on
// past the messages (it steps over numbers that cannot exist one by one).
template <class Base>
class CountingBase : public Base {
 public:
  CountingBase(std::string_view harness, std::int64_t limit) : harness_(harness), limit_(limit) {}
  bool MsgExists(std::int32_t num) override {
    if (++asked_ > limit_) {
      Finding(harness_, "a walk asks about more message numbers than the area's files can hold messages");
    }
    return Base::MsgExists(num);
  }
  void ResetCount() { asked_ = 0; }

 private:
  std::string_view harness_;
  std::int64_t limit_;
  std::int64_t asked_ = 0;
};

struct WalkResult {
  std::int32_t messages = 0;  // messages found by the walk
  bool found_posted = false;  // one with the subject of the posted message
  bool ordered = true;        // every number found above the one before
};

// The subject of the message the exercise posts.
inline constexpr std::string_view kPostedSubject = "Posted by the walk";

// Walks the open area forwards (from message 1, as the robot does) or
// backwards (from the highest), opening every message found and reading its
// header, addresses, dates, kludge lines and text.
WalkResult WalkArea(MsgBase& base, bool forwards, std::string_view harness, std::int64_t limit);

// The whole exercise on the area at `path`; `make` gives a fresh base
// object whose MsgExists counts (CountingBase).  `limit` bounds every walk.
template <class Base>
void ExerciseArea(std::string_view harness, const ShortStr& path, std::int64_t limit);

// Makes the area "area/fuzz" of `kind` (Squish or JAM) from the input: its
// pieces are the area's files in the order AreaFileExts gives them; an
// empty piece makes no file.
void WriteAreaFiles(std::uint8_t kind, const std::uint8_t* data, std::size_t size);

// Posts one message into the open area; true when WriteMsg stored it.
bool PostOne(MsgBase& base);
// Deletes the first message of the open area; sets `was_posted` when it was
// the one PostOne wrote.
void DeleteFirst(MsgBase& base, bool& was_posted);

template <class Base>
void ExerciseArea(std::string_view harness, const ShortStr& path, std::int64_t limit) {
  auto base = std::make_unique<CountingBase<Base>>(harness, limit);
  if (!base->OpenArea(path)) return;  // a refused area: nothing is written
  WalkArea(*base, true, harness, limit);
  base->ResetCount();
  WalkArea(*base, false, harness, limit);
  base->ResetCount();
  const bool stored = PostOne(*base);
  base->ResetCount();
  bool deleted_posted = false;
  DeleteFirst(*base, deleted_posted);
  base->CloseArea();
  base = std::make_unique<CountingBase<Base>>(harness, limit + 1);
  const bool reopened = base->OpenArea(path);
  if (stored) Require(reopened, harness, "an area that took a message does not open again");
  if (!reopened) return;
  const WalkResult forwards = WalkArea(*base, true, harness, limit + 1);
  base->ResetCount();
  const WalkResult backwards = WalkArea(*base, false, harness, limit + 1);
  if (stored && !deleted_posted) {
    Require(forwards.found_posted, harness, "a stored message is not found walking forwards");
    // Backwards a walk starts at HighMsg; an index whose numbers are out of
    // order (damaged) can hide messages from it.
    if (forwards.ordered) {
      Require(backwards.found_posted, harness, "a stored message is not found walking backwards");
    }
  }
  if (forwards.ordered) {
    Require(forwards.messages == backwards.messages, harness,
            "walking forwards and backwards find different numbers of messages");
  }
  base->CloseArea();
}

}  // namespace fuzz

#endif  // MORVELT_FUZZ_AREAWALK_H_
