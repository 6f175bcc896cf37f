#include "commands/birthlists.h"

#include "base/basereader.h"
#include "calendar/calendar.h"
#include "config/config.h"
#include "config/keys.h"
#include "frame/log.h"
#include "lang/language.h"
#include "lang/msgnames.h"
#include "post/fpost.h"
#include "templates/templates.h"
#include "text/strings.h"

ShortStr ShowDate(std::string_view birthday, std::int32_t mode) {
  if (mode < 1 || mode > 4 || !IsValidDateText(birthday, kDdMmYyyy)) return ShortStr(birthday);
  // The weekday is the one of the day of birth.
  return LongDate(DateTextToDayNumber(birthday, kDdMmYyyy), mode >= 3, mode % 2 == 0);
}

bool IsRecordLine(std::string_view line) {
  const ShortStr upper = UpperAscii(line);
  return FindText("N@", upper.view()) != 0 || FindText("B@", upper.view()) != 0 ||
         FindText("M@", upper.view()) != 0;
}

namespace {

// True when the line holds the column token of `letter` (either case) as
// FillColumn finds it; a line without it would come back unchanged.
bool HasToken(std::string_view line, char letter) {
  const char lower = static_cast<char>(letter - 'A' + 'a');
  for (std::size_t at = line.find('@', 1); at != std::string_view::npos; at = line.find('@', at + 1))
    if (line[at - 1] == letter || line[at - 1] == lower) return true;
  return false;
}

void Fill(ShortStr& line, std::string_view value, const char* token) {
  if (HasToken(line.view(), token[0])) line = FillColumn(value, token, line.view());
}

}  // namespace

BirthdayList::BirthdayList() = default;

void BirthdayList::Init() {
  ResetCounters();
  OpenConfiguration();
  ReadTemplateKeys();
  SetTemplateName();
  lines_.clear();
  post_ = std::make_unique<PostArea>(cfg::AreasLst.view());
  macros_ = std::make_unique<MacroTable>();
  DefineStandardMacros(*macros_);
  base_ = std::make_unique<BaseReader>(cfg::BaseName.view());
  convert_dates_ = cfg::DisplayMode != 0;
  RussianNames = cfg::RussianDates;
  CreateCalendar();
}

BirthdayList::~BirthdayList() {
  lines_.clear();
  post_.reset();
  macros_.reset();
  base_.reset();
  template_file_.Close();
}

void BirthdayList::ResetCounters() {
  month_count_ = people_count_ = current_age_ = aged_count_ = 0;
  convert_dates_ = false;
  age_sum_ = 0;
}

void BirthdayList::Run() {
  OpenTemplate(template_file_, template_name_.view());
  MakeList();
  const MacroTable& macros = *macros_;
  lines_.EditEach([&macros](ShortStr& line) { macros.ExpandLine(line); });
  if ((MonthOnly() ? month_count_ : people_count_) != 0) Post();
  Log(1, Msg(msgCommandDone).view());
}

void BirthdayList::AddPerson(const BirthRecord& rec, std::string_view pattern) {
  current_age_ = 0;
  const bool valid = IsValidDateText(rec.BirthDay.view(), kDdMmYyyy);
  if (valid) {
    current_age_ = AgeOf(rec.BirthDay.view(), today_);
    age_sum_ += current_age_;
    ++aged_count_;
  }
  ShortStr shown = rec.BirthDay;
  if (!MonthOnly() || DateTextMonth(rec.BirthDay.view(), kDdMmYyyy) == today_.month) {
    const ShortStr age = valid ? IntToText(current_age_) : ShortStr("??");
    if (convert_dates_) shown = ShowDate(rec.BirthDay.view(), cfg::DisplayMode);
    ShortStr line(pattern);
    Fill(line, rec.Name.view(), "N@");
    Fill(line, shown.view(), "B@");
    Fill(line, rec.Address.view(), "M@");
    Fill(line, rec.Aka.view(), "A@");
    Fill(line, age.view(), "Y@");
    Fill(line, rec.Comment.view(), "C@");
    lines_.Add(line.view());
    TemplateLines more;
    AppendContinuationLines(rec.Comment.view(), pattern, more);
    for (const ShortStr& m : more) lines_.Add(m.view());
    if (MonthOnly()) ++month_count_;
  }
  ++people_count_;
  if (LogLevel >= 2) Log(2, Msg(msgPersonListed, (rec.Name + "#" + shown).view()).view());
}

void BirthdayList::MakeList() {
  today_ = TodayDate();
  Log(1, Msg(msgReadingBase, BaseFileName.view()).view());
  ShortStr line;
  while (ReadTemplateLine(template_file_, line)) {
    if (!IsRecordLine(line.view())) {
      lines_.Add(line.view());
      continue;
    }
    // The base is read once: a second record line finds it at its end and
    // yields nothing.
    const ShortStr pattern = line;
    while (base_->Read()) AddPerson(base_->Record(), pattern.view());
  }
  const double average = aged_count_ != 0 ? age_sum_ / aged_count_ : 0.0;
  age_sum_ = average;
  macros_->AddMacro("@countofpeople", IntToText(people_count_).view());
  macros_->AddMacro("@MiddleYearOld", FloatText(average, 0).view());
  if (MonthOnly())
    Log(1, Msg(msgMonthListDone, (IntToText(people_count_) + "#" + IntToText(month_count_)).view()).view());
  else
    Log(1, Msg(msgRecordsRead, IntToText(people_count_).view()).view());
}

void BirthdayList::PostList(const ShortStr& subject, std::string_view flag_file) {
  PostHeader hdr;
  hdr.FromName = cfg::PostMsgFrom.name;
  hdr.FromAddr = cfg::PostMsgFrom.address;
  hdr.ToName = cfg::PostMsgTo.name;
  hdr.ToAddr = cfg::PostMsgTo.address;
  hdr.Subject = subject;
  hdr.Tearline = RobotTearline();
  hdr.Origin = cfg::PostMsgOrigin;
  hdr.Flags = "LOC";
  // A value without a single tag (such as "," alone) names no area either.
  if (!NamesAnyArea(cfg::PostMsgArea.view()))
    FatalError(9, Msg(msgNoArea, "").view());
  PostToAreas(*post_, hdr, cfg::PostMsgArea.view(), cfg::PostBadAreaWait, lines_, flag_file);
}

AllList::AllList() { Init(); }

void AllList::SetTemplateName() {
  CheckTemplateDirectory();
  template_name_ = TemplateFileName(cfg::TemplateAllBirthDay.view());
}

void AllList::Post() {
  ReadPostKeys();
  PostList(cfg::PostMsgSubject, cfg::PostMsgFlag.view());
}

MonthList::MonthList() { Init(); }

void MonthList::SetTemplateName() {
  CheckTemplateDirectory();
  template_name_ = TemplateFileName(cfg::TemplateMonthBirthDay.view());
}

void MonthList::Post() {
  ReadPostKeys();
  PostList(cfg::PostMsgSubject2, "");  // BIRTHDAY touches no flag file
}
