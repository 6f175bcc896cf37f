// MORVELT CHECK on the example station: clean as shipped, and with one
// ordinary editing mistake at a time, each reported as "file:line: what is
// wrong" with exit code 13.  The commands that read the base log the base
// problems they meet and still do their work.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "lang/msgnames.h"
#include "tests/post_station.h"
#include "tests/testutil.h"

namespace {

namespace fs = std::filesystem;
using testutil::LogLinesOf;
using testutil::LogText;
using testutil::ReadFile;
using testutil::WriteFile;

class CheckStation : public testing::Test {
 protected:
  // Copies the example station into the empty temporary directory, then the built language file
  // beside it. Copying onto existing files raises an error under the default copy options, so a
  // second call first needs the directory emptied, as the broken-station loop does.
  void SetUp() override {
    fs::copy(testutil::SourceDir() + "/example", dir_.path(), fs::copy_options::recursive);
    fs::copy_file(testutil::BinaryDir() + "/MORVELT.LNG", dir_ / "MORVELT.LNG");
  }
 public:
  // Runs the built robot with the single command word, with the station directory as the directory
  // it works in. Every helper below reads or edits the files of that same directory.
  testutil::RunResult Morvelt(const std::string& command) {
    return testutil::Run(testutil::MorveltExe(), {command}, dir_.path());
  }
  // The station's files, for the cases that break them.
  std::string Path(const std::string& name) const { return dir_ / name; }
  std::string Read(const std::string& name) const { return ReadFile(Path(name)); }

  // The number of the line of `file` that holds `text` (0 when none does).
  int LineOf(const std::string& file, const std::string& text) const {
    const std::string bytes = Read(file);
    const std::size_t at = bytes.find(text);
    if (at == std::string::npos) return 0;
    return 1 + static_cast<int>(std::count(bytes.begin(), bytes.begin() + static_cast<long>(at), '\n'));
  }
  // Replaces the first `from` in `file` by `to`; gives the line it was on.
  int Replace(const std::string& file, const std::string& from, const std::string& to) {
    // The line number is taken from the file before it is rewritten. The replacement starts at the
    // same offset, so the number still holds unless `from` itself spans a newline. When `from` is
    // absent, the non-fatal failure is recorded and 0 comes back, so the case's expected report
    // line also cannot match.
    std::string bytes = Read(file);
    const std::size_t at = bytes.find(from);
    EXPECT_NE(at, std::string::npos) << file << ": " << from;
    if (at == std::string::npos) return 0;
    const int line = LineOf(file, from);
    WriteFile(Path(file), bytes.replace(at, from.size(), to));
    return line;
  }
  // The file of area directory `dir` with extension `ext`, in whatever
  // letter case it was made.
  std::string AreaFile(const std::string& dir, const std::string& ext) const {
    // Folds only ASCII a–z, which is enough for the extensions compared here. The extension that
    // `path` gives keeps its dot, hence the "." added to the wanted one.
    auto fold = [](std::string t) {
      for (char& c : t) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
      return t;
    };
    // The first matching entry wins, in whatever order the directory iterator gives.
    for (const auto& e : fs::directory_iterator(Path(dir)))
      if (fold(e.path().extension().string()) == "." + fold(ext)) return e.path().string();
    ADD_FAILURE() << "no *." << ext << " in " << dir;
    // A name that does not exist still gives the caller a path, after the failure has been
    // recorded.
    return Path(dir + "/missing." + ext);
  }
  // Posts the list of everybody to the *.MSG, Squish and JAM areas.
  void PostToEveryKind() {
    // The text to replace must match the example's line exactly, spacing included. The ALL run
    // that follows is what creates the Squish and JAM files that the area-walk cases inspect and
    // poke.
    Replace("MORVELT.CTL", "Post.Msg.Area        BDAY.ECHO, BDAY.TXT",
            "Post.Msg.Area        BDAY.ECHO, BDAY.SQUISH, BDAY.JAM");
    const testutil::RunResult r = Morvelt("ALL");
    EXPECT_EQ(r.exit_code, 0) << r.out;
  }
  // Puts `value` into the 4 bytes at `at` of `file` (little-endian).
  static void Poke32(const std::string& file, std::size_t at, std::uint32_t value) {
    // Writes the least significant byte first. For example, 0x7FFFFF00 becomes the bytes 00 FF FF
    // 7F. A file too short for the four bytes fails the assertion, which returns from this
    // function before anything is written.
    std::string bytes = ReadFile(file);
    ASSERT_GE(bytes.size(), at + 4) << file;
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
    WriteFile(file, bytes);
  }
  // Appends lines to `file`; gives the number of the first of them.
  int Append(const std::string& file, const std::string& text) {
    // A file whose last line lacks its newline gets CRLF first, so the appended text always starts
    // a line of its own.
    std::string bytes = Read(file);
    if (!bytes.empty() && bytes.back() != '\n') bytes += "\r\n";
    // This is the number of the line just after the last complete one. For example, "a\r\nb\r\n"
    // holds two newlines, so the first appended line is 3. Appending empty text only yields that
    // number and makes sure the file ends with a newline.
    const int first = 1 + static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n'));
    WriteFile(Path(file), bytes + text);
    return first;
  }

