#include "commands/cardmaker.h"

#include "base/basereader.h"
#include "calendar/calendar.h"
#include "config/keys.h"
#include "frame/log.h"
#include "lang/language.h"
#include "lang/msgnames.h"
#include "platform/clock.h"
#include "platform/codes.h"
#include "text/strings.h"

namespace {

constexpr std::string_view kCardOrigin = "Morvelt1.01.08/WiN32";

}  // namespace

int ZodiacIndex(int month, int day) {
  int index = month + (day > 21 ? 1 : 0);
  return index == 13 ? 1 : index;
}

namespace {

// A 29 February birthday kept on 28 February of a year without that day.
bool LeapDayKeptToday(std::string_view birthday, const Today& today) {
  return DateTextDay(birthday, kDdMmYyyy) == 29 && DateTextMonth(birthday, kDdMmYyyy) == 2 &&
         today.day == 28 && today.month == 2 && !IsLeapYear(today.year);
}

}  // namespace

bool IsCardDay(std::string_view birthday, const Today& today) {
  if (DateTextMonth(birthday, kDdMmYyyy) == today.month && DateTextDay(birthday, kDdMmYyyy) == today.day)
    return true;
  return LeapDayKeptToday(birthday, today);
}

std::int32_t CardAge(std::string_view birthday, const Today& today) {
  if (LeapDayKeptToday(birthday, today)) return AgeOf(birthday, Today{29, 2, today.year});
  return AgeOf(birthday, today);
}

int ZodiacIndex() {
  const Today t = TodayDate();
  return ZodiacIndex(t.month, t.day);
}

CardMaker::CardMaker() : random_(platform::ClockSeed()) {
  ReadTemplateKeys();
  ReadCardKeys();
  ReadPostKeys();  // Post.Bad.Area.Wait
  CheckTemplateDirectory();
  lines_.clear();
  post_ = std::make_unique<PostArea>(cfg::AreasLst.view());
  base_ = std::make_unique<BaseReader>(cfg::BaseName.view());
  RussianNames = cfg::RussianDates;
  CreateCalendar();
  macros_ = std::make_unique<MacroTable>();
  DefineStandardMacros(*macros_);
}

CardMaker::~CardMaker() {
  lines_.clear();
  macros_.reset();
  post_.reset();
  base_.reset();
}

ShortStr CardMaker::ChooseTemplate() {
  if (!cfg::TemplatePostCardZodiak.empty())
    return WordRange(cfg::TemplatePostCardZodiak.view(), ZodiacIndex(), 1);
  const int n = CountFields(cfg::TemplatePostCard.view());
  if (n <= 0) return ShortStr();
  std::uniform_int_distribution<int> pick(0, n - 1);
  return WordRange(cfg::TemplatePostCard.view(), 1 + pick(random_), 1);
}

void CardMaker::Run() {
  Log(1, Msg(msgCardsStart).view());
  today_ = TodayDate();
  while (base_->Read()) {
    const BirthRecord& rec = base_->Record();
    if (IsCardDay(rec.BirthDay.view(), today_)) MakeCard(rec);
  }
  Log(1, Msg(msgCommandDone).view());
}

void CardMaker::MakeCard(const BirthRecord& rec) {
  Log(1, Msg(msgCardFor, rec.Name.view()).view());
  // An empty choice names the directory itself, which is no template: the
  // run ends with code 7 as for any card template that does not open.
  LoadTemplate(TemplateFileName(ChooseTemplate().view()).view(), lines_);
  macros_->SetMacro("@ToName", rec.Name.view());
  macros_->SetMacro("@Comment", rec.Comment.view());
  macros_->SetMacro("@YearsOld", IsValidDateText(rec.BirthDay.view(), kDdMmYyyy)
                                     ? IntToText(CardAge(rec.BirthDay.view(), today_)).view()
                                     : std::string_view("??"));
  macros_->ExpandLines(lines_);
  header_.ToName = rec.Name;
  header_.ToAddr = rec.Address;
  PostCard();
}

void CardMaker::PostCard() {
  header_.FromName = cfg::PostCardMsgFrom.name;
  header_.FromAddr = cfg::PostCardMsgFrom.address;
  header_.Subject = cfg::PostCardMsgSubj;
  header_.Tearline = RobotTearline();
  header_.Origin = kCardOrigin;
  header_.Flags = cfg::PostCardMsgFlags;
  if (!NamesAnyArea(cfg::PostCardMsgArea.view()))
    FatalError(ExitCode::NoAreaOrLog, Msg(msgNoArea, "").view());
  PostToAreas(*post_, header_, cfg::PostCardMsgArea.view(), cfg::PostBadAreaWait, lines_,
              cfg::PostCardFlag.view());
  ++card_count_;
  lines_.clear();
}
