// What the sysop reads agrees with the program: every configuration key the
// robot reads has its entry in morvelt.ctl(5) and a line in the example
// configuration, every exit status is listed in morvelt(1) and in the
// README, and every command word is on the usage screen and in morvelt(1).
// The keys, the command words and most exit codes are taken from the
// sources, so that what is added there and not documented is caught.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/testutil.h"

namespace {

namespace fs = std::filesystem;
using testutil::ReadFile;

std::string Source(const std::string& name) { return ReadFile(testutil::SourceDir() + "/" + name); }

std::set<std::string> Matches(const std::string& text, const std::regex& re) {
  std::set<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
    found.insert((*it)[1].str());
  return found;
}

// The part of a manual page from the section heading `name` to the next
// one.
std::string Section(const std::string& page, const std::string& name) {
  const std::size_t at = page.find("\n.SH " + name + "\n");
  if (at == std::string::npos) return "";
  const std::size_t end = page.find("\n.SH ", at + 1);
  return page.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// The keys the robot reads: the first argument of the reading calls in the
// module of the keys, dotted words such as "Post.Msg.Area".
std::set<std::string> ConfigKeys() {
  return Matches(Source("config/keys.cc"),
                 std::regex("\\(\\s*\"([A-Z][A-Za-z]*[a-z][A-Za-z]*(?:\\.[A-Za-z0-9/]+)+)\""));
}

// The command words of the robot's table of words.
std::set<std::string> CommandWords() {
  return Matches(Source("robot/application.cc"), std::regex("\\{\\s*\"([A-Z]+)\",\\s*t_command::"));
}

// The exit codes the robot's sources end with (fatal errors, process ends
// and the named codes), and those of runs that end with a code of another
// module's making.
std::set<int> ExitCodes() {
  std::set<int> codes = {0, 2, 3, 4, 6, 7, 8, 9, 10, 11, 13, 129, 130, 143};
  const std::regex call("(?:FatalError|ExitProcess)\\(\\s*([0-9]+)\\s*[,)]");
  const std::regex named("k\\w*Exit\\w*\\s*=\\s*([0-9]+)\\s*;");
  for (const auto& e : fs::recursive_directory_iterator(testutil::SourceDir())) {
    const std::string rel = fs::relative(e.path(), testutil::SourceDir()).generic_string();
    const std::string top = rel.substr(0, rel.find('/'));
    if (!e.is_regular_file() || top == "tests" || top == "fuzz" || top == "bench" || top == "langc" ||
        top.rfind("build", 0) == 0 || top.rfind(".", 0) == 0)
      continue;
    const std::string ext = e.path().extension().string();
    if ((ext != ".cc" && ext != ".h") || rel.find("_test.") != std::string::npos) continue;
    const std::string text = ReadFile(e.path().string());
    for (const std::regex* re : {&call, &named})
      for (const std::string& c : Matches(text, *re)) codes.insert(std::stoi(c));
  }
  return codes;
}

TEST(Documentation, EveryKeyIsInTheManualAndTheExample) {
  const std::set<std::string> keys = ConfigKeys();
  ASSERT_GE(keys.size(), 30u) << "the keys were not found in config/keys.cc";
  EXPECT_TRUE(keys.count("Post.Msg.Area") && keys.count("Scan.Msg.Set.Flag.K/S"));
  const std::string page = Source("man/man5/morvelt.ctl.5");
  // Each key of the example, set or commented out: the first word of a
  // line, after a ";" of a commented line.
  std::set<std::string> example;
  const std::string ctl = Source("example/MORVELT.CTL");
  const std::regex line("(?:^|\n);?([A-Za-z][^ \r\n]*)");
  for (const std::string& k : Matches(ctl, line)) example.insert(Upper(k));
  for (const std::string& key : keys) {
    EXPECT_NE(page.find("\n.BI " + key + " "), std::string::npos) << key << " has no entry in morvelt.ctl(5)";
    EXPECT_TRUE(example.count(Upper(key))) << key << " is not in example/MORVELT.CTL";
  }
}

TEST(Documentation, EveryExitStatusIsInTheManualAndTheReadme) {
  const std::set<int> codes = ExitCodes();
  const std::string status = Section(Source("man/man1/morvelt.1"), "\"EXIT STATUS\"");
  ASSERT_FALSE(status.empty());
  // The README's paragraph of exit codes.
  const std::string readme = Source("README.md");
  const std::size_t at = readme.find("Exit codes:");
  ASSERT_NE(at, std::string::npos);
  const std::string paragraph = readme.substr(at, readme.find("\n\n", at) - at);
  for (int code : codes) {
    const std::string c = std::to_string(code);
    EXPECT_NE(status.find("\n.B " + c + "\n"), std::string::npos) << c << " is not in morvelt(1)";
    EXPECT_TRUE(std::regex_search(paragraph, std::regex("(^|[^0-9])" + c + "([^0-9]|$)")))
        << c << " is not in the README";
  }
}

TEST(Documentation, EveryCommandWordIsOnTheUsageScreenAndInTheManual) {
  const std::set<std::string> words = CommandWords();
  ASSERT_GE(words.size(), 11u) << "the command words were not found in robot/application.cc";
  // The words of the lines that head the entries of COMMANDS.
  std::set<std::string> manual;
  const std::string commands = Section(Source("man/man1/morvelt.1"), "COMMANDS");
  for (std::size_t at = commands.find("\n.TP\n"); at != std::string::npos; at = commands.find("\n.TP\n", at + 1)) {
    const std::size_t from = at + 5;
    std::string head = commands.substr(from, commands.find('\n', from) - from);
    for (char& c : head)
      if (c == '"' || c == ',') c = ' ';
    for (const std::string& w : Matches(head, std::regex("([A-Z]+)"))) manual.insert(w);
  }
  // The usage screen, where "[A]LL" stands for both ALL and A.
  testutil::TempDir dir;
  fs::copy_file(testutil::BinaryDir() + "/MORVELT.LNG", dir / "MORVELT.LNG");
  const testutil::RunResult r = testutil::Run(testutil::MorveltExe(), {"?"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.out;
  std::string usage = r.out;
  usage.erase(std::remove_if(usage.begin(), usage.end(), [](char c) { return c == '[' || c == ']'; }),
              usage.end());
  for (const std::string& word : words) {
    EXPECT_TRUE(manual.count(word)) << word << " is not in COMMANDS of morvelt(1)";
    // DEBUG is a sysop's tool that the usage screen leaves out.
    if (word == "DEBUG") continue;
    if (word.size() == 1) {
      EXPECT_NE(r.out.find("[" + word + "]"), std::string::npos) << word << " is not on the usage screen";
    } else {
      EXPECT_NE(usage.find(" " + word + " "), std::string::npos) << word << " is not on the usage screen";
    }
  }
}

}  // namespace
