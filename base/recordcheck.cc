#include "base/recordcheck.h"

#include <array>

#include "calendar/calendar.h"
#include "frame/log.h"
#include "lang/language.h"
#include "lang/msgnames.h"
#include "text/strings.h"

namespace {

// The longest value a field may have: the sorter writes each keyword padded
// to nine bytes in front of it, and a line of the base holds 255.
constexpr std::size_t kLongestValue = ShortStr::kMax - 9;

// The keywords of the base as the reader wants them written.
constexpr std::array<std::string_view, 6> kKeywords = {"Name", "BirthDay", "Address",
                                                       "Aka",  "Comment",  "End"};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char FoldAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

// The keyword `word` is, compared without regard to case; empty when none.
std::string_view KeywordFolded(std::string_view word) {
  for (std::string_view k : kKeywords)
    if (EqualFolded(word, k)) return k;
  return {};
}

// The first blank-separated word of a line (a tab belongs to it).
std::string_view FirstWord(std::string_view line) {
  std::size_t s = 0;
  while (s < line.size() && line[s] == ' ') ++s;
  std::size_t e = s;
  while (e < line.size() && line[e] != ' ') ++e;
  return line.substr(s, e - s);
}

// True when the line's first word is one of the keywords in `keywords`
// (BaseKeyword bits), exactly, with a blank or the end of the line behind.
bool StartsWithKeyword(std::string_view line, unsigned keywords) {
  std::size_t s = 0;
  while (s < line.size() && line[s] == ' ') ++s;
  if (s >= line.size()) return false;
  std::string_view k;
  unsigned bit = 0;
  switch (line[s]) {
    case 'B': k = "BirthDay"; bit = kKeyBirthDay; break;
    case 'A':
      if (line.size() - s >= 3 && line[s + 1] == 'k') {
        k = "Aka";
        bit = kKeyAka;
      } else {
        k = "Address";
        bit = kKeyAddress;
      }
      break;
    case 'C': k = "Comment"; bit = kKeyComment; break;
    case 'E': k = "End"; bit = kKeyEnd; break;
    default: return false;
  }
  if ((keywords & bit) == 0 || line.size() - s < k.size() || line.compare(s, k.size(), k) != 0)
    return false;
  return line.size() - s == k.size() || line[s + k.size()] == ' ';
}

bool IsBlankLine(std::string_view line) { return line.find_first_not_of(' ') == std::string_view::npos; }

// A run of decimal digits at `pos` of at least `min` and at most `max`
// digits; its value goes to `value`.
bool Digits(std::string_view text, std::size_t& pos, std::size_t min, std::size_t max, int& value) {
  std::size_t start = pos;
  value = 0;
  while (pos < text.size() && IsDigit(text[pos]) && pos - start < max) {
    value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  return pos - start >= min && (pos >= text.size() || !IsDigit(text[pos]));
}

bool DateSeparator(std::string_view text, std::size_t& pos) {
  if (pos < text.size() && (text[pos] == '/' || text[pos] == '.' || text[pos] == '-')) {
    ++pos;
    return true;
  }
  return false;
}

// An argument word of a message: "#" would split it in two.
std::string ArgText(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '#') c = '?';
  return out;
}

}  // namespace

int ThisYear() {
  std::int32_t month = 0, day = 0, year = 0;
  DayNumberToDate(TodayDayNumber(), month, day, year);
  return year;
}

bool IsFtnAddress(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  // One part: 1 to 5 digits of at most 32767, then `stop` (0: the end of
  // the address, which is the end of the text or its "@domain").
  auto part = [&p, end](int& value) {
    const char* start = p;
    value = 0;
    while (p < end && static_cast<unsigned char>(*p - '0') < 10 && p - start < 5) value = value * 10 + (*p++ - '0');
    return p > start && value <= 32767 && !(p < end && static_cast<unsigned char>(*p - '0') < 10);
  };
  int zone = 0, net = 0, node = 0, point = 0;
  if (!part(zone) || zone == 0 || p >= end || *p++ != ':') return false;
  if (!part(net) || p >= end || *p++ != '/') return false;
  if (!part(node)) return false;
  if (p < end && *p == '.' && (++p, !part(point))) return false;
  if (p == end) return true;
  // "@domain": at least one byte after the "@".
  return *p == '@' && end - p > 1;
}

