// Column tokens of the record line: N@, B@, M@, A@, Y@ and C@, each followed
// by a run of "@" that sets the width of its column.
#include <algorithm>
#include <cstddef>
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

  // The template's letters and "@" give way to blanks, its other text (such
  // as frames) stays; the comment column becomes a run of slots.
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

  last = width == 0 || comment.size() < static_cast<std::size_t>(width);
  return FormatMask(comment.view(), mask.view(), ' ');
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
