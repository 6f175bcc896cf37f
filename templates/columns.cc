// Column tokens of the record line: N@, B@, M@, A@, Y@ and C@, each followed
// by a run of "@" that sets the width of its column.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "templates/templates.h"
#include "text/strings.h"

namespace {

// Width of the column whose letter stands at 0-based `at`: the letter and
// the run of "@" that follows it.
int ColumnWidth(std::string_view line, std::size_t at) {
  std::size_t end = at + 1;
  while (end < line.size() && line[end] == '@') ++end;
  return static_cast<int>(end - at);
}

// The mask of a continuation line: the template's letters and "@" give way
// to blanks, its other text (such as frames) stays; the comment column
// (`width` wide from 1-based `pos`) becomes a run of slots.
ShortStr ContinuationMask(std::string_view pattern, int pos, int width) {
  ShortStr mask(pattern);
  for (std::size_t i = 0; i < mask.size(); ++i) {
    switch (mask[i]) {
      case 'N': case 'C': case 'B': case 'D': case 'A': case 'M': case 'Y': case '@':
        mask[i] = ' ';
        break;
      default:
        break;
    }
  }
  for (int i = 0; i < width; ++i) mask[static_cast<std::size_t>(pos - 1 + i)] = '#';
  return mask;
}

}  // namespace

ShortStr FillColumn(std::string_view value, std::string_view token, std::string_view line) {
  ShortStr result(line);
  int pos = FindText(UpperAscii(token).view(), UpperAscii(result.view()).view());
  if (pos == 0) return result;
  std::size_t at = static_cast<std::size_t>(pos - 1);
  int width = ColumnWidth(result.view(), at);
  ShortStr cell = PadRight(value.substr(0, std::min(value.size(), static_cast<std::size_t>(width))), width);
  // The column lies inside the line, so the line keeps its length.
  for (int i = 0; i < width; ++i) result[at + static_cast<std::size_t>(i)] = cell[static_cast<std::size_t>(i)];
  return result;
}

int TokenWidth(std::string_view line, std::string_view token, int* position) {
  ShortStr text(line);
  int pos = FindText(token, text.view());
  if (position) *position = pos;
  if (pos == 0) return 0;
  return ColumnWidth(text.view(), static_cast<std::size_t>(pos - 1));
}

ShortStr ContinuationLine(ShortStr& comment, std::string_view pattern, bool& last) {
  ShortStr mask(pattern);
  int pos = 0;
  int width = TokenWidth(mask.view(), "C@", &pos);

  // The first `width` characters stood on the line before.
  std::size_t shown = std::min<std::size_t>(comment.size(), static_cast<std::size_t>(width));
  comment = ShortStr(comment.view().substr(shown));

  last = width == 0 || comment.size() < static_cast<std::size_t>(width);
  return FormatMask(comment.view(), ContinuationMask(mask.view(), pos, width).view(), ' ');
}

void AppendContinuationLines(std::string_view comment, std::string_view pattern,
                             TemplateLines& lines) {
  int width = TokenWidth(pattern, "C@");
  if (width == 0) return;
  ShortStr rest(comment);
  while (rest.size() > static_cast<std::size_t>(width)) {
    bool last = false;
    lines.push_back(ContinuationLine(rest, pattern, last));
    if (last) break;
  }
}

RecordPattern::RecordPattern(std::string_view pattern) : pattern_(pattern) {
  const ShortStr upper = UpperAscii(pattern_.view());
  for (int k = 0; k < kColumns; ++k) {
    int pos = FindText(kTokens[k], upper.view());
    if (pos == 0) continue;
    at_[k] = static_cast<std::size_t>(pos - 1);
    width_[k] = ColumnWidth(pattern_.view(), at_[k]);
  }
  comment_width_ = TokenWidth(pattern_.view(), "C@");
  if (comment_width_ > 0) {
    int pos = 0;
    TokenWidth(pattern_.view(), "C@", &pos);
    mask_ = ContinuationMask(pattern_.view(), pos, comment_width_);
    for (std::size_t i = 0; i < mask_.size(); ++i)
      if (mask_[i] == '!' || mask_[i] == '#' || mask_[i] == '*') slots_.push_back(static_cast<std::uint8_t>(i));
  }
}

ShortStr RecordPattern::Fill(const std::string_view (&values)[kColumns]) const {
  // A value holding "@" can make a token of its own or take a later
  // token's column: such a line is filled token by token as the template
  // rules say.  Otherwise every column stays where the pattern has it.
  for (std::string_view v : values) {
    if (v.find('@') != std::string_view::npos) {
      ShortStr line = pattern_;
      for (int k = 0; k < kColumns; ++k) line = FillColumn(values[k], kTokens[k], line.view());
      return line;
    }
  }
  ShortStr line = pattern_;
  for (int k = 0; k < kColumns; ++k) {
    if (width_[k] == 0) continue;
    const std::size_t w = static_cast<std::size_t>(width_[k]);
    const std::size_t n = std::min(values[k].size(), w);
    char* out = line.data() + at_[k];
    std::memcpy(out, values[k].data(), n);
    std::memset(out + n, ' ', w - n);
  }
  return line;
}
