// MYCFG: the configuration file reader.  The file is read once at start-up
// (comments cut, "#Define" replacements expanded) and asked for single
// values by key afterwards.
#ifndef MORVELT_CONFIG_CONFIG_H_
#define MORVELT_CONFIG_CONFIG_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "text/charset.h"
#include "text/shortstr.h"

class CfgFile {
 public:
  struct Define {
    ShortStr name;
    ShortStr value;
  };
  // Loads the file; Loaded() is false when it could not be opened.  The
  // file may be CP866 or UTF-8: it is recognised, unless its own key
  // Charset.Config names its charset, and read as CP866 either way.
  explicit CfgFile(std::string_view file_name);
  bool Loaded() const { return loaded_; }
  // True when a character of a UTF-8 file was read as "?" (CP866 lacks
  // it); `line` and `cp` get the first one.
  bool LostCharacter(long* line, char32_t* cp) const {
    if (lost_ == 0) return false;
    *line = lost_line_;
    *cp = lost_;
    return true;
  }

  ShortStr GetStr(std::string_view key, std::string_view def, int words) const;
  std::int32_t GetInt(std::string_view key, std::int32_t def) const;
  bool GetBool(std::string_view key, bool def) const;

  const ShortStr& FileName() const { return file_name_; }
  const std::vector<ShortStr>& Lines() const { return lines_; }
  const std::vector<Define>& Defines() const { return defines_; }

  // Processes one raw line as loading does (exposed for tests).
  void AddLine(const ShortStr& raw);

 private:
  const ShortStr* FindKey(std::string_view key) const;
  // Reads the file in the charset `choice` asks for; the one it was read in.
  Charset Load(CharsetChoice choice);

  ShortStr file_name_;
  bool loaded_ = false;
  std::vector<ShortStr> lines_;
  std::vector<Define> defines_;
  long lost_line_ = 0;
  char32_t lost_ = 0;
};

// The name of the configuration file; set by the command line.
extern ShortStr ConfigName;
// Opens ConfigName: missing ends the run with ExitCode::ConfigMissing (3)
// and msgConfigMissing; present but unreadable writes "Error in unit
// MYCFG." and ends with code 3.
void OpenConfiguration();
// The configuration of this run (OpenConfiguration must have succeeded).
const CfgFile& Config();
// Replaces the configuration of this run (tests; the robot uses
// OpenConfiguration).
void SetConfiguration(std::string_view file_name);
void CloseConfiguration();

#endif  // MORVELT_CONFIG_CONFIG_H_
