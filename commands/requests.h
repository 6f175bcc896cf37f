// What the request scanner does with a netmail addressed to the robot:
// reads the record an "%ADD" request carries and appends it to the
// birthday base, and writes answer netmails from a template.
//
// A request body is a handful of keyword lines ("@NAME", "@BIRTHDAY",
// "@ADDRESS", "@AKA", "@COMMENT", any case) typed into an ordinary netmail.
// The body comes from anyone on the network.  Every byte below 0x20 in
// the appended fields is written as a blank, and a record is appended only
// when the base reader reads its seven lines back as exactly that one
// record with exactly its fields: keywords the reader finds anywhere in a
// line ("a BirthDay party at my Address", an "End" and a later "Name")
// cannot forge a field or a person.
#ifndef MORVELT_COMMANDS_REQUESTS_H_
#define MORVELT_COMMANDS_REQUESTS_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/basereader.h"
#include "msgbase/ftnaddr.h"
#include "text/shortstr.h"

class MsgBase;

// The header of an answer netmail.
struct AnswerHeader {
  ShortStr FromName;
  ShortStr ToName;
  FtnAddress FromAddr;
  FtnAddress ToAddr;
  ShortStr Subject;
  ShortStr Charset;  // the CHRS kludge's value ("CP866 2"); empty: none
};

// The first text line of every answer.
inline constexpr std::string_view kAnswerPid =
    "\x01PID: Morvelt - full BirthDay Robot. 1.01.08/WiN32";

// Applies one line of a request body to `record`: the line is searched
// (both sides folded to ASCII upper case) for @NAME, @BIRTHDAY, @ADDRESS,
// @AKA and @COMMENT in this order, and only the first keyword found takes
// effect.  BirthDay and Address take the line's second word; Name, Aka and
// Comment its second through 101st word.  Lines without a keyword change
// nothing.
void ApplyRequestLine(std::string_view line, BirthRecord& record);

// The record as the base can hold it: in each field every byte below 0x20
// becomes a blank, and blanks at either end are dropped.
BirthRecord StoredRecord(const BirthRecord& record);

// A request field refused: its keyword in the base ("Name", "BirthDay",
// ...; "Request" for a body without any request line) and why.
struct RequestProblem {
  ShortStr field;
  ShortStr why;
};

// True when a request line gave the record some field.
bool HasAnyField(const BirthRecord& request);

// Why the stored request record `record` (the sender's name already put in
// when the body gave none) cannot go into the base: a body without any
// request line (`any_line` false), or a field that breaks the rules of the base
// (CheckRecordFields: a name, a real birth date
// with its year, when given, from 1900 to `year_now`, an FTN address, each
// aka word an FTN address, no field longer than its line holds).  Empty
// when it can.
std::vector<RequestProblem> RequestProblems(const BirthRecord& record, bool any_line,
                                            int year_now);
// RequestProblems, each logged at level 1 with the field and the reason;
// true when there is none.
bool RequestMakesSense(const BirthRecord& record, bool any_line, int year_now);

// Reads the request record from the open message `area` is positioned on
// (the whole text, kludge lines included), takes `sender` as the Name when
// the body gives none, and appends its stored form (StoredRecord) to the
// base file.
//
// A request that makes no sense as a record (RequestMakesSense: each
// refused field is logged) or a record that would not read back as given
// (ReadsBackAsWritten in the appended layout) is not appended: that is
// logged and the result is false.  Otherwise the record goes to the base
// (AppendToBase: one write, flushed to disk; a failure ends the run with
// the base left as it was), then msgRecordAdded is logged, the flag file
// of Scan.Msg.Add.Flag touched and the result is true.
bool AppendRequestRecord(MsgBase& area, const ShortStr& baseFileName, const ShortStr& sender);

// Writes one answer netmail into the *.MSG directory `outboundPath`: header
// fields from `header`, Local and Private (KillSent too when `killSent`),
// both dates now, the netmail kludges, the PID line, then the lines of the
// template `templateName` with @ToName, @FromName, @Date and @Time
// replaced at their first occurrence.  No tearline, no origin.
//
// The template is read before the message is made; one that cannot be
// opened ends the run with ExitCode::CannotOpen (msgCannotOpen) and no
// message is made.
// True when the answer is stored whole: then msgAnswerWritten is logged.  When
// the message cannot be created or stored, no part of it is left,
// msgAnswerWritten is not logged but the failure is, and the result is false.
bool WriteAnswer(const ShortStr& templateName, const AnswerHeader& header,
                 const ShortStr& outboundPath, bool killSent);
// The same into an area that is already open, so that a run that writes
// many answers lists the directory once.
bool WriteAnswer(const ShortStr& templateName, const AnswerHeader& header, MsgBase& outbound,
                 bool killSent);

// `line` with the first occurrence of `name` (found with both sides folded
// to ASCII upper case) replaced by `value`; unchanged when `name` does not
// occur.  The result is cut to 255 bytes.
ShortStr ReplaceFirst(std::string_view line, std::string_view name, std::string_view value);

#endif  // MORVELT_COMMANDS_REQUESTS_H_