 protected:

  // Each test owns its own station directory; the helpers build every path from it.
  testutil::TempDir dir_;
};

// The report lines of a run: those that name a station file.
std::vector<std::string> ProblemLines(const std::string& out) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  // Splits the output on '\n' and takes the last piece even without a trailing newline. A trailing
  // '\r' is dropped, so the CRLF and LF output forms compare alike.
  while (at < out.size()) {
    std::size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The prefixes are disjoint, so each report line is kept at most once. "TEMPL" catches the
    // template reports, which start with the template directory rather than a control or list
    // file.
    for (const char* file : {"MORVELT.CTL:", "AREAS.LST:", "MORVELT.LST:", "TEMPL"})
      if (line.rfind(file, 0) == 0) lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

std::string At(const std::string& file, int line, int msg, const std::string& arg = "") {
  // Builds a report line as the robot prints it: file, line, then the message text. Cases that
  // need several arguments pass them as one string joined by '#'.
  return file + ":" + std::to_string(line) + ": " + LogText(msg, arg);
}

// Template reports carry the platform's path separator, so the expected text is built with the
// same one.
const std::string kTemplates = "TEMPL" + testutil::Sep();

// Every file under `dir` but the run log, with its bytes, by path.
std::vector<std::pair<std::string, std::string>> FilesOf(const fs::path& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  // The run log is left out because every run rewrites it. Sorting by path makes two snapshots
  // comparable whatever order the directory iteration takes.
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file() && e.path().filename() != "MORVELT.LOG")
      files.emplace_back(e.path().string(), ReadFile(e.path().string()));
  std::sort(files.begin(), files.end());
  return files;
}

// As shipped, the example station has no problem: exit 0, no report line,
// and nothing but the log is written.
TEST_F(CheckStation, TheExampleStationIsClean) {
  std::vector<std::pair<std::string, std::string>> before;
  for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
    if (e.is_regular_file()) before.emplace_back(e.path().string(), ReadFile(e.path().string()));
  // The snapshot above is taken before the run; the one below leaves out the log that CHECK
  // writes. Both are then compared as sorted lists.
  auto r = Morvelt("CHECK");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(ProblemLines(r.out), std::vector<std::string>{}) << r.out;
  EXPECT_NE(r.out.find(LogText(msgCheckClean)), std::string::npos) << r.out;
  std::vector<std::pair<std::string, std::string>> after;
  for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
    if (e.is_regular_file() && e.path().filename() != "MORVELT.LOG")
      after.emplace_back(e.path().string(), ReadFile(e.path().string()));
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  EXPECT_TRUE(before == after);
}

// Areas that hold messages are opened and walked, and still not a byte of
// them changes (no header rewritten, no last-read or lock file left).
TEST_F(CheckStation, WalkingPostedAreasChangesNoByte) {
  // Posting first gives the Squish, JAM and *.MSG areas real messages, and the snapshot is then
  // taken of the posted state.
  PostToEveryKind();
  const auto before = FilesOf(dir_.path());
  // A Squish index record is 12 bytes and a JAM index record 8, as the poke cases below divide by.
  // These sizes therefore show that each index has at least one record for CHECK to walk.
  ASSERT_GE(fs::file_size(AreaFile("mail/squish", "SQI")), 12u);
  ASSERT_GE(fs::file_size(AreaFile("mail/jam", "JDX")), 8u);
  ASSERT_FALSE(fs::is_empty(Path("mail/echo")));
  auto r = Morvelt("CHECK");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(ProblemLines(r.out), std::vector<std::string>{}) << r.out;
  const auto after = FilesOf(dir_.path());
  EXPECT_TRUE(before == after);
}

// One broken-station case: its text names the case in failure traces. `make` edits a fresh station
// and returns the report lines in the exact order CHECK must print them, since the whole vectors
// are compared.
struct Broken {
  const char* what;
  // Breaks the station; gives the report lines expected.
  std::function<std::vector<std::string>(CheckStation&)> make;
};

TEST_F(CheckStation, EachBrokenStationIsReportedAtItsLine) {
  const std::string ctl = "MORVELT.CTL", areas = "AREAS.LST", base = "MORVELT.LST";
  // A complete four-line record. Cases that append it find the line right after it at n + 4.
  const std::string good = "Name Ivan Sidorov\r\nBirthDay 07/03/1975\r\nAddress 2:5020/7\r\nEnd\r\n";
  const Broken cases[] = {
      {"a key one letter away from a known one",
       [&](CheckStation& s) {
         int n = s.Append(ctl, "Post.Msg.Subjekt 'Hi'\r\n");
         return std::vector{At(ctl, n, msgChkNearKey, "Post.Msg.Subjekt#Post.Msg.Subject")};
       }},
      {"an unknown key",
       [&](CheckStation& s) {
         int n = s.Append(ctl, "Frobnicate.All Yes\r\n");
         return std::vector{At(ctl, n, msgChkUnknownKey, "Frobnicate.All")};
       }},
      {"a key given twice",
       [&](CheckStation& s) {
         // The key is written again in lower case, so the second one still counts as the same key.
         // The report points at the appended line and gives the first one's number.
         int first = s.LineOf(ctl, "Base.Name");
         int n = s.Append(ctl, "base.name OTHER.LST\r\n");
         return std::vector{At(ctl, n, msgChkKeyTwice, "Base.Name#" + std::to_string(first))};
       }},
      {"a #Define without a name",
       [&](CheckStation& s) {
         int n = s.Append(ctl, "#Define\r\n");
         return std::vector{At(ctl, n, msgChkDefineName)};
       }},
      {"a #Define given twice",
       [&](CheckStation& s) {
         int n = s.Append(ctl, "#define ADDR 2:5020/1\r\n");
         return std::vector{At(ctl, n, msgChkDefineTwice, "ADDR")};
       }},
      {"a number that is none",
       [&](CheckStation& s) {
         // Replace returns the line where the old value stood, which is also where the new one
         // stands.
         int n = s.Replace(ctl, "Post.Bad.Area.Wait   2", "Post.Bad.Area.Wait   two");
         return std::vector{At(ctl, n, msgChkBadNumber, "Post.Bad.Area.Wait#two")};
       }},
      {"a switch that is neither yes nor no",
       [&](CheckStation& s) {
         int n = s.Replace(ctl, "Screen.Debug    No", "Screen.Debug    On");
         return std::vector{At(ctl, n, msgChkBadSwitch, "Screen.Debug#On")};
       }},
      {"an address without its node",
       [&](CheckStation& s) {
         int n = s.Replace(ctl, "Post.Msg.To          'All',0:0/0.0", "Post.Msg.To 'All',2:5020");
         return std::vector{At(ctl, n, msgChkBadNameAddr, "Post.Msg.To#'All',2:5020")};
       }},
      {"a date display out of range",
       [&](CheckStation& s) {
         int n = s.Replace(ctl, "Convert.Date    3", "Convert.Date    7");
         return std::vector{At(ctl, n, msgChkBadDateMode, "Convert.Date#7")};
       }},
      {"an unknown sort order",
       [&](CheckStation& s) {
         int n = s.Replace(ctl, "Sort.Base.Type  month", "Sort.Base.Type  day");
         return std::vector{At(ctl, n, msgChkBadSortType, "Sort.Base.Type#day")};
       }},
      {"an unknown flag word",
       [&](CheckStation& s) {
         int n = s.Replace(ctl, "PVT+LOC", "PVT+LCO");
         return std::vector{At(ctl, n, msgChkBadFlag, "PostCard.Msg.Flags#PVT+LCO")};
       }},
      {"an area line written with tabs",
       [&](CheckStation& s) {
         // With tabs, the area line no longer yields its area. So a second report follows, at the
         // Post.Msg.Area line of the control file that names BDAY.TXT.
         int n = s.Replace(areas, "BDAY.TXT    T  mail\\birthday.txt", "BDAY.TXT\tT\tmail\\birthday.txt");
         return std::vector{At(areas, n, msgChkAreaWords, "1"),
                            At(ctl, s.LineOf(ctl, "Post.Msg.Area"), msgChkAreaMissing,
                               "BDAY.TXT#Post.Msg.Area")};
       }},
      {"an unknown area kind",
       [&](CheckStation& s) {
         int n = s.Replace(areas, "BDAY.JAM    J", "BDAY.JAM    X");
         return std::vector{At(areas, n, msgChkAreaKind, "BDAY.JAM#X")};
       }},
      {"an area that is not in the list",
       [&](CheckStation& s) {
         int n = s.Replace(ctl, "PostCard.Msg.Area    BDAY.NET", "PostCard.Msg.Area    BDAY.NETMAIL");
         return std::vector{At(ctl, n, msgChkAreaMissing, "BDAY.NETMAIL#PostCard.Msg.Area")};
       }},
      {"an area directory that is missing",
       [&](CheckStation& s) {
         fs::remove_all(s.Path("mail/echo"));
         // The directory is reported as the area list spells it, with a backslash, whatever the
         // platform.
         return std::vector{At(areas, s.LineOf(areas, "BDAY.ECHO"), msgChkAreaDir,
                               "BDAY.ECHO#mail\\echo")};
       }},
      {"a *.MSG file shorter than a message header",
       [&](CheckStation& s) {
         // Nine bytes cannot hold a message header, so this file is reported by its name within
         // the echo area.
         WriteFile(s.Path("mail/echo/2.msg"), "cut short");
         return std::vector{At(areas, s.LineOf(areas, "BDAY.ECHO"), msgChkAreaBroken, "BDAY.ECHO#2.msg")};
       }},
      {"a JAM base whose header is not JAM's",
       [&](CheckStation& s) {
         // The card area is switched to BDAY.JAM before its header file is replaced by 1100 bytes
         // that are not a JAM header, and its index emptied.
         s.Replace(ctl, "PostCard.Msg.Area    BDAY.NET", "PostCard.Msg.Area    BDAY.JAM");
         WriteFile(s.Path("mail/jam/birthday.jhr"), std::string(1100, 'x'));
         WriteFile(s.Path("mail/jam/birthday.jdx"), "");
         return std::vector{At(areas, s.LineOf(areas, "BDAY.JAM"), msgChkAreaBroken,
                               "BDAY.JAM#birthday.jhr")};
       }},
      {"a Squish base whose index points past the end of its data",
       [&](CheckStation& s) {
         s.PostToEveryKind();
         const std::string index = s.AreaFile("mail/squish", "SQI");
         // The expected arguments come from the record count n. For example, a 36-byte index gives
         // n = 3 and the text "BDAY.SQUISH#2#3".
         const std::size_t n = fs::file_size(index) / 12;
         Poke32(index, 0, 0x7FFFFF00u);
         return std::vector{At(areas, s.LineOf(areas, "BDAY.SQUISH"), msgChkAreaWalk,
                               "BDAY.SQUISH#" + std::to_string(n - 1) + "#" + std::to_string(n))};
       }},
      {"a JAM base whose index points past the end of its headers",
       [&](CheckStation& s) {
         s.PostToEveryKind();
         const std::string index = s.AreaFile("mail/jam", "JDX");
         const std::size_t n = fs::file_size(index) / 8;
         // Overwrites bytes 4 to 7 of the first 8-byte index record; Squish above had bytes 0 to 3
         // of its first record overwritten.
         Poke32(index, 4, 0x7FFFFF00u);
         return std::vector{At(areas, s.LineOf(areas, "BDAY.JAM"), msgChkAreaWalk,
                               "BDAY.JAM#" + std::to_string(n - 1) + "#" + std::to_string(n))};
       }},
      {"one of two card templates missing",
       [&](CheckStation& s) {
         // Only the missing name of the two is reported, at the line of the key that lists it.
         fs::remove(s.Path("TEMPL/CARD2.TPL"));
         return std::vector{At(ctl, s.LineOf(ctl, "Template.Post.Card"), msgChkTplMissing,
                               "CARD2.TPL#Template.Post.Card")};
       }},
      {"eleven zodiac templates",
       [&](CheckStation& s) {
         std::string names;
         for (int i = 0; i < 11; ++i) names += " CARD.TPL";
         int n = s.Append(ctl, "Template.Post.Card.Zodiak" + names + "\r\n");
         return std::vector{At(ctl, n, msgChkZodiakCount, "Template.Post.Card.Zodiak#11")};
       }},
      {"a list template without its record line",
       [&](CheckStation& s) {
         // The template keeps a macro but has no record-line token. Its report therefore names
         // only the file, with no line number.
         WriteFile(s.Path("TEMPL/BIRTH.TPL"), "Born this month:\r\n\r\n@countofpeople\r\n");
         return std::vector{kTemplates + "BIRTH.TPL: " + LogText(msgChkNoRecordLine)};
       }},
      {"an unknown macro",
       [&](CheckStation& s) {
         // Only "@Birthdya" is expected: the '@' inside the mail address on the same line gives no
         // report.
         int n = s.Append("TEMPL/CARD.TPL", "Happy @Birthdya, write to me@fido.example\r\n");
         return std::vector{At(kTemplates + "CARD.TPL", n, msgChkUnknownMacro, "@Birthdya")};
       }},
      {"a tab after a base keyword",
       [&](CheckStation& s) {
         int n = s.Append(base, "Name Ivan Sidorov\r\nBirthDay\t07/03/1975\r\nAddress 2:5020/7\r\nEnd\r\n");
         // Both reports point at the BirthDay line. The keyword-case case below instead reports
         // the missing date at the record's Name line, n.
         return std::vector{At(base, n + 1, msgChkTabKeyword, "BirthDay"),
                            At(base, n + 1, msgChkNoBirthDay)};
       }},
      {"a base keyword in another case",
       [&](CheckStation& s) {
         int n = s.Append(base, "Name Ivan Sidorov\r\nbirthday 07/03/1975\r\nAddress 2:5020/7\r\nEnd\r\n");
         return std::vector{At(base, n + 1, msgChkKeywordCase, "BirthDay#birthday"),
                            At(base, n, msgChkNoBirthDay)};
       }},
      {"a birth date that is no date",
       [&](CheckStation& s) {
         int n = s.Append(base, "Name Ivan Sidorov\r\nBirthDay 31/02/1990\r\nAddress 2:5020/7\r\nEnd\r\n");
         return std::vector{At(base, n + 1, msgChkBadDate, "31/02/1990")};
       }},
      {"a birth year in the future",
       [&](CheckStation& s) {
         int n = s.Append(base, "Name Ivan Sidorov\r\nBirthDay 01/02/2090\r\nAddress 2:5020/7\r\nEnd\r\n");
         return std::vector{At(base, n + 1, msgChkFutureYear, "01/02/2090")};
       }},
      {"a birth year before 1900",
       [&](CheckStation& s) {
         int n = s.Append(base, "Name Ivan Sidorov\r\nBirthDay 01/02/1890\r\nAddress 2:5020/7\r\nEnd\r\n");
         return std::vector{At(base, n + 1, msgChkEarlyYear, "01/02/1890")};
       }},
      {"an address that is no address",
       [&](CheckStation& s) {
         int n = s.Append(base, "Name Ivan Sidorov\r\nBirthDay 07/03/1975\r\nAddress garbage\r\nEnd\r\n");
         return std::vector{At(base, n + 2, msgChkBadAddress, "garbage")};
       }},
      {"an aka word that is no address",
       [&](CheckStation& s) {
         int n = s.Append(base, "Name Ivan Sidorov\r\nBirthDay 07/03/1975\r\nAddress 2:5020/7\r\n"
                                "Aka 2:5020/7.1 Vanya\r\nEnd\r\n");
         return std::vector{At(base, n + 3, msgChkBadAka, "Vanya")};
       }},
      {"a record without a name",
       [&](CheckStation& s) {
         int n = s.Append(base, "Name\r\nBirthDay 07/03/1975\r\nAddress 2:5020/7\r\nEnd\r\n");
         return std::vector{At(base, n, msgChkNoName)};
       }},
      {"a line that sets no field",
       [&](CheckStation& s) {
         // A line that sets no field is not searched for an address. So the record is also
         // reported as having no address, at its first line.
         int n = s.Append(base, "Name Ivan Sidorov\r\nBirthDay 07/03/1975\r\nsysop of 2:5020/7\r\nEnd\r\n");
         return std::vector{At(base, n + 2, msgChkNoField), At(base, n, msgChkNoAddress)};
       }},
      {"a line longer than 255 bytes",
       [&](CheckStation& s) {
         // "; " plus 260 dashes makes 262 bytes, past the 255-byte limit, on the line right after
         // the good record.
         int n = s.Append(base, good + "; " + std::string(260, '-') + "\r\n");
         return std::vector{At(base, n + 4, msgChkLongLine)};
       }},
      {"the same person twice",
       [&](CheckStation& s) {
         // The second copy, at n + 4, is reported with the line of the first copy as its argument.
         int n = s.Append(base, good + good);
         return std::vector{At(base, n + 4, msgChkDuplicate, std::to_string(n))};
       }},
      {"a charset word that is none",
       [&](CheckStation& s) {
         int n = s.Replace(ctl, "Charset.Base       Auto", "Charset.Base       Latin1");
         return std::vector{At(ctl, n, msgChkBadCharset, "Charset.Base#Latin1")};
       }},
      {"a CP866 base with a record saved in UTF-8",
       [&](CheckStation& s) {
         // The example's names are CP866; the first of them stands on the
         // first line with a byte above 0x7F.
         const std::string text = s.Read(base);
         // The offset of the first byte at or above 0x80 in the shipped base; its line number is
         // worked out just as LineOf does.
         const std::size_t high = std::find_if(text.begin(), text.end(), [](char c) {
                                    return static_cast<unsigned char>(c) >= 0x80;
                                  }) - text.begin();
         const int cp866_line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + high, '\n'));
         int n = s.Append(base, "Name \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\r\nBirthDay 07/03/1975\r\n"
                                "Address 2:5020/7\r\nEnd\r\n");
         // The report stands at the shipped base's first line with such a byte, and names the
         // appended record's line as its argument.
         return std::vector{At(base, cp866_line, msgChkMixedCharset, std::to_string(n))};
       }},
      {"no End before the next Name",
       [&](CheckStation& s) {
         // The record without End is reported at n + 3, where the next record's Name line begins.
         int n = s.Append(base, "Name Ivan Sidorov\r\nBirthDay 07/03/1975\r\nAddress 2:5020/7\r\n" + good);
         return std::vector{At(base, n + 3, msgChkNoEnd)};
       }},
  };
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy of the example for every case.
    // (The directory itself stays: Win32 refuses to remove a directory
    // that a process has just used as its current one.)
    for (const auto& e : fs::directory_iterator(dir_.path())) fs::remove_all(e.path());
    SetUp();
    // The case breaks the fresh copy and computes its expected lines from the edited files, before
    // CHECK runs.
    const std::vector<std::string> expected = c.make(*this);
    auto r = Morvelt("CHECK");
    EXPECT_EQ(r.exit_code, 13) << r.out;
    EXPECT_EQ(ProblemLines(r.out), expected) << r.out;
    EXPECT_NE(r.out.find(LogText(msgCheckProblems, std::to_string(expected.size()))), std::string::npos)
        << r.out;
    // The log holds the same lines.
    const std::vector<std::string> log = LogLinesOf(Read("MORVELT.LOG"));
    for (const std::string& line : expected)
      EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
  }
}

