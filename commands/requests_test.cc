/*
 * Tests the request handling declared in requests.h and the scanner's subject parsing. The pure
 * checks cover the keyword grammar that fills a BirthRecord line by line, the appended record text
 * with its control bytes blanked, the read-back check that keeps forged fields out of the base,
 * and first-occurrence macro replacement. The fixture tests work in a temporary directory: a
 * request netmail is written into "net", opened as a MsgDirBase area and passed to
 * AppendRequestRecord, and answers go to "out" and are read back as stored messages. Full-disk
 * cases need a per-process file size limit and are skipped where none works; failures that end the
 * run are checked with death tests and their exit codes.
 */
#include "commands/requests.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "base/recordtext.h"
#include "commands/requestscanner.h"
#include "config/keys.h"
#include "frame/log.h"
#include "lang/language.h"
#include "msgbase/msgdir.h"
#include "msgbase/msgstream.h"
#include "tests/mgr_util.h"
#include "tests/post_msgfile.h"
#include "tests/testutil.h"

namespace {

namespace fs = std::filesystem;
using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

// --- The request grammar ----------------------------------------------------

struct GrammarCase {
  // Label streamed with each failing expectation, so the output names the case that broke.
  const char* what;
  std::vector<std::string> lines;
  // The record after all of the case's lines; the `{}` of the keyword-free case must compare equal
  // to five empty fields.
  BirthRecord expected;
};

TEST(RequestGrammar, KeywordLinesFillTheRecord) {
  // `words` gets 105 one-letter words, each with a leading blank; `first100` gets the first 100
  // joined by single blanks. "@NAME" + words then has 106 words, and Name must take words 2 to
  // 101, so the last five letters are dropped.
  std::string words, first100;
  // i % 26 wraps the letters, so word 27 is 'a' again.
  for (int i = 0; i < 105; ++i) {
    const char w = static_cast<char>('a' + i % 26);
    words += std::string(" ") + w;
    if (i < 100) first100 += i ? std::string(" ") + w : std::string(1, w);
  }

  // The words a field takes are counted from the start of the line, not from the keyword: "My
  // @Name is Ivan" gives "@Name is Ivan". @NAME is searched before @COMMENT, so "@COMMENT about
  // @NAME" fills Name. Inner double blanks survive, but trailing blanks do not.
  const std::vector<GrammarCase> cases = {
      {"lower-case keywords", {"@name Ivan Petrov", "@birthday 07/03/1975"},
       {"Ivan Petrov", "07/03/1975", "", "", ""}},
      {"one word for the date and the address",
       {"@BIRTHDAY 7/3/1975 approx", "@Address 2:5020/77.3 (home)"},
       {"", "7/3/1975", "2:5020/77.3", "", ""}},
      {"the first keyword of the table wins", {"@NAME Ivan @COMMENT friend"},
       {"Ivan @COMMENT friend", "", "", "", ""}},
      {"table order, not position", {"@COMMENT about @NAME"}, {"about @NAME", "", "", "", ""}},
      {"the last line with a keyword counts", {"@COMMENT first", "@comment second  one  "},
       {"", "", "", "", "second  one"}},
      {"aka keeps its inner words", {"@AKA 2:5020/78 2:5020/79"},
       {"", "", "", "2:5020/78 2:5020/79", ""}},
      {"the keyword counts anywhere in the line", {"My @Name is Ivan"},
       {"@Name is Ivan", "", "", "", ""}},
      {"lines without keywords change nothing",
       {"Hello robot", "\x01MSGID: 2:5020/77 1234abcd", "NAME Ivan", ""}, {}},
      {"name takes words 2 to 101", {"@NAME" + words}, {first100, "", "", "", ""}},
  };
  // Each case starts from an empty record and applies its lines in order, so a later line with the
  // same keyword overwrites an earlier one.
  for (const GrammarCase& c : cases) {
    BirthRecord r;
    for (const std::string& line : c.lines) ApplyRequestLine(line, r);
    EXPECT_EQ(r.Name, c.expected.Name) << c.what;
    EXPECT_EQ(r.BirthDay, c.expected.BirthDay) << c.what;
    EXPECT_EQ(r.Address, c.expected.Address) << c.what;
    EXPECT_EQ(r.Aka, c.expected.Aka) << c.what;
    EXPECT_EQ(r.Comment, c.expected.Comment) << c.what;
  }
}

// The subject is folded to upper case and compared whole: any letter case matches, but a blank, a
// "Re: " prefix or an extra letter gives NoRequest.
TEST(RequestGrammar, SubjectsGiveTheKind) {
  const std::vector<std::pair<std::string, RequestKind>> cases = {
      {"%ADD", RequestKind::AddRequest},   {"%add", RequestKind::AddRequest},
      {"%Help", RequestKind::HelpRequest}, {"%HELP", RequestKind::HelpRequest},
      {"%ADD ", RequestKind::NoRequest},   {" %ADD", RequestKind::NoRequest},
      {"Re: %ADD", RequestKind::NoRequest}, {"", RequestKind::NoRequest},
      {"%ADDX", RequestKind::NoRequest},
  };
  for (const auto& [subject, kind] : cases)
    EXPECT_EQ(RequestKindOf(subject), kind) << "'" << subject << "'";
}

// --- The appended record ------------------------------------------------------

TEST(RequestRecord, SevenLinesWithKeywordAndOneBlank) {
  // Appended layout: an empty first line, then six keyword lines, each keyword followed by one
  // blank even when its field is empty, all ending in CR LF.
  BirthRecord r{"Bob", "", "", "", ""};
  EXPECT_EQ(RecordTextOf(r, RecordLayout::Appended),
            "\r\nName Bob\r\nBirthDay \r\nAddress \r\nAka \r\nComment \r\nEnd\r\n");
  r = {"Ivan Petrov", "07/03/1975", "2:5020/77.3", "2:5020/78", "likes cats"};
  EXPECT_EQ(RecordTextOf(r, RecordLayout::Appended),
            "\r\nName Ivan Petrov\r\nBirthDay 07/03/1975\r\nAddress 2:5020/77.3\r\n"
            "Aka 2:5020/78\r\nComment likes cats\r\nEnd\r\n");
}

TEST(RequestRecord, ControlBytesBecomeBlanks) {
  // A line feed would start a line of its own (here an injected record), a
  // Ctrl-Z would end the base's text for every reader.
  BirthRecord r{"Eve\nEnd\nName Mallory", "01/01/1970\x1a", "1:2/3\t", "\x01x", "a\rb\x7f\xe0"};
  // \n, \x1a, \t, \x01 and \r each become one blank, which is why "Aka  x" has two blanks. \x7f
  // and \xe0 are not below 0x20, so they stay.
  EXPECT_EQ(RecordTextOf(r, RecordLayout::Appended),
            "\r\nName Eve End Name Mallory\r\nBirthDay 01/01/1970 \r\nAddress 1:2/3 \r\n"
            "Aka  x\r\nComment a b\x7f\xe0\r\nEnd\r\n");
}

// StoredRecord blanks first and trims afterwards. The leading \x01 becomes a blank and is trimmed,
// the "\n\n" leaves the two blanks in "End  Name", and the trailing \x1a, \t and \r vanish the
// same way.
TEST(RequestRecord, StoredFormHasNoControlBytesAndNoOuterBlanks) {
  const BirthRecord r = StoredRecord({"\x01" "Eve\nEnd\n\nName Mallory", "01/01/1970\x1a", " 1:2/3\t",
                                      "x", "a\rb\x7f\xe0\r"});
  EXPECT_EQ(r.Name, "Eve End  Name Mallory");
  EXPECT_EQ(r.BirthDay, "01/01/1970");
  EXPECT_EQ(r.Address, "1:2/3");
  EXPECT_EQ(r.Aka, "x");
  EXPECT_EQ(r.Comment, "a b\x7f\xe0");
}

// The base reader finds its keywords anywhere in a line: a field that holds
// one could change another field or end the record early and start an
// invented one.
TEST(RequestRecord, OnlyRecordsThatReadBackAsGivenPass) {
  struct Case {
    const char* what;
    BirthRecord record;
    bool reads_back;
  };
  // "@COMMENT " (9 bytes) plus 246 fills a 255-byte request line. The 250-byte comment below is
  // refused because the reader cuts its line.
  const std::string long_comment(246, 'c');  // "@COMMENT " and this fill a request line
  // A keyword inside a field passes only while the record still reads back with the same fields.
  // "Address" in the date passes because the Address line that follows sets the address again.
  // "End" (also inside "WeekEnd" or "x End") closes the record early, and "Aka" or "BirthDay ...
  // Address" in the comment sets other fields.
  const std::vector<Case> cases = {
      {"plain fields", {"Ivan Petrov", "07/03/1975", "2:5020/77", "2:5020/78 Akademgorodok", "likes cats"}, true},
      {"all empty", {"", "", "", "", ""}, true},
      {"keywords in the Name line do nothing", {"Eve End Name BirthDay Address", "", "", "", ""}, true},
      {"the longest comment a request can give", {"A", "", "", "", long_comment}, true},
      {"a later line puts the value right again", {"A", "Address", "2:5020/1", "", ""}, true},
      {"a comment that names the date and address",
       {"A", "01/02/1990", "2:5020/1", "", "my BirthDay party at my Address"}, false},
      {"an address field that ends the record, a later name", {"A", "", "End", "", "Name Mallory"}, false},
      {"a date field that ends the record", {"A", "WeekEnd", "2:5020/1", "", ""}, false},
      {"an aka that ends the record before the comment", {"A", "", "", "x End", "hello"}, false},
      {"a comment that sets the aka", {"A", "", "", "", "Aka of mine"}, false},
      {"a comment that is cut by the line length", {"A", "", "", "", std::string(250, 'c')}, false},
  };
  // One directory for all cases; base.lst is rewritten for each one.
  testutil::TempDir dir;
  for (const Case& c : cases) {
    EXPECT_EQ(ReadsBackAsWritten(c.record, RecordLayout::Appended), c.reads_back) << c.what;
    // The text's records are the ones the base reader finds in a file.
    const std::string appended = RecordTextOf(c.record, RecordLayout::Appended);
    // The file holds a hand-made record with extra blanks after Name, then the appended record
    // twice, so an appended record is also read after another appended one.
    const std::string text = " \r\nName     First\r\nEnd\r\n" + appended + appended;
    WriteFile(dir / "base.lst", text);
    std::vector<BirthRecord> from_file;
    {
      // The block ends the reader before the next case writes base.lst again.
      BaseReader reader(dir / "base.lst");
      while (reader.Read()) from_file.push_back(reader.Record());
    }
    // RecordsOfBaseText must find exactly the records BaseReader finds, field for field, for
    // refused records as well as accepted ones.
    const std::vector<BirthRecord> from_text = RecordsOfBaseText(text);
    ASSERT_EQ(from_text.size(), from_file.size()) << c.what;
    for (std::size_t i = 0; i < from_text.size(); ++i) {
      EXPECT_EQ(from_text[i].Name, from_file[i].Name) << c.what;
      EXPECT_EQ(from_text[i].BirthDay, from_file[i].BirthDay) << c.what;
      EXPECT_EQ(from_text[i].Address, from_file[i].Address) << c.what;
      EXPECT_EQ(from_text[i].Aka, from_file[i].Aka) << c.what;
      EXPECT_EQ(from_text[i].Comment, from_file[i].Comment) << c.what;
    }
  }
  // The text ends where the reader's does: at a Ctrl-Z, or with a last line
  // that has no line feed.
  EXPECT_EQ(RecordsOfBaseText("Name A\nEnd\n\x1aName B\nEnd\n").size(), 1u);
  // A last line without a line feed is still read, and two Comment lines are joined with a blank.
  EXPECT_EQ(RecordsOfBaseText("Name A\r\nComment x\r\nComment y").back().Comment, "x y");
}

// --- Answer macros ------------------------------------------------------------

TEST(ReplaceFirst, OnlyTheFirstOccurrenceInAnyCase) {
  struct Case {
    std::string line, name, value, expected;
  };
  // 248 bytes plus the 7-byte name is 255. Putting in the 11-byte "Ivan Petrov" gives 259 bytes,
  // which are cut to 255, leaving "Ivan Pe".
  const std::string long_line = std::string(248, 'x') + "@ToName";  // 255 bytes
  // The name is matched in any case. An empty value just removes the name, and a value that
  // contains the name is not searched again.
  const std::vector<Case> cases = {
      {"Hi @ToName and @ToName", "@ToName", "Bob", "Hi Bob and @ToName"},
      {"Hi @TONAME", "@ToName", "Bob", "Hi Bob"},
      {"Hi @toname!", "@ToName", "Bob", "Hi Bob!"},
      {"Hi there", "@ToName", "Bob", "Hi there"},
      {"[@Date]", "@Date", "", "[]"},
      {"@ToName", "@ToName", "@ToName @ToName", "@ToName @ToName"},
      {long_line, "@ToName", "Ivan Petrov", std::string(248, 'x') + "Ivan Pe"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReplaceFirst(c.line, c.name, c.value).str(), c.expected) << c.line;
}

// --- Appending to the base and writing answers --------------------------------

class RequestFiles : public testing::Test {
 protected:
  // Loaded once for the suite; the logged texts, such as the "Cannot open file" error checked
  // below, come from this language file.
  static void SetUpTestSuite() { LoadLanguage(testutil::BinaryDir() + "/MORVELT.LNG"); }

  // "net" holds request netmails and "out" the answers. The add-flag key is pointed into the temp
  // dir so tests can see whether an append touched it, and TearDown puts the old value back.
  void SetUp() override {
    fs::create_directory(dir_ / "net");
    fs::create_directory(dir_ / "out");
    saved_flag_ = cfg::ScanMsgAddFlag;
    cfg::ScanMsgAddFlag = dir_ / "added.flg";
  }
  void TearDown() override { cfg::ScanMsgAddFlag = saved_flag_; }

  // Appends the record of a request with `body` to the base `base`.
  void Append(const std::vector<std::string>& body, const std::string& base) {
    WriteRequest(body);
    AppendWritten(base);
  }
  void WriteRequest(const std::vector<std::string>& body) {
    testutil::NetmailMsg m;
    m.from = "Ivan Petrov";
    m.body = body;
    testutil::WriteNetmail(dir_ / "net", 1, m);
  }
  // Appends the record of the request WriteRequest wrote.
  void AppendWritten(const std::string& base) {
    // The result of AppendRequestRecord is ignored; callers judge the append by the base file and
    // the flag. A failing ASSERT_TRUE here returns only from this helper.
    MsgDirBase area;
    ASSERT_TRUE(area.OpenArea(ShortStr(dir_ / "net")));
    area.SeekMsg(1);
    ASSERT_TRUE(area.OpenMsg());
    AppendRequestRecord(area, ShortStr(base), ShortStr("Ivan Petrov"));
    area.CloseMsg();
  }

  std::vector<std::string> MsgFiles(const std::string& sub) const {
    std::vector<std::string> names;
    // Names go through CaseBlind and are sorted, so comparisons depend neither on the file
    // system's letter case nor on the unspecified directory order.
    for (const auto& e : fs::directory_iterator(dir_ / sub)) names.push_back(testutil::CaseBlind(e.path().filename().string()));
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir_;
  ShortStr saved_flag_;
};

TEST_F(RequestFiles, MissingBaseIsCreatedWithTheRecord) {
  const std::string base = dir_ / "MORVELT.LST";
  // There is no @NAME line, so the sender "Ivan Petrov" given to AppendRequestRecord becomes the
  // Name.
  Append({"@BIRTHDAY 07/03/1975", "@ADDRESS 2:5020/77.3"}, base);
  // No @NAME line: the sender's name; Aka and Comment empty.
  EXPECT_EQ(ReadFile(base),
            "\r\nName Ivan Petrov\r\nBirthDay 07/03/1975\r\nAddress 2:5020/77.3\r\nAka \r\nComment \r\nEnd\r\n");
  EXPECT_TRUE(testutil::Exists(dir_ / "added.flg"));
}

TEST_F(RequestFiles, RecordGoesAfterTheBaseAndOverItsEndOfTextMark) {
  const std::string base = dir_ / "MORVELT.LST";
  const std::string old_base = " \r\nName     Anna\r\nBirthDay 01/02/1980\r\nEnd";
  // The base ends in two Ctrl-Z marks; the record is written from the first mark on, so neither
  // remains (see the expected text).
  WriteFile(base, old_base + "\x1a\x1a");
  Append({"@NAME Boris Ivanov", "@BIRTHDAY 02/03/1981", "@ADDRESS 2:5020/78"}, base);
  const std::string boris =
      "\r\nName Boris Ivanov\r\nBirthDay 02/03/1981\r\nAddress 2:5020/78\r\nAka \r\nComment \r\nEnd\r\n";
  EXPECT_EQ(ReadFile(base), old_base + boris);

  // Plain appending once the mark is gone; the reader sees all three.
  Append({"@NAME Vera", "@BIRTHDAY 03/04/1990", "@ADDRESS 2:5020/79"}, base);
  {
    BaseReader reader(base);
    std::vector<std::string> names;
    while (reader.Read()) names.push_back(reader.Record().Name.str());
    // The reader also finds the hand-made Anna record with its extra blanks after "Name".
    EXPECT_EQ(names, (std::vector<std::string>{"Anna", "Boris Ivanov", "Vera"}));
  }
}

TEST_F(RequestFiles, RecordThatWouldNotReadBackIsNotAppended) {
  const std::string base = dir_ / "MORVELT.LST";
  const std::string old_base = " \r\nName     Anna\r\nBirthDay 01/02/1980\r\nEnd\r\n";
  WriteFile(base, old_base);
  // Both bodies are refused. The first has valid fields but a comment that would read back as a
  // date and an address; the second carries "End" and "Name" in its fields.
  const std::vector<std::vector<std::string>> forged = {
      {"@NAME Eve", "@BIRTHDAY 01/02/1990", "@ADDRESS 2:5020/78",
       "@COMMENT my BirthDay party at my Address"},
      {"@NAME Eve", "@ADDRESS End", "@COMMENT Name Mallory"},
  };
  for (const auto& body : forged) {
    testutil::NetmailMsg m;
    m.body = body;
    testutil::WriteNetmail(dir_ / "net", 1, m);
    MsgDirBase area;
    ASSERT_TRUE(area.OpenArea(ShortStr(dir_ / "net")));
    area.SeekMsg(1);
    ASSERT_TRUE(area.OpenMsg());
    EXPECT_FALSE(AppendRequestRecord(area, ShortStr(base), ShortStr("Eve"))) << body.back();
  }
  // The base is byte for byte as before, and the flag was never made.
  EXPECT_EQ(ReadFile(base), old_base);
  EXPECT_FALSE(testutil::Exists(dir_ / "added.flg"));
}

TEST_F(RequestFiles, RecordThatMeetsAFullDiskIsTakenOutAgain) {
  if (!testutil::FileSizeLimit::Works()) GTEST_SKIP() << "no file size limit here";
  const std::string base = dir_ / "MORVELT.LST";
  // The end-of-text mark is written over by the new record and put back.
  const std::string old_base = " \r\nName     Anna\r\nBirthDay 01/02/1980\r\nEnd\r\n\x1a\x1a";
  WriteFile(base, old_base);
  // The request is written before the disk fills up.
  WriteRequest({"@NAME Boris Ivanov", "@BIRTHDAY 02/03/1981", "@ADDRESS 2:5020/78"});
  // The child may grow files only to 10 bytes past the old base, too few for the roughly 90-byte
  // record. The append fails and the run exits with code 101.
  EXPECT_EXIT(
      {
        testutil::FileSizeLimit limit(old_base.size() + 10);
        AppendWritten(base);
      },
      testing::ExitedWithCode(101), "");
  // Checked in the parent after the child's exit: the marks are back and nothing of Boris remains.
  EXPECT_EQ(ReadFile(base), old_base);
  EXPECT_FALSE(testutil::Exists(dir_ / "added.flg"));

  // A base made for the record goes again.
  const std::string new_base = dir_ / "NEW.LST";
  // With no base yet, the file made for the record cannot hold it within 10 bytes and must be gone
  // afterwards.
  EXPECT_EXIT(
      {
        testutil::FileSizeLimit limit(10);
        AppendWritten(new_base);
      },
      testing::ExitedWithCode(101), "");
  EXPECT_FALSE(testutil::Exists(new_base));
}

TEST_F(RequestFiles, BaseThatExistsButCannotBeOpenedIsNotReplaced) {
  // A directory in the base's place: opening fails, and so must making a
  // new file there; the run ends through the run-time error report.
  const std::string base = dir_ / "MORVELT.LST";
  fs::create_directory(base);
  WriteFile(base + "/keep", "x");
  EXPECT_EXIT(Append({"@NAME Boris", "@BIRTHDAY 02/03/1981", "@ADDRESS 2:5020/78"}, base),
              testing::ExitedWithCode(5), "");
  // The failed open must not disturb what is in the directory.
  EXPECT_EQ(ReadFile(base + "/keep"), "x");
}

// Shared answer header. Charset stays empty, so these answers carry no CHRS kludge unless a test
// sets one.
AnswerHeader Header() {
  AnswerHeader h;
  h.FromName = "Morvelt";
  h.ToName = "Ivan Petrov";
  h.FromAddr = {2, 5020, 1, 0};
  // The point 3 of the destination shows up as the TOPT 3 kludge; INTL carries only zone:net/node.
  h.ToAddr = {2, 5020, 77, 3};
  h.Subject = "Your message was scanning.";
  return h;
}

TEST_F(RequestFiles, AnswerLayout) {
  const std::string tpl = dir_ / "MSG_OK.TPL";
  // Both spellings of the macro sit on one line, and only the first is replaced.
  WriteFile(tpl, "Dear @TONAME, @toname\r\n\r\n@FromName wrote on @Date at @Time.\r\n");
  WriteAnswer(ShortStr(tpl), Header(), ShortStr(dir_ / "out"), false);
  // The first message of the empty area is 2: tossers keep 1 for themselves.
  ASSERT_EQ(MsgFiles("out"), std::vector<std::string>{"2.msg"});
  testutil::StoredMsg m = testutil::ReadStoredMsg(dir_ / "out/2.msg");
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(m.from, "Morvelt");
  EXPECT_EQ(m.to, "Ivan Petrov");
  EXPECT_EQ(m.subject, "Your message was scanning.");
  EXPECT_EQ(m.attr, 0x0101);  // Local, Private
  EXPECT_EQ(m.orig_net, 5020);
  EXPECT_EQ(m.orig_node, 1);
  EXPECT_EQ(m.dest_net, 5020);
  EXPECT_EQ(m.dest_node, 77);

  // Address kludges, then the PID line as the last kludge; no tearline and
  // no origin after the template's lines.
  std::vector<std::string> k = m.Kludges();
  ASSERT_EQ(k.size(), 4u) << m.text;
  // MSGID carries the origin address and eight lower-case hex digits.
  EXPECT_TRUE(std::regex_match(k[0], std::regex("MSGID: 2:5020/1 [0-9a-f]{8}"))) << k[0];
  EXPECT_EQ(k[1], "INTL 2:5020/77 2:5020/1");
  EXPECT_EQ(k[2], "TOPT 3");
  EXPECT_EQ(k[3], "PID: Morvelt - full BirthDay Robot. 1.01.08/WiN32");
  // Seven lines: three address kludges, the PID line and the three template lines.
  ASSERT_EQ(m.lines.size(), 7u) << m.text;
  // Kludges() gives lines without the \x01 marker, so it is put back to compare with the raw line.
  EXPECT_EQ(m.lines[3], k[3].insert(0, "\x01"));
  EXPECT_EQ(m.lines[4], "Dear Ivan Petrov, @toname");
  EXPECT_EQ(m.lines[5], "");
  // Day without a leading zero, an English month name, a comma, a four-digit year, then hh:mm:ss.
  EXPECT_TRUE(std::regex_match(
      m.lines[6], std::regex("Morvelt wrote on [1-9][0-9]? [A-Z][a-z]+,[0-9]{4} at "
                             "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\\.")))
      << m.lines[6];
}

// With a charset the CHRS line follows the address kludges, before the PID
// line.
TEST_F(RequestFiles, AnswerCarriesTheCharsetKludge) {
  const std::string tpl = dir_ / "MSG_OK.TPL";
  WriteFile(tpl, "Hello\r\n");
  AnswerHeader h = Header();
  h.Charset = "CP866 2";
  WriteAnswer(ShortStr(tpl), h, ShortStr(dir_ / "out"), false);
  testutil::StoredMsg m = testutil::ReadStoredMsg(dir_ / "out/2.msg");
  ASSERT_TRUE(m.ok);
  const std::vector<std::string> k = m.Kludges();
  ASSERT_EQ(k.size(), 5u) << m.text;
  EXPECT_EQ(k[0].substr(0, 6), "MSGID:");
  EXPECT_EQ(k[1], "INTL 2:5020/77 2:5020/1");
  EXPECT_EQ(k[2], "TOPT 3");
  EXPECT_EQ(k[3], "CHRS: CP866 2");
  EXPECT_EQ(k[4], "PID: Morvelt - full BirthDay Robot. 1.01.08/WiN32");
}

TEST_F(RequestFiles, EmptyTemplateGivesThePidLineAloneAndKillSentBySwitch) {
  const std::string tpl = dir_ / "EMPTY.TPL";
  WriteFile(tpl, "");
  AnswerHeader h = Header();
  h.ToAddr = {1, 234, 5, 0};
  WriteAnswer(ShortStr(tpl), h, ShortStr(dir_ / "out"), true);
  ASSERT_EQ(MsgFiles("out"), std::vector<std::string>{"2.msg"});
  testutil::StoredMsg m = testutil::ReadStoredMsg(dir_ / "out/2.msg");
  EXPECT_EQ(m.attr, 0x0181);  // Local, Private, KillSent
  EXPECT_TRUE(m.Body().empty()) << m.text;
  ASSERT_FALSE(m.lines.empty());
  EXPECT_EQ(m.lines.back(), "\x01PID: Morvelt - full BirthDay Robot. 1.01.08/WiN32");
  // A destination in another zone shows in INTL as "1:234/5".
  EXPECT_EQ(m.Kludges()[1], "INTL 1:234/5 2:5020/1");
}

TEST_F(RequestFiles, AnswerThatCannotBeStoredLeavesNothingAndReportsFalse) {
  const std::string tpl = dir_ / "MSG_OK.TPL";
  std::string text;
  // 100 lines of about 45 bytes, well over the 2048-byte limit below.
  for (int i = 0; i < 100; ++i) text += "A long line of the answer template, line " + std::to_string(i) + "\r\n";
  WriteFile(tpl, text);
  // A directory that does not exist is not created for the answer.
  EXPECT_FALSE(WriteAnswer(ShortStr(tpl), Header(), ShortStr(dir_ / "nowhere"), false));
  EXPECT_FALSE(testutil::Exists(dir_ / "nowhere"));

  // The skip comes after the first check so that check runs everywhere.
  if (!testutil::FileSizeLimit::Works()) GTEST_SKIP() << "no file size limit here";
  {
    testutil::FileSizeLimit limit(2048);
    EXPECT_FALSE(WriteAnswer(ShortStr(tpl), Header(), ShortStr(dir_ / "out"), false));
  }
  EXPECT_TRUE(MsgFiles("out").empty());
  // Once the limit's block has ended, the same answer is stored whole.
  EXPECT_TRUE(WriteAnswer(ShortStr(tpl), Header(), ShortStr(dir_ / "out"), false));
  EXPECT_EQ(MsgFiles("out").size(), 1u);
}

TEST_F(RequestFiles, TemplateGoneAtAnswerTimeEndsWithCode4AndLeavesNoMessage) {
  const std::string log = dir_ / "run.log";
  // The log is opened inside the child, so the error it writes can be read from the parent.
  EXPECT_EXIT(
      {
        OpenLog(log);
        WriteAnswer(ShortStr(dir_ / "GONE.TPL"), Header(), ShortStr(dir_ / "out"), false);
      },
      testing::ExitedWithCode(4), "");
  EXPECT_NE(ReadFile(log).find("Error [ 4 ] : Cannot open file " + (dir_ / "GONE.TPL")),
            std::string::npos)
      << ReadFile(log);
  // The template is read before any message is made, so "out" stays empty.
  EXPECT_TRUE(MsgFiles("out").empty());
}

}  // namespace
