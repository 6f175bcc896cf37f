/*
 * Checks a station's setup without running it. Run calls the configuration, area, template,
 * language and base checks in that order, and each check reports through Problem, which counts the
 * problem and logs it as "file:line: text". CheckConfiguration must run first: it fills keys_ with
 * the line each known key stands on, and the later checks use KeyLine to point a problem with a
 * key's value at that line. Message arguments are joined with "#" by Args, and Arg turns any "#"
 * in a value into "?". The areas named by the two posting keys first have their files' sizes and
 * first bytes looked at, and are then opened read only and walked message by message.
 */
#include "commands/stationcheck.h"

#include <algorithm>
#include <memory>
#include <string>

#include "base/basereader.h"
#include "base/recordcheck.h"
#include "commands/birthlists.h"
#include "commands/posting.h"
#include "config/config.h"
#include "config/keys.h"
#include "frame/log.h"
#include "lang/language.h"
#include "lang/msgnames.h"
#include "msgbase/areakind.h"
#include "msgbase/msgbase.h"
#include "platform/file.h"
#include "post/fpost.h"
#include "text/files.h"
#include "text/charset.h"
#include "text/strings.h"
#include "text/textfile.h"

namespace {

// The macros some template of the robot fills: the standard ones, those of
// the lists, of the cards and of the answers; and the request keywords,
// which a help text shows.
constexpr std::string_view kMacros[] = {
    "@Date",     "@Time",     "@ProgName", "@ProgVersion", "@countofpeople", "@MiddleYearOld",
    "@ToName",   "@Comment",  "@YearsOld", "@FromName",    "@NAME",          "@BIRTHDAY",
    "@ADDRESS",  "@AKA",
};

// Upper-cases ASCII letters only; every other byte, CP866 letters included, is left as it is.
char Fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The words must be of equal length and equal letter by letter after Fold, so "base.name" matches
// "Base.Name".
bool EqualFolded(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Fold(x) == Fold(y); });
}

// One edit apart: one letter changed, added or left out (case aside).
bool OneEditApart(std::string_view a, std::string_view b) {
  // From here on, a is the shorter word, so an added letter is always looked for in b.
  if (a.size() > b.size()) std::swap(a, b);
  // Words whose lengths differ by two or more can never be one edit apart.
  if (b.size() - a.size() > 1) return false;
  std::size_t i = 0;
  while (i < a.size() && Fold(a[i]) == Fold(b[i])) ++i;
  // For equal lengths, the first differing letter is skipped in both words and the tails must
  // match: "Bose.Name" and "Base.Name" differ at index 1 and agree from "se.Name" on. Identical
  // words also pass, because both tails are then empty.
  if (a.size() == b.size()) return EqualFolded(a.substr(std::min(i + 1, a.size())), b.substr(std::min(i + 1, b.size())));
  // For lengths one apart, the letter of b at the first difference is skipped: "Base.Nme" and
  // "Base.Name" differ at index 6, and "me" equals "me".
  return EqualFolded(a.substr(i), b.substr(i + 1));
}

// Tests ASCII only, so a CP866 letter counts as neither a letter nor a digit.
bool IsAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A run of separators counts as one, and no empty word is ever given: "a++b" split on "+ ," gives
// "a" and "b".
std::vector<std::string_view> SplitAny(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && separators.find(text[i]) != std::string_view::npos) ++i;
    std::size_t e = i;
    while (e < text.size() && separators.find(text[e]) == std::string_view::npos) ++e;
    if (e > i) out.push_back(text.substr(i, e - i));
    i = e;
  }
  return out;
}

// The words of a message argument: "#" would split one in two.
std::string Arg(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '#', '?');
  return out;
}
// Joins two arguments with one "#", after Arg has removed any "#" inside them, so the message
// always receives exactly two parts.
std::string Args(std::string_view a, std::string_view b) { return Arg(a) + "#" + Arg(b); }