int BirthDateProblem(std::string_view text, int year_now) {
  std::size_t pos = 0;
  int day = 0, month = 0, year = 0;
  // DD/MM/YYYY, the form nearly every date has, read from its places.
  if (text.size() == 10 && text[2] == '/' && text[5] == '/') {
    const char* t = text.data();
    bool digits = true;
    for (int i : {0, 1, 3, 4, 6, 7, 8, 9}) digits = digits && IsDigit(t[i]);
    if (digits) {
      day = (t[0] - '0') * 10 + (t[1] - '0');
      month = (t[3] - '0') * 10 + (t[4] - '0');
      year = ((t[6] - '0') * 10 + (t[7] - '0')) * 100 + (t[8] - '0') * 10 + (t[9] - '0');
      // Days 1 to 28 of months 1 to 12 need no calendar.
      const bool plain = day >= 1 && day <= 28 && month >= 1 && month <= 12;
      if (!plain && !IsValidDate(month, day, year)) return msgChkBadDate;
      if (year > year_now) return msgChkFutureYear;
      if (year < kEarliestBirthYear) return msgChkEarlyYear;
      return 0;
    }
  }
  if (!Digits(text, pos, 1, 2, day) || !DateSeparator(text, pos) || !Digits(text, pos, 1, 2, month))
    return msgChkBadDate;
  if (pos == text.size()) {
    // The day and month alone: any year may be meant, a leap year too.
    return IsValidDate(month, day, 2000) ? 0 : msgChkBadDate;
  }
  if (!DateSeparator(text, pos) || !Digits(text, pos, 4, 4, year) || pos != text.size())
    return msgChkBadDate;
  if (!IsValidDate(month, day, year)) return msgChkBadDate;
  if (year > year_now) return msgChkFutureYear;
  if (year < kEarliestBirthYear) return msgChkEarlyYear;
  return 0;
}

std::vector<FieldProblem> CheckRecordFields(const BirthRecord& record, int year_now) {
  std::vector<FieldProblem> out;
  auto add = [&out](std::string_view field, int msg, std::string_view arg) {
    out.push_back(FieldProblem{field, msg, ShortStr(arg)});
  };
  if (record.Name.empty()) add("Name", msgChkNoName, "");
  if (record.BirthDay.empty()) {
    add("BirthDay", msgChkNoBirthDay, "");
  } else if (int msg = BirthDateProblem(record.BirthDay.view(), year_now); msg != 0) {
    add("BirthDay", msg, ArgText(record.BirthDay.view()));
  }
  if (record.Address.empty()) {
    add("Address", msgChkNoAddress, "");
  } else if (!IsFtnAddress(record.Address.view())) {
    add("Address", msgChkBadAddress, ArgText(record.Address.view()));
  }
  std::string_view aka = record.Aka.view();
  while (!aka.empty()) {
    const std::string_view word = FirstWord(aka);
    if (word.empty()) break;
    if (!IsFtnAddress(word)) add("Aka", msgChkBadAka, ArgText(word));
    aka.remove_prefix(static_cast<std::size_t>(word.data() + word.size() - aka.data()));
  }
  const std::pair<std::string_view, const ShortStr*> fields[] = {
      {"Name", &record.Name},   {"BirthDay", &record.BirthDay}, {"Address", &record.Address},
      {"Aka", &record.Aka},     {"Comment", &record.Comment}};
  for (const auto& [name, value] : fields)
    if (value->size() > kLongestValue)
      add(name, msgChkTooLong, std::string(name) + "#" + std::to_string(kLongestValue));
  return out;
}

BaseCheck::BaseCheck(int year_now, bool duplicates, std::size_t keep)
    : year_now_(year_now), duplicates_(duplicates), keep_(keep) {}

void BaseCheck::Report(std::int64_t line, int msg, std::string_view arg) {
  ++count_;
  BaseProblem p{line, msg, std::string(arg)};
  if (sink_)
    sink_(p);
  else if (kept_.size() < keep_)
    kept_.push_back(std::move(p));
}

// A keyword as the line's first word with a tab behind it, or written in
// another case.
void BaseCheck::FirstWordChecks(std::int64_t line_no, std::string_view line) {
  const std::string_view word = FirstWord(line);
  if (word.size() < 3) return;
  const std::size_t tab = word.find('\t');
  if (tab != std::string_view::npos) {
    if (std::string_view k = KeywordFolded(word.substr(0, tab)); !k.empty())
      Report(line_no, msgChkTabKeyword, k);
    return;
  }
  if (std::string_view k = KeywordFolded(word); !k.empty() && k != word)
    Report(line_no, msgChkKeywordCase, std::string(k) + "#" + ArgText(word));
}

void BaseCheck::OutsideLine(std::int64_t line_no, std::string_view line, bool cut) {
  if (cut) Report(line_no, msgChkLongLine, "");
  if (line.empty() || line[0] == ';') return;
  // Most lines between records are empty; a cheap test of the first byte
  // keeps the others quick.
  FirstWordChecks(line_no, line);
}

void BaseCheck::RecordBegins(std::int64_t line_no, std::string_view line, bool cut) {
  name_line_ = line_no;
  birthday_line_ = address_line_ = aka_line_ = 0;
  if (cut) Report(line_no, msgChkLongLine, "");
  if (line.find('\t') != std::string_view::npos) FirstWordChecks(line_no, line);
}

