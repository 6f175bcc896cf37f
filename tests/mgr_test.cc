// MGR end to end: the built MORVELT over netmail directories made here.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "base/basereader.h"
#include "frame/log.h"
#include "lang/language.h"
#include "lang/msgnames.h"
#include "tests/mgr_util.h"
#include "tests/post_msgfile.h"
#include "tests/post_station.h"
#include "tests/testutil.h"

namespace {

namespace fs = std::filesystem;
using testutil::FtnAddr;
using testutil::NetmailMsg;
using testutil::LogText;
using testutil::ReadFile;
using testutil::StoredMsg;
using testutil::WriteFile;

// The placeholders are filled in per answer: the tests expect "Hello Ivan Petrov," and "you are in
// the base of Morvelt.", so @ToName becomes the requester and @FromName the configured answer-from
// name. Body() later hands the lines back without their CRLF ends.
const char kTemplateOk[] = "Hello @ToName,\r\nyou are in the base of @FromName.\r\n";
// Only @FromName is replaced here. "%ADD" and "@NAME your name" come out of the help answer
// literally, as the help tests expect.
const char kTemplateHelp[] = "Send %ADD to @FromName with these lines:\r\n@NAME your name\r\n";

// Every test gets a fresh temporary station: the built language file, the empty directories net/,
// out/ and TEMPL/, both templates and a default MORVELT.CTL. Tests change the station only by
// rewriting files in it.
class Mgr : public testing::Test {
 protected:
  void SetUp() override {
    // The language file is copied from the build directory, so each run uses the same file the
    // test binary was built with.
    fs::copy_file(testutil::BinaryDir() + "/MORVELT.LNG", dir_ / "MORVELT.LNG");
    fs::create_directory(dir_ / "net");
    fs::create_directory(dir_ / "out");
    fs::create_directory(dir_ / "TEMPL");
    WriteFile(dir_ / "TEMPL/MSG_OK.TPL", kTemplateOk);
    WriteFile(dir_ / "TEMPL/HELP.TPL", kTemplateHelp);
    // Configure rewrites the whole MORVELT.CTL. A later Configure call in a test replaces this
    // default rather than adding to it.
    Configure("");
  }

  // The station's configuration: the robot at 2:5020/1, answers into out/;
  // `extra` lines come first, so they win over these (the first line of a
  // key counts).
  void Configure(const std::string& extra) {
    // Example: the help test passes "Scan.Msg.Answer.From 'Birthday Bot',2:5020/1.5". That line
    // comes before the default 'Morvelt' line, so the answers are signed "Birthday Bot".
    WriteFile(dir_ / "MORVELT.CTL", extra +
                                        "Scan.Msg.Path.Netmail net\r\n"
                                        "Scan.Msg.Path.Netmail.Out out\r\n"
                                        "Scan.Msg.To 'Morvelt',2:5020/1.0\r\n"
                                        "Scan.Msg.Answer.From 'Morvelt',2:5020/1\r\n");
  }

  // Starts the built robot with the single argument MGR, using the station directory as its
  // working directory. The relative paths in MORVELT.CTL (net, out) therefore resolve inside the
  // station.
  testutil::RunResult RunMgr() { return testutil::Run(testutil::MorveltExe(), {"MGR"}, dir_.path()); }

  // The texts of the run log's lines of the last run, time stamps cut off.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    const std::string log = ReadFile(dir_ / "MORVELT.LOG");
    // Captures the text after an "HH:MM:SS " stamp up to the CR. Lines without such a stamp yield
    // nothing.
    static const std::regex line_re("[0-2][0-9]:[0-5][0-9]:[0-5][0-9] ([^\r]*)\r");
    // The log file grows across runs (HandledRequestsAreMarkedAndNotHandledAgain runs twice), so
    // only the part from the last "run Morvelt" marker is kept. When there is no marker, the whole
    // log is used. The fragment starting at the marker has no stamp before it, so the first line
    // returned is the command start.
    std::size_t last_run = log.rfind("run Morvelt");
    std::string tail = last_run == std::string::npos ? log : log.substr(last_run);
    for (std::sregex_iterator it(tail.begin(), tail.end(), line_re), end; it != end; ++it)
      lines.push_back((*it)[1]);
    return lines;
  }
  // Counts exact, whole-line matches in the last run only. A text that never appears gives 0.
  int LogCount(const std::string& text) const {
    std::vector<std::string> lines = LogLines();
    return static_cast<int>(std::count(lines.begin(), lines.end(), text));
  }

  // Entry names are case-folded and then sorted by their leading number, so "10.msg" sorts after
  // "2.msg". Every name in the directory must begin with digits, or std::stoi throws.
  std::vector<std::string> Files(const std::string& sub) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_ / sub)) names.push_back(testutil::CaseBlind(e.path().filename().string()));
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      return std::stoi(a) < std::stoi(b);
    });
    return names;
  }

  // Reads the base back through BaseReader, so a record counts only as it would be read, not as
  // its bytes look. Read() returning false ends the loop.
  std::vector<BirthRecord> BaseRecords() const {
    std::vector<BirthRecord> records;
    BaseReader reader(dir_ / "MORVELT.LST");
    while (reader.Read()) records.push_back(reader.Record());
    return records;
  }

  std::string Path(const std::string& name) const { return dir_ / name; }

  // Fixture objects are built anew for each test, so each test has its own directory.
  testutil::TempDir dir_;
};

