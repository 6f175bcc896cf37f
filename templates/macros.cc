// Named macros: the table of (name, value) pairs and its expansion.
#include <string_view>

#include "templates/templates.h"
#include "text/strings.h"

void MacroTable::AddMacro(std::string_view name, std::string_view value) {
  Pair p;
  p.name = name;
  p.folded = UpperCase866(name);
  p.value = value;
  if (!p.folded.empty())
    for (int b = 0; b < 256; ++b)
      if (UpCase866(static_cast<char>(b)) == p.folded[0] && !starts_[b]) {
        starts_[b] = true;
        only_start_ = static_cast<char>(b);
        ++start_count_;
      }
  pairs_.push_back(p);
}

void MacroTable::SetMacro(std::string_view name, std::string_view value) {
  ShortStr folded = UpperCase866(name);
  for (Pair& p : pairs_) {
    if (p.folded == folded) {
      p.value = value;
      return;
    }
  }
  AddMacro(name, value);
}

const ShortStr* MacroTable::Find(std::string_view name) const {
  ShortStr folded = UpperCase866(name);
  for (const Pair& p : pairs_)
    if (p.folded == folded) return &p.value;
  return nullptr;
}

void MacroTable::ExpandLine(ShortStr& line) const {
  // Which names take part is decided on the line as it came in; the
  // replacements themselves work on the growing result, so a pair replaces
  // its name also where an earlier value brought it in, but only when the
  // name stood in the line already.  A later pair with the same name finds
  // nothing left to replace.
  if (!MayExpand(line.view())) return;
  const ShortStr original = UpperCase866(line.view());
  for (const Pair& p : pairs_) {
    if (p.folded.empty()) continue;  // an empty name would match everywhere
    if (FindText(p.folded.view(), original.view()) != 0) ReplaceAll(line, p.name.view(), p.value.view());
  }
}

void MacroTable::ExpandLines(TemplateLines& lines) const {
  for (ShortStr& line : lines) ExpandLine(line);
}
