// msgview: shows the messages of an area as a sysop reads them: header
// fields, the kludge lines (the 0x01 byte shown as "^A"), the body.
//
//   msgview KIND PATH [FIRST]
//
// KIND is the kind letter of the area list (M *.MSG directory, S Squish,
// J JAM, T text file), PATH the area's path as the area list gives it.
// Texts are stored in CP866; the console layer shows them in UTF-8 when
// the locale's character set is UTF-8 (also into pipes and files) and as
// the stored bytes otherwise.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "msgbase/areakind.h"
#include "msgbase/ftnaddr.h"
#include "msgbase/msgbase.h"
#include "msgbase/msgstream.h"
#include "platform/console.h"
#include "text/strings.h"
#include "text/textfile.h"

namespace {

void Line(std::string_view text) {
  platform::ConsoleWrite(text);
  platform::ConsoleEndLine();
}

struct AttrName {
  std::uint32_t mask;
  std::string_view name;
};

constexpr AttrName kAttrNames[] = {
    {MsgAttr::Private, "Pvt"},          {MsgAttr::Crash, "Crash"},
    {MsgAttr::Received, "Rcvd"},        {MsgAttr::Sent, "Sent"},
    {MsgAttr::FileAttached, "File"},    {MsgAttr::InTransit, "Transit"},
    {MsgAttr::Orphan, "Orphan"},        {MsgAttr::KillSent, "K/S"},
    {MsgAttr::Local, "Local"},          {MsgAttr::Hold, "Hold"},
    {MsgAttr::FileRequest, "FReq"},     {MsgAttr::ReturnReceiptRequest, "RRq"},
    {MsgAttr::IsReturnReceipt, "RRc"},  {MsgAttr::AuditRequest, "ARq"},
    {MsgAttr::FileUpdateRequest, "URq"}, {MsgAttr::Scanned, "Scanned"},
};

std::string DateText(const MsgDateTime& dt) {
  if (dt == MsgDateTime{}) return "(none)";
  return FtsDateText(dt).str();
}

int ShowText(std::string_view path) {
  TextReader reader;
  if (!reader.Open(path)) {
    Line("msgview: cannot open " + std::string(path));
    return 1;
  }
  Line("== Text area " + std::string(path));
  ShortStr line;
  while (reader.ReadLine(line)) Line(line.view());
  return 0;
}

// `position` is the message's place among the area's messages (1 for the
// first), which its number need not be: a *.MSG area starts at 2, and
// deleted messages leave gaps.
void ShowMessage(MsgBase& base, std::int32_t position) {
  FtnAddress orig, dest;
  ShortStr from, to, subject;
  base.GetFrom(from);
  base.GetTo(to);
  base.GetSubject(subject);
  base.GetAddrs(orig, dest);
  MsgDateTime written, arrived;
  base.GetDateWritten(written);
  base.GetDateArrived(arrived);
  std::string attrs;
  for (const AttrName& a : kAttrNames)
    if (base.TestAttr(a.mask)) attrs += (attrs.empty() ? "" : " ") + std::string(a.name);

  Line("-------------------------------------------------------------------------------");
  Line("Msg     : " + std::to_string(position) + " of " + std::to_string(base.MsgCount()) + " (#" +
       std::to_string(base.CurrentMsg()) + ")");
  Line("From    : " + from.str() + ", " + AddrToStr(orig).str());
  Line("To      : " + to.str() + ", " + AddrToStr(dest).str());
  Line("Subject : " + subject.str());
  Line("Written : " + DateText(written) + "   Arrived: " + DateText(arrived));
  Line("Attrib  : " + (attrs.empty() ? std::string("(none)") : attrs));
  Line("-------------------------------------------------------------------------------");
  base.SeekText(0);
  ShortStr line;
  while (!base.TextEnd()) {
    base.ReadLine(line);
    if (!line.empty() && line[0] == '\x01')
      Line("^A" + std::string(line.view().substr(1)));
    else
      Line(line.view());
  }
}

int ShowBase(std::uint8_t kind, std::string_view path, std::int32_t first) {
  std::unique_ptr<MsgBase> base = NewAreaBase(kind);
  if (!base) {
    Line("msgview: this build cannot read areas of that kind");
    return 1;
  }
  if (!base->OpenArea(ShortStr(path))) {
    Line("msgview: cannot open area " + std::string(path));
    return 1;
  }
  Line("== Area " + std::string(path) + ", " + std::to_string(base->MsgCount()) + " message(s)");
  // The messages before the first one shown count for the position.
  std::int32_t position = 0;
  for (base->SeekMsg(1); base->MsgFound() && base->CurrentMsg() < first; base->NextMsg()) ++position;
  for (base->SeekMsg(first); base->MsgFound(); base->NextMsg()) {
    ++position;
    if (!base->OpenMsg()) {
      Line("msgview: message " + std::to_string(base->CurrentMsg()) + " cannot be read");
      continue;
    }
    ShowMessage(*base, position);
    base->CloseMsg();
  }
  base->CloseArea();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    Line("usage: msgview KIND PATH [FIRST]   (KIND: M, S, J or T, as in AREAS.LST)");
    return 2;
  }
  // The message areas read through the standard streams.
  InstallMsgStreams();
  const char k = UpAscii(argv[1][0]);
  const std::int32_t first = argc > 3 ? std::atoi(argv[3]) : 1;
  int rc = 0;
  switch (k) {
    case 'T': rc = ShowText(argv[2]); break;
    case 'M': rc = ShowBase(kAreaMsgDir, argv[2], first); break;
    case 'J': rc = ShowBase(kAreaJam, argv[2], first); break;
    case 'S': rc = ShowBase(kAreaSquish, argv[2], first); break;
    default:
      Line("msgview: unknown kind " + std::string(argv[1]));
      rc = 2;
  }
  platform::ConsoleFlush();
  return rc;
}
