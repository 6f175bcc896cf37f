#include "commands/birthlists.h"

#include "base/baseparts.h"
#include "base/basereader.h"
#include "base/recordcheck.h"
#include "calendar/calendar.h"
#include "config/config.h"
#include "config/keys.h"
#include "frame/log.h"
#include "lang/language.h"
#include "lang/msgnames.h"
#include "platform/codes.h"
#include "post/fpost.h"
#include "templates/templates.h"
#include "text/strings.h"

namespace {

// The date in words of display modes 1 to 4; the weekday is the one of the
// day of birth.
ShortStr DateInWords(const DateFields& born, std::int32_t mode) {
  return LongDate(DateFieldsToDayNumber(born), mode >= 3, mode % 2 == 0);
}

}  // namespace

ShortStr ShowDate(std::string_view birthday, std::int32_t mode) {
  const DateFields born = DateTextFields(birthday, kDdMmYyyy);
  if (mode < 1 || mode > 4 || !IsValidDateFields(born)) return ShortStr(birthday);
  return DateInWords(born, mode);
}

bool IsRecordLine(std::string_view line) {
  const ShortStr upper = UpperAscii(line);
  return FindText("N@", upper.view()) != 0 || FindText("B@", upper.view()) != 0 ||
         FindText("M@", upper.view()) != 0;
}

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
  lines_.EditEach([&macros](ShortStr& line) { macros.ExpandLine(line); },
                  [&macros](std::string_view line) { return macros.MayExpand(line); });
  if ((MonthOnly() ? month_count_ : people_count_) != 0) Post();
  Log(1, Msg(msgCommandDone).view());
}

void BirthdayList::AddPerson(const BirthRecord& rec, const RecordPattern& pattern,
                             Tally& tally) const {
  std::int32_t age = 0;
  // The birth date is read once for its validity, the age and the month.
  const DateFields born = DateTextFields(rec.BirthDay.view(), kDdMmYyyy);
  const bool valid = IsValidDateFields(born);
  if (valid) {
    age = AgeOf(born, today_);
    tally.age_sum += age;
    ++tally.aged;
  }
  tally.last_age = age;
  // Only a listed person's date is converted: the log line of a person of
  // another month shows the date as the base holds it.
  const bool listed = !MonthOnly() || born.month == today_.month;
  ShortStr shown;
  const bool convert =
      listed && convert_dates_ && valid && cfg::DisplayMode >= 1 && cfg::DisplayMode <= 4;
  if (convert) shown = DateInWords(born, cfg::DisplayMode);
  const std::string_view shown_date = convert ? shown.view() : rec.BirthDay.view();
  if (listed) {
    const ShortStr age_text = valid ? IntToText(age) : ShortStr("??");
    const std::string_view values[RecordPattern::kColumns] = {
        rec.Name.view(), shown_date, rec.Address.view(), rec.Aka.view(), age_text.view(),
        rec.Comment.view()};
    BodyLines& lines = *tally.lines;
    lines.Add(pattern.Fill(values).view());
    pattern.ForEachContinuation(rec.Comment.view(),
                                [&lines](std::string_view more) { lines.Add(more); });
    if (MonthOnly()) ++tally.month;
  }
  ++tally.people;
  if (LogLevel >= 2) Log(2, Msg(msgPersonListed, (rec.Name + "#" + shown_date).view()).view());
}

void BirthdayList::ListBase(const RecordPattern& pattern) {
  Tally first{&lines_};
  BodyLines later_lines;
  Tally later{&later_lines};
  // What each part meets of the records that will not come out as meant.
  const int year = ThisYear();
  BaseCheck checks[2] = {BaseCheck(year), BaseCheck(year)};
  auto list_part = [&](int part, BaseReader& reader) {
    Tally& tally = part == 0 ? first : later;
    reader.SetCheck(&checks[part]);
    while (reader.Read()) AddPerson(reader.Record(), pattern, tally);
  };
  // Every person is logged at level 2, in the order of the base: then the
  // base is read by one reader.
  const int parts = LogLevel >= 2 ? (list_part(0, *base_), 1)
                                  : ReadBaseInParts(*base_, BaseFileName.view(), list_part);
  for (int part = 0; part < parts; ++part) {
    const Tally& t = part == 0 ? first : later;
    people_count_ += t.people;
    month_count_ += t.month;
    aged_count_ += t.aged;
    age_sum_ += t.age_sum;  // whole numbers: the sum is exact in any order
    if (t.people != 0) current_age_ = t.last_age;
  }
  if (parts == 2) lines_.Append(later_lines);
  LogBaseProblems(BaseFileName.view(), checks[0], parts == 2 ? &checks[1] : nullptr,
                  base_->LinesRead());
  base_->SetCheck(nullptr);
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
    ListBase(RecordPattern(line.view()));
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
  hdr.Charset = cfg::PostMsgCharset;
  // A value without a single tag (such as "," alone) names no area either.
  if (!NamesAnyArea(cfg::PostMsgArea.view()))
    FatalError(ExitCode::NoAreaOrLog, Msg(msgNoArea, "").view());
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
