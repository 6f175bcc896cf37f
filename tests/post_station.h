// Test helper for the posting commands end to end: a small station in a
// temporary directory (configuration, area list, base, templates, language
// file), runs of the built MORVELT in it, and dates relative to today.
#ifndef MORVELT_TESTS_POST_STATION_H_
#define MORVELT_TESTS_POST_STATION_H_

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "frame/log.h"
#include "lang/language.h"
#include "tests/post_msgfile.h"
#include "tests/testutil.h"

namespace testutil {

// A message as the log and the console show it: placeholders filled,
// colour codes out.
inline std::string LogText(int number, const std::string& argument = "") {
  static const bool loaded = [] {
    LoadLanguage(BinaryDir() + "/MORVELT.LNG");
    return true;
  }();
  (void)loaded;
  return StripColorCodes(Msg(number, argument).view()).str();
}

struct Date {
  int day = 0, month = 0, year = 0;
};

// Today on the local clock, moved by `days` days and `years` years (a
// 29 February moved into a common year becomes 1 March).
inline Date DayFromToday(int days, int years = 0) {
  std::time_t now = std::time(nullptr);
  std::tm t{};
#ifdef _WIN32
  localtime_s(&t, &now);
#else
  localtime_r(&now, &t);
#endif
  t.tm_mday += days;
  t.tm_hour = 12;  // away from any daylight-saving edge
  std::mktime(&t);
  t.tm_year += years;
  std::mktime(&t);
  return Date{t.tm_mday, t.tm_mon + 1, t.tm_year + 1900};
}

// The lines of a run log's text without their time stamps (header lines
// included as they are).
inline std::vector<std::string> LogLinesOf(const std::string& log) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < log.size();) {
    std::size_t end = log.find("\r\n", at);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(at, end - at);
    if (line.size() > 9 && line[2] == ':' && line[5] == ':' && line[8] == ' ') line = line.substr(9);
    lines.push_back(line);
    at = end + 2;
  }
  return lines;
}

inline std::string Two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }
// DD/MM/YYYY
inline std::string DateText(const Date& d) {
  return Two(d.day) + "/" + Two(d.month) + "/" + std::to_string(d.year);
}

// One base record in the layout the sorter writes.
inline std::string Person(const std::string& name, const std::string& birthday,
                          const std::string& address = "2:5020/1", const std::string& aka = "",
                          const std::string& comment = "") {
  std::string r = " \r\nName     " + name + "\r\nBirthDay " + birthday + "\r\nAddress  " + address + "\r\n";
  if (!aka.empty()) r += "Aka      " + aka + "\r\n";
  if (!comment.empty()) r += "Comment  " + comment + "\r\n";
  return r + "End\r\n";
}

class Station {
 public:
  Station() {
    std::filesystem::create_directory(dir_ / "TEMPL");
    WriteFile(dir_ / "MORVELT.LNG", ReadFile(BinaryDir() + "/MORVELT.LNG"));
    keys_ = {
        {"Base.Name", "MORVELT.LST"},
        {"Areas.Lst", "AREAS.LST"},
        {"Template.Path", "TEMPL"},
        {"Post.Msg.From", "'BirthDay Robot',2:5020/9999"},
        {"Post.Msg.To", "'All',0:0/0.0"},
        {"Post.Msg.Origin", "'Test station'"},
        {"Post.Msg.Area", "ECHO"},
        {"Post.Bad.Area.Wait", "0"},
        {"PostCard.Msg.From", "'Card Robot',2:5020/9999.1"},
        {"PostCard.Msg.Area", "NETMAIL"},
    };
    WriteFile(dir_ / "AREAS.LST",
              "ECHO     M mail/echo\r\n"
              "NETMAIL  M mail/netmail\r\n"
              "TEXT     T list.txt\r\n");
  }

  // Sets (or, with an empty value, writes without a value) one key.
  void Key(const std::string& key, const std::string& value) { keys_[key] = value; }
  void Unset(const std::string& key) { keys_.erase(key); }
  void File(const std::string& name, const std::string& text) const { WriteFile(dir_ / name, text); }
  void Base(const std::string& records) const { File("MORVELT.LST", records); }
  void Template(const std::string& name, const std::string& text) const { File("TEMPL/" + name, text); }

  // `env` as Run takes it.
  RunResult Morvelt(const std::string& command, const std::vector<std::string>& env = {}) const {
    WriteConfig();
    return Run(MorveltExe(), {command}, dir_.path(), 60, env);
  }
  // The robot started by another program (such as faketime): `program`
  // gets `args`, then the robot's path and the command.
  RunResult MorveltVia(const std::string& program, std::vector<std::string> args,
                       const std::string& command, const std::vector<std::string>& env = {}) const {
    WriteConfig();
    args.push_back(MorveltExe());
    args.push_back(command);
    return Run(program, args, dir_.path(), 60, env);
  }

  void WriteConfig() const {
    std::string ctl;
    for (const auto& [k, v] : keys_) ctl += k + " " + v + "\r\n";
    WriteFile(dir_ / "MORVELT.CTL", ctl);
  }

  // The run log's lines without their time stamps (header and footer
  // lines included as they are).
  std::vector<std::string> LogLines() const { return LogLinesOf(ReadFile(dir_ / "MORVELT.LOG")); }
  bool Logged(const std::string& text) const {
    for (const std::string& l : LogLines())
      if (l == text) return true;
    return false;
  }

  StoredMsg Message(const std::string& area_dir, int n) const {
    return ReadStoredMsg(dir_ / (area_dir + "/" + std::to_string(n) + ".msg"));
  }
  // Every *.msg file of an area directory, in any letter case (names as a
  // listing compares them), in number order; none when the directory is
  // missing.
  std::vector<std::string> MsgFiles(const std::string& area_dir) const {
    std::vector<std::pair<long long, std::string>> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir_ / area_dir, ec)) {
      const std::string name = CaseBlind(e.path().filename().string());
      std::string ext = name.size() > 4 ? name.substr(name.size() - 4) : "";
      for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      if (ext != ".msg") continue;
      const std::string stem = name.substr(0, name.size() - 4);
      const bool digits = stem.size() < 18 && std::all_of(stem.begin(), stem.end(), [](char c) {
        return c >= '0' && c <= '9';
      });
      found.emplace_back(digits ? std::stoll(stem) : -1, name);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (const auto& f : found) names.push_back(f.second);
    return names;
  }
  std::string path(const std::string& name) const { return dir_ / name; }

 private:
  TempDir dir_;
  std::map<std::string, std::string> keys_;
};

}  // namespace testutil

#endif  // MORVELT_TESTS_POST_STATION_H_
