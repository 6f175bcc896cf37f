/*
 * Runs the card command: first it checks every card template, then it loads today's journal and
 * reads the birth base. For each record whose birthday falls today and that is not already stored
 * in every area, it fills a template with macros and posts it. JournalAreas links PostToAreas to
 * the CardJournal: it skips areas the journal already has, counting them as skipped, and records
 * each area stored. journal_ is created in Run before any card is made, while the post area, base
 * reader and macro table are built in the constructor from the configuration read there.
 */
#include "commands/cardmaker.h"

#include <algorithm>

#include "base/basereader.h"
#include "base/recordcheck.h"
#include "calendar/calendar.h"
#include "config/keys.h"
#include "frame/log.h"
#include "lang/language.h"
#include "lang/msgnames.h"
#include "platform/clock.h"
#include "platform/codes.h"
#include "text/strings.h"
#include "text/textfile.h"

namespace {

constexpr std::string_view kCardOrigin = "Morvelt1.01.08/WiN32";

}  // namespace

// The journal as PostToAreas sees it for the card being posted.
class CardMaker::JournalAreas : public PostJournal {
 public:
  // Holds references to header_'s ToName and ToAddr; it lives only for the one PostToAreas call in
  // PostCard.
  JournalAreas(CardMaker& maker, const ShortStr& name, const ShortStr& address)
      : maker_(maker), name_(name), address_(address) {}

  bool Has(std::string_view area) override {
    // Each area found in the journal counts as one skipped card.
    if (!maker_.journal_->Has(Key(area))) return false;
    ++maker_.skipped_count_;
    return true;
  }

  void Stored(std::string_view area) override {
    CardJournal& journal = *maker_.journal_;
    // A journal write that fails does not undo the stored message: it is logged and kept as a
    // deferred run error, so the run still finishes its posting.
    if (journal.Add(Key(area))) return;
    Log(1, Msg(msgCardJournalFailed, journal.Path()).view());
    DeferRunError(journal.Error(), "writing", journal.Path());
  }

 private:
  std::string Key(std::string_view area) const {
    return CardJournal::Key(area, name_.view(), address_.view());
  }

  CardMaker& maker_;
  const ShortStr& name_;
  const ShortStr& address_;
};

int ZodiacIndex(int month, int day) {
  // (3, 21) gives 3, (3, 22) gives 4, and (12, 22) gives 13, which wraps to 1.
  int index = month + (day > 21 ? 1 : 0);
  return index == 13 ? 1 : index;
}

namespace {

// A 29 February birthday kept on 28 February of a year without that day.
bool LeapDayKeptToday(std::string_view birthday, const Today& today) {
  // The year of the birth date is not read; only today's year decides whether 29 February exists.
  return DateTextDay(birthday, kDdMmYyyy) == 29 && DateTextMonth(birthday, kDdMmYyyy) == 2 &&
         today.day == 28 && today.month == 2 && !IsLeapYear(today.year);
}

}  // namespace

bool IsCardDay(std::string_view birthday, const Today& today) {
  // Day and month are compared only as numbers, so "31/04/1970" never matches a real today.
  if (DateTextMonth(birthday, kDdMmYyyy) == today.month && DateTextDay(birthday, kDdMmYyyy) == today.day)
    return true;
  return LeapDayKeptToday(birthday, today);
}

std::int32_t CardAge(std::string_view birthday, const Today& today) {
  // On 28/02/2027, "29/02/2000" is aged as of 29/02/2027, which gives 27; aged as of 28 February
  // it would be 26, because that day falls before the birthday.
  if (LeapDayKeptToday(birthday, today)) return AgeOf(birthday, Today{29, 2, today.year});
  return AgeOf(birthday, today);
}

int ZodiacIndex() {
  const Today t = TodayDate();
  return ZodiacIndex(t.month, t.day);
}

