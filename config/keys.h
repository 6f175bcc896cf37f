// The configuration keys, read in groups by the commands that need them,
// with their defaults.
#ifndef MORVELT_CONFIG_KEYS_H_
#define MORVELT_CONFIG_KEYS_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "text/charset.h"
#include "text/shortstr.h"

struct NamedAddress {
  ShortStr name;
  ShortStr address;  // address text, read with ParseAddr
};

namespace cfg {

// base group
extern ShortStr BaseName;
extern ShortStr LogFileName;
extern bool ScreenDebug;
extern ShortStr ConvertDate;
extern std::int32_t DisplayMode;
extern bool RussianDates;
extern ShortStr AreasLst;
// Seconds MGR and SORT wait for a base file another run holds.
extern std::int32_t BaseLockWait;
// The charsets of the base and of the configuration file (Auto, CP866 or
// UTF-8; a word that is none of these counts as Auto).
extern CharsetChoice CharsetBase;
extern CharsetChoice CharsetConfig;

// template group
extern ShortStr TemplatePath;
extern ShortStr TemplateAllBirthDay;
extern ShortStr TemplateMonthBirthDay;
extern ShortStr TemplateScanMsgAnswer;
extern ShortStr TemplateScanMsgHelp;
extern ShortStr TemplatePostCard;
extern ShortStr TemplatePostCardZodiak;
extern CharsetChoice CharsetTemplates;

// sort group
extern ShortStr SortBaseType;
extern bool SortBaseSave;

// post group
extern NamedAddress PostMsgFrom;
extern NamedAddress PostMsgTo;
extern ShortStr PostMsgSubject;
extern ShortStr PostMsgSubject2;
extern ShortStr PostMsgArea;
extern ShortStr PostMsgOrigin;
extern ShortStr PostMsgFlag;
extern std::int32_t PostBadAreaWait;
// The value of the CHRS kludge of every posted message and MGR answer;
// empty: no such kludge.
extern ShortStr PostMsgCharset;
// Seconds a Squish or JAM area another program holds is waited for.
extern std::int32_t PostAreaLockWait;

// scan group
extern ShortStr ScanMsgPathNetmail;
extern ShortStr ScanMsgPathNetmailOut;
extern NamedAddress ScanMsgTo;
extern bool ScanMsgDelete;
extern NamedAddress ScanMsgAnswerFrom;
extern ShortStr ScanMsgAnswerSubj;
extern ShortStr ScanMsgHelpSubj;
extern bool ScanMsgSetFlagKS;
extern ShortStr ScanMsgAddFlag;

// card group
extern ShortStr PostCardMsgArea;
extern NamedAddress PostCardMsgFrom;
extern ShortStr PostCardMsgSubj;
extern ShortStr PostCardMsgFlags;
extern ShortStr PostCardFlag;

}  // namespace cfg

void ReadBaseKeys();
void ReadTemplateKeys();
void ReadSortKeys();
void ReadPostKeys();
void ReadScanKeys();
void ReadCardKeys();
// Appends the processed configuration lines to "morvelt.dbg".
void DumpConfiguration();

// Every key the robot reads, with the way its value is meant to be read
// (CHECK tells an unknown key and a value of the wrong form).  A new key
// belongs here as well as in its group.
enum class KeyKind : std::uint8_t {
  Text,         // any text (names, paths, subjects, area lists)
  NameAddress,  // 'Name',zone:net/node.point
  Number,       // decimal digits
  Switch,       // Yes or No (Y or 1 means yes)
  DateDisplay,  // 0 to 4, then RUS for Russian names
  SortOrder,    // NAME, SURNAME, MONTH or YEAR
  Flags,        // message flag words (PVT+LOC)
  Charset,      // Auto, CP866 or UTF-8
};
struct KeyInfo {
  std::string_view name;
  KeyKind kind;
};
const std::vector<KeyInfo>& KnownKeys();

// The choice a charset key of the configuration makes; Auto when the key
// is not given or its word is not "Auto", "CP866" or "UTF-8".
CharsetChoice CharsetKey(std::string_view key);
// 'Name',address -> name and address text; 'text' -> text.
NamedAddress SplitNameAddress(std::string_view value);
ShortStr QuotedText(std::string_view value);

#endif  // MORVELT_CONFIG_KEYS_H_