void BaseCheck::RecordLine(std::int64_t line_no, std::string_view line, bool cut,
                           unsigned keywords) {
  if (cut) Report(line_no, msgChkLongLine, "");
  if (keywords & kKeyBirthDay) birthday_line_ = line_no;
  if (keywords & kKeyAddress) address_line_ = line_no;
  if (keywords & kKeyAka) aka_line_ = line_no;
  // Nearly every line starts with a keyword that it holds, written as the
  // reader wants it and followed by a blank or nothing: such a line is fine.
  if (StartsWithKeyword(line, keywords)) return;
  const std::string_view word = FirstWord(line);
  if (word == "Name" && (keywords & kKeyEnd) == 0) {
    Report(line_no, msgChkNoEnd, "");
    return;
  }
  if (keywords == 0) {
    if (IsBlankLine(line) || line[0] == ';') return;
    const std::int64_t before = count_;
    FirstWordChecks(line_no, line);
    if (count_ == before) Report(line_no, msgChkNoField, "");
    return;
  }
  // A keyword with a tab behind it is still found, but its value is not.
  if (word.size() >= 3 && (word.find('\t') != std::string_view::npos || KeywordFolded(word) != word))
    FirstWordChecks(line_no, line);
}

namespace {

// The fields of a record that breaks no rule, told quickly: nearly every
// record does, and CheckRecordFields then says nothing.
bool FieldsFine(const BirthRecord& r, int year_now) {
  if (r.Name.empty() || r.BirthDay.empty() || BirthDateProblem(r.BirthDay.view(), year_now) != 0 ||
      !IsFtnAddress(r.Address.view()))
    return false;
  for (const ShortStr* f : {&r.Name, &r.BirthDay, &r.Address, &r.Aka, &r.Comment})
    if (f->size() > kLongestValue) return false;
  std::string_view aka = r.Aka.view();
  while (!aka.empty()) {
    const std::size_t blank = aka.find(' ');
    const std::string_view word = aka.substr(0, blank);
    if (!word.empty() && !IsFtnAddress(word)) return false;
    if (blank == std::string_view::npos) break;
    aka.remove_prefix(blank + 1);
  }
  return true;
}

}  // namespace

void BaseCheck::RecordEnds(const BirthRecord& record, bool ended, std::int64_t line_no) {
  (void)line_no;
  if (!ended) Report(name_line_, msgChkNoEndAtEof, "");
  if (!FieldsFine(record, year_now_)) ReportFields(record);
  if (duplicates_ && !record.Name.empty()) {
    const std::uint64_t digest =
        std::hash<std::string_view>()(record.Name.view()) * 0x9E3779B97F4A7C15ull ^
        std::hash<std::string_view>()(record.BirthDay.view());
    if (const std::int64_t first = SeenBefore(digest, name_line_); first != 0)
      Report(name_line_, msgChkDuplicate, std::to_string(first));
  }
}

void BaseCheck::ReportFields(const BirthRecord& record) {
  for (const FieldProblem& p : CheckRecordFields(record, year_now_)) {
    std::int64_t at = name_line_;
    if (p.field == "BirthDay" && birthday_line_ != 0) at = birthday_line_;
    if (p.field == "Address" && address_line_ != 0) at = address_line_;
    if (p.field == "Aka" && aka_line_ != 0) at = aka_line_;
    Report(at, p.msg, p.arg.view());
  }
}

std::int64_t BaseCheck::SeenBefore(std::uint64_t digest, std::int64_t line) {
  if ((people_count_ + 1) * 2 > people_.size()) {
    // Kept at most half full: twice the room, everybody entered again.
    std::vector<Person> old(people_.empty() ? 1024 : people_.size() * 2);
    old.swap(people_);
    for (const Person& p : old) {
      if (p.line == 0) continue;
      std::size_t i = p.digest & (people_.size() - 1);
      while (people_[i].line != 0) i = (i + 1) & (people_.size() - 1);
      people_[i] = p;
    }
  }
  std::size_t i = digest & (people_.size() - 1);
  while (people_[i].line != 0) {
    if (people_[i].digest == digest) return people_[i].line;
    i = (i + 1) & (people_.size() - 1);
  }
  people_[i] = Person{digest, line};
  ++people_count_;
  return 0;
}

ShortStr ProblemLine(std::string_view file, const BaseProblem& p) {
  ShortStr line(file);
  line += ':';
  line += std::to_string(p.line);
  line += ": ";
  line += Msg(p.msg, p.arg).view();
  return line;
}

void LogBaseProblems(std::string_view file, const BaseCheck& part1, const BaseCheck* part2,
                     std::int64_t part2_first_line) {
  constexpr std::size_t kShown = 20;
  const std::int64_t count = part1.Count() + (part2 ? part2->Count() : 0);
  if (count == 0) return;
  std::size_t shown = 0;
  for (const BaseProblem& p : part1.Kept()) {
    if (shown++ >= kShown) break;
    Log(1, ProblemLine(file, p).view());
  }
  if (part2) {
    for (BaseProblem p : part2->Kept()) {
      if (shown++ >= kShown) break;
      p.line += part2_first_line;
      Log(1, ProblemLine(file, p).view());
    }
  }
  Log(1, Msg(msgBaseProblems, std::to_string(count) + "#" + ArgText(file)).view());
}
