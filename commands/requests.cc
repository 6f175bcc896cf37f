#include "commands/requests.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/baselock.h"
#include "base/recordcheck.h"
#include "calendar/calendar.h"
#include "config/keys.h"
#include "frame/log.h"
#include "lang/language.h"
#include "lang/msgnames.h"
#include "msgbase/msgbase.h"
#include "msgbase/msgdir.h"
#include "platform/codes.h"
#include "platform/file.h"
#include "platform/process.h"
#include "text/charset.h"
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

// Appends `bytes` to the base with one write and flushes them to disk.  A
// base that cannot be opened is made anew, but only when no file of that
// name exists: an existing base is never emptied.  When the write or the
// flush fails, the file is cut back and its end-of-text mark put back (a
// base made here is removed), so no part of the record stays, and the run
// ends.
void AppendToBase(const ShortStr& fileName, std::string_view bytes) {
  // Another run (SORT or MGR of a robot directory sharing the base) may be
  // changing it: the append waits its turn, or the run ends with nothing
  // changed and the request left for the next run.
  platform::FileLock lock;
  LockBase(lock, fileName);
  platform::File file;
  bool made = false;
  if (!file.Open(fileName.view(), platform::Access::ReadWrite,
                 platform::Disposition::OpenExisting)) {
    Log(1, Msg(msgBaseNotOpened, fileName.view()).view());
    if (!file.Open(fileName.view(), platform::Access::ReadWrite,
                   platform::Disposition::CreateNew))
      FileFailure(file, 5);
    made = true;
  }
  // A base kept in UTF-8 gets the record in UTF-8, its lines ended as the
  // base's are, so that it stays all of one charset.
  std::string turned;
  bool lf_alone = false;
  if (!made && DetectCharset(file, cfg::CharsetBase, nullptr, &lf_alone) == Charset::Utf8) {
    AppendTextInForm(bytes, true, lf_alone, turned);
    bytes = turned;
  }
  const std::int64_t size = file.Size();
  if (size < 0) FileFailure(file, 100);
  const std::int64_t pos = AppendPosition(file);
  if (!file.Seek(pos) || !file.Write(bytes.data(), bytes.size()) || !file.Flush()) {
    const int err = file.Error() != 0 ? file.Error() : 101;
    const std::string mark(static_cast<std::size_t>(size - pos), kCtrlZ);
    if (file.Truncate(pos) && !mark.empty() && file.Seek(pos)) file.Write(mark.data(), mark.size());
    file.Close();
    if (made) platform::RemoveFile(file.Path());
    platform::RunError(err);
  }
  if (!file.Close()) FileFailure(file, 101);
}