// The generator is seeded from the clock, so the random choice of template varies between runs.
CardMaker::CardMaker() : random_(platform::ClockSeed()) {
  ReadTemplateKeys();
  ReadCardKeys();
  ReadPostKeys();  // Post.Bad.Area.Wait, Post.Msg.Charset
  CheckTemplateDirectory();
  lines_.clear();
  // The configuration keys are read before these objects are built because the objects take their
  // file names from it.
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
  // Words are numbered from 1, so the pick 0..n-1 is shifted; with n = 3 the word is 1, 2 or 3.
  std::uniform_int_distribution<int> pick(0, n - 1);
  return WordRange(cfg::TemplatePostCard.view(), 1 + pick(random_), 1);
}

void CardMaker::CheckCardTemplates() {
  const bool zodiac = !cfg::TemplatePostCardZodiak.empty();
  const ShortStr& list = zodiac ? cfg::TemplatePostCardZodiak : cfg::TemplatePostCard;
  // The words ChooseTemplate may take: 1 to 12 of the zodiac list, or 1 to
  // the number of fields of the card list (at least the first).
  const int words = zodiac ? 12 : std::max(1, CountFields(list.view()));
  for (int k = 1; k <= words; ++k) {
    TextReader reader;
    // The reader is discarded at once; only whether the template opens matters here.
    OpenTemplate(reader, TemplateFileName(WordRange(list.view(), k, 1).view()).view());
  }
}

void CardMaker::Run() {
  CheckCardTemplates();
  Log(1, Msg(msgCardsStart).view());
  today_ = TodayDate();
  // The journal is loaded before the base is read, so that StoredInEveryArea sees what earlier
  // runs today stored.
  journal_ = std::make_unique<CardJournal>(CardJournalPath(cfg::LogFileName.view()),
                                           FormatDayNumber(TodayDayNumber(), kDdMmYyyy).view());
  journal_->Load();
  BaseCheck check(today_.year);
  // The check object is local, so it is detached before LogBaseProblems reads it and before it
  // goes out of scope.
  base_->SetCheck(&check);
  while (base_->Read()) {
    const BirthRecord& rec = base_->Record();
    if (!IsCardDay(rec.BirthDay.view(), today_)) continue;
    // A record stored everywhere is skipped before MakeCard, so no template is loaded for it.
    if (StoredInEveryArea(rec)) continue;
    MakeCard(rec);
  }
  if (skipped_count_ > 0) {
    const ShortStr args = IntToText(skipped_count_) + "#" + journal_->Path();
    Log(1, Msg(msgCardsSkipped, args.view()).view());
  }
  base_->SetCheck(nullptr);
  LogBaseProblems(BaseFileName.view(), check, nullptr, 0);
  Log(1, Msg(msgCommandDone).view());
}

bool CardMaker::StoredInEveryArea(const BirthRecord& rec) {
  const std::string_view areas = cfg::PostCardMsgArea.view();
  const int n = AreaCount(areas);
  int stored = 0;
  for (int i = 1; i <= n; ++i) {
    const ShortStr area = AreaName(areas, i);
    if (journal_->Has(CardJournal::Key(area.view(), rec.Name.view(), rec.Address.view()))) ++stored;
  }
  // No areas gives false, so the card is still made and PostCard's NamesAnyArea check ends the
  // run. With two areas and one in the journal the result is also false, and JournalAreas then
  // skips the stored area.
  if (n == 0 || stored < n) return false;
  skipped_count_ += n;
  return true;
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
  header_.Charset = cfg::PostMsgCharset;
  if (!NamesAnyArea(cfg::PostCardMsgArea.view()))
    FatalError(ExitCode::NoAreaOrLog, Msg(msgNoArea, "").view());
  JournalAreas journal(*this, header_.ToName, header_.ToAddr);
  PostToAreas(*post_, header_, cfg::PostCardMsgArea.view(), cfg::PostBadAreaWait, lines_,
              cfg::PostCardFlag.view(), &journal);
  // Counts each card made, even when some of its areas were not posted; lines_ is emptied for the
  // next card.
  ++card_count_;
  lines_.clear();
}
