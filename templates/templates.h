// Templates: finding and reading the template files the operator writes,
// the named macros with their expansion, and the column tokens (N@, B@, M@,
// A@, Y@, C@) that the birthday lists fill with one person's fields.
#ifndef MORVELT_TEMPLATES_TEMPLATES_H_
#define MORVELT_TEMPLATES_TEMPLATES_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/version.h"
#include "text/shortstr.h"

class TextReader;

// The texts of the standard macros "@ProgName" and "@ProgVersion"
// (kProgramVersion, platform/version.h).
inline constexpr std::string_view kProgramName = "Morvelt - full BirthDay Robot.";

// The lines of a message being built, in order.  The command that builds it
// owns it; the posting layer takes it as the message body.
using TemplateLines = std::vector<ShortStr>;

// ---------------------------------------------------------------------------
// Template files

// Checks the directory named by Template.Path: the separator is appended to
// the setting when missing (the setting keeps it), and a directory that does
// not exist ends the run with ExitCode::DirectoryMissing and msgDirMissing.
// Gives the directory.
const ShortStr& CheckTemplateDirectory();
// The template directory (as CheckTemplateDirectory left it) followed by
// `name`.
ShortStr TemplateFileName(std::string_view name);
// Ends the run with ExitCode::TemplateMissing and msgTemplateMissing naming
// `full_name` when no such file exists (a directory does not count as a
// template).
void RequireTemplate(std::string_view full_name);
// Opens a template for reading; a template that is missing, is a directory
// or cannot be opened ends the run with ExitCode::TemplateMissing and
// msgTemplateMissing.
void OpenTemplate(TextReader& reader, std::string_view full_name);
// The next line of an open template, an empty line given as one blank (the
// form the lists and cards post).  False at the end of the template.
bool ReadTemplateLine(TextReader& reader, ShortStr& line);
// Appends every line of the template to `lines`, empty lines as one blank.
// Open failures end the run as OpenTemplate says.
void LoadTemplate(std::string_view full_name, TemplateLines& lines);

// ---------------------------------------------------------------------------
// Named macros

// An ordered list of (name, value) pairs.  Names are matched without regard
// to case (CP866 folding, Latin and Cyrillic letters); when two pairs share
// a name the first one counts.
class MacroTable {
 public:
  // Appends a pair, also when a pair with that name exists.
  void AddMacro(std::string_view name, std::string_view value);
  // Gives the first pair with that name the new value; appends a pair when
  // there is none.
  void SetMacro(std::string_view name, std::string_view value);

  // Expands one line: each pair, in table order, whose name occurs in the
  // line as it stood before this expansion replaces every occurrence of its
  // name.  Text a value brings in is not searched by the same pair again;
  // a line that grows past 255 bytes is cut.
  void ExpandLine(ShortStr& line) const;
  // ExpandLine over every line of the collection, in place.
  void ExpandLines(TemplateLines& lines) const;

  std::size_t Count() const { return pairs_.size(); }
  // False when no name can occur in the line (no byte of it can begin one),
  // so ExpandLine would leave it as it is.
  bool MayExpand(std::string_view line) const {
    if (start_count_ == 1) return line.find(only_start_) != std::string_view::npos;
    for (char c : line)
      if (starts_[static_cast<unsigned char>(c)]) return true;
    return false;
  }
  // The value of the first pair with that name; nullptr when there is none.
  const ShortStr* Find(std::string_view name) const;

 private:
  struct Pair {
    ShortStr name;
    ShortStr folded;  // name folded with UpperCase866
    ShortStr value;
  };
  std::vector<Pair> pairs_;
  bool starts_[256] = {};  // bytes that fold to the first byte of a name
  int start_count_ = 0;    // how many there are
  char only_start_ = 0;    // the one when there is one
};

// Builds the calendar in the language Convert.Date chooses and adds the
// standard macros "@Date" (today in words, full names, with the weekday),
// "@Time" (hh:mm:ss), "@ProgName" and "@ProgVersion".  Date and time are
// taken from one reading of the clock, `now` in the second form.
void DefineStandardMacros(MacroTable& table);
void DefineStandardMacros(MacroTable& table, const platform::LocalTime& now);

// ---------------------------------------------------------------------------
// Column tokens of the record line

// The line with the column of the first occurrence of `token` ("N@" and so
// on, found without regard to ASCII case) filled with `value`, cut or padded
// with blanks to the column's width.  The line keeps its length; without the
// token it comes back unchanged.
ShortStr FillColumn(std::string_view value, std::string_view token, std::string_view line);
// The width of the column of the first occurrence of `token` with its exact
// case: 1 plus the run of "@" after its letter; 0 when there is none.
// `position` (when given) gets its 1-based position, 0 when there is none.
int TokenWidth(std::string_view line, std::string_view token, int* position = nullptr);
// The next continuation line of a comment too long for the C@ column of
// `pattern` (the record line as the template holds it).  The characters the
// line before showed are removed from `comment`; `last` tells whether the
// comment is used up with this line.  A pattern without "C@" gives a line
// without a comment column and `last` true.
ShortStr ContinuationLine(ShortStr& comment, std::string_view pattern, bool& last);
// Appends to `lines` the continuation lines a record line filled from
// `pattern` needs for `comment`: none when the pattern has no "C@" (exact
// case) or the comment fits its column.
void AppendContinuationLines(std::string_view comment, std::string_view pattern,
                             TemplateLines& lines);

// A record line read once and then filled for many people: where each
// column lies and what a continuation line looks like are found once.
// Fill and ForEachContinuation give exactly what FillColumn (over the
// tokens in the order N@, B@, M@, A@, Y@, C@) and AppendContinuationLines
// give for the same pattern.
class RecordPattern {
 public:
  // The tokens in the order they are filled.
  static constexpr int kColumns = 6;
  static constexpr std::string_view kTokens[kColumns] = {"N@", "B@", "M@", "A@", "Y@", "C@"};

  explicit RecordPattern(std::string_view pattern);

  // The pattern with each token's column filled with values[i] in turn.
  ShortStr Fill(const std::string_view (&values)[kColumns]) const;
  // Hands each continuation line `comment` needs to `add`, in order.
  template <class Add>
  void ForEachContinuation(std::string_view comment, Add add) const {
    if (comment_width_ == 0) return;
    const std::size_t w = static_cast<std::size_t>(comment_width_);
    std::string_view rest = comment.substr(0, ShortStr::kMax);
    while (rest.size() > w) {
      rest.remove_prefix(w);  // the line before showed these
      // FormatMask of the rest with the mask: each slot takes the next
      // character of the rest, or a blank when it is used up.
      ShortStr line = mask_;
      for (std::size_t k = 0; k < slots_.size(); ++k) line[slots_[k]] = k < rest.size() ? rest[k] : ' ';
      add(line.view());
      if (rest.size() < w) break;
    }
  }

 private:
  ShortStr pattern_;
  // Where FillColumn finds each token in the pattern (0-based) and its
  // width; width 0 when the pattern lacks it.
  std::size_t at_[kColumns] = {};
  int width_[kColumns] = {};
  int comment_width_ = 0;  // TokenWidth of "C@", exact case
  ShortStr mask_;          // the continuation line's mask
  std::vector<std::uint8_t> slots_;  // where its "!", "#" and "*" stand
};

#endif  // MORVELT_TEMPLATES_TEMPLATES_H_
