// The journal of the cards CARD stored today, so that a second CARD run on
// the same day posts only the cards the first could not store.  A small
// text file beside the run log (MORVELT.CRD): its first line is the date
// (DD/MM/YYYY), then one line per card stored: the area tag, the person's
// address and name, separated by tabs.  A journal of another day counts as
// empty and is written anew by the first card of the day; deleting the
// file makes the next run send every card of the day again.
#ifndef MORVELT_COMMANDS_CARDJOURNAL_H_
#define MORVELT_COMMANDS_CARDJOURNAL_H_

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

inline constexpr std::string_view kCardJournalName = "MORVELT.CRD";

// The journal's path for a run log: the same directory, kCardJournalName.
std::string CardJournalPath(std::string_view log_file);

class CardJournal {
 public:
  CardJournal(std::string_view path, std::string_view today);

  // Reads the journal.  One that is missing, unreadable or of another day
  // holds no card; a last line without its line end (a write cut short)
  // does not count.
  void Load();
  // The line that stands for the card to `name` at `address` in `area`
  // (the tag in upper case; control bytes of the values become blanks).
  static std::string Key(std::string_view area, std::string_view name, std::string_view address);
  bool Has(const std::string& key) const { return keys_.count(key) != 0; }
  // Adds a card and flushes the journal to disk before it returns, so that
  // a run that stops at any point later does not send it again.  False
  // when it could not be written (Error() tells why): the file is then as
  // it was.
  bool Add(const std::string& key);
  int Error() const { return error_; }
  const std::string& Path() const { return path_; }

 private:
  bool Append(const std::string& line);
  bool WriteAnew(const std::string& line);

  std::string path_;
  std::string today_;
  std::set<std::string> keys_;
  bool of_today_ = false;     // the file on disk is today's journal
  std::int64_t end_ = 0;      // its bytes up to the last whole line
  int error_ = 0;
};

#endif  // MORVELT_COMMANDS_CARDJOURNAL_H_
