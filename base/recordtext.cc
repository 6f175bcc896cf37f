#include "base/recordtext.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kCtrlZ = 0x1A;

// A Comment too long for one line is written as several Comment lines,
// which the reader joins again with one blank: it is cut at single blanks,
// each part as long as its line allows and none beginning or ending with a
// blank (the reader would drop it).  The parts into `parts`; their number,
// or 1 with the whole Comment when no such cut exists (the record then does
// not read back as it is, and is refused before anything is written).
std::size_t CommentParts(std::string_view comment, std::string_view* parts) {
  std::size_t n = 0;
  std::string_view rest = comment;
  while (rest.size() > kLongestValue) {
    std::size_t cut = 0;
    for (std::size_t i = std::min(kLongestValue, rest.size() - 2); i >= 1 && cut == 0; --i)
      if (rest[i] == ' ' && rest[i - 1] != ' ' && rest[i + 1] != ' ') cut = i;
    if (cut == 0 || n + 1 >= RecordText::kCommentPartsMax) {
      parts[0] = comment;
      return 1;
    }
    parts[n++] = rest.substr(0, cut);
    rest.remove_prefix(cut + 1);
  }
  parts[n++] = rest;
  return n;
}

template <std::size_t N>
char* Put(char* p, const char (&text)[N]) {
  std::memcpy(p, text, N - 1);
  return p + N - 1;
}
char* Copy(char* p, std::string_view field) {
  if (!field.empty()) std::memcpy(p, field.data(), field.size());
  return p + field.size();
}

void AddLine(std::string& out, std::string_view keyword, std::string_view value) {
  out += keyword;
  out += ' ';
  out += BaseValue(value);
  out += "\r\n";
}

// One line of a base text as the reader takes it: up to a line feed,
// carriage returns dropped, at most 255 bytes kept; false at the end of
// the text (the end of `text` or a Ctrl-Z).
bool NextBaseLine(std::string_view& text, ShortStr& line) {
  line.clear();
  if (text.empty() || text[0] == kCtrlZ) return false;
  while (!text.empty() && text[0] != kCtrlZ) {
    const char c = text[0];
    text.remove_prefix(1);
    if (c == '\n') return true;
    if (c != '\r') line.push_back(c);  // cuts at 255
  }
  return true;
}

// A value the reader takes back whole from the second word of its line on.
bool Unpadded(std::string_view v) {
  return v.size() <= kLongestValue && (v.empty() || (v.front() != ' ' && v.back() != ' '));
}
// Such a value without a keyword, and without a blank when it must be one
// word.
bool PlainValue(std::string_view v, bool one_word) {
  return Unpadded(v) && (!one_word || v.find(' ') == std::string_view::npos) &&
         !BaseReader::HoldsKeyword(v);
}

bool SameFields(const BirthRecord& a, const BirthRecord& b) {
  return a.Name == b.Name && a.BirthDay == b.BirthDay && a.Address == b.Address && a.Aka == b.Aka &&
         a.Comment == b.Comment;
}

}  // namespace

void RecordText::Room() {
  if (buf_.size() - used_ < kRecordMax)
    buf_.resize(std::max({std::size_t{1} << 19, 2 * buf_.size(), used_ + kRecordMax}));
}

void RecordText::Line(std::string_view text) {
  Room();
  char* p = buf_.data() + used_;
  std::memcpy(p, text.data(), text.size());
  std::memcpy(p + text.size(), "\r\n", 2);
  used_ += text.size() + 2;
}

void RecordText::Record(const BirthRecordView& r) {
  Room();
  char* const start = buf_.data();
  char* p = start + used_;
  p = Put(p, " \r\nName     ");
  p = Copy(p, r.Name);
  p = Put(p, "\r\nBirthDay ");
  p = Copy(p, r.BirthDay);
  p = Put(p, "\r\nAddress  ");
  p = Copy(p, r.Address);
  if (!r.Aka.empty()) {
    p = Put(p, "\r\nAka      ");
    p = Copy(p, r.Aka);
  }
  if (r.Comment.size() <= kLongestValue) {
    if (!r.Comment.empty()) {
      p = Put(p, "\r\nComment  ");
      p = Copy(p, r.Comment);
    }
  } else {
    std::string_view parts[kCommentPartsMax];
    const std::size_t n = CommentParts(r.Comment, parts);
    for (std::size_t i = 0; i < n; ++i) {
      p = Put(p, "\r\nComment  ");
      p = Copy(p, parts[i]);
    }
  }
  p = Put(p, "\r\nEnd\r\n");
  used_ = static_cast<std::size_t>(p - start);
}

void RecordText::Record(const BirthRecord& r) {
  Record(BirthRecordView{r.Name.view(), r.BirthDay.view(), r.Address.view(), r.Aka.view(),
                         r.Comment.view()});
}

std::string BaseValue(std::string_view value) {
  std::string out(value);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return out;
}

std::string RecordTextOf(const BirthRecord& record, RecordLayout layout) {
  if (layout == RecordLayout::Sorted) {
    RecordText text;
    text.Record(record);
    return std::string(text.view());
  }
  std::string out = "\r\n";
  AddLine(out, "Name", record.Name.view());
  AddLine(out, "BirthDay", record.BirthDay.view());
  AddLine(out, "Address", record.Address.view());
  AddLine(out, "Aka", record.Aka.view());
  AddLine(out, "Comment", record.Comment.view());
  out += "End\r\n";
  return out;
}

std::vector<BirthRecord> RecordsOfBaseText(std::string_view text) {
  std::vector<BirthRecord> records;
  RecordLines lines;
  ShortStr line;
  while (NextBaseLine(text, line))
    if (lines.Take(line.view()) == RecordLines::Step::Ends) records.push_back(lines.Record());
  if (lines.Finish()) records.push_back(lines.Record());
  return records;
}

bool ReadsBackAsWritten(const BirthRecord& r, RecordLayout layout) {
  // In the sorted layout most records have plain values: each line then
  // holds its own keyword only and gives back its value.  The others are
  // read back as the reader would read them.
  if (layout == RecordLayout::Sorted && Unpadded(r.Name.view()) && PlainValue(r.BirthDay.view(), true) &&
      PlainValue(r.Address.view(), true) && PlainValue(r.Aka.view(), false) &&
      PlainValue(r.Comment.view(), false))
    return true;
  const std::vector<BirthRecord> back = RecordsOfBaseText(RecordTextOf(r, layout));
  return back.size() == 1 && SameFields(back[0], r);
}