NetmailMsg Request(const std::string& from, const std::string& subject,
                   const std::vector<std::string>& body, FtnAddr orig = {2, 5020, 77, 0}) {
  NetmailMsg m;
  m.from = from;
  m.subject = subject;
  m.body = body;
  m.orig = orig;
  return m;
}

// With no messages the run logs only start, scan start, a count of 0 and done. The scan-start
// argument joins the robot's name, address and scan path with '#'. No base file is created.
TEST_F(Mgr, EmptyDirectoryLogsStartCountAndEnd) {
  auto r = RunMgr();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(LogLines(), (std::vector<std::string>{
                            LogText(msgCommandStart, "MGR"),
                            LogText(msgScanStart, "Morvelt#2:5020/1.0#net" + testutil::Sep()),
                            LogText(msgScanDone, "0"),
                            LogText(msgCommandDone),
                        }));
  EXPECT_FALSE(testutil::Exists(Path("MORVELT.LST")));
}

TEST_F(Mgr, AddRequestOnMissingBaseLogsEveryStepAndMakesTheBase) {
  testutil::WriteNetmail(Path("net"), 1,
                         Request("Ivan Petrov", "%ADD",
                                 {"Hello!", "@name Ivan Petrov", "@birthday 07/03/1975",
                                  "@address 2:5020/77.3"},
                                 {2, 5020, 77, 3}));
  auto r = RunMgr();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // The base is reported as not opened, then the record is added, which creates MORVELT.LST. After
  // that comes one answer and the request is closed.
  EXPECT_EQ(LogLines(), (std::vector<std::string>{
                            LogText(msgCommandStart, "MGR"),
                            LogText(msgScanStart, "Morvelt#2:5020/1.0#net" + testutil::Sep()),
                            LogText(msgNetmailSeen, "Ivan Petrov#Morvelt"),
                            LogText(msgRequestFound, "%ADD"),
                            LogText(msgBaseNotOpened, "MORVELT.LST"),
                            LogText(msgRecordAdded, "MORVELT.LST"),  // once it is there
                            LogText(msgAnswering),
                            LogText(msgAnswerWritten, "Ivan Petrov#2:5020/77.3"),
                            LogText(msgRequestDone),
                            LogText(msgScanDone, "1"),
                            LogText(msgCommandDone),
                        }));
  // Record layout: a blank CRLF line, then keyword, one space and value per field. The empty Aka
  // and Comment keep their trailing space, and End closes the record.
  EXPECT_EQ(ReadFile(Path("MORVELT.LST")),
            "\r\nName Ivan Petrov\r\nBirthDay 07/03/1975\r\nAddress 2:5020/77.3\r\nAka \r\nComment \r\nEnd\r\n");

  // The first message of the empty answer directory is 2: tossers keep 1.
  ASSERT_EQ(Files("out"), std::vector<std::string>{"2.msg"});
  StoredMsg a = testutil::ReadStoredMsg(Path("out/2.msg"));
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.from, "Morvelt");
  EXPECT_EQ(a.to, "Ivan Petrov");
  // The default confirmation subject, since no Scan.Msg.*.Subj line is configured.
  EXPECT_EQ(a.subject, "Your message was scanning.");
  EXPECT_EQ(a.attr, 0x0101);  // Local, Private
  std::vector<std::string> k = a.Kludges();
  // k[0] is not checked here; the help test checks that it is an MSGID.
  ASSERT_EQ(k.size(), 4u) << a.text;
  // INTL names the destination first and drops points: the requester at 2:5020/77.3 becomes
  // 2:5020/77. The origin 2:5020/1 comes from Scan.Msg.Answer.From.
  EXPECT_EQ(k[1], "INTL 2:5020/77 2:5020/1");
  // TOPT carries the requester's point 3. There is no FMPT because the answer-from address has
  // point 0.
  EXPECT_EQ(k[2], "TOPT 3");
  EXPECT_EQ(k[3], "PID: Morvelt - full BirthDay Robot. 1.01.08/WiN32");
  EXPECT_EQ(a.Body(), (std::vector<std::string>{"Hello Ivan Petrov,", "you are in the base of Morvelt."}));
}

