// The MGR command: one pass over the inbound netmail directory (a *.MSG
// area) that picks the messages addressed to the robot by name and full 4D
// address.  "%ADD" appends the record the body carries to the base and
// answers with a confirmation, "%HELP" answers with the help text, any
// other subject is only logged.  Answers go into the outbound netmail
// directory, which may be the same.
//
// A handled message gets the Received attribute, and a message that
// already carries it is passed over, so a request left in the directory is
// handled once.  With Scan.Msg.Delete on, handled messages are deleted.
//
// No request is lost: a request counts as handled only once its answer is
// stored.  A %HELP request whose answer could not be stored stays as it
// was, to be answered by the next run.  An %ADD request is marked Received
// as soon as its record is in the base (so it is never added twice); when
// its answer then could not be stored, it is kept, also with
// Scan.Msg.Delete on.  Every such failure is logged and counted, so the
// run ends with code 10.  An %ADD request whose fields would not read back
// from the base as given adds nothing and is answered with the help text;
// like a %HELP request, it stays unmarked when that answer could not be
// stored, so that its sender hears back from a later run.
#ifndef MORVELT_COMMANDS_REQUESTSCANNER_H_
#define MORVELT_COMMANDS_REQUESTSCANNER_H_

#include <cstdint>
#include <memory>
#include <string_view>

#include "commands/requests.h"
#include "msgbase/ftnaddr.h"
#include "text/shortstr.h"

class MsgDirBase;

enum class RequestKind : std::uint8_t { NoRequest = 0, AddRequest = 1, HelpRequest = 2 };

// "%ADD" and "%HELP" in any ASCII case, exactly: blanks count.
RequestKind RequestKindOf(std::string_view subject);

class RequestScanner {
 public:
  // Reads the template and scan keys, checks the inbound, outbound and
  // template directories (code 2) and the two answer templates (code 7),
  // and opens the inbound area.
  RequestScanner();
  // Logs the end of the command and closes the areas.
  ~RequestScanner();
  RequestScanner(const RequestScanner&) = delete;
  RequestScanner& operator=(const RequestScanner&) = delete;

  // One pass in message-number order; true when at least one message was
  // addressed to the robot.
  bool Run();

 private:
  // True when the request is handled: its answer, if it needs one, is
  // stored.
  bool HandleRequest();
  bool Answer(const ShortStr& subject, const ShortStr& templateName);
  // Sets Received on the open request and stores its header; a failure is
  // logged.
  void MarkHandled();
  // The file of the request the area is positioned on.
  ShortStr RequestFileName() const;

  std::unique_ptr<MsgDirBase> netmail_;
  ShortStr sender_;
  ShortStr recipient_;
  FtnAddress origin_;
  FtnAddress destination_;
  ShortStr subject_;
  RequestKind kind_ = RequestKind::NoRequest;
  ShortStr robotName_;
  FtnAddress robotAddress_;
  AnswerHeader answer_;
  ShortStr inboundPath_;
  ShortStr outboundPath_;
  ShortStr baseFileName_;
  bool delete_ = false;
  bool killSent_ = false;
  bool markTried_ = false;  // MarkHandled ran for the open request
  // The outbound area, opened at the first answer and kept for the run.
  std::unique_ptr<MsgDirBase> outbound_;
};

#endif  // MORVELT_COMMANDS_REQUESTSCANNER_H_
