// The configuration keys, group by group, with their defaults.
#include "config/keys.h"

#include <string>

#include "config/config.h"
#include "platform/file.h"
#include "platform/process.h"
#include "text/files.h"
#include "text/strings.h"

namespace cfg {

// These globals hold whatever the last Read*Keys call of their group stored. Until then, the text
// values are empty and the rest keep the initial values below.
ShortStr BaseName;
ShortStr LogFileName;
bool ScreenDebug = false;
ShortStr ConvertDate;
std::int32_t DisplayMode = 0;
bool RussianDates = false;
ShortStr AreasLst;
// Its default of 60 matches the default ReadBaseKeys passes, so the value is the same before and
// after the base group is read.
std::int32_t BaseLockWait = 60;
// These charset choices start as Auto and are set by CharsetKey, which also falls back to Auto on
// a word it cannot parse.
CharsetChoice CharsetBase = CharsetChoice::Auto;
CharsetChoice CharsetConfig = CharsetChoice::Auto;

ShortStr TemplatePath;
ShortStr TemplateAllBirthDay;
ShortStr TemplateMonthBirthDay;
ShortStr TemplateScanMsgAnswer;
ShortStr TemplateScanMsgHelp;
ShortStr TemplatePostCard;
ShortStr TemplatePostCardZodiak;
CharsetChoice CharsetTemplates = CharsetChoice::Auto;

ShortStr SortBaseType;
bool SortBaseSave = true;

NamedAddress PostMsgFrom;
NamedAddress PostMsgTo;
ShortStr PostMsgSubject;
ShortStr PostMsgSubject2;
ShortStr PostMsgArea;
ShortStr PostMsgOrigin;
ShortStr PostMsgFlag;
std::int32_t PostBadAreaWait = 0;
ShortStr PostMsgCharset;
std::int32_t PostAreaLockWait = 60;

ShortStr ScanMsgPathNetmail;
ShortStr ScanMsgPathNetmailOut;
NamedAddress ScanMsgTo;
bool ScanMsgDelete = false;
NamedAddress ScanMsgAnswerFrom;
ShortStr ScanMsgAnswerSubj;
ShortStr ScanMsgHelpSubj;
bool ScanMsgSetFlagKS = false;
ShortStr ScanMsgAddFlag;

ShortStr PostCardMsgArea;
NamedAddress PostCardMsgFrom;
ShortStr PostCardMsgSubj;
ShortStr PostCardMsgFlags;
ShortStr PostCardFlag;

}  // namespace cfg

namespace {

// The ways a value is read.
ShortStr Text1(std::string_view key, std::string_view def) { return Config().GetStr(key, def, 1); }
// words limits how many blank-separated words of the value come back. Text1 is the same lookup
// with a limit of one word.
ShortStr TextN(std::string_view key, std::string_view def, int words) {
  return Config().GetStr(key, def, words);
}
// Only a missing key gives def. A bare key reads as false.
bool Switch(std::string_view key, bool def) { return Config().GetBool(key, def); }
std::int32_t Number(std::string_view key, std::int32_t def) { return Config().GetInt(key, def); }
// Up to 100 words are read, so blanks inside a quoted name such as 'BirthDay Robot' survive the
// split.
NamedAddress NameAddress(std::string_view key, std::string_view def) {
  return SplitNameAddress(TextN(key, def, 100).view());
}
// The defaults are written with quotes so they go through QuotedText the same way a value from the
// file does.
ShortStr Quoted(std::string_view key, std::string_view def) {
  return QuotedText(TextN(key, def, 100).view());
}

}  // namespace

