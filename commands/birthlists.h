// ALL and BIRTHDAY: one message listing every person of the base (ALL) or
// the people born in the current month (BIRTHDAY), built from a list
// template whose record line is repeated for each listed person with the
// person's fields in fixed-width columns, then posted into every area of
// Post.Msg.Area.
#ifndef MORVELT_COMMANDS_BIRTHLISTS_H_
#define MORVELT_COMMANDS_BIRTHLISTS_H_

#include <cstdint>
#include <memory>
#include <string_view>

#include "commands/posting.h"
#include "post/bodylines.h"
#include "text/shortstr.h"
#include "text/textfile.h"

class BaseReader;
class MacroTable;
class PostArea;
class RecordPattern;
struct BirthRecord;

// The B@ column of a birth date: display mode 1 to 4 give the date in words
// (short or full names, without or with the weekday of the day of birth);
// mode 0, any other mode, and a date that is not a valid DD/MM/YYYY date
// show the text as written.
ShortStr ShowDate(std::string_view birthday, std::int32_t mode);

// True when a template line is the record line: it holds N@, B@ or M@ in
// any letter case.
bool IsRecordLine(std::string_view line);

class BirthdayList {
 public:
  virtual ~BirthdayList();
  BirthdayList(const BirthdayList&) = delete;
  BirthdayList& operator=(const BirthdayList&) = delete;

  // Makes the list and posts it when somebody is listed.
  virtual void Run();

  std::int32_t PeopleCount() const { return people_count_; }
  std::int32_t MonthCount() const { return month_count_; }
  std::int32_t AgedCount() const { return aged_count_; }

 protected:
  // Reads the template keys and opens everything the list needs; the
  // derived constructors call Init once their template name is known.
  BirthdayList();
  void Init();

  virtual void SetTemplateName() = 0;
  virtual void ResetCounters();
  virtual void MakeList();
  virtual void Post() = 0;
  // BIRTHDAY lists only the people born in this month.
  virtual bool MonthOnly() const = 0;

  // Posts the list with the subject given, touching `flag_file` after each
  // area.
  void PostList(const ShortStr& subject, std::string_view flag_file);
  // What listing a part of the base gave: its lines and its counts.
  struct Tally {
    BodyLines* lines;
    std::int32_t people = 0;
    std::int32_t month = 0;
    std::int32_t aged = 0;
    double age_sum = 0;
    std::int32_t last_age = 0;  // of the part's last person
  };
  // Lists every record the base still gives, filling `pattern`; the base
  // is read in two parts at once when it is large.
  void ListBase(const RecordPattern& pattern);
  void AddPerson(const BirthRecord& rec, const RecordPattern& pattern, Tally& tally) const;

  ShortStr template_name_;
  TextReader template_file_;
  bool convert_dates_ = false;
  // 32-bit: a base of more than 32,767 people must not wrap.
  std::int32_t month_count_ = 0;
  std::int32_t people_count_ = 0;
  std::int32_t current_age_ = 0;
  std::int32_t aged_count_ = 0;
  double age_sum_ = 0;

  BodyLines lines_;
  std::unique_ptr<PostArea> post_;
  std::unique_ptr<MacroTable> macros_;
  std::unique_ptr<BaseReader> base_;
  Today today_;
};

// ALL: everybody in the base.
class AllList : public BirthdayList {
 public:
  AllList();

 protected:
  void SetTemplateName() override;
  void Post() override;
  bool MonthOnly() const override { return false; }
};

// BIRTHDAY: the people born in this month.
class MonthList : public BirthdayList {
 public:
  MonthList();

 protected:
  void SetTemplateName() override;
  void Post() override;
  bool MonthOnly() const override { return true; }
};

#endif  // MORVELT_COMMANDS_BIRTHLISTS_H_