// One line of a base text as the reader takes it: up to a line feed, carriage
// returns dropped, at most 255 bytes kept; false at the end of the text (the
// end of `text` or a Ctrl-Z).
bool NextBaseLine(std::string_view& text, ShortStr& line) {
  line.clear();
  if (text.empty() || text[0] == kCtrlZ) return false;
  while (!text.empty() && text[0] != kCtrlZ) {
    const char c = text[0];
    text.remove_prefix(1);
    if (c == '\n') return true;
    if (c != '\r') line.push_back(c);  // cuts at 255
  }
  return true;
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

BirthRecord StoredRecord(const BirthRecord& record) {
  auto field = [](const ShortStr& value) { return TrimBlanks(BaseValue(value.view())); };
  return {field(record.Name), field(record.BirthDay), field(record.Address), field(record.Aka),
          field(record.Comment)};
}

bool HasAnyField(const BirthRecord& request) {
  return !(request.Name.empty() && request.BirthDay.empty() && request.Address.empty() &&
           request.Aka.empty() && request.Comment.empty());
}

std::vector<RequestProblem> RequestProblems(const BirthRecord& record, bool any_line,
                                            int year_now) {
  std::vector<RequestProblem> out;
  // A body that gives no field at all is no request, whatever its subject.
  if (!any_line) {
    out.push_back({"Request", Msg(msgChkNoRequest)});
    return out;
  }
  for (const FieldProblem& p : CheckRecordFields(record, year_now))
    out.push_back({ShortStr(p.field), Msg(p.msg, p.arg.view())});
  return out;
}

bool RequestMakesSense(const BirthRecord& record, bool any_line, int year_now) {
  const std::vector<RequestProblem> problems = RequestProblems(record, any_line, year_now);
  for (const RequestProblem& p : problems)
    Log(1, Msg(msgRequestField, (p.field + "#" + p.why).view()).view());
  return problems.empty();
}

std::vector<BirthRecord> RecordsOfBaseText(std::string_view text) {
  std::vector<BirthRecord> records;
  ShortStr line;
  while (NextBaseLine(text, line)) {
    if (!BaseReader::StartsRecord(line.view())) continue;
    BirthRecord r;
    r.Name = WordRange(line.view(), 2, 255);  // the second word to the end
    while (NextBaseLine(text, line))
      if (BaseReader::ApplyRecordLine(line.view(), r)) break;
    if (!r.Comment.empty()) r.Comment = ShortStr(r.Comment.view().substr(1));
    records.push_back(r);
  }
  return records;
}

bool RecordReadsBack(const BirthRecord& record) {
  const std::vector<BirthRecord> back = RecordsOfBaseText(RequestRecordText(record));
  return back.size() == 1 && back[0].Name == record.Name && back[0].BirthDay == record.BirthDay &&
         back[0].Address == record.Address && back[0].Aka == record.Aka &&
         back[0].Comment == record.Comment;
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

bool AppendRequestRecord(MsgBase& area, const ShortStr& baseFileName, const ShortStr& sender) {
  BirthRecord request;
  area.OpenMsg();
  ShortStr line;
  do {
    area.ReadLine(line);
    ApplyRequestLine(line.view(), request);
  } while (!area.TextEnd());
  const bool any_line = HasAnyField(request);
  if (request.Name.empty()) request.Name = sender;

  const BirthRecord record = StoredRecord(request);
  if (!RequestMakesSense(record, any_line, ThisYear())) return false;
  if (!RecordReadsBack(record)) {
    Log(1, Msg(msgRequestRefused).view());
    return false;
  }
  AppendToBase(baseFileName, RequestRecordText(record));
  Log(1, Msg(msgRecordAdded, UpperAscii(baseFileName.view()).view()).view());
  TouchFile(cfg::ScanMsgAddFlag.view());
  return true;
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

bool WriteAnswer(const ShortStr& templateName, const AnswerHeader& header, MsgBase& outbound,
                 bool killSent) {
  // The template is read whole before the message file exists, so that no
  // failure to read it can leave a half-made message behind.
  std::vector<ShortStr> lines;
  {
    TextReader reader;
    if (!reader.Open(templateName.view()))
      FatalError(ExitCode::CannotOpen, Msg(msgCannotOpen, templateName.view()).view());
    ShortStr line;
    while (reader.ReadLine(line)) lines.push_back(line);
    reader.Close();
  }
  if (!outbound.CreateMsg()) {
    Log(1, Msg(msgAnswerFailed, outbound.GetBasePath().view()).view());
    return false;
  }
  outbound.SetAreaFlag(kAreaNetmail, true);
  outbound.SetFrom(header.FromName);
  outbound.SetTo(header.ToName);
  outbound.SetSubject(header.Subject);
  outbound.SetOrigAddr(header.FromAddr, true);
  outbound.SetDestAddr(header.ToAddr);
  outbound.SetCharset(header.Charset);
  MsgDateTime now;
  GetMsgNow(now);
  outbound.SetDateWritten(now);
  outbound.SetDateArrived(now);
  outbound.SetAttr(MsgAttr::Local, true);
  outbound.SetAttr(MsgAttr::Private, true);
  if (killSent) outbound.SetAttr(MsgAttr::KillSent, true);

  outbound.WriteLine(ShortStr(kAnswerPid));
  const ShortStr date = LongDate(TodayDayNumber(), true, false);
  for (ShortStr& line : lines) {
    line = ReplaceFirst(line.view(), "@ToName", header.ToName.view());
    line = ReplaceFirst(line.view(), "@FromName", header.FromName.view());
    line = ReplaceFirst(line.view(), "@Date", date.view());
    line = ReplaceFirst(line.view(), "@Time", TimeStamp().view());
    outbound.WriteLine(line);
  }
  // A message that cannot be stored whole is removed by the base.
  bool stored = outbound.WriteMsg();
  stored = outbound.CloseMsg() && stored;
  if (!stored) {
    Log(1, Msg(msgAnswerFailed, outbound.GetBasePath().view()).view());
    return false;
  }
  const ShortStr logArgs = header.ToName + "#" + AddrToStr4D(header.ToAddr);
  Log(1, Msg(msgAnswerWritten, logArgs.view()).view());
  return true;
}

bool WriteAnswer(const ShortStr& templateName, const AnswerHeader& header,
                 const ShortStr& outboundPath, bool killSent) {
  MsgDirBase outbound;
  outbound.OpenArea(outboundPath);
  const bool stored = WriteAnswer(templateName, header, outbound, killSent);
  outbound.CloseArea();
  return stored;
}
