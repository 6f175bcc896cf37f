/*
 * Turns a request message into a base record, and writes netmail answers from templates.
 * AppendRequestRecord reads the body line by line through ApplyRequestLine and puts in the
 * sender's name when none is given. It then normalises the fields with StoredRecord, checks them
 * with RequestMakesSense and ReadsBackAsWritten, and only then appends the record and touches the
 * flag file. WriteAnswer reads a template whole, creates a netmail message with its header and
 * attributes, and writes a PID line and then the template lines, each with the first occurrence of
 * every macro replaced.
 */
#include "commands/requests.h"

#include <vector>

#include "base/baseappend.h"
#include "base/recordcheck.h"
#include "base/recordtext.h"
#include "calendar/calendar.h"
#include "config/keys.h"
#include "frame/log.h"
#include "lang/language.h"
#include "lang/msgnames.h"
#include "msgbase/msgbase.h"
#include "msgbase/msgdir.h"
#include "platform/codes.h"
#include "text/files.h"
#include "text/strings.h"
#include "text/textfile.h"

void ApplyRequestLine(std::string_view line, BirthRecord& record) {
  // Tokens are matched case-insensitively anywhere in the line. The first matching token in this
  // order wins, so a line holding both @NAME and @COMMENT sets only Name. Name, Aka and Comment
  // take WordRange(2, 100), while birthday and address take only the second word.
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
  // Each field goes through BaseValue and is then trimmed of blanks before it is checked or
  // stored.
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

bool AppendRequestRecord(MsgBase& area, const ShortStr& baseFileName, const ShortStr& sender) {
  BirthRecord request;
  area.OpenMsg();
  ShortStr line;
  // The do-while reads at least one line, even from a body that is already at its end.
  do {
    area.ReadLine(line);
    ApplyRequestLine(line.view(), request);
  } while (!area.TextEnd());
  // This is computed before the sender's name is filled in, so a body with no field is still
  // refused as no request.
  const bool any_line = HasAnyField(request);
  if (request.Name.empty()) request.Name = sender;

  const BirthRecord record = StoredRecord(request);
  if (!RequestMakesSense(record, any_line, ThisYear())) return false;
  // The record must read back unchanged in the appended layout; otherwise it is refused and
  // nothing is written.
  if (!ReadsBackAsWritten(record, RecordLayout::Appended)) {
    Log(1, Msg(msgRequestRefused).view());
    return false;
  }
  AppendToBase(baseFileName, record);
  Log(1, Msg(msgRecordAdded, UpperAscii(baseFileName.view()).view()).view());
  TouchFile(cfg::ScanMsgAddFlag.view());
  return true;
}

ShortStr ReplaceFirst(std::string_view line, std::string_view name, std::string_view value) {
  // The line is clipped to ShortStr::kMax before the search. Only the first match is replaced:
  // "Dear @toname!" with "Bob" finds position 6, keeps "Dear ", adds "Bob" and then the text after
  // the 7-byte name, giving "Dear Bob!".
  if (line.size() > ShortStr::kMax) line = line.substr(0, ShortStr::kMax);
  int at = FindText(UpperAscii(name).view(), UpperAscii(line).view());
  // A name that is not found leaves the line unchanged.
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
  // Answers are netmail, local and private; KillSent is added only when asked for.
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

  // The PID line comes before every template line.
  outbound.WriteLine(ShortStr(kAnswerPid));
  // The date is computed once for the whole message, while the time stamp is taken again for each
  // line.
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
  // CloseMsg is placed first in the && so that it runs even when WriteMsg failed.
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
  // Opens the directory base at the path for this one answer and closes it whatever the result.
  outbound.OpenArea(outboundPath);
  const bool stored = WriteAnswer(templateName, header, outbound, killSent);
  outbound.CloseArea();
  return stored;
}