// A function-local static built on the first call and shared after that. The Read*Keys functions
// do not consult it. A key read there but missing from this list is simply absent from it.
const std::vector<KeyInfo>& KnownKeys() {
  static const std::vector<KeyInfo> keys = {
      {"Base.Name", KeyKind::Text},
      {"Log.File.Name", KeyKind::Text},
      {"Screen.Debug", KeyKind::Switch},
      {"Convert.Date", KeyKind::DateDisplay},
      {"Areas.Lst", KeyKind::Text},
      {"Template.Path", KeyKind::Text},
      {"Template.All.BirthDay", KeyKind::Text},
      {"Template.Month.BirthDay", KeyKind::Text},
      {"Template.Scan.Msg.Answer", KeyKind::Text},
      {"Template.Scan.Msg.Help", KeyKind::Text},
      {"Template.Post.Card", KeyKind::Text},
      {"Template.Post.Card.Zodiak", KeyKind::Text},
      {"Sort.Base.Type", KeyKind::SortOrder},
      {"Sort.Base.Save", KeyKind::Switch},
      {"Post.Msg.From", KeyKind::NameAddress},
      {"Post.Msg.To", KeyKind::NameAddress},
      {"Post.Msg.Subject", KeyKind::Text},
      {"Post.Msg.Subject.2", KeyKind::Text},
      {"Post.Msg.Area", KeyKind::Text},
      {"Post.Msg.Origin", KeyKind::Text},
      {"Post.Msg.Flag", KeyKind::Text},
      {"Post.Bad.Area.Wait", KeyKind::Number},
      {"Scan.Msg.Path.Netmail", KeyKind::Text},
      {"Scan.Msg.Path.Netmail.Out", KeyKind::Text},
      {"Scan.Msg.To", KeyKind::NameAddress},
      {"Scan.Msg.Delete", KeyKind::Switch},
      {"Scan.Msg.Answer.From", KeyKind::NameAddress},
      {"Scan.Msg.Answer.Subj", KeyKind::Text},
      {"Scan.Msg.Help.Subj", KeyKind::Text},
      {"Scan.Msg.Set.Flag.K/S", KeyKind::Switch},
      {"Scan.Msg.Add.Flag", KeyKind::Text},
      {"PostCard.Msg.Area", KeyKind::Text},
      {"PostCard.Msg.From", KeyKind::NameAddress},
      {"PostCard.Msg.Subj", KeyKind::Text},
      {"PostCard.Msg.Flags", KeyKind::Flags},
      {"PostCard.Flag", KeyKind::Text},
      {"Base.Lock.Wait", KeyKind::Number},
      {"Post.Area.Lock.Wait", KeyKind::Number},
      {"Post.Msg.Charset", KeyKind::Text},
      {"Charset.Config", KeyKind::Charset},
      {"Charset.Base", KeyKind::Charset},
      {"Charset.Templates", KeyKind::Charset},
  };
  return keys;
}

// The first word is read with "Auto" as its default. When ParseCharsetChoice rejects the word,
// choice is set to Auto again, so the result does not depend on what the parser left in it.
CharsetChoice CharsetKey(std::string_view key) {
  CharsetChoice choice = CharsetChoice::Auto;
  if (!ParseCharsetChoice(Text1(key, "Auto").view(), &choice)) choice = CharsetChoice::Auto;
  return choice;
}

// "'BirthDay Robot',0:0/0.0": word 1 with only the quote as delimiter is "BirthDay Robot". Word 2,
// split at quotes and commas, is "0:0/0.0". A comma inside the name moves the second word into the
// name.
NamedAddress SplitNameAddress(std::string_view value) {
  NamedAddress result;
  result.name = ExtractWord(1, value, MakeCharSet("'"));
  result.address = ExtractWord(2, value, MakeCharSet("',"));
  return result;
}

// Text with no quote comes back whole, and text with quotes gives what is inside the first pair.
ShortStr QuotedText(std::string_view value) { return ExtractWord(1, value, MakeCharSet("'")); }

// Fills the base group, including the two charset choices. CharsetConfig is read only after the
// file has already been loaded through Config().
void ReadBaseKeys() {
  using namespace cfg;
  BaseName = Text1("Base.Name", "MORVELT.LST");
  BaseLockWait = Number("Base.Lock.Wait", 60);
  LogFileName = Text1("Log.File.Name", "MORVELT.LOG");
  ScreenDebug = Switch("Screen.Debug", false);
  ConvertDate = TextN("Convert.Date", "0", 2);
  // The first word of ConvertDate gives the display mode. A word that is not a number yields 0, so
  // "x" gives mode 0.
  DisplayMode = TextToInt(ExtractWord(1, ConvertDate.view(), MakeCharSet(" ")).view());
  // RUS may appear anywhere in the two kept words, in any case: "0 rus" and even "VIRUS" both turn
  // Russian dates on.
  RussianDates = FindText("RUS", UpperAscii(ConvertDate.view()).view()) > 0;
  AreasLst = Text1("Areas.Lst", "AREAS.LST");
  CharsetBase = CharsetKey("Charset.Base");
  CharsetConfig = CharsetKey("Charset.Config");
}

