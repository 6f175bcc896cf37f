#include "post/fpost.h"

#include <cstdio>
#include <string>

#include "frame/log.h"
#include "lang/language.h"
#include "lang/msgnames.h"
#include "msgbase/ftnaddr.h"
#include "msgbase/msgbase.h"
#include "msgbase/msgstream.h"
#include "platform/console.h"
#include "platform/file.h"
#include "text/files.h"
#include "text/strings.h"

namespace {

struct FlagWord {
  std::string_view word;
  std::uint32_t mask;
};

// In the order they are looked for.
constexpr FlagWord kFlagWords[] = {
    {"PVT", MsgAttr::Private},      {"CRA", MsgAttr::Crash},
    {"RCV", MsgAttr::Received},     {"SNT", MsgAttr::Sent},
    {"ATT", MsgAttr::FileAttached}, {"K/S", MsgAttr::KillSent},
    {"LOC", MsgAttr::Local},        {"HLD", MsgAttr::Hold},
    {"RRQ", MsgAttr::ReturnReceiptRequest},
    {"RRC", MsgAttr::IsReturnReceipt},
};

void StdoutLine(std::string_view text) {
  platform::ConsoleWrite(text);
  platform::ConsoleEndLine();
  platform::ConsoleFlush();
}

// A message that could not be created or stored: on standard output as
// always, and in the run log, which is the record of an unattended run.
void WarningLine(std::string_view text) {
  StdoutLine(text);
  LogRaw(text);
}

// An address text read onto 0:0/0.0; a text that is no address leaves it so.
FtnAddress AddressOf(std::string_view text) {
  FtnAddress a;
  ClearAddr(a);
  ParseAddr(text, a);
  return a;
}

}  // namespace

std::uint32_t FlagWordsMask(std::string_view flags) {
  const ShortStr upper = UpperAscii(flags);
  std::uint32_t mask = 0;
  for (const FlagWord& f : kFlagWords)
    if (FindText(f.word, upper.view()) != 0) mask |= f.mask;
  return mask;
}

bool IsFlagWord(std::string_view word) {
  const ShortStr upper = UpperAscii(word);
  for (const FlagWord& f : kFlagWords)
    if (upper == f.word) return true;
  return false;
}

PostArea::PostArea(std::string_view area_list_file)
    : list_(std::make_unique<AreaList>(area_list_file)) {
  is_text_ = false;
}

PostArea::~PostArea() { ReleaseArea(); }

bool PostArea::SelectArea(std::string_view tag) {
  ReleaseArea();
  const ShortStr t = TrimBlanks(tag);
  if (!list_->Find(t.view(), area_)) return false;
  switch (area_.Kind) {
    case kAreaText:
      is_text_ = true;
      text_ = std::make_unique<TextArea>(area_.Path.view());
      break;
    default:
      base_ = NewAreaBase(area_.Kind);
      if (base_) base_->SetAreaFlag(kAreaEchomail, true);
      break;
  }
  area_tag_ = t;
  selected_ = true;
  return true;
}

// A *.MSG area has no such files: creating it only makes the directory.
bool PostArea::AnyAreaFileExists() const {
  const ShortStr dotted = DottedAreaPath(area_.Path);
  for (std::string_view ext : AreaFileExts(area_.Kind))
    if (FileExists(AreaFileName(dotted, ext).view())) return true;
  return false;
}

bool PostArea::OpenBase() {
  if (!selected_) return false;
  if (is_text_) return true;
  if (!base_) return false;
  if (open_) return true;
  if (base_->OpenArea(area_.Path)) {
    open_ = true;
  } else if (!AnyAreaFileExists() && base_->CreateArea(area_.Path)) {
    // A Squish or JAM base that exists but does not open (held by another
    // program, damaged, a file missing) is never created anew: that would
    // wipe its messages.
    open_ = true;
  }
  return open_;
}

void PostArea::SetHeader(const PostHeader& hdr) {
  msg_created_ = false;
  stored_ = is_text_;
  if (is_text_ || !base_ || !open_) return;
  platform::ClearLastError();
  if (!base_->CreateMsg()) {
    WarningLine(kCreateMsgWarning);
    LogFailure();
    return;
  }
  msg_created_ = true;
  if (FindText("NET", UpperAscii(area_tag_.view()).view()) != 0)
    base_->SetAreaFlag(kAreaNetmail, true);
  else
    base_->SetAreaFlag(kAreaEchomail, true);
  base_->SetOrigAddr(AddressOf(hdr.FromAddr.view()), true);
  base_->SetFrom(hdr.FromName);
  base_->SetDestAddr(AddressOf(hdr.ToAddr.view()));
  base_->SetTo(hdr.ToName);
  base_->SetSubject(hdr.Subject);
  base_->SetCharset(hdr.Charset);
  MsgDateTime now;
  GetMsgNow(now);
  base_->SetDateWritten(now);
  base_->SetDateArrived(now);
  const ShortStr flags = UpperAscii(hdr.Flags.view());
  for (const FlagWord& f : kFlagWords)
    if (FindText(f.word, flags.view()) != 0) base_->SetAttr(f.mask, true);
  tearline_ = hdr.Tearline;
  origin_ = hdr.Origin;
}

void PostArea::WriteBodyLine(std::string_view line) {
  if (is_text_) {
    if (text_) text_->WriteLine(line);
  } else if (msg_created_) {
    base_->WriteLine(ShortStr(line));
  }
}

void PostArea::FinishBody() {
  if (is_text_ || !msg_created_) return;
  base_->WriteLine("--- " + tearline_);
  base_->WriteLine(" * Origin: " + origin_);
  platform::ClearLastError();
  const bool written = base_->WriteMsg();
  if (!written) {
    WarningLine(kWriteMsgWarning);
    LogFailure();
  }
  const bool closed = base_->CloseMsg();
  if (!closed) StdoutLine(kCloseMsgWarning);
  stored_ = written && closed;
  msg_created_ = false;
}

void PostArea::LogFailure() {
  // The system's reason when a system call failed, else the base's own
  // error number.
  std::string reason = platform::LastErrorReason();
  if (reason.empty()) {
    char code[32];
    std::snprintf(code, sizeof code, "message base error 0x%04X",
                  static_cast<unsigned>(base_->GetError()) & 0xFFFFu);
    reason = code;
  }
  const ShortStr args = area_tag_ + "#" + platform::FullPath(area_.Path.view()) + "#" + reason;
  Log(1, Msg(msgPostFailReason, args.view()).view());
}

bool PostArea::AreaHeld() const { return base_ && !open_ && base_->OpenFailHeld(); }

std::int32_t PostArea::OpenFailCode() const {
  return base_ && !open_ ? base_->OpenFailCode() : 0;
}

void PostArea::ReleaseArea() {
  if (text_) text_->Close();
  text_.reset();
  is_text_ = false;
  if (base_ && msg_created_) base_->CloseMsg();  // created, never stored
  base_.reset();
  selected_ = open_ = msg_created_ = false;
}
