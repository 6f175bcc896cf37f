// CARD: a greeting card to every person of the base whose birthday is
// today, made from a card template chosen by the zodiac period of the day
// or at random, and posted, addressed to the person, into every area of
// PostCard.Msg.Area.  A card is sent once a day: the cards stored today
// are kept in a journal beside the run log (CardJournal), and a later run
// of the same day posts only those that are not in it.
#ifndef MORVELT_COMMANDS_CARDMAKER_H_
#define MORVELT_COMMANDS_CARDMAKER_H_

#include <cstdint>
#include <memory>
#include <random>
#include <string_view>

#include "commands/cardjournal.h"
#include "commands/posting.h"
#include "post/fpost.h"
#include "templates/templates.h"

class BaseReader;
struct BirthRecord;

// The zodiac period of a day, 1 to 12: the month, plus 1 after the 21st
// (13 becomes 1).  Index 1 runs from 22 December to 21 January.
int ZodiacIndex(int month, int day);
// The period of today.
int ZodiacIndex();

// True when a person with this birth date gets a card on `today`: day and
// month are the same (the year is not looked at, the date need not be
// valid), and a person born on 29 February gets the card on 28 February in
// the years without a 29 February.
bool IsCardDay(std::string_view birthday, const Today& today);
// The age a card on `today` tells: the completed years on the birthday it
// celebrates, so 28 February counts as the birthday of a person born on
// 29 February in the years without that day.
std::int32_t CardAge(std::string_view birthday, const Today& today);

class CardMaker {
 public:
  CardMaker();
  ~CardMaker();
  CardMaker(const CardMaker&) = delete;
  CardMaker& operator=(const CardMaker&) = delete;

  // Makes and posts all cards of the day.  Every card template the day
  // could choose is checked first (CheckCardTemplates).
  void Run();

  // Checks every card template any day could choose: all twelve words of
  // the zodiac list when it is set, otherwise every word of
  // Template.Post.Card.  The first that is missing (an empty word names the
  // template directory, which is none) or does not open ends the run with
  // code 7 naming it, whatever the day, whoever has a birthday.
  static void CheckCardTemplates();

  // The name of the card template for today (without the directory): the
  // zodiac list's word for today when that list is set, otherwise one word
  // of Template.Post.Card chosen at random.  Empty when the list has no
  // such word.
  ShortStr ChooseTemplate();
  std::int32_t CardCount() const { return card_count_; }
  // Cards (person and area) left out because they were stored earlier today.
  std::int32_t SkippedCount() const { return skipped_count_; }

 private:
  class JournalAreas;

  void MakeCard(const BirthRecord& rec);
  void PostCard();
  // True when the card to `rec` is in the journal for every area (then
  // they count as skipped).
  bool StoredInEveryArea(const BirthRecord& rec);

  TemplateLines lines_;
  std::unique_ptr<PostArea> post_;
  std::unique_ptr<BaseReader> base_;
  std::unique_ptr<MacroTable> macros_;
  PostHeader header_;
  Today today_;
  std::mt19937 random_;
  std::int32_t card_count_ = 0;
  std::int32_t skipped_count_ = 0;
  std::unique_ptr<CardJournal> journal_;
};

#endif  // MORVELT_COMMANDS_CARDMAKER_H_
