// FPOST, the posting layer: the commands describe a message as a PostHeader
// and a list of body lines, and a PostArea puts it, with its kludge lines,
// tearline and origin line, into the area a configuration tag names: a
// *.MSG directory, a JAM or Squish base, or a plain text file.
//
// One message at a time: SelectArea, OpenBase, SetHeader, WriteBody,
// ReleaseArea.
#ifndef MORVELT_POST_FPOST_H_
#define MORVELT_POST_FPOST_H_

#include <cstdint>
#include <memory>
#include <string_view>

#include "post/arealist.h"
#include "text/shortstr.h"

class MsgBase;

struct PostHeader {
  ShortStr FromName;
  ShortStr ToName;
  ShortStr FromAddr;  // address texts, read onto 0:0/0.0
  ShortStr ToAddr;
  ShortStr Subject;
  ShortStr Tearline;
  ShortStr Origin;
  ShortStr Flags;     // attribute words: PVT CRA RCV SNT ATT K/S LOC HLD RRQ RRC
  ShortStr Charset;   // the CHRS kludge's value ("CP866 2"); empty: none
  bool Spare = false;
};

// The attribute mask the flag words of `flags` ask for (each word found
// anywhere in the text, ASCII letters folded).
std::uint32_t FlagWordsMask(std::string_view flags);
// True when `word` (any case) is one of the attribute words above.
bool IsFlagWord(std::string_view word);

// The fixed console lines of the posting layer; the first two also go into
// the run log.
inline constexpr std::string_view kCreateMsgWarning = "warning : [FPOST] prog can't create new message.";
inline constexpr std::string_view kWriteMsgWarning = "[FPOST] : can't write msg.";
inline constexpr std::string_view kCloseMsgWarning = "[FPOST] : close msg.";

class PostArea {
 public:
  // Loads the area list (a missing one ends the run with code 4).
  explicit PostArea(std::string_view area_list_file);
  ~PostArea();
  PostArea(const PostArea&) = delete;
  PostArea& operator=(const PostArea&) = delete;

  // Chooses the area of `tag` (blanks around it ignored); false when the
  // area list does not name it.  A text area's file is created here.
  bool SelectArea(std::string_view tag);
  // Opens the chosen message base.  A base none of whose files exist is
  // created; one that exists but does not open stays untouched and the
  // result is false (the caller may wait and call again).  True at once for
  // a text area; false without a chosen area.
  bool OpenBase();
  // Creates the message and sets its header.  When the base cannot create
  // a message a warning goes to standard output and the run log, with a
  // line that names the area's path and the reason, and the body is not
  // written either.
  void SetHeader(const PostHeader& hdr);
  // Writes the body lines, then (not in a text area) the tearline and the
  // origin line, and stores and closes the message.
  template <class Lines>
  void WriteBody(const Lines& lines) {
    for (const auto& line : lines) WriteBodyLine(std::string_view(line));
    FinishBody();
  }
  // Closes the text file or the message base of the chosen area.
  void ReleaseArea();
  // After OpenBase failed: whether another program holds the area (its
  // lock or sharing refused the open, so a later try may work), and the
  // error number of the area file that is missing or did not open (0 when
  // none, as for a damaged base or an area of no known kind).
  bool AreaHeld() const;
  std::int32_t OpenFailCode() const;

  const AreaRec& Area() const { return area_; }
  const ShortStr& AreaTag() const { return area_tag_; }
  bool IsText() const { return is_text_; }
  // The message base of the chosen area (tests).
  MsgBase* Base() const { return base_.get(); }

  void WriteBodyLine(std::string_view line);
  void FinishBody();
  // True once the message of the last SetHeader is stored whole (a text
  // area's lines are: a failure to write them ends the run).
  bool Stored() const { return stored_; }

 private:
  bool AnyAreaFileExists() const;
  // After a warning line: the area's tag and path and the reason of the
  // failure into the console and the run log.
  void LogFailure();

  std::unique_ptr<AreaList> list_;
  AreaRec area_;
  std::unique_ptr<MsgBase> base_;
  std::unique_ptr<TextArea> text_;
  bool is_text_ = false;
  bool selected_ = false;
  bool open_ = false;          // OpenBase succeeded
  bool msg_created_ = false;   // SetHeader created a message not yet stored
  bool stored_ = false;        // the message of the last SetHeader is stored
  ShortStr area_tag_;
  ShortStr tearline_;
  ShortStr origin_;
};

#endif  // MORVELT_POST_FPOST_H_
