// CHECK: reads everything a run would use (the configuration, the area
// list, the templates, the language file and the base) and lists every
// problem as one line "file:line: what is wrong", the form compilers use,
// so that an editor can jump to it.  It writes nothing but its report and
// the run log, and opens every file for reading only.
#ifndef MORVELT_COMMANDS_STATIONCHECK_H_
#define MORVELT_COMMANDS_STATIONCHECK_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "text/shortstr.h"

// The configuration key that is one edit (a letter changed, added or left
// out; letter case does not count) away from `key`; empty when none is.
ShortStr NearestKey(std::string_view key);

class StationCheck {
 public:
  // The configuration must be open (ConfigName) and its base keys read.
  StationCheck();

  // Runs every check, logs each problem and the summary; gives the number
  // of problems.
  std::int64_t Run();

 private:
  // Where a configuration key is given: its line in the file (0 when the
  // key is not given and its default holds).
  std::int64_t KeyLine(std::string_view key) const;
  void Problem(std::string_view file, std::int64_t line, std::string_view text);
  void CheckConfiguration();
  void CheckAreas();
  void CheckTemplates();
  void CheckTemplate(std::string_view name, std::string_view key, bool list);
  void CheckLanguage();
  void CheckBase();
  // A file that holds both UTF-8 sequences and CP866 bytes is read as
  // CP866 whole, so its UTF-8 text would come out garbled.
  void CheckCharsetMix(std::string_view file);

  struct KeyAt {
    ShortStr key;  // as the robot writes it
    std::int64_t line;
  };
  std::vector<KeyAt> keys_;
  ShortStr template_dir_;
  std::int64_t count_ = 0;
};

#endif  // MORVELT_COMMANDS_STATIONCHECK_H_