// Accepts an optional leading minus followed by at least one digit: "-5" passes, while "-" and
// "5x" do not.
bool IsNumber(std::string_view word) {
  if (!word.empty() && word[0] == '-') word.remove_prefix(1);
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The message that says the value of a key of this kind does not read as
// meant; 0 when it does.
int ValueProblem(KeyKind kind, std::string_view value) {
  // Most kinds are judged by the value's first word alone; NameAddress and Flags read the whole
  // value.
  const ShortStr first = WordRange(value, 1, 1);
  const ShortStr upper = UpperAscii(first.view());
  switch (kind) {
    case KeyKind::Text: return 0;
    case KeyKind::NameAddress: {
      const NamedAddress na = SplitNameAddress(value);
      // The defaults use 0:0/0.0, the address of nobody in particular.
      const ShortStr addr = TrimBlanks(na.address.view());
      // When the address starts with "0:", its first character is replaced by "1" and the result
      // is tested again, so "0:0/0.0" is tested as "1:0/0.0".
      const bool ok = IsFtnAddress(addr.view()) ||
                      (addr.view().substr(0, 2) == "0:" && IsFtnAddress(("1" + addr.str().substr(1))));
      // The value passes only with both a valid address and a non-empty name.
      return ok && !na.name.empty() ? 0 : msgChkBadNameAddr;
    }
    case KeyKind::Number: return IsNumber(first.view()) ? 0 : msgChkBadNumber;
    case KeyKind::Switch:
      // Accepts Y, YES, N, NO, 1 or 0 in any ASCII case; "TRUE" is reported.
      return upper == "Y" || upper == "YES" || upper == "N" || upper == "NO" || upper == "1" ||
                     upper == "0"
                 ? 0
                 : msgChkBadSwitch;
    case KeyKind::DateDisplay:
      // The value must be exactly one character from 0 to 4, so "04" and "5" are both reported.
      return first.size() == 1 && first[0] >= '0' && first[0] <= '4' ? 0 : msgChkBadDateMode;
    case KeyKind::SortOrder:
      return upper == "NAME" || upper == "SURNAME" || upper == "MONTH" || upper == "YEAR"
                 ? 0
                 : msgChkBadSortType;
    case KeyKind::Flags:
      // Every word between '+', blank and comma must be a flag word. An empty value has no words
      // and passes.
      for (std::string_view w : SplitAny(value, "+ ,"))
        if (!IsFlagWord(w)) return msgChkBadFlag;
      return 0;
    case KeyKind::Charset: {
      CharsetChoice choice;
      return ParseCharsetChoice(first.view(), &choice) ? 0 : msgChkBadCharset;
    }
  }
  // Reached only for a kind that none of the cases above names; such a value is not judged.
  return 0;
}

// The directory a file path lies in ("." for a bare name).
std::string DirectoryOf(std::string_view path) {
  // Both separators are looked for, so a path "/ftn/mail" gives "/ftn".
  const std::size_t cut = path.find_last_of("/\\");
  if (cut == std::string_view::npos) return ".";
  // A path such as "/mail" keeps its root "/" instead of an empty directory.
  if (cut == 0) return std::string(path.substr(0, 1));
  return std::string(path.substr(0, cut));
}

// The name after the last separator of a path.
std::string_view NameOf(std::string_view path) {
  const std::size_t cut = path.find_last_of("/\\");
  // "/ftn/mail" gives "mail"; a path without a separator is returned whole.
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// The first bytes of a file (fewer when it is shorter or cannot be read).
std::string Head(const std::string& path, std::size_t n) {
  platform::File file;
  std::string bytes(n, '\0');
  // A file that cannot be opened gives an empty head, which callers then read as too short.
  if (!file.Open(path, platform::Access::Read, platform::Disposition::OpenExisting)) return {};
  const long got = file.Read(bytes.data(), n);
  file.Close();
  // A failed read, a negative count, leaves zero bytes.
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return bytes;
}

// The file of an existing area whose size or first bytes are not those of
// its kind (an area that has no files yet is made by the first posting);
// empty when every one is.  Files are opened for reading only.
std::string BrokenAreaFile(char kind, std::string_view path) {
  // A *.MSG area's path is its directory; for Squish and JAM, the path names the files' common
  // base name inside a directory.
  const std::string dir = kind == 'M' ? std::string(path) : DirectoryOf(path);
  const std::string sep(1, platform::Separator());
  std::vector<platform::DirEntry> files;
  switch (kind) {
    case 'M':
      // A stored message is at least its 190-byte header.
      if (!platform::ListDirectory(dir, "*.MSG", &files)) return {};
      for (const platform::DirEntry& f : files)
        if (!f.is_dir && (f.size < 190 || Head(dir + sep + f.name, 190).size() < 190)) return f.name;
      return {};
    case 'S':
    case 'J': {
      const std::string name(NameOf(path));
      // Only files named after the area that carry an extension of its kind are listed.
      if (!platform::ListDirectory(dir, name + (kind == 'S' ? ".SQ?" : ".J??"), &files)) return {};
      // Returns the first listed file, not a directory, whose name matches the area name with that
      // extension; null when there is none.
      auto find = [&files, &name](std::string_view ext) -> const platform::DirEntry* {
        for (const platform::DirEntry& f : files)
          if (!f.is_dir && platform::MatchMask(f.name, name + "." + std::string(ext))) return &f;
        return nullptr;
      };
      const std::string_view data_ext = kind == 'S' ? areafile::kSquishData : areafile::kJamHeader;
      const std::string_view index_ext = kind == 'S' ? areafile::kSquishIndex : areafile::kJamIndex;
      const platform::DirEntry* data = find(data_ext);
      const platform::DirEntry* index = find(index_ext);
      // With neither file present the area has not been made yet, which is not a fault.
      if (!data && !index) return {};
      // When only one file of the pair is present, the missing one is reported by its expected
      // name.
      if (!data) return name + "." + std::string(data_ext);
      if (!index) return name + "." + std::string(index_ext);
      const std::string head = Head(dir + sep + data->name, kind == 'S' ? 256 : 1024);
      // A Squish data file that is shorter than 256 bytes, or cannot be read that far, is
      // reported.
      if (kind == 'S' && (data->size < 256 || head.size() < 256)) return data->name;
      // A JAM header file must be at least 1024 bytes long and must begin with "JAM" followed by a
      // NUL byte.
      if (kind == 'J' && (data->size < 1024 || head.substr(0, 4) != std::string_view("JAM\0", 4)))
        return data->name;
      // The index size must be a whole multiple of 12 for Squish or 8 for JAM; for example, a
      // 100-byte Squish index is reported.
      if (index->size % (kind == 'S' ? 12 : 8) != 0) return index->name;
      return {};
    }
    default: return {};
  }
}

// An existing area opened read only and walked from its first message to
// its last, each message opened and its header read.  Gives msgChkAreaBroken
// when the area does not open, msgChkAreaWalk when some message cannot be
// opened or the walk does not meet as many messages as the area counts, and
// 0 when the walk is clean, the area has no files yet or another program
// holds it.  `arg` gets the
// message's arguments after the tag.
int AreaWalkProblem(char kind, std::string_view path, std::string* arg) {
  const std::uint8_t base_kind = kind == 'M' ? kAreaMsgDir : kind == 'S' ? kAreaSquish : kAreaJam;
  // A 'T' area gets no base at all, so it is never opened and always gives 0.
  const std::unique_ptr<MsgBase> area = kind == 'T' ? nullptr : NewAreaBase(base_kind);
  const ShortStr where(path);
  if (!area || !area->AreaExists(where)) return 0;
  // Read-only mode is set before the open, so that the check never writes to the area.
  area->SetReadOnly(true);
  if (!area->OpenArea(where)) {
    // A tosser or reader at work in it holds the area: nothing wrong.
    if (area->OpenFailHeld()) return 0;
    *arg = Arg(path);
    return msgChkAreaBroken;
  }
  // The walk must meet exactly this count. The loop stops once met passes it, so a chain that
  // holds more messages ends with met at count + 1 and is reported, and a chain that loops cannot
  // run on.
  const std::int64_t count = area->MsgCount();
  std::int64_t met = 0;
  std::int64_t clean = 0;
  ShortStr text;
  FtnAddress orig, dest;
  MsgDateTime date;
  // The walk is bounded, so that a damaged area cannot keep it going.
  for (area->SeekMsg(1); area->MsgFound() && met <= count; area->NextMsg()) {
    ++met;
    // A message that will not open still counts as met, but not as clean.
    if (!area->OpenMsg()) continue;
    // Each header field is read in turn; the values are not kept.
    area->GetFrom(text);
    area->GetTo(text);
    area->GetSubject(text);
    area->GetDateWritten(date);
    area->GetAddrs(orig, dest);
    // A message counts as clean only when it has a text buffer and that buffer's status is 0.
    if (area->GetTextBuf() && area->GetTextBuf()->Status == 0) ++clean;
    area->CloseMsg();
  }
  area->CloseArea();
  // For example, with 10 counted, 10 met and 9 clean, the arguments become "9#10".
  if (met == count && clean == count) return 0;
  *arg = Args(std::to_string(clean), std::to_string(count));
  return msgChkAreaWalk;
}

}  // namespace

ShortStr NearestKey(std::string_view key) {
  // The first key in KnownKeys order that is one edit away is returned, even if a later key is
  // equally near.
  for (const KeyInfo& k : KnownKeys())
    if (OneEditApart(key, k.name)) return ShortStr(k.name);
  return ShortStr();
}

StationCheck::StationCheck() = default;

void StationCheck::Problem(std::string_view file, std::int64_t line, std::string_view text) {
  // Every problem is counted, whatever file it names; Run reports this count.
  ++count_;
  std::string out(file);
  // A line of 0 or less leaves out ":line", which gives "file: text" for problems that concern a
  // whole file.
  if (line > 0) out += ":" + std::to_string(line);
  out += ": ";
  out += text;
  Log(1, ShortStr(out).view());
}

std::int64_t StationCheck::KeyLine(std::string_view key) const {
  // Matches keys case-insensitively and returns the first match. It gives 0 for a key not yet
  // recorded, which includes any call made before CheckConfiguration.
  for (const KeyAt& k : keys_)
    if (EqualFolded(k.key.view(), key)) return k.line;
  return 0;
}

std::int64_t StationCheck::Run() {
  Log(1, Msg(msgCheckStart).view());
  // Must come first, because it fills keys_, which the later checks read through KeyLine.
  CheckConfiguration();
  CheckAreas();
  CheckTemplates();
  CheckLanguage();
  CheckBase();
  if (count_ == 0)
    Log(1, Msg(msgCheckClean).view());
  else
    Log(1, Msg(msgCheckProblems, std::to_string(count_)).view());
  return count_;
}

void StationCheck::CheckConfiguration() {
  const std::string_view file = ConfigName.view();
  TextReader reader;
  if (!reader.Open(file)) return;  // start-up has read it already
  // The lines go through the reader's own processing (comments, #Define)
  // one by one, so each key is known with the line it stands on.
  CfgFile scratch{std::string_view()};
  ShortStr raw;
  std::int64_t line_no = 0;
  while (reader.ReadLine(raw)) {
    ++line_no;
    // Comparing these sizes after AddLine shows what AddLine did with the line: it added a define,
    // added a key line, or added neither.
    const std::size_t lines = scratch.Lines().size();
    const std::size_t defines = scratch.Defines().size();
    scratch.AddLine(raw);
    // A new define is compared with every name defined before it, in CP866 upper case; only the
    // first repeat is reported for the line.
    if (scratch.Defines().size() > defines) {
      const ShortStr& name = scratch.Defines().back().name;
      for (std::size_t i = 0; i < defines; ++i)
        if (UpperCase866(scratch.Defines()[i].name.view()) == UpperCase866(name.view())) {
          Problem(file, line_no, Msg(msgChkDefineTwice, Arg(name.view())).view());
          break;
        }
      continue;
    }
    // Neither was added: the line is a comment, is blank, or is a #Define that AddLine dropped
    // because it has no name.
    if (scratch.Lines().size() == lines) {
      if (!raw.empty() && raw[0] != ';' && raw[0] != '/') {
        ShortStr body = raw;
        const std::size_t semicolon = body.view().find(';');
        if (semicolon != std::string_view::npos) body.resize(semicolon);
        // A line that holds "#DEFINE" before any ';' and yet added no define is a definition
        // without a name.
        if (FindText("#DEFINE", UpperCase866(body.view()).view()) > 0)
          Problem(file, line_no, Msg(msgChkDefineName).view());
      }
      continue;
    }
    // The line as AddLine left it, with its comment cut and earlier #Define names replaced, so a
    // key written through a define is still recognised.
    const ShortStr& line = scratch.Lines().back();
    const ShortStr key = WordRange(line.view(), 1, 1);
    const KeyInfo* known = nullptr;
    for (const KeyInfo& k : KnownKeys())
      if (EqualFolded(k.name, key.view())) known = &k;
    if (!known) {
      // An unknown key is reported together with a near known key when one exists, and as plainly
      // unknown otherwise.
      const ShortStr near = NearestKey(key.view());
      if (near.empty())
        Problem(file, line_no, Msg(msgChkUnknownKey, Arg(key.view())).view());
      else
        Problem(file, line_no, Msg(msgChkNearKey, Args(key.view(), near.view())).view());
      continue;
    }
    // For a repeated key, only the first occurrence is recorded and has its value checked; that is
    // also the line CfgFile::FindKey returns.
    if (const std::int64_t first = KeyLine(known->name); first != 0) {
      Problem(file, line_no, Msg(msgChkKeyTwice, Args(known->name, std::to_string(first))).view());
      continue;
    }
    keys_.push_back({ShortStr(known->name), line_no});
    // The value is taken as words 2 to 100 of the line.
    const ShortStr value = WordRange(line.view(), 2, 100);
    if (const int msg = ValueProblem(known->kind, value.view()); msg != 0)
      Problem(file, line_no, Msg(msg, Args(known->name, value.view())).view());
  }
  reader.Close();
  // The whole file is then checked for mixed charsets.
  CheckCharsetMix(file);
}

void StationCheck::CheckAreas() {
  const std::string_view list = cfg::AreasLst.view();
  struct Area {
    ShortStr tag;
    char kind;
    ShortStr path;
    std::int64_t line;
  };
  std::vector<Area> areas;
  TextReader reader;
  // If the list name is empty or the file cannot be read, one problem is reported at the Areas.Lst
  // key line and no area is checked.
  if (list.empty() || !reader.Open(list)) {
    Problem(ConfigName.view(), KeyLine("Areas.Lst"), Msg(msgAreaListMissing, Arg(list)).view());
    return;
  }
  ShortStr line;
  std::int64_t line_no = 0;
  while (reader.ReadLine(line)) {
    ++line_no;
    if (line.empty() || line[0] == ';') continue;
    // Words are split on spaces only; a tab does not separate them here.
    const std::vector<std::string_view> words = SplitAny(line.view(), " ");
    if (words.empty()) continue;
    // A line with the wrong number of words is reported. With fewer than three it is skipped; with
    // more than three, the first three are still used.
    if (words.size() != 3) {
      Problem(list, line_no, Msg(msgChkAreaWords, std::to_string(words.size())).view());
      if (words.size() < 3) continue;
    }
    // The kind is the first letter of the second word, so "Squish" and "S" both give 'S'.
    const char kind = UpCase866(words[1][0]);
    if (kind != 'M' && kind != 'S' && kind != 'J' && kind != 'T') {
      Problem(list, line_no, Msg(msgChkAreaKind, Args(words[0], words[1])).view());
      continue;
    }
    areas.push_back({ShortStr(words[0]), kind, ShortStr(words[2]), line_no});
  }
  reader.Close();

  // Only the areas named by these two keys are checked; the list's other lines are only parsed.
  const std::string_view keys[] = {"Post.Msg.Area", "PostCard.Msg.Area"};
  std::vector<ShortStr> checked;
  for (std::string_view key : keys) {
    const ShortStr value = Config().GetStr(key, "", 100);
    const int n = AreaCount(value.view());
    for (int i = 1; i <= n; ++i) {
      const ShortStr tag = AreaName(value.view(), i);
      // Empty tags within a key's value are skipped.
      if (tag.empty()) continue;
      const ShortStr wanted = UpperCase866(tag.view());
      // Tags are compared in CP866 upper case.
      const auto found = std::find_if(areas.begin(), areas.end(), [&wanted](const Area& a) {
        return UpperCase866(a.tag.view()) == wanted;
      });
      if (found == areas.end()) {
        Problem(ConfigName.view(), KeyLine(key), Msg(msgChkAreaMissing, Args(tag.view(), key)).view());
        continue;
      }
      // An area named by both keys, or twice in one key, is checked only once.
      if (std::find(checked.begin(), checked.end(), wanted) != checked.end()) continue;
      checked.push_back(wanted);
      // A *.MSG area is its directory; the other kinds are files in one.
      const std::string dir =
          found->kind == 'M' ? std::string(found->path.view()) : DirectoryOf(found->path.view());
      // Only the first failing test is reported for an area, in this order: missing directory,
      // directory not writable, broken file, failed walk.
      if (!platform::IsDirectory(dir))
        Problem(list, found->line, Msg(msgChkAreaDir, Args(tag.view(), dir)).view());
      else if (!platform::IsWritableDirectory(dir))
        Problem(list, found->line, Msg(msgChkAreaNoWrite, Args(tag.view(), dir)).view());
      else if (const std::string broken = BrokenAreaFile(found->kind, found->path.view()); !broken.empty())
        Problem(list, found->line, Msg(msgChkAreaBroken, Args(tag.view(), broken)).view());
      else if (std::string arg; const int msg = AreaWalkProblem(found->kind, found->path.view(), &arg))
        Problem(list, found->line, Msg(msg, Arg(tag.view()) + "#" + arg).view());
    }
  }
}

void StationCheck::CheckTemplate(std::string_view name, std::string_view key, bool list) {
  // When template_dir_ is not empty it already ends with a separator, so the name can be appended
  // directly.
  const ShortStr full = template_dir_ + name;
  TextReader reader;
  // An empty name, a directory, or a file that cannot be read is reported as a missing template at
  // the line of its key.
  if (name.empty() || platform::IsDirectory(full.view()) || !reader.Open(full.view())) {
    Problem(ConfigName.view(), KeyLine(key), Msg(msgChkTplMissing, Args(name, key)).view());
    return;
  }
  ShortStr line;
  std::int64_t line_no = 0;
  bool record_line = false;
  while (reader.ReadLine(line)) {
    ++line_no;
    // In a list template, one record line anywhere in the file is enough.
    if (list && IsRecordLine(line.view())) record_line = true;
    const std::string_view text = line.view();
    for (std::size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
      if (at > 0 && IsAlnum(text[at - 1])) continue;  // a column token (N@) or a mail address
      std::size_t e = at + 1;
      while (e < text.size() && IsAlnum(text[e])) ++e;
      // A '@' that is not followed by a letter or digit is not a macro.
      if (e == at + 1) continue;
      const std::string_view token = text.substr(at, e - at);
      // A token counts as known when it begins with a macro name in any case, so "@YearsOld2"
      // passes while "@Years" does not.
      const bool known = std::any_of(std::begin(kMacros), std::end(kMacros), [token](std::string_view m) {
        return token.size() >= m.size() && EqualFolded(token.substr(0, m.size()), m);
      });
      if (!known) Problem(full.view(), line_no, Msg(msgChkUnknownMacro, Arg(token)).view());
    }
  }
  reader.Close();
  if (list && !record_line) Problem(full.view(), 0, Msg(msgChkNoRecordLine).view());
  CheckCharsetMix(full.view());
}

void StationCheck::CheckCharsetMix(std::string_view file) {
  CharsetMix mix;
  // The problem is reported at mix.cp866_line, and the message carries mix.utf8_line.
  if (FindFileCharsetMix(file, &mix) && mix.mixed)
    Problem(file, mix.cp866_line, Msg(msgChkMixedCharset, std::to_string(mix.utf8_line)).view());
}

void StationCheck::CheckTemplates() {
  // The template keys are read before the cfg template values are used below.
  ReadTemplateKeys();
  template_dir_ = cfg::TemplatePath;
  // A separator is appended so that template names can be joined to the directory directly.
  if (!template_dir_.empty() && !platform::IsSeparator(template_dir_.back()))
    template_dir_ += platform::Separator();
  // A missing directory stops all template checks. When template_dir_ is empty this test is
  // skipped and each name is opened as given.
  if (!template_dir_.empty() && !platform::IsDirectory(template_dir_.view())) {
    Problem(ConfigName.view(), KeyLine("Template.Path"), Msg(msgDirMissing, Arg(template_dir_.view())).view());
    return;
  }
  CheckTemplate(cfg::TemplateAllBirthDay.view(), "Template.All.BirthDay", true);
  CheckTemplate(cfg::TemplateMonthBirthDay.view(), "Template.Month.BirthDay", true);
  CheckTemplate(cfg::TemplateScanMsgAnswer.view(), "Template.Scan.Msg.Answer", false);
  CheckTemplate(cfg::TemplateScanMsgHelp.view(), "Template.Scan.Msg.Help", false);
  const std::string_view card = "Template.Post.Card";
  const std::vector<std::string_view> cards = SplitAny(cfg::TemplatePostCard.view(), " ");
  // With no card name given, one missing-template problem is reported for the key.
  if (cards.empty()) CheckTemplate("", card, false);
  for (std::string_view name : cards) CheckTemplate(name, card, false);
  const std::string_view zodiak = "Template.Post.Card.Zodiak";
  const ShortStr signs = Config().GetStr(zodiak, "", 100);
  const std::vector<std::string_view> names = SplitAny(signs.view(), " ");
  // There must be either no zodiac names or exactly twelve. Every name that is given is still
  // checked.
  if (!names.empty() && names.size() != 12)
    Problem(ConfigName.view(), KeyLine(zodiak), Msg(msgChkZodiakCount, Args(zodiak, std::to_string(names.size()))).view());
  for (std::string_view name : names) CheckTemplate(name, zodiak, false);
}

void StationCheck::CheckLanguage() {
  // The language file is reported when it holds fewer messages than kLastMessage.
  if (MessageCount() < static_cast<std::size_t>(kLastMessage))
    Problem("MORVELT.LNG", 0,
            Msg(msgChkLangShort, Args(std::to_string(MessageCount()), std::to_string(kLastMessage))).view());
}

void StationCheck::CheckBase() {
  const ShortStr name = cfg::BaseName;
  // Without a base file there is nothing to read, so the check stops here.
  if (!FileExists(name.view())) {
    Problem(ConfigName.view(), KeyLine("Base.Name"), Msg(msgBaseMissing, Arg(name.view())).view());
    return;
  }
  CheckCharsetMix(name.view());
  BaseReader reader(name.view());
  BaseCheck check(ThisYear(), true, 0);
  // Each problem the record check finds is reported at the line of the base it stands on.
  check.SetSink([this, &name](const BaseProblem& p) {
    Problem(name.view(), p.line, Msg(p.msg, p.arg).view());
  });
  reader.SetCheck(&check);
  std::int64_t records = 0;
  while (reader.Read()) ++records;
  Log(1, Msg(msgRecordsRead, std::to_string(records)).view());
}