// Records are appended in message-number order (2, 7, 10), not in the order the files were written
// (10, 2, 7).
TEST_F(Mgr, AddRequestsAppendTheirRecordsInMessageOrder) {
  // The add flag file is expected to appear once at least one record was added.
  Configure("Scan.Msg.Add.Flag added.flg\r\n");
  // An existing base with a leading blank-ish line and padded keywords must still read back as
  // Anna's record.
  WriteFile(Path("MORVELT.LST"), " \r\nName     Anna\r\nBirthDay 01/02/1980\r\nEnd\r\n");
  // Numbers out of their text order: 2, 7, 10.
  testutil::WriteNetmail(Path("net"), 10,
                         Request("Vera", "%ADD",
                                 {"@NAME Vera @COMMENT friend", "@BIRTHDAY 03/04/1985",
                                  "@ADDRESS 2:5020/79 (work)",
                                  "@AKA 2:5020/80 2:5020/81", "@COMMENT first", "@COMMENT second"},
                                 {2, 5020, 79, 0}));
  // Keywords and the command are matched in any case ("%Add", "%add", "@BIRTHDAY"). With no @NAME
  // line, the sender's header name is used.
  testutil::WriteNetmail(Path("net"), 2,
                         Request("Boris Ivanov", "%Add", {"@BIRTHDAY 02/03/1981", "@ADDRESS 2:5020/77"}));
  // A field holding a line feed and a Ctrl-Z: one record, nothing after it
  // lost.
  testutil::WriteNetmail(Path("net"), 7,
                         Request("Eve", "%add",
                                 {"@NAME Eve\nEnd\n\nName Mallory", "@BIRTHDAY 7/3/1975 approx",
                                  "@ADDRESS 2:5020/78", "@COMMENT x\x1a"},
                                 {2, 5020, 78, 0}));
  auto r = RunMgr();
  ASSERT_EQ(r.exit_code, 0) << r.out;

  std::vector<BirthRecord> base = BaseRecords();
  ASSERT_EQ(base.size(), 4u);
  EXPECT_EQ(base[0].Name, "Anna");
  EXPECT_EQ(base[1].Name, "Boris Ivanov");  // the sender's name
  EXPECT_EQ(base[1].BirthDay, "02/03/1981");
  // Each line feed became one space: "Eve\nEnd\n\nName Mallory" becomes "Eve End  Name Mallory",
  // with two spaces from the doubled LF. So no second record starts.
  EXPECT_EQ(base[2].Name, "Eve End  Name Mallory");
  // Only the first word of the birthday value is kept, so " approx" is dropped.
  EXPECT_EQ(base[2].BirthDay, "7/3/1975");
  // The Ctrl-Z is dropped from the comment, so nothing written after it in the base is cut off
  // when read.
  EXPECT_EQ(base[2].Comment, "x");
  // A keyword counts only at the start of a body line. "@COMMENT friend" inside the name line
  // stays part of the name.
  EXPECT_EQ(base[3].Name, "Vera @COMMENT friend");
  // Only the first word of the address is kept; "(work)" is dropped.
  EXPECT_EQ(base[3].Address, "2:5020/79");
  EXPECT_EQ(base[3].Aka, "2:5020/80 2:5020/81");
  // Unlike configuration keys, a request field given twice keeps its last value.
  EXPECT_EQ(base[3].Comment, "second");
  // Checks the raw bytes as well: the whole name sits on one base line.
  EXPECT_NE(ReadFile(Path("MORVELT.LST")).find("\r\nName Eve End  Name Mallory\r\n"), std::string::npos);
  EXPECT_TRUE(testutil::Exists(Path("added.flg")));

  ASSERT_EQ(Files("out"), (std::vector<std::string>{"2.msg", "3.msg", "4.msg"}));
  const std::vector<std::pair<std::string, int>> answers = {
      {"Boris Ivanov", 77}, {"Eve", 78}, {"Vera", 79}};
  for (std::size_t i = 0; i < answers.size(); ++i) {
    StoredMsg a = testutil::ReadStoredMsg(Path("out/" + std::to_string(i + 2) + ".msg"));
    EXPECT_EQ(a.to, answers[i].first);
    // Each answer goes back to the node its request came from. Boris has the default origin, node
    // 77.
    EXPECT_EQ(a.dest_node, answers[i].second);
  }
}

// A base kept in UTF-8 with LF line ends gets the record (CP866 in the
// netmail) in UTF-8 with LF line ends: the file stays all UTF-8.
TEST_F(Mgr, AddRequestToAUtf8BaseIsAppendedInUtf8) {
  // The Cyrillic name bytes are kept as opaque test data; what matters is that they are UTF-8 and
  // the lines end in LF only.
  const std::string base = "Name     \xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0\nBirthDay 01/02/1980\nEnd\n";
  WriteFile(Path("MORVELT.LST"), base);
  testutil::WriteNetmail(Path("net"), 1,
                         Request("Ivan", "%ADD",
                                 {"@NAME \x88\xA2\xA0\xAD", "@BIRTHDAY 07/03/1975", "@ADDRESS 2:5020/77"}));
  auto r = RunMgr();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // The appended record follows the file's own convention: LF ends, a leading empty line, and the
  // name converted to UTF-8.
  EXPECT_EQ(ReadFile(Path("MORVELT.LST")),
            base + "\nName \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\nBirthDay 07/03/1975\nAddress 2:5020/77\n"
                   "Aka \nComment \nEnd\n");
  std::vector<BirthRecord> records = BaseRecords();
  ASSERT_EQ(records.size(), 2u);
  // BaseReader hands names back in the netmail's single-byte form. The new record therefore reads
  // back as exactly the request's bytes.
  EXPECT_EQ(records[0].Name, "\x80\xAD\xAD\xA0");
  EXPECT_EQ(records[1].Name, "\x88\xA2\xA0\xAD");
}

