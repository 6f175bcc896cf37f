#include "commands/requestscanner.h"

#include "calendar/calendar.h"
#include "commands/posting.h"
#include "config/keys.h"
#include "frame/log.h"
#include "lang/language.h"
#include "lang/msgnames.h"
#include "msgbase/msgdir.h"
#include "msgbase/msgstream.h"
#include "templates/templates.h"
#include "text/strings.h"

RequestKind RequestKindOf(std::string_view subject) {
  ShortStr folded = UpperAscii(subject);
  if (folded == "%ADD") return RequestKind::AddRequest;
  if (folded == "%HELP") return RequestKind::HelpRequest;
  return RequestKind::NoRequest;
}

RequestScanner::RequestScanner() {
  ReadTemplateKeys();
  ReadScanKeys();
  ReadPostKeys();  // Post.Msg.Charset
  inboundPath_ = cfg::ScanMsgPathNetmail;
  outboundPath_ = cfg::ScanMsgPathNetmailOut;
  baseFileName_ = cfg::BaseName;

  CheckDirectory(inboundPath_);
  CheckDirectory(outboundPath_);
  CheckTemplateDirectory();
  cfg::TemplateScanMsgAnswer = TemplateFileName(cfg::TemplateScanMsgAnswer.view());
  RequireTemplate(cfg::TemplateScanMsgAnswer.view());
  cfg::TemplateScanMsgHelp = TemplateFileName(cfg::TemplateScanMsgHelp.view());
  RequireTemplate(cfg::TemplateScanMsgHelp.view());

  // The answers name months in English.
  CreateCalendar();

  robotName_ = cfg::ScanMsgTo.name;
  ParseAddr(cfg::ScanMsgTo.address.view(), robotAddress_);
  delete_ = cfg::ScanMsgDelete;
  killSent_ = cfg::ScanMsgSetFlagKS;

  netmail_ = std::make_unique<MsgDirBase>();
  // A directory that cannot be opened as an area simply yields no messages.
  netmail_->OpenArea(inboundPath_);

  ShortStr args = robotName_ + "#" + AddrToStr4D(robotAddress_) + "#" + inboundPath_;
  Log(1, Msg(msgScanStart, args.view()).view());
}

RequestScanner::~RequestScanner() {
  Log(1, Msg(msgCommandDone).view());
  if (outbound_) outbound_->CloseArea();
  netmail_->CloseArea();
}

bool RequestScanner::Run() {
  bool addressed = false;
  const ShortStr robotName = UpperAscii(robotName_.view());
  const ShortStr robotAddress = AddrToStr4D(robotAddress_);

  netmail_->SeekMsg(1);
  while (netmail_->MsgFound()) {
    if (netmail_->OpenMsg()) {
      netmail_->GetFrom(sender_);
      netmail_->GetTo(recipient_);
      netmail_->GetSubject(subject_);
      netmail_->GetAddrs(origin_, destination_);
      ShortStr args = sender_ + "#" + recipient_;
      Log(1, Msg(msgNetmailSeen, args.view()).view());
      kind_ = RequestKindOf(subject_.view());

      if (UpperAscii(recipient_.view()) == robotName &&
          AddrToStr4D(destination_) == robotAddress) {
        addressed = true;
        // A message marked Received was handled by an earlier run.
        if (!netmail_->TestAttr(MsgAttr::Received)) {
          markTried_ = false;
          // A request whose answer is not stored stays in the directory.
          if (HandleRequest()) {
            if (!markTried_) MarkHandled();
            if (delete_) {
              netmail_->CloseMsg();
              if (netmail_->DeleteMsg())
                Log(1, Msg(msgRequestDeleted).view());
              else
                Log(1, Msg(msgDeleteFailed, RequestFileName().view()).view());
            }
            Log(1, Msg(msgRequestDone).view());
          }
        }
      }
      netmail_->CloseMsg();
    }
    netmail_->NextMsg();
  }
  Log(1, Msg(msgScanDone, IntToText(netmail_->MsgCount()).view()).view());
  return addressed;
}

bool RequestScanner::HandleRequest() {
  switch (kind_) {
    case RequestKind::AddRequest:
      Log(1, Msg(msgRequestFound, "%ADD").view());
      // A record that would not read back as given is not added; the
      // sender gets the help text instead.
      if (!AppendRequestRecord(*netmail_, baseFileName_, sender_))
        return Answer(cfg::ScanMsgHelpSubj, cfg::TemplateScanMsgHelp);
      // The record is in the base: whatever becomes of the answer, the
      // request must not add it again.
      MarkHandled();
      return Answer(cfg::ScanMsgAnswerSubj, cfg::TemplateScanMsgAnswer);
    case RequestKind::HelpRequest:
      Log(1, Msg(msgRequestFound, "%HELP").view());
      return Answer(cfg::ScanMsgHelpSubj, cfg::TemplateScanMsgHelp);
    case RequestKind::NoRequest:
      // A message to the robot that asks for nothing it knows gets the
      // help text, so that its sender learns how to ask.
      Log(1, Msg(msgNoRequest).view());
      return Answer(cfg::ScanMsgHelpSubj, cfg::TemplateScanMsgHelp);
  }
  return true;
}

void RequestScanner::MarkHandled() {
  markTried_ = true;
  netmail_->SetAttr(MsgAttr::Received, true);
  if (!netmail_->WriteMsgHeader()) {
    Log(1, Msg(msgMarkFailed, RequestFileName().view()).view());
    CountNotPosted();
  }
}

ShortStr RequestScanner::RequestFileName() const {
  return netmail_->MsgFileName(netmail_->CurrentMsg());
}

bool RequestScanner::Answer(const ShortStr& subject, const ShortStr& templateName) {
  answer_.FromName = cfg::ScanMsgAnswerFrom.name;
  answer_.ToName = sender_;
  // On an address text that does not parse the previous address stays.
  ParseAddr(cfg::ScanMsgAnswerFrom.address.view(), answer_.FromAddr);
  answer_.ToAddr = origin_;
  answer_.Subject = subject;
  answer_.Charset = cfg::PostMsgCharset;
  Log(1, Msg(msgAnswering).view());
  if (!outbound_) {
    outbound_ = std::make_unique<MsgDirBase>();
    outbound_->OpenArea(outboundPath_);
  }
  const bool stored = WriteAnswer(templateName, answer_, *outbound_, killSent_);
  if (stored)
    CountPosted();
  else
    CountNotPosted();
  return stored;
}