// The commands that read the base log the base problems they meet, with
// file and line, the first 20 of them and then the count, and still do
// their work.
TEST_F(CheckStation, RunsLogTheBaseProblemsTheyMeet) {
  std::string bad;
  // Appending nothing gives the number of the first line that the broken records will take.
  const int first = Append("MORVELT.LST", "");
  // Each record is four lines with a tab after BirthDay. Record i starts at first + 4i, and both
  // of its problems stand on its BirthDay line, first + 4i + 1.
  for (int i = 0; i < 25; ++i)
    bad += "Name Person " + std::to_string(i) + "\r\nBirthDay\t01/01/1980\r\nAddress 2:5020/" +
           std::to_string(i + 1) + "\r\nEnd\r\n";
  Append("MORVELT.LST", bad);
  const std::string base = Read("MORVELT.LST");
  for (const char* command : {"ALL", "BIRTHDAY", "CARD", "SORT"}) {
    SCOPED_TRACE(command);
    // Each command starts from the same base bytes and with no log, so only this run's report
    // lines are counted.
    WriteFile(Path("MORVELT.LST"), base);
    fs::remove(Path("MORVELT.LOG"));
    auto r = Morvelt(command);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    const std::vector<std::string> log = LogLinesOf(Read("MORVELT.LOG"));
    std::vector<std::string> problems;
    for (const std::string& line : log)
      if (line.rfind("MORVELT.LST:", 0) == 0) problems.push_back(line);
    // Each broken record gives two problems (the tab, and so no birth
    // date): 50 in all, 20 of them shown.
    ASSERT_EQ(problems.size(), 20u);
    EXPECT_EQ(problems[0], At("MORVELT.LST", first + 1, msgChkTabKeyword, "BirthDay"));
    // The twentieth line shown is the second problem of the tenth record, record 9: line first +
    // 4·9 + 1.
    EXPECT_EQ(problems[19], At("MORVELT.LST", first + 4 * 9 + 1, msgChkNoBirthDay));
    EXPECT_NE(std::find(log.begin(), log.end(), LogText(msgBaseProblems, "50#MORVELT.LST")), log.end());
  }
  // ALL still posted its list, with everybody in it.
  EXPECT_FALSE(fs::is_empty(Path("mail/echo")));
}

}  // namespace