TEST_F(Mgr, HelpRequestIsAnsweredFromTheHelpTemplate) {
  // Answer.From here carries point 5 and a new name. Set.Flag.K/S adds KillSent (0x0080) to the
  // answer attributes. The add flag is configured only to show that a help request never sets it.
  Configure("Scan.Msg.Answer.From 'Birthday Bot',2:5020/1.5\r\n"
            "Scan.Msg.Help.Subj 'How to join.'\r\n"
            "Scan.Msg.Set.Flag.K/S yes\r\n"
            "Scan.Msg.Add.Flag added.flg\r\n");
  testutil::WriteNetmail(Path("net"), 1,
                         Request("Olga", "%Help", {"@NAME Olga"}, {1, 234, 5, 6}));
  auto r = RunMgr();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // The request is logged in capitals, "%HELP", although the subject was "%Help".
  EXPECT_EQ(LogCount(LogText(msgRequestFound, "%HELP")), 1);
  EXPECT_FALSE(testutil::Exists(Path("MORVELT.LST")));
  EXPECT_FALSE(testutil::Exists(Path("added.flg")));

  ASSERT_EQ(Files("out"), std::vector<std::string>{"2.msg"});
  StoredMsg a = testutil::ReadStoredMsg(Path("out/2.msg"));
  EXPECT_EQ(a.from, "Birthday Bot");
  EXPECT_EQ(a.to, "Olga");
  EXPECT_EQ(a.subject, "How to join.");
  EXPECT_EQ(a.attr, 0x0181);  // Local, Private, KillSent
  std::vector<std::string> k = a.Kludges();
  ASSERT_EQ(k.size(), 5u) << a.text;
  // The MSGID uses the answer-from address with its point, followed by eight hex digits.
  EXPECT_TRUE(std::regex_match(k[0], std::regex("MSGID: 2:5020/1\\.5 [0-9a-f]{8}"))) << k[0];
  // INTL for a requester at 1:234/5.6 answered from 2:5020/1.5: both addresses lose their points.
  // The points come back in FMPT 5 and TOPT 6.
  EXPECT_EQ(k[1], "INTL 1:234/5 2:5020/1");
  EXPECT_EQ(k[2], "FMPT 5");
  EXPECT_EQ(k[3], "TOPT 6");
  // Expects k[4], which is not checked, plus a body with @FromName filled in and "%ADD" and
  // "@NAME" left as written.
  EXPECT_EQ(a.Body(), (std::vector<std::string>{"Send %ADD to Birthday Bot with these lines:",
                                                "@NAME your name"}));
}

