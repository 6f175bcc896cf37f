/*
 * Tests of the configuration reader and the key groups built on it. CfgFile tests feed raw lines
 * through AddLine and check what loading keeps, the definitions it collects, and how GetStr,
 * GetInt and GetBool read values. Key tests write a real file and call SetConfiguration before any
 * Read*Keys function, then check the cfg globals those functions fill. Each of those tests ends
 * with CloseConfiguration. The splitting helpers are tested on bare strings.
 */
#include "config/config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/keys.h"
#include "tests/testutil.h"
#include "text/files.h"

namespace {

// Builds a CfgFile from an empty file name and passes each line through AddLine, so line
// processing is tested without touching the disk.
CfgFile FromLines(const std::vector<std::string>& lines) {
  CfgFile file{std::string_view()};
  for (const std::string& l : lines) file.AddLine(ShortStr(l));
  return file;
}

// Copies the processed lines into std::string so EXPECT_EQ compares whole vectors and prints both
// sides when they differ.
std::vector<std::string> LinesOf(const CfgFile& file) {
  std::vector<std::string> out;
  for (const ShortStr& l : file.Lines()) out.push_back(l.str());
  return out;
}

// What loading keeps of each line: comments cut, leading blanks removed,
// definitions expanded and left out.
TEST(CfgFileTest, ProcessedLines) {
  // Each case pairs raw input lines with the lines that should remain. A ";" cuts the line even
  // inside quotes ("Key 'a;b'" keeps "Key 'a"). A line that starts with "/" is dropped, but a "/"
  // later in the line is kept. Only leading spaces are removed, not a leading tab. A replacement
  // also hits inside a key: "PATH" turns "Template.Path" into "Template.C:\X". A definition with
  // no value deletes its name, so a line of only "zz" becomes empty and is dropped.
  struct Case {
    std::vector<std::string> input;
    std::vector<std::string> lines;
  } cases[] = {
      {{"   ; only a comment", "    ", "", ";Key value"}, {}},
      {{"Key value ; comment"}, {"Key value "}},
      {{"Key 'a;b'"}, {"Key 'a"}},
      {{"//comment", "/Key value", "Key /value"}, {"Key /value"}},
      {{"   Key  value"}, {"Key  value"}},
      {{"\tKey value"}, {"\tKey value"}},
      // Definitions: case-insensitive, substring, only for the lines below.
      {{"Key X", "#define X 1", "Key2 x"}, {"Key X", "Key2 1"}},
      {{"#Define PATH C:\\X", "Template.Path PATH\\TEMPL"}, {"Template.C:\\X C:\\X\\TEMPL"}},
      {{"Key has #DEFINE inside"}, {}},
      {{"#define A B", "#define B C", "Key A"}, {"Key C"}},
      {{"#define V one  two", "Key V"}, {"Key one  two"}},
      {{"#define ZZ", "KeyZZ value", "zz"}, {"Key value"}},
      {{"#define", "Key #x"}, {"Key #x"}},
      {{"  #define X 1 ; note", "Key X"}, {"Key 1"}},
      {{"#Include other.ctl"}, {"#Include other.ctl"}},
  };
  // The last input line labels a failing case, since it is usually the line under test.
  for (const Case& c : cases) {
    CfgFile file = FromLines(c.input);
    EXPECT_EQ(LinesOf(file), c.lines) << c.input.back();
  }
}

TEST(CfgFileTest, DefinitionsAreKeptInOrder) {
  // The bare "#define" adds nothing. Y's value loses its outer blanks but keeps the two spaces
  // inside.
  CfgFile file = FromLines({"#define X 1", "#DEFINE  Y   a  b  ", "#define"});
  ASSERT_EQ(file.Defines().size(), 2u);
  EXPECT_EQ(file.Defines()[0].name, "X");
  EXPECT_EQ(file.Defines()[0].value, "1");
  EXPECT_EQ(file.Defines()[1].name, "Y");
  EXPECT_EQ(file.Defines()[1].value, "a  b");
}

TEST(CfgFileTest, GetStr) {
  // Two lines share the key Base.Name to show that lookup stops at the first match. The Cyrillic
  // line checks that key matching ignores case beyond ASCII letters.
  CfgFile file = FromLines({
      "Base.Name  my.lst   ",
      "Base.Name other.lst",
      "Bare",
      "List  one   two  three ",
      "Tabbed\tvalue",
      "\xAA\xAB\xEE\xE7 \xA7\xAD\xA0\xE7\xA5\xAD\xA8\xA5",  // a Cyrillic key in small letters
      "Case VaLuE",
  });
  // words is how many blank-separated words of the value GetStr returns. The blanks between the
  // returned words stay as written, and trailing blanks are dropped: List with 2 gives "one
  // two". A value of 100 words takes the whole rest of the line.
  struct Case {
    const char* key;
    int words;
    const char* value;
  } cases[] = {
      {"Base.Name", 1, "my.lst"},  // the first line wins
      {"BASE.NAME", 1, "my.lst"},
      {"Bare", 1, ""},              // a bare key is empty, not the default
      {"List", 1, "one"},
      {"List", 2, "one   two"},
      {"List", 100, "one   two  three"},
      {"Tabbed", 1, "DEF"},         // the tab belongs to word 1
      {"Missing", 1, "DEF"},
      {"\x8A\x8B\x9E\x97", 1, "\xA7\xAD\xA0\xE7\xA5\xAD\xA8\xA5"},
      {"case", 1, "VaLuE"},
  };
  // The default "DEF" is used for every lookup, so a result of "DEF" shows the key was not found.
  for (const Case& c : cases) EXPECT_EQ(file.GetStr(c.key, "DEF", c.words), c.value) << c.key;
}

TEST(CfgFileTest, GetIntAndGetBool) {
  // The N lines test numbers and the B lines test switches. "$1F" is read as hexadecimal, giving
  // 31. A value that is not wholly a number gives 0, not the default ("abc", "4x"). Only the first
  // word counts, so "-7 x" gives -7.
  CfgFile file = FromLines({"N1 42", "N2 abc", "N3 $1F", "N4", "N5 -7 x", "N6 4x",
                            "B1 Yes", "B2 y", "B3 1", "B4 True", "B5 No", "B6 0", "B7"});
  // Every lookup uses the default 99, so only the missing key "none" should give 99.
  struct IntCase {
    const char* key;
    int value;
  } ints[] = {{"N1", 42}, {"N2", 0}, {"N3", 31}, {"N4", 0}, {"N5", -7}, {"N6", 0}, {"none", 99}};
  for (const IntCase& c : ints) EXPECT_EQ(file.GetInt(c.key, 99), c.value) << c.key;
  // Yes, y and 1 read as true. True, No and 0 read as false even when the default is true. A bare
  // key also reads false. Only a missing key returns the default.
  struct BoolCase {
    const char* key;
    bool def;
    bool value;
  } bools[] = {{"B1", false, true},  {"B2", false, true},  {"B3", false, true},
               {"B4", true, false},  {"B5", true, false},  {"B6", true, false},
               {"B7", true, false},  {"none", true, true}, {"none", false, false}};
  // The key labels a failing case in the output.
  for (const BoolCase& c : bools) EXPECT_EQ(file.GetBool(c.key, c.def), c.value) << c.key;
}

TEST(CfgFileTest, LoadsTheFileOnce) {
  testutil::TempDir dir;
  const std::string name = dir / "robot.ctl";
  // The text uses CRLF line ends and a comment line. It has a 300-character line that loading cuts
  // to 255 characters. A ctrl-Z byte (0x1A) ends the text, so "After ctrl-z" is never read.
  std::string text = "Key one\r\n; comment\r\nKey2 two\r\n" + std::string(300, 'L') +
                     "\r\nLast three\x1A" "After ctrl-z\r\n";
  testutil::WriteFile(name, text);
  CfgFile file(name);
  ASSERT_TRUE(file.Loaded());
  EXPECT_EQ(file.FileName(), name);
  EXPECT_EQ(LinesOf(file),
            (std::vector<std::string>{"Key one", "Key2 two", std::string(255, 'L'), "Last three"}));
  // The file is rewritten after loading. The old value still comes back, which shows that lookups
  // use the lines kept in memory.
  testutil::WriteFile(name, "Key changed\r\n");
  EXPECT_EQ(file.GetStr("Key", "", 1), "one");

  // A directory and a missing file both leave Loaded() false, and neither case throws.
  EXPECT_FALSE(CfgFile(dir.path()).Loaded());  // a directory cannot be read
  EXPECT_FALSE(CfgFile(dir / "none.ctl").Loaded());
}

// Every group with an empty configuration: the defaults.
TEST(ConfigKeysTest, Defaults) {
  // An empty file makes every key missing, so each global takes the default its Read*Keys function
  // passes.
  testutil::TempDir dir;
  testutil::WriteFile(dir / "empty.ctl", "");
  SetConfiguration(dir / "empty.ctl");
  ReadBaseKeys();
  ReadTemplateKeys();
  ReadSortKeys();
  ReadPostKeys();
  ReadScanKeys();
  ReadCardKeys();
  using namespace cfg;
  EXPECT_EQ(BaseName, "MORVELT.LST");
  EXPECT_EQ(LogFileName, "MORVELT.LOG");
  EXPECT_FALSE(ScreenDebug);
  EXPECT_EQ(ConvertDate, "0");
  EXPECT_EQ(DisplayMode, 0);
  EXPECT_FALSE(RussianDates);
  EXPECT_EQ(AreasLst, "AREAS.LST");
  // The template path default depends on the working directory, so it is built with CurrentDir
  // here too.
  EXPECT_EQ(TemplatePath, CurrentDir() + "TEMPL");
  EXPECT_EQ(TemplateAllBirthDay, "ALL.TPL");
  EXPECT_EQ(TemplateMonthBirthDay, "BIRTH.TPL");
  EXPECT_EQ(TemplateScanMsgAnswer, "MSG_OK.TPL");
  EXPECT_EQ(TemplateScanMsgHelp, "HELP.TPL");
  EXPECT_EQ(TemplatePostCard, "CARD.TPL");
  EXPECT_EQ(TemplatePostCardZodiak, "");
  EXPECT_EQ(SortBaseType, "month");
  EXPECT_TRUE(SortBaseSave);
  EXPECT_EQ(PostMsgFrom.name, "BirthDay Robot");
  EXPECT_EQ(PostMsgFrom.address, "0:0/0.0");
  EXPECT_EQ(PostMsgTo.name, "All");
  EXPECT_EQ(PostMsgTo.address, "0:0/0.0");
  EXPECT_EQ(PostMsgSubject, "Birthday list.");
  EXPECT_EQ(PostMsgSubject2, "Birthdays in this month.");
  EXPECT_EQ(PostMsgArea, "");
  EXPECT_EQ(PostMsgOrigin, "_[ Quillnet rulez forever ]_");
  EXPECT_EQ(PostMsgFlag, "");
  EXPECT_EQ(PostBadAreaWait, 0);
  EXPECT_EQ(ScanMsgPathNetmail, "");
  EXPECT_EQ(ScanMsgPathNetmailOut, "");
  EXPECT_EQ(ScanMsgTo.name, "Morvelt");
  EXPECT_EQ(ScanMsgTo.address, "0:0/0.0");
  EXPECT_FALSE(ScanMsgDelete);
  EXPECT_EQ(ScanMsgAnswerFrom.name, "Morvelt");
  EXPECT_EQ(ScanMsgAnswerSubj, "Your message was scanning.");
  EXPECT_EQ(ScanMsgHelpSubj, "How add record to BirthDay base.");
  EXPECT_FALSE(ScanMsgSetFlagKS);
  EXPECT_EQ(ScanMsgAddFlag, "");
  EXPECT_EQ(PostCardMsgArea, "");
  EXPECT_EQ(PostCardMsgFrom.name, "BirthDay Robot");
  EXPECT_EQ(PostCardMsgFrom.address, "0:0/0.0");
  EXPECT_EQ(PostCardMsgSubj, "Hey, today is your BirthDay.");
  EXPECT_EQ(PostCardMsgFlags, "PVT+LOC");
  EXPECT_EQ(PostCardFlag, "");
  CloseConfiguration();
}

TEST(ConfigKeysTest, ValuesTakenApart) {
  testutil::TempDir dir;
  // Convert.Date keeps two words and Log.File.Name keeps one. The doubled quote in 'It''s' is not
  // an escape, so the quoted text ends at the second quote. The address of Post.Msg.From splits at
  // the comma inside the name. Zodiak gets 14 words and keeps only 12.
  testutil::WriteFile(dir / "robot.ctl",
                      "Screen.Debug Y\r\n"
                      "Convert.Date 1 RUS extra\r\n"
                      "Log.File.Name robot.log more words\r\n"
                      "Post.Msg.Subject Happy day\r\n"
                      "Post.Msg.Subject.2 'It''s'\r\n"
                      "Post.Msg.From 'Smith, John',2:222/3\r\n"
                      "Post.Msg.To 'Sysop',2:5020/1.4 ; the sysop\r\n"
                      "Post.Msg.Area NET, ECHO,TEXT\r\n"
                      "Post.Bad.Area.Wait 5\r\n"
                      "Scan.Msg.Path.Netmail \\fido\\netmail\r\n"
                      "Sort.Base.Save no\r\n"
                      "Scan.Msg.Set.Flag.K/S yes\r\n"
                      "Template.Post.Card.Zodiak a b c d e f g h i j k l m n\r\n");
  SetConfiguration(dir / "robot.ctl");
  ReadBaseKeys();
  ReadPostKeys();
  ReadScanKeys();
  ReadSortKeys();
  ReadTemplateKeys();
  using namespace cfg;
  EXPECT_TRUE(ScreenDebug);
  EXPECT_EQ(ConvertDate, "1 RUS");
  EXPECT_EQ(DisplayMode, 1);
  EXPECT_TRUE(RussianDates);
  EXPECT_EQ(LogFileName, "robot.log");
  EXPECT_EQ(PostMsgSubject, "Happy day");
  EXPECT_EQ(PostMsgSubject2, "It");
  EXPECT_EQ(PostMsgFrom.name, "Smith, John");
  EXPECT_EQ(PostMsgFrom.address, " John");  // names with commas are not supported
  EXPECT_EQ(PostMsgTo.name, "Sysop");
  EXPECT_EQ(PostMsgTo.address, "2:5020/1.4");
  EXPECT_EQ(PostMsgArea, "NET, ECHO,TEXT");
  EXPECT_EQ(PostBadAreaWait, 5);
  EXPECT_EQ(ScanMsgPathNetmail, "\\fido\\netmail");
  // Scan.Msg.Path.Netmail.Out is not in the file, so its default is the value just read for the
  // inbound path.
  EXPECT_EQ(ScanMsgPathNetmailOut, "\\fido\\netmail");  // follows the inbound path
  EXPECT_FALSE(SortBaseSave);
  EXPECT_TRUE(ScanMsgSetFlagKS);
  EXPECT_EQ(TemplatePostCardZodiak, "a b c d e f g h i j k l");
  CloseConfiguration();
}

TEST(ConfigKeysTest, ConvertDate) {
  // "VIRUS" gives mode 0, because it is not a number, and sets russian, because RUS is found
  // inside the upper-cased text. In "2 eng rus" only two words are kept, so "rus" never reaches
  // the search.
  struct Case {
    const char* value;
    int mode;
    bool russian;
  } cases[] = {
      {"0 rus", 0, true}, {"VIRUS", 0, true}, {"2", 2, false},
      {"2 eng rus", 2, false},  // two words only
      {"x", 0, false},
  };
  testutil::TempDir dir;
  for (const Case& c : cases) {
    // Each case rewrites the same file, and SetConfiguration replaces the configuration that
    // ReadBaseKeys reads.
    testutil::WriteFile(dir / "c.ctl", std::string("Convert.Date ") + c.value + "\r\n");
    SetConfiguration(dir / "c.ctl");
    ReadBaseKeys();
    EXPECT_EQ(cfg::DisplayMode, c.mode) << c.value;
    EXPECT_EQ(cfg::RussianDates, c.russian) << c.value;
  }
  CloseConfiguration();
}

TEST(ConfigKeysTest, SplittingHelpers) {
  // Word 1 splits at quotes only, and word 2 splits at quotes and commas. An empty value or one
  // with no second word gives an empty field. QuotedText returns text without quotes whole, and
  // stops at the first quote otherwise.
  EXPECT_EQ(SplitNameAddress("'BirthDay Robot',0:0/0.0").name, "BirthDay Robot");
  EXPECT_EQ(SplitNameAddress("'BirthDay Robot',0:0/0.0").address, "0:0/0.0");
  EXPECT_EQ(SplitNameAddress("").name, "");
  EXPECT_EQ(SplitNameAddress("NoQuotes").address, "");
  EXPECT_EQ(QuotedText("'quoted' rest"), "quoted");
  EXPECT_EQ(QuotedText("Happy day"), "Happy day");
  EXPECT_EQ(QuotedText("up to'here"), "up to");
  EXPECT_EQ(QuotedText("''"), "");
}

}  // namespace
