// The example station as shipped: its templates read well for every person
// of its base, also for those without a birth year or a comment.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/post_station.h"
#include "tests/testutil.h"

namespace {

namespace fs = std::filesystem;
using testutil::DayFromToday;
using testutil::ReadFile;
using testutil::ReadStoredMsg;
using testutil::Two;
using testutil::WriteFile;

// What a text must not show: a number nobody knows, an empty pair of
// brackets, a macro or column that was not filled.
void ExpectReadsWell(const std::string& text, const std::string& what) {
  EXPECT_EQ(text.find("??"), std::string::npos) << what << "\n" << text;
  EXPECT_EQ(text.find("()"), std::string::npos) << what << "\n" << text;
  EXPECT_EQ(text.find("( )"), std::string::npos) << what << "\n" << text;
  EXPECT_EQ(text.find('@'), std::string::npos) << what << "\n" << text;
}

class ExampleStation : public testing::Test {
 protected:
  void SetUp() override {
    fs::copy(testutil::SourceDir() + "/example", dir_.path(), fs::copy_options::recursive);
    fs::copy_file(testutil::BinaryDir() + "/MORVELT.LNG", dir_ / "MORVELT.LNG");
  }
  testutil::RunResult Morvelt(const std::string& command) {
    return testutil::Run(testutil::MorveltExe(), {command}, dir_.path());
  }
  testutil::TempDir dir_;
};

// Everybody's birthday moved to today (the year, or its absence, kept):
// every person gets a card, and every card reads well.
TEST_F(ExampleStation, EveryCardReadsWell) {
  const testutil::Date today = DayFromToday(0);
  const std::string day_month = Two(today.day) + "/" + Two(today.month);
  std::string base = ReadFile(dir_ / "MORVELT.LST");
  int people = 0;
  for (std::size_t p = base.find("BirthDay "); p != std::string::npos; p = base.find("BirthDay ", p + 1)) {
    base.replace(p + 9, 5, day_month);  // DD/MM of DD/MM/YYYY or of DD/MM
    ++people;
  }
  ASSERT_GE(people, 10);
  WriteFile(dir_ / "MORVELT.LST", base);
  // Both card templates, whichever the random choice takes.
  for (const char* tpl : {"CARD.TPL", "CARD2.TPL"}) {
    SCOPED_TRACE(tpl);
    fs::remove_all(dir_ / "mail/netmail.out");
    fs::create_directory(dir_ / "mail/netmail.out");
    // The day's card journal, so that the second run sends the cards again.
    fs::remove(dir_ / "MORVELT.CRD");
    std::string ctl = ReadFile(dir_ / "MORVELT.CTL");
    const std::size_t key = ctl.find("Template.Post.Card ");
    ASSERT_NE(key, std::string::npos);
    const std::size_t end = ctl.find('\r', key);
    WriteFile(dir_ / "MORVELT.CTL",
              ctl.substr(0, key) + "Template.Post.Card " + tpl + ctl.substr(end));
    auto r = Morvelt("CARD");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    WriteFile(dir_ / "MORVELT.CTL", ctl);
    int cards = 0;
    for (int n = 2; n <= people + 1; ++n) {
      testutil::StoredMsg m = ReadStoredMsg(dir_ / ("mail/netmail.out/" + std::to_string(n) + ".msg"));
      ASSERT_TRUE(m.ok) << n;
      std::string body;
      for (const std::string& line : m.Body()) body += line + "\n";
      ExpectReadsWell(body, m.to);
      ++cards;
    }
    EXPECT_EQ(cards, people);
  }
}

// The list of everybody: the example base's gaps (no year, no comment)
// leave no empty brackets and no unfilled macro.
TEST_F(ExampleStation, ListOfEverybodyReadsWell) {
  auto r = Morvelt("ALL");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  std::string text = ReadFile(dir_ / "mail/birthday.txt");
  ASSERT_NE(text.find("Kate O'Brien"), std::string::npos) << text;
  // The age column of a person without a year shows "??"; nothing else may.
  const std::size_t kate = text.find("Kate O'Brien");
  const std::size_t kate_end = text.find('\n', kate);
  EXPECT_NE(text.substr(kate, kate_end - kate).find("??"), std::string::npos);
  text.erase(kate, kate_end - kate);
  ExpectReadsWell(text, "ALL");
}

}  // namespace