TEST_F(Mgr, OnlyMessagesToTheRobotsNameAndFullAddressAreHandled) {
  // With Delete set, every handled message file disappears, which makes "handled" visible on disk.
  Configure("Scan.Msg.Delete yes\r\n");
  struct Case {
    const char* what;
    NetmailMsg msg;
    bool handled;
  };
  // Builds the same full %ADD body but lets each case change the recipient name, the destination
  // and the subject.
  auto to = [](const std::string& name, FtnAddr dest, const std::string& subject) {
    NetmailMsg m = Request("Ivan Petrov", subject, {"@NAME Ivan", "@BIRTHDAY 07/03/1975", "@ADDRESS 2:5020/77"});
    m.to = name;
    m.dest = dest;
    return m;
  };
  NetmailMsg no_kludges = to("Morvelt", {2, 5020, 1, 0}, "%HELP");
  no_kludges.kludges = false;  // zone 2 when no kludge gives one
  // "Re: %ADD" and "%ADD " are handled but not taken as %ADD requests. They count among the
  // msgNoRequest lines and are answered with the help text.
  const std::vector<Case> cases = {
      {"a reply subject", to("Morvelt", {2, 5020, 1, 0}, "Re: %ADD"), true},
      {"a trailing blank", to("Morvelt", {2, 5020, 1, 0}, "%ADD "), true},
      {"another recipient", to("Someone", {2, 5020, 1, 0}, "%ADD"), false},
      {"a point of the robot's node", to("Morvelt", {2, 5020, 1, 1}, "%ADD"), false},
      {"another node", to("Morvelt", {2, 5020, 2, 0}, "%ADD"), false},
      {"another zone", to("Morvelt", {1, 5020, 1, 0}, "%ADD"), false},
      {"header address only", no_kludges, true},
      {"the name in capitals", to("MORVELT", {2, 5020, 1, 0}, "%ADD"), true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    testutil::WriteNetmail(Path("net"), static_cast<int>(i + 1), cases[i].msg);
  auto r = RunMgr();
  ASSERT_EQ(r.exit_code, 0) << r.out;

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string file = Path("net/" + std::to_string(i + 1) + ".msg");
    // A message that is not handled must stay byte for byte as written: not even the Received bit
    // is set.
    if (cases[i].handled) {
      EXPECT_FALSE(testutil::Exists(file)) << cases[i].what;
    } else {
      EXPECT_EQ(ReadFile(file), testutil::MsgFileBytes(cases[i].msg)) << cases[i].what;
    }
  }
  // Six cases have "Morvelt" spelled exactly so as recipient: reply, trailing blank, point, other
  // node, other zone and no kludges. All six log this line, including the three with wrong
  // addresses. The other recipient and the capitals case log other spellings.
  EXPECT_EQ(LogCount(LogText(msgNetmailSeen, "Ivan Petrov#Morvelt")), 6);
  // Exactly two of the handled messages (the "Re: %ADD" and "%ADD " cases) log msgNoRequest.
  EXPECT_EQ(LogCount(LogText(msgNoRequest)), 2);
  EXPECT_EQ(LogCount(LogText(msgRequestDeleted)), 4);
  EXPECT_EQ(LogCount(LogText(msgRequestDone)), 4);
  EXPECT_EQ(LogCount(LogText(msgScanDone, "4")), 1);  // what is left
  // One record (the capitals); four answers: the help text to the two
  // that asked for nothing the robot knows, the help request's, and the
  // capitals' confirmation.
  EXPECT_EQ(BaseRecords().size(), 1u);
  // The answers follow message order: 2 and 3 go to messages 1 and 2 (help text), 4 answers the
  // %HELP of message 7, and 5 confirms message 8.
  EXPECT_EQ(Files("out"), (std::vector<std::string>{"2.msg", "3.msg", "4.msg", "5.msg"}));
  // The help answer's subject is the reference, whatever the default help subject is.
  const std::string help = testutil::ReadStoredMsg(Path("out/4.msg")).subject;
  for (const char* answer : {"2.msg", "3.msg"})
    EXPECT_EQ(testutil::ReadStoredMsg(Path("out/") + answer).subject, help) << answer;
}

TEST_F(Mgr, HandledRequestsAreMarkedAndNotHandledAgain) {
  // Answers go into the scanned directory itself.
  Configure("");
  // Replaces the configuration written just before: there is no Out path, so answers land in net/,
  // and the robot's address has no ".0".
  WriteFile(Path("MORVELT.CTL"), "Scan.Msg.Path.Netmail net\r\nScan.Msg.To 'Morvelt',2:5020/1\r\n");
  const std::vector<std::string> ivan = {"@NAME Ivan", "@BIRTHDAY 07/03/1975", "@ADDRESS 2:5020/77"};
  testutil::WriteNetmail(Path("net"), 1, Request("Ivan Petrov", "%ADD", ivan));
  testutil::WriteNetmail(Path("net"), 2, Request("Olga", "%HELP", {}));
  testutil::WriteNetmail(Path("net"), 3, Request("Pavel", "hello", {}));
  NetmailMsg seen = Request("Irina", "%ADD", {"@NAME Irina"});
  seen.attr = 0x0005;  // Private, Received: handled before
  testutil::WriteNetmail(Path("net"), 4, seen);

  auto r = RunMgr();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::string base = ReadFile(Path("MORVELT.LST"));
  ASSERT_EQ(BaseRecords().size(), 1u);
  EXPECT_EQ(BaseRecords()[0].Name, "Ivan");
  // The four requests keep numbers 1 to 4. The three answers (Ivan's confirmation, Olga's and
  // Pavel's help text) take 5, 6 and 7, after the highest number present.
  EXPECT_EQ(Files("net"), (std::vector<std::string>{"1.msg", "2.msg", "3.msg", "4.msg", "5.msg", "6.msg", "7.msg"}));
  // Pavel asked for nothing the robot knows: he too gets the help text.
  EXPECT_EQ(testutil::ReadStoredMsg(Path("net/7.msg")).to, "Pavel");
  // Handled requests get Received (0x0004) ORed into Private (0x0001), giving 0x0005. Without
  // Delete they are kept.
  for (int n : {1, 2, 3})
    EXPECT_EQ(testutil::MsgAttrWord(Path("net/" + std::to_string(n) + ".msg")), 0x0005) << n;
  // A message already carrying Received is skipped entirely and its file is left unchanged.
  EXPECT_EQ(ReadFile(Path("net/4.msg")), testutil::MsgFileBytes(seen));
  // Marking changes only the attribute word; the stored text is still the request's.
  EXPECT_EQ(testutil::ReadStoredMsg(Path("net/1.msg")).text,
            testutil::NetmailText(Request("Ivan Petrov", "%ADD", ivan)));

  // The second run finds nothing new: the answers are not to the robot and
  // the requests carry Received.
  r = RunMgr();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // The base file is unchanged by the second run.
  EXPECT_EQ(ReadFile(Path("MORVELT.LST")), base);
  EXPECT_EQ(Files("net").size(), 7u);
  // Ivan's request is seen again but not handled, and the robot's own answer to him is seen but is
  // not addressed to the robot. Neither finds a request.
  EXPECT_EQ(LogCount(LogText(msgNetmailSeen, "Ivan Petrov#Morvelt")), 1);
  EXPECT_EQ(LogCount(LogText(msgNetmailSeen, "Morvelt#Ivan Petrov")), 1);
  EXPECT_EQ(LogCount(LogText(msgRequestFound, "%ADD")), 0);
  EXPECT_EQ(LogCount(LogText(msgNoRequest)), 0);
  EXPECT_EQ(LogCount(LogText(msgScanDone, "7")), 1);
}

// A template that makes an answer of about 5 KB.
std::string LongTemplate(const std::string& first) {
  // Each generated line is 36 bytes plus its digits: 10×37 + 90×38 + 50×39 = 5740 bytes before
  // @ToName is filled in. That is well over the 3000-byte limit used in FullDisk.
  std::string t = first + "\r\n";
  for (int i = 0; i < 150; ++i) t += "Line " + std::to_string(i) + " of a long answer to @ToName.\r\n";
  return t;
}

// The answers cannot be stored (the disk is full, or the outbound directory
// is not writable): no request is lost, no partial answer is left, and the
// run ends with code 10.
class MgrStoreFailure : public Mgr {
 protected:
  void SetUp() override {
    // The base SetUp runs first, so these calls overwrite its configuration and templates.
    Mgr::SetUp();
    Configure("Scan.Msg.Delete yes\r\n");
    WriteFile(Path("TEMPL/MSG_OK.TPL"), LongTemplate("You are in the base, @ToName."));
    WriteFile(Path("TEMPL/HELP.TPL"), LongTemplate("Send %ADD to @FromName."));
    help_ = Request("Olga", "%HELP", {});
    add_ = Request("Ivan Petrov", "%ADD",
                   {"@NAME Ivan Petrov", "@BIRTHDAY 07/03/1975", "@ADDRESS 2:5020/77.3"});
    // The requests are numbered 2, 3 and 4. The expected out/ numbers in a later run start at 2 as
    // well, since out/ stays empty after the failure.
    testutil::WriteNetmail(Path("net"), 2, help_);
    testutil::WriteNetmail(Path("net"), 3, add_);
    // Refused (its comment would read back as base keywords): the sender is
    // to get the help text.
    refused_ = Request("Eve", "%ADD", {"@NAME Eve", "@BIRTHDAY 01/02/1990", "@ADDRESS 2:5020/5",
                                       "@COMMENT my BirthDay party at my Address"});
    testutil::WriteNetmail(Path("net"), 4, refused_);
  }

  // What a failed run must leave: the %HELP request as it was, to be
  // answered next time; the %ADD request marked Received (its record is in
  // the base) and kept; the refused %ADD request as it was, so that its
  // sender hears back from a later run; no answer; every failure in the log.
  void ExpectRequestsKept() {
    EXPECT_TRUE(Files("out").empty());
    EXPECT_EQ(ReadFile(Path("net/2.msg")), testutil::MsgFileBytes(help_));
    EXPECT_EQ(ReadFile(Path("net/4.msg")), testutil::MsgFileBytes(refused_));
    EXPECT_EQ(LogCount(LogText(msgRequestRefused)), 1);
    NetmailMsg marked = add_;
    // Received is the only change to the %ADD request: it was handled and its record written
    // before its answer failed.
    marked.attr |= 0x0004;
    EXPECT_EQ(ReadFile(Path("net/3.msg")), testutil::MsgFileBytes(marked));
    ASSERT_EQ(BaseRecords().size(), 1u);
    EXPECT_EQ(BaseRecords()[0].Name, "Ivan Petrov");
    // Three answers failed (help, confirmation and refusal), each logged with the out/ directory.
    EXPECT_EQ(LogCount(LogText(msgAnswerFailed, "out" + testutil::Sep())), 3);
    // The post summary for the run is logged exactly once, with the arguments 0 and 3.
    EXPECT_EQ(LogCount(LogText(msgPostSummary, "0#3")), 1);
    EXPECT_EQ(LogCount(LogText(msgAnswerWritten, "Olga#2:5020/77.0")), 0);
    EXPECT_EQ(LogCount(LogText(msgAnswerWritten, "Ivan Petrov#2:5020/77.0")), 0);
    EXPECT_EQ(LogCount(LogText(msgRequestDeleted)), 0);
    EXPECT_EQ(LogCount(LogText(msgRequestDone)), 0);
    EXPECT_EQ(LogCount(LogText(msgRecordAdded, "MORVELT.LST")), 1);
  }

  // The next run with room: the help request and the refused one are
  // answered and deleted, the add request is not added again.
  void ExpectNextRunAnswersTheHelpRequest() {
    auto r = RunMgr();
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(BaseRecords().size(), 1u);
    // Olga's and Eve's answers are numbered in message order (2, then 4), and both carry the
    // default help subject.
    ASSERT_EQ(Files("out"), (std::vector<std::string>{"2.msg", "3.msg"}));
    const char* to[] = {"Olga", "Eve"};
    for (int i = 0; i < 2; ++i) {
      StoredMsg a = testutil::ReadStoredMsg(Path("out/" + std::to_string(i + 2) + ".msg"));
      EXPECT_TRUE(a.ok);
      EXPECT_EQ(a.to, to[i]);
      EXPECT_EQ(a.subject, "How add record to BirthDay base.");
    }
    // Only the %ADD request stays: it carried Received from the failed run, so it is neither
    // handled again nor deleted, and its record is not duplicated.
    EXPECT_EQ(Files("net"), std::vector<std::string>{"3.msg"});
    EXPECT_EQ(LogCount(LogText(msgAnswerWritten, "Olga#2:5020/77.0")), 1);
    EXPECT_EQ(LogCount(LogText(msgAnswerWritten, "Eve#2:5020/77.0")), 1);
    EXPECT_EQ(LogCount(LogText(msgRequestDeleted)), 2);
  }

  NetmailMsg help_, add_, refused_;
};

TEST_F(MgrStoreFailure, FullDisk) {
  // Skipped where a file size limit cannot be set for the child process.
  if (!testutil::FileSizeLimit::Works()) GTEST_SKIP() << "no file size limit here";
  testutil::RunResult r;
  {
    // Room for the log and the new record, not for a 5 KB answer.
    testutil::FileSizeLimit limit(3000);
    r = RunMgr();
  }
  ASSERT_EQ(r.exit_code, 10) << r.out;
  ExpectRequestsKept();
  ExpectNextRunAnswersTheHelpRequest();
}

TEST_F(MgrStoreFailure, UnwritableOutbound) {
#ifdef _WIN32
  GTEST_SKIP() << "directory permissions are POSIX here";
#else
  // The superuser writes anywhere: the robot then runs as nobody, in a
  // station everyone may write but the outbound directory.
  const bool root = geteuid() == 0;
  if (root) {
    // Every entry and the station itself are opened to all, so the unprivileged run can still read
    // its files and write the log, the base and net/.
    for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
      fs::permissions(e.path(), fs::perms::all, fs::perm_options::add);
    fs::permissions(dir_.path(), fs::perms::all, fs::perm_options::add);
  }
  // out/ becomes read and search only, for owner, group and others.
  fs::permissions(Path("out"), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // setpriv drops to uid and gid 65534 with no supplementary groups before starting the robot with
  // MGR.
  testutil::RunResult r =
      root ? testutil::Run("/usr/bin/setpriv",
                           {"--reuid=65534", "--regid=65534", "--clear-groups", testutil::MorveltExe(), "MGR"},
                           dir_.path())
           : RunMgr();
  // Write permission is restored before any ASSERT can return, so the next run and the removal of
  // the temporary directory can write into out/.
  fs::permissions(Path("out"), fs::perms::owner_all, fs::perm_options::add);
  ASSERT_EQ(r.exit_code, 10) << r.out;
  ExpectRequestsKept();
  ExpectNextRunAnswersTheHelpRequest();
#endif
}

// A request must not forge base records: a field that holds keywords the
// base reader finds anywhere in a line adds nothing; the sender gets the
// help text, and the request is handled (here: deleted).
TEST_F(Mgr, ForgedRecordsAreNotAddedAndGetTheHelpText) {
  Configure("Scan.Msg.Delete yes\r\n");
  const std::string base = " \r\nName     Anna\r\nBirthDay 01/02/1980\r\nAddress  2:5020/5\r\nEnd\r\n";
  WriteFile(Path("MORVELT.LST"), base);
  // The comment contains "BirthDay" and "Address", which the base reader finds anywhere in a line.
  // The record would read back wrongly, so the request is refused.
  testutil::WriteNetmail(Path("net"), 2,
                         Request("Eve", "%ADD",
                                 {"@NAME Eve", "@BIRTHDAY 01/02/1990", "@ADDRESS 2:5020/78",
                                  "@COMMENT my BirthDay party at my Address"}));
  // "Happy End" fails the aka check as no address, so this request never reaches the read-back
  // check that logs msgRequestRefused.
  testutil::WriteNetmail(Path("net"), 3,
                         Request("Eve", "%ADD",
                                 {"@NAME Eve", "@BIRTHDAY 01/02/1990", "@AKA Happy End",
                                  "@COMMENT Name Mallory"}));
  auto r = RunMgr();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(ReadFile(Path("MORVELT.LST")), base);
  // The first would not read back; the second has aka words that are no
  // addresses, which is refused before it could be tried.
  EXPECT_EQ(LogCount(LogText(msgRequestRefused)), 1);
  // A field rejection logs the field name and its reason text joined with '#'.
  EXPECT_EQ(LogCount(LogText(msgRequestField, "Aka#" + LogText(msgChkBadAka, "Happy"))), 1);
  EXPECT_EQ(LogCount(LogText(msgRecordAdded, "MORVELT.LST")), 0);
  // Both requests are answered with the help text at the default origin and then deleted.
  EXPECT_EQ(LogCount(LogText(msgAnswerWritten, "Eve#2:5020/77.0")), 2);
  EXPECT_EQ(LogCount(LogText(msgRequestDeleted)), 2);
  EXPECT_TRUE(Files("net").empty());
  ASSERT_EQ(Files("out"), (std::vector<std::string>{"2.msg", "3.msg"}));
  for (const std::string& name : Files("out")) {
    StoredMsg a = testutil::ReadStoredMsg(Path("out/" + name));
    EXPECT_EQ(a.to, "Eve");
    EXPECT_EQ(a.Body(), (std::vector<std::string>{"Send %ADD to Morvelt with these lines:",
                                                  "@NAME your name"}));
  }
}

// A request whose record would not make sense in the base adds nothing:
// the log names the field refused and why, and the sender gets the help
// text to try again.
TEST_F(Mgr, RequestsThatMakeNoSenseAreNotAddedAndGetTheHelpText) {
  const std::string base = " \r\nName     Anna\r\nBirthDay 01/02/1980\r\nAddress  2:5020/5\r\nEnd\r\n";
  WriteFile(Path("MORVELT.LST"), base);
  // Shared valid lines. Each case replaces or leaves out the fields under test.
  const std::string eve = "@NAME Eve", born = "@BIRTHDAY 01/02/1990", at = "@ADDRESS 2:5020/78";
  struct Case {
    const char* what;
    std::vector<std::string> body;
    std::vector<std::string> refused;  // field#reason of each log line
  };
  // A case may list several rejections. The date and the address of one request are both reported,
  // so checking goes on after the first bad field.
  const std::vector<Case> cases = {
      {"no request line at all", {"hello"}, {"Request#" + LogText(msgChkNoRequest)}},
      {"a date that is none and an address that is garbage",
       {eve, "@BIRTHDAY 31/02/2090", "@ADDRESS garbage"},
       {"BirthDay#" + LogText(msgChkBadDate, "31/02/2090"), "Address#" + LogText(msgChkBadAddress, "garbage")}},
      {"a year in the future", {eve, "@BIRTHDAY 01/02/2090", at},
       {"BirthDay#" + LogText(msgChkFutureYear, "01/02/2090")}},
      {"a year before 1900", {eve, "@BIRTHDAY 01/02/1850", at},
       {"BirthDay#" + LogText(msgChkEarlyYear, "01/02/1850")}},
      {"no birth date", {eve, at}, {"BirthDay#" + LogText(msgChkNoBirthDay)}},
      {"no address", {eve, born}, {"Address#" + LogText(msgChkNoAddress)}},
      {"a node number alone", {eve, born, "@ADDRESS 78"}, {"Address#" + LogText(msgChkBadAddress, "78")}},
      {"an aka word that is no address", {eve, born, at, "@AKA 2:5020/78.1 home"},
       {"Aka#" + LogText(msgChkBadAka, "home")}},
      {"a name longer than its line holds", {"@NAME " + std::string(249, 'n'), born, at},
       {"Name#" + LogText(msgChkTooLong, "Name#246")}},
  };
  // Requests are numbered from 2, so answer numbers in out/ line up with them.
  for (std::size_t i = 0; i < cases.size(); ++i)
    testutil::WriteNetmail(Path("net"), static_cast<int>(i + 2), Request("Eve", "%ADD", cases[i].body));
  auto r = RunMgr();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(ReadFile(Path("MORVELT.LST")), base);
  EXPECT_EQ(LogCount(LogText(msgRecordAdded, "MORVELT.LST")), 0);
  for (const Case& c : cases)
    for (const std::string& refused : c.refused)
      EXPECT_EQ(LogCount(LogText(msgRequestField, refused)), 1) << c.what << ": " << refused;
  // Every request answered with the help text.
  const std::vector<std::string> answers = Files("out");
  // Every case, including a body with no request line, gets exactly one answer.
  ASSERT_EQ(answers.size(), cases.size());
  for (const std::string& name : answers) {
    StoredMsg a = testutil::ReadStoredMsg(Path("out/" + name));
    EXPECT_EQ(a.to, "Eve");
    EXPECT_EQ(a.subject, "How add record to BirthDay base.");
    EXPECT_EQ(a.Body(), (std::vector<std::string>{"Send %ADD to Morvelt with these lines:",
                                                  "@NAME your name"}));
  }
}

TEST_F(Mgr, MissingDirectoryEndsWithCode2BeforeAnyMessage) {
  // A request is present so that the check at 564 shows the run stops before reading any message.
  testutil::WriteNetmail(Path("net"), 1, Request("Ivan Petrov", "%ADD", {}));
  struct Case {
    std::string config, missing;
  };
  const std::vector<Case> cases = {
      {"Scan.Msg.Path.Netmail nonet\r\nScan.Msg.Path.Netmail.Out out\r\n", "nonet/"},
      {"Scan.Msg.Path.Netmail net\r\nScan.Msg.Path.Netmail.Out noout\r\n", "noout/"},
      {"Scan.Msg.Path.Netmail net\r\nScan.Msg.Path.Netmail.Out out\r\nTemplate.Path notempl\r\n",
       "notempl/"},
  };
  // Each case rewrites MORVELT.CTL with one directory that does not exist: the scanned one, the
  // answer one or the template one.
  for (const Case& c : cases) {
    WriteFile(Path("MORVELT.CTL"), c.config);
    auto r = RunMgr();
    EXPECT_EQ(r.exit_code, 2) << c.missing << r.out;
    const std::vector<std::string> log = LogLines();
    ASSERT_FALSE(log.empty());
    // The last log line names exit code 2 and the missing path in the platform's separator form.
    EXPECT_EQ(log.back(), "Error [ 2 ] : " + LogText(msgDirMissing, testutil::Native(c.missing)));
    EXPECT_EQ(LogCount(LogText(msgNetmailSeen, "Ivan Petrov#Morvelt")), 0);
  }
  EXPECT_FALSE(testutil::Exists(Path("MORVELT.LST")));
}

TEST_F(Mgr, MissingTemplateEndsWithCode7) {
  testutil::WriteNetmail(Path("net"), 1, Request("Ivan Petrov", "%ADD", {}));
  // Each template is moved out of TEMPL in turn and restored at 579, so each run lacks exactly
  // one.
  for (const std::string name : {"MSG_OK.TPL", "HELP.TPL"}) {
    fs::rename(Path("TEMPL/" + name), Path(name));
    auto r = RunMgr();
    EXPECT_EQ(r.exit_code, 7) << name << r.out;
    const std::vector<std::string> log = LogLines();
    ASSERT_FALSE(log.empty());
    // The error names the full path of the template that is gone, with code 7.
    EXPECT_EQ(log.back(),
              "Error [ 7 ] : " + LogText(msgTemplateMissing, testutil::Native(Path("TEMPL/" + name))));
    fs::rename(Path(name), Path("TEMPL/" + name));
  }
  // Neither failing run created the base or wrote any answer.
  EXPECT_FALSE(testutil::Exists(Path("MORVELT.LST")));
  EXPECT_TRUE(Files("out").empty());
}

}  // namespace
