/*
 * Holds the steps the area fuzz harnesses share. WalkArea steps through an already opened message
 * base, forwards or backwards. It opens each message through ReadMessage, counts the messages and
 * notes whether the numbers rise and whether the posted subject turned up. PostOne and DeleteFirst
 * change the open area, and WriteAreaFiles builds the area's files from fuzz input.
 */
#include "fuzz/areawalk.h"

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "msgbase/areakind.h"

namespace fuzz {

namespace {

// PostOne writes these lines: an empty one, non-ASCII bytes, and one line longer than 70
// characters.
constexpr std::string_view kPostedLines[] = {
    "First line of the posted message.",
    "",
    "\xE2\xE5\xEA\xF1\xF2 in CP866, and a long line: "
    "0123456789012345678901234567890123456789012345678901234567890123456789",
};

// Every header getter is called only to exercise the reader, and its result is discarded. A
// message that fails to open is skipped.
void ReadMessage(MsgBase& base, WalkResult& result) {
  if (!base.OpenMsg()) return;
  ShortStr from, to, subject, kludge;
  base.GetFrom(from);
  base.GetTo(to);
  base.GetSubject(subject);
  FtnAddress orig{}, dest{};
  base.GetAddrs(orig, dest);
  MsgDateTime written{}, arrived{};
  base.GetDateWritten(written);
  base.GetDateArrived(arrived);
  base.TestAttr(MsgAttr::Private);
  base.GetKludge("\x01MSGID", kludge);
  base.GetKludge("\x01INTL", kludge);
  base.KludgeEnd();
  base.GetMsgUid();
  if (subject == kPostedSubject) result.found_posted = true;
  // Every line of the text; a text never gives more lines than bytes.
  base.SeekText(0);
  const std::int32_t size = base.TextSize();
  std::int64_t lines = 0;
  ShortStr line;
  while (!base.TextEnd()) {
    base.ReadLine(line);
    // A text of `size` bytes can give at most size + 1 lines, the last one possibly empty. For
    // example, size 0 allows one line, and a second ReadLine is a finding.
    if (++lines > static_cast<std::int64_t>(size) + 1) Finding("area", "reading a text never ends");
  }
  base.CloseMsg();
}

}  // namespace

WalkResult WalkArea(MsgBase& base, bool forwards, std::string_view harness, std::int64_t limit) {
  WalkResult result;
  if (forwards) {
    base.SeekMsg(1);
  } else {
    base.SeekMsg(base.HighMsg());
  }
  // Forwards, 1, 2, 5 stays ordered and 1, 3, 3 does not. Walking backwards, any second message
  // clears `ordered`, so only a forwards walk's value means anything.
  std::int32_t last = 0;
  while (base.MsgFound()) {
    if (result.messages > 0 && base.CurrentMsg() <= last) result.ordered = false;
    last = base.CurrentMsg();
    ++result.messages;
    Require(result.messages <= limit, harness, "a walk finds more messages than the area's files can hold");
    base.MsgExists(base.CurrentMsg());
    ReadMessage(base, result);
    if (forwards) {
      base.NextMsg();
    } else {
      base.PrevMsg();
    }
  }
  return result;
}

void WriteAreaFiles(std::uint8_t kind, const std::uint8_t* data, std::size_t size) {
  const std::span<const std::string_view> ext = AreaFileExts(kind);
  // The input is split into one piece per extension; an empty piece leaves that file absent.
  const std::vector<std::string> parts = SplitInput(data, size, ext.size());
  std::filesystem::create_directory("area");
  for (std::size_t i = 0; i < ext.size(); ++i)
    if (!parts[i].empty()) WriteFile(AreaFileName("area/fuzz.", ext[i]).str(), parts[i]);
}

bool PostOne(MsgBase& base) {
  if (!base.CreateMsg()) return false;
  FtnAddress orig{2, 5020, 9999, 0}, dest{2, 5020, 1, 3};
  base.SetAreaFlag(kAreaEchomail, true);
  base.SetAddrs(orig, dest, true);
  base.SetFrom("Walk Sender");
  base.SetTo("Walk Reader");
  base.SetSubject(ShortStr(kPostedSubject));
  base.SetDatesNow();
  base.SetAttr(MsgAttr::Local, true);
  for (std::string_view line : kPostedLines) base.WriteLine(ShortStr(line));
  base.WriteOrigin("Walk origin", orig);
  // CloseMsg runs even when WriteMsg failed, so the base is never left with a message open.
  const bool stored = base.WriteMsg();
  base.CloseMsg();
  return stored;
}

void DeleteFirst(MsgBase& base, bool& was_posted) {
  base.SeekMsg(1);
  if (!base.MsgFound()) return;
  ShortStr subject;
  if (base.OpenMsg()) {
    base.GetSubject(subject);
    base.CloseMsg();
  }
  // `was_posted` is set only when the delete succeeded. If OpenMsg failed, the subject stays empty
  // and cannot match kPostedSubject.
  if (base.DeleteMsg() && subject == kPostedSubject) was_posted = true;
}

}  // namespace fuzz
