// Makes the seed corpora of the harnesses whose inputs are binary files,
// with the robot's own code: Squish, JAM and *.MSG areas written through
// the message bases, and language files through the language file writer.
// Usage: fuzz_seedgen <corpus directory>   (writes into its subdirectories)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/harness.h"
#include "lang/langfile.h"
#include "msgbase/areakind.h"
#include "msgbase/jambase.h"
#include "msgbase/msgdir.h"
#include "msgbase/msgstream.h"
#include "msgbase/squish.h"

namespace fs = std::filesystem;

namespace {

// One message to post; its lines become the body in order.
struct Message {
  const char* from;
  const char* to;
  const char* subject;
  FtnAddress orig;
  FtnAddress dest;
  std::vector<const char*> lines;
};

// An %ADD request whose body lines are the @ fields the robot parses.
const Message kRobot = {"Vera", "Morvelt", "%ADD", {2, 5020, 79, 0}, {2, 5020, 9999, 0},
                        {"@NAME Vera Ivanova", "@BIRTHDAY 12/03/1985", "@ADDRESS 2:5020/79", "@AKA 2:5020/79.1",
                         "@COMMENT friend of the station"}};
// Field values that hold the keywords of the base file.
const Message kKeywords = {"Vera", "Morvelt", "%ADD", {2, 5020, 79, 0}, {2, 5020, 9999, 0},
                           {"@NAME Vera End", "@BIRTHDAY 12/03/1985", "@AKA Name Other",
                            "@COMMENT BirthDay 01/01/2000 Address 1:2/3 End"}};
// A help request sent from a point address.
const Message kHelp = {"Oleg", "Morvelt", "%help", {2, 5020, 80, 1}, {2, 5020, 9999, 0}, {"Please help."}};
// A letter with no request in its subject, for a message the robot does not act on.
const Message kOther = {"Anna", "Morvelt", "Hello", {2, 5020, 81, 0}, {2, 5020, 9999, 0}, {"Just a letter."}};
// Echomail with an empty body line between its two text lines.
const Message kEcho = {"Sysop", "All", "Birthday list.", {2, 5020, 9999, 0}, {0, 0, 0, 0},
                       {"\xC2\xF1\xE5\xF5 \xF1 \xE4\xED\xE5\xEC \xF0\xEE\xE6\xE4\xE5\xED\xE8\xFF!", "",
                        "Line two of the list."}};

// Any failure to create or store a message ends the generator with status 1, so no seed is ever
// written from a half-built area.
void Post(MsgBase& base, const Message& m, bool netmail) {
  if (!base.CreateMsg()) {
    std::fprintf(stderr, "cannot create a message\n");
    std::exit(1);
  }
  base.SetAreaFlag(kAreaNetmail, netmail);
  base.SetAreaFlag(kAreaEchomail, !netmail);
  base.SetAddrs(m.orig, m.dest, true);
  base.SetFrom(m.from);
  base.SetTo(m.to);
  base.SetSubject(m.subject);
  base.SetDatesNow();
  // Private is set only for netmail; Local is set for every message.
  base.SetAttr(MsgAttr::Private, netmail);
  base.SetAttr(MsgAttr::Local, true);
  for (const char* line : m.lines) base.WriteLine(ShortStr(line));
  // The origin line is written only for echomail.
  if (!netmail) base.WriteOrigin("Seed station", m.orig);
  if (!base.WriteMsg()) {
    std::fprintf(stderr, "cannot store a message\n");
    std::exit(1);
  }
  base.CloseMsg();
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Put(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", p.string().c_str());
    std::exit(1);
  }
}

// The area's files joined in the harness's order, missing files empty.
std::string Joined(const std::string& stem, std::span<const std::string_view> exts) {
  // Files are joined with fuzz::kSeparator in the order of exts, the layout SplitInput cuts back
  // into pieces; a missing file contributes an empty piece.
  std::string out;
  for (std::size_t i = 0; i < exts.size(); ++i) {
    if (i) out += fuzz::kSeparator;
    out += Slurp(AreaFileName(ShortStr(stem + "."), exts[i]).str());
  }
  return out;
}

// An area of `count` echomail messages of the format, the second one
// deleted when `with_delete`; the files joined.
template <class Base>
std::string Area(const std::string& stem, std::span<const std::string_view> exts, int count,
                 bool with_delete) {
  auto base = std::make_unique<Base>();
  if (!base->CreateArea(ShortStr(stem))) {
    std::fprintf(stderr, "cannot create %s\n", stem.c_str());
    std::exit(1);
  }
  // Even indices post kEcho and odd ones kOther, all as echomail: a count of 3 gives kEcho,
  // kOther, kEcho.
  for (int i = 0; i < count; ++i) Post(*base, i % 2 ? kOther : kEcho, false);
  if (with_delete) {
    // SeekMsg(1) then NextMsg lands on the second message; MsgFound keeps an area with fewer
    // messages from deleting anything.
    base->SeekMsg(1);
    base->NextMsg();
    if (base->MsgFound()) base->DeleteMsg();
  }
  // The last-read pointer is set to the highest message so the last-read file has content in the
  // seed.
  base->SetLastRead(0, base->HighMsg());
  base->CloseArea();
  return Joined(stem, exts);
}

// The directory is emptied first so it holds just the one posted message, whose file is returned;
// an empty string comes back if none was written.
std::string MsgFile(const std::string& dir, const Message& m) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  MsgDirBase base;
  base.CreateArea(ShortStr(dir));
  Post(base, m, true);
  base.CloseArea();
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) return Slurp(e.path());
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seedgen <corpus directory>\n");
    return 2;
  }
  // Made absolute before EnterScratch changes the working directory, so a relative argument still
  // names the caller's directory.
  const fs::path corpus = fs::absolute(argv[1]);
  // Every area is built under the scratch directory, which is why the stems below are relative.
  fuzz::EnterScratch();
  fs::create_directory("sq");
  fs::create_directory("jam");
  const std::span<const std::string_view> sq = AreaFileExts(kAreaSquish);
  const std::span<const std::string_view> jam = AreaFileExts(kAreaJam);
  Put(corpus / "squish" / "empty", Area<SquishBase>("sq/empty", sq, 0, false));
  Put(corpus / "squish" / "three", Area<SquishBase>("sq/three", sq, 3, false));
  Put(corpus / "squish" / "deleted", Area<SquishBase>("sq/deleted", sq, 3, true));
  Put(corpus / "jam" / "empty", Area<JamBase>("jam/empty", jam, 0, false));
  Put(corpus / "jam" / "three", Area<JamBase>("jam/three", jam, 3, false));
  Put(corpus / "jam" / "deleted", Area<JamBase>("jam/deleted", jam, 3, true));

  // Each message gets its own directory because MsgFile empties the one it is given.
  const std::string add = MsgFile("net1", kRobot);
  const std::string help = MsgFile("net2", kHelp);
  Put(corpus / "msgdir" / "add-keywords", MsgFile("net4", kKeywords));
  const std::string other = MsgFile("net3", kOther);
  const std::string sep(fuzz::kSeparator);
  Put(corpus / "msgdir" / "add", add);
  Put(corpus / "msgdir" / "help", help);
  // Three pieces, so the msgdir harness writes them as 2.msg, 3.msg and 4.msg.
  Put(corpus / "msgdir" / "three", add + sep + help + sep + other);

  // Seeds cover a table with an empty text, an empty table, and a table under system id 1000 for
  // the decoder's system check.
  Put(corpus / "language" / "three", langfile::Encode(langfile::kSystemWin32, {"Start %S", "", "%S of %S done"}));
  Put(corpus / "language" / "empty", langfile::Encode(langfile::kSystemWin32, {}));
  Put(corpus / "language" / "foreign", langfile::Encode(1000, {"DOS text"}));
  std::fprintf(stderr, "seeds written under %s\n", corpus.string().c_str());
  return 0;
}