// Template.Post.Card keeps up to 100 words, Zodiak at most 12, and the other template names a
// single word.
void ReadTemplateKeys() {
  using namespace cfg;
  TemplatePath = Text1("Template.Path", (CurrentDir() + "TEMPL").view());
  TemplateAllBirthDay = Text1("Template.All.BirthDay", "ALL.TPL");
  TemplateMonthBirthDay = Text1("Template.Month.BirthDay", "BIRTH.TPL");
  TemplateScanMsgAnswer = Text1("Template.Scan.Msg.Answer", "MSG_OK.TPL");
  TemplateScanMsgHelp = Text1("Template.Scan.Msg.Help", "HELP.TPL");
  TemplatePostCard = TextN("Template.Post.Card", "CARD.TPL", 100);
  // Words after the twelfth are dropped: a value of 14 words keeps "a" to "l".
  TemplatePostCardZodiak = TextN("Template.Post.Card.Zodiak", "", 12);
  CharsetTemplates = CharsetKey("Charset.Templates");
}

void ReadSortKeys() {
  using namespace cfg;
  SortBaseType = Text1("Sort.Base.Type", "month");
  SortBaseSave = Switch("Sort.Base.Save", true);
}

// Area and flag lists keep up to 100 words so lists with blanks survive whole. The charset keeps
// at most two words.
void ReadPostKeys() {
  using namespace cfg;
  PostMsgFrom = NameAddress("Post.Msg.From", "'BirthDay Robot',0:0/0.0");
  PostMsgTo = NameAddress("Post.Msg.To", "'All',0:0/0.0");
  PostMsgSubject = Quoted("Post.Msg.Subject", "'Birthday list.'");
  PostMsgSubject2 = Quoted("Post.Msg.Subject.2", "'Birthdays in this month.'");
  PostMsgArea = TextN("Post.Msg.Area", "", 100);
  PostMsgOrigin = Quoted("Post.Msg.Origin", "'_[ Quillnet rulez forever ]_'");
  PostMsgFlag = TextN("Post.Msg.Flag", "", 100);
  PostBadAreaWait = Number("Post.Bad.Area.Wait", 0);
  PostMsgCharset = TextN("Post.Msg.Charset", "", 2);
  PostAreaLockWait = Number("Post.Area.Lock.Wait", 60);
}

void ReadScanKeys() {
  using namespace cfg;
  ScanMsgPathNetmail = Text1("Scan.Msg.Path.Netmail", "");
  // Its default is the inbound path just read, so this line must stay after the one above.
  ScanMsgPathNetmailOut = Text1("Scan.Msg.Path.Netmail.Out", ScanMsgPathNetmail.view());
  ScanMsgTo = NameAddress("Scan.Msg.To", "'Morvelt',0:0/0.0");
  ScanMsgDelete = Switch("Scan.Msg.Delete", false);
  ScanMsgAnswerFrom = NameAddress("Scan.Msg.Answer.From", "'Morvelt',0:0/0.0");
  ScanMsgAnswerSubj = Quoted("Scan.Msg.Answer.Subj", "'Your message was scanning.'");
  ScanMsgHelpSubj = Quoted("Scan.Msg.Help.Subj", "'How add record to BirthDay base.'");
  ScanMsgSetFlagKS = Switch("Scan.Msg.Set.Flag.K/S", false);
  ScanMsgAddFlag = Text1("Scan.Msg.Add.Flag", "");
}

// Reads the card group. The flag words default to "PVT+LOC" and keep up to 100 words.
void ReadCardKeys() {
  using namespace cfg;
  PostCardMsgArea = TextN("PostCard.Msg.Area", "", 100);
  PostCardMsgFrom = NameAddress("PostCard.Msg.From", "'BirthDay Robot',0:0/0.0");
  PostCardMsgSubj = Quoted("PostCard.Msg.Subj", "'Hey, today is your BirthDay.'");
  PostCardMsgFlags = TextN("PostCard.Msg.Flags", "PVT+LOC", 100);
  PostCardFlag = Text1("PostCard.Flag", "");
}

// Opens or creates morvelt.dbg and seeks to its end, so each call appends one block. A failure to
// open or seek, and a failed write, end the run through RunError. Error 5 (open) or 101 (write) is
// used when the file reports no error number.
void DumpConfiguration() {
  platform::File dump;
  if (!dump.Open("morvelt.dbg", platform::Access::Write, platform::Disposition::OpenAlways) ||
      !dump.SeekEnd()) {
    platform::RunError(dump.Error() ? dump.Error() : 5, "opening", "morvelt.dbg");
  }
  std::string block = "Morvelt debug config info...\n\r\n";
  // Writes the lines as loading kept them, with comments cut and definitions expanded, each
  // followed by CRLF.
  for (const ShortStr& line : Config().Lines()) {
    block += line.view();
    block += "\r\n";
  }
  if (!dump.Write(block.data(), block.size()))
    platform::RunError(dump.Error() ? dump.Error() : 101, "writing", "morvelt.dbg");
  dump.Close();
}
