#include "commands/requests.h"

#include <algorithm>
#include <cstdint>

#include "calendar/calendar.h"
#include "config/keys.h"
#include "frame/log.h"
#include "lang/language.h"
#include "lang/msgnames.h"
#include "msgbase/msgbase.h"
#include "msgbase/msgdir.h"
#include "platform/file.h"
#include "platform/process.h"
#include "text/files.h"
#include "text/strings.h"
#include "text/textfile.h"

namespace {

constexpr char kCtrlZ = 0x1A;

// The value as it goes into the base: control bytes (line feeds, Ctrl-Z,
// tabs and the like) become blanks, so a field can neither end its line
// nor the text of the base.
std::string BaseValue(std::string_view value) {
  std::string out(value);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return out;
}

void AddLine(std::string& out, std::string_view keyword, std::string_view value) {
  out += keyword;
  out += ' ';
  out += BaseValue(value);
  out += "\r\n";
}

[[noreturn]] void FileFailure(const platform::File& file, int fallback) {
  platform::RunError(file.Error() != 0 ? file.Error() : fallback);
}

// Where new bytes go: the end of the file, or the first byte of a run of
// Ctrl-Z bytes that ends it (an end-of-text mark old editors leave, behind
// which the reader would never see the new record).
std::int64_t AppendPosition(platform::File& file) {
  std::int64_t size = file.Size();
  if (size < 0) FileFailure(file, 100);
  std::int64_t pos = size;
  char tail[512];
  while (pos > 0) {
    std::int64_t chunk = std::min<std::int64_t>(pos, sizeof tail);
    if (!file.Seek(pos - chunk) || file.Read(tail, static_cast<std::size_t>(chunk)) != chunk)
      FileFailure(file, 100);
    std::int64_t i = chunk;
    while (i > 0 && tail[i - 1] == kCtrlZ) --i;
    pos -= chunk - i;
    if (i > 0) break;
  }
  return pos;
}

// Appends `bytes` to the base with one write.  A base that cannot be opened
// is made anew, but only when no file of that name exists: an existing base
// is never emptied.
void AppendToBase(const ShortStr& fileName, std::string_view bytes) {
  platform::File file;
  if (!file.Open(fileName.view(), platform::Access::ReadWrite,
                 platform::Disposition::OpenExisting)) {
    Log(1, Msg(msgBaseNotOpened, fileName.view()).view());
    if (!file.Open(fileName.view(), platform::Access::ReadWrite,
                   platform::Disposition::CreateNew))
      FileFailure(file, 5);
  }
  std::int64_t pos = AppendPosition(file);
  if (!file.Seek(pos) || !file.Write(bytes.data(), bytes.size())) FileFailure(file, 101);
  if (!file.Close()) FileFailure(file, 101);
}

}  // namespace

void ApplyRequestLine(std::string_view line, BirthRecord& record) {
  ShortStr folded = UpperAscii(line);
  if (FindText("@NAME", folded) != 0) {
    record.Name = WordRange(line, 2, 100);
  } else if (FindText("@BIRTHDAY", folded) != 0) {
    record.BirthDay = WordRange(line, 2, 1);
  } else if (FindText("@ADDRESS", folded) != 0) {
    record.Address = WordRange(line, 2, 1);
  } else if (FindText("@AKA", folded) != 0) {
    record.Aka = WordRange(line, 2, 100);
  } else if (FindText("@COMMENT", folded) != 0) {
    record.Comment = WordRange(line, 2, 100);
  }
}

std::string RequestRecordText(const BirthRecord& record) {
  std::string out = "\r\n";
  AddLine(out, "Name", record.Name.view());
  AddLine(out, "BirthDay", record.BirthDay.view());
  AddLine(out, "Address", record.Address.view());
  AddLine(out, "Aka", record.Aka.view());
  AddLine(out, "Comment", record.Comment.view());
  out += "End\r\n";
  return out;
}

void AppendRequestRecord(MsgBase& area, const ShortStr& baseFileName, const ShortStr& sender) {
  BirthRecord record;
  area.OpenMsg();
  ShortStr line;
  do {
    area.ReadLine(line);
    ApplyRequestLine(line.view(), record);
  } while (!area.TextEnd());
  if (record.Name.empty()) record.Name = sender;

  Log(1, Msg(msgRecordAdded, UpperAscii(baseFileName.view()).view()).view());
  AppendToBase(baseFileName, RequestRecordText(record));
  TouchFile(cfg::ScanMsgAddFlag.view());
}

ShortStr ReplaceFirst(std::string_view line, std::string_view name, std::string_view value) {
  if (line.size() > ShortStr::kMax) line = line.substr(0, ShortStr::kMax);
  int at = FindText(UpperAscii(name).view(), UpperAscii(line).view());
  if (at == 0 || name.size() > ShortStr::kMax) return ShortStr(line);
  std::size_t pos = static_cast<std::size_t>(at - 1);
  ShortStr result(line.substr(0, pos));
  result += value;
  result += line.substr(pos + name.size());
  return result;
}

void WriteAnswer(const ShortStr& templateName, const AnswerHeader& header, MsgBase& outbound,
                 bool killSent) {
  if (!outbound.CreateMsg()) return;
  ShortStr logArgs = header.ToName + "#" + AddrToStr4D(header.ToAddr);
  Log(1, Msg(msgAnswerWritten, logArgs.view()).view());

  outbound.SetAreaFlag(kAreaNetmail, true);
  outbound.SetFrom(header.FromName);
  outbound.SetTo(header.ToName);
  outbound.SetSubject(header.Subject);
  outbound.SetOrigAddr(header.FromAddr, true);
  outbound.SetDestAddr(header.ToAddr);
  MsgDateTime now;
  GetMsgNow(now);
  outbound.SetDateWritten(now);
  outbound.SetDateArrived(now);
  outbound.SetAttr(MsgAttr::Local, true);
  outbound.SetAttr(MsgAttr::Private, true);
  if (killSent) outbound.SetAttr(MsgAttr::KillSent, true);

  TextReader reader;
  if (!reader.Open(templateName.view())) {
    // The message file exists already; leave no empty message behind.
    outbound.CloseMsg();
    outbound.DeleteMsg();
    FatalError(4, Msg(msgCannotOpen, templateName.view()).view());
  }
  outbound.WriteLine(ShortStr(kAnswerPid));
  const ShortStr date = LongDate(TodayDayNumber(), true, false);
  ShortStr line;
  while (reader.ReadLine(line)) {
    line = ReplaceFirst(line.view(), "@ToName", header.ToName.view());
    line = ReplaceFirst(line.view(), "@FromName", header.FromName.view());
    line = ReplaceFirst(line.view(), "@Date", date.view());
    line = ReplaceFirst(line.view(), "@Time", TimeStamp().view());
    outbound.WriteLine(line);
  }
  reader.Close();
  outbound.WriteMsg();
  outbound.CloseMsg();
}

void WriteAnswer(const ShortStr& templateName, const AnswerHeader& header,
                 const ShortStr& outboundPath, bool killSent) {
  MsgDirBase outbound;
  outbound.OpenArea(outboundPath);
  WriteAnswer(templateName, header, outbound, killSent);
  outbound.CloseArea();
}
