// CARD end to end: the built robot on small stations with people whose
// birthday is today (dates are made relative to the day the test runs).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "lang/msgnames.h"
#include "tests/post_station.h"

namespace {

using testutil::DateText;
using testutil::DayFromToday;
using testutil::Exists;
using testutil::LogText;
using testutil::Person;
using testutil::ReadFile;
using testutil::Station;
using testutil::StoredMsg;
using testutil::Two;

std::string TodayNoYear() {
  const testutil::Date d = DayFromToday(0);
  return Two(d.day) + "/" + Two(d.month);
}

// The zodiac period of today, worked out here independently: 1 runs from
// 22 December to 21 January, 2 from 22 January to 21 February, and so on.
int TodaysZodiac() {
  const testutil::Date d = DayFromToday(0);
  int index = d.month + (d.day >= 22 ? 1 : 0);
  return index > 12 ? 1 : index;
}

TEST(CardMaker, CardForEachPersonInEveryArea) {
  Station st;
  st.Key("PostCard.Msg.Area", "NETMAIL, ECHO");
  st.Key("PostCard.Flag", "CARD.FLG");
  st.Key("Template.Post.Card", "CARD.TPL");
  st.Template("CARD.TPL", "Dear @ToName!\r\n\r\nYou are @YearsOld. @Comment\r\n");
  st.Base(Person("Ann", DateText(DayFromToday(0, -25)), "2:5020/101.7", "", "loves tea") +
          Person("Cid", DateText(DayFromToday(1, -30)), "2:5020/3") +   // tomorrow
          Person("Bob", TodayNoYear(), "1:234/56") +                     // no year
          Person("Dan", "31/04/1970", "2:5020/4"));                      // no such day
  auto r = st.Morvelt("CARD");
  ASSERT_EQ(r.exit_code, 0) << r.out;

  struct Expect {
    const char* to;
    std::vector<std::string> body;
    int dest_net, dest_node;
  };
  const Expect cards[] = {
      {"Ann", {"Dear Ann!", " ", "You are 25. loves tea"}, 5020, 101},
      {"Bob", {"Dear Bob!", " ", "You are ??. "}, 234, 56},
  };
  for (const char* area : {"mail/netmail", "mail/echo"}) {
    const bool netmail = std::string(area) == "mail/netmail";
    // Two cards and nothing else; the first message of an empty area is 2.
    ASSERT_EQ(st.MsgFiles(area), (std::vector<std::string>{"2.msg", "3.msg"})) << area;
    for (int n = 1; n <= 2; ++n) {
      const Expect& e = cards[n - 1];
      StoredMsg m = st.Message(area, n + 1);
      ASSERT_TRUE(m.ok) << area << " " << n;
      EXPECT_EQ(m.from, "Card Robot");
      EXPECT_EQ(m.to, e.to);
      EXPECT_EQ(m.subject, "Hey, today is your BirthDay.");
      EXPECT_EQ(m.attr, 0x0101);  // PVT+LOC
      EXPECT_EQ(m.orig_net, 5020);
      EXPECT_EQ(m.orig_node, 9999);
      EXPECT_EQ(m.dest_net, e.dest_net);
      EXPECT_EQ(m.dest_node, e.dest_node);
      std::vector<std::string> body = e.body;
      body.push_back("--- Morvelt - new version on 2:5020/1957");
      body.push_back(" * Origin: Morvelt1.01.08/WiN32");
      EXPECT_EQ(m.Body(), body) << area << " " << n;
      std::vector<std::string> k = m.Kludges();
      ASSERT_FALSE(k.empty());
      EXPECT_EQ(k[0].substr(0, 21), "MSGID: 2:5020/9999.1 ");
      if (!netmail) {
        EXPECT_EQ(k.size(), 1u) << m.text;
        continue;
      }
      // A netmail card goes to the person's address.
      std::vector<std::string> want = {"FMPT 1"};
      want.insert(want.begin(), n == 1 ? "INTL 2:5020/101 2:5020/9999" : "INTL 1:234/56 2:5020/9999");
      if (n == 1) want.push_back("TOPT 7");
      EXPECT_EQ(std::vector<std::string>(k.begin() + 1, k.end()), want) << m.text;
    }
  }
  EXPECT_TRUE(Exists(st.path("CARD.FLG")));
  const std::vector<std::string> log = st.LogLines();
  for (const std::string& line : {LogText(msgCardsStart), LogText(msgCardFor, "Ann"),
                                  LogText(msgCardFor, "Bob"), LogText(msgCommandDone)})
    EXPECT_TRUE(st.Logged(line)) << line;
  EXPECT_FALSE(st.Logged(LogText(msgCardFor, "Cid")));
  EXPECT_FALSE(st.Logged(LogText(msgCardFor, "Dan")));
}

TEST(CardMaker, ZodiacTemplateOfToday) {
  Station st;
  st.Key("PostCard.Msg.Area", "ECHO");
  std::string names;
  for (int i = 1; i <= 12; ++i) {
    const std::string name = "Z" + Two(i) + ".TPL";
    names += (i > 1 ? " " : "") + name;
    st.Template(name, "zodiac " + std::to_string(i) + " for @ToName\r\n");
  }
  st.Key("Template.Post.Card.Zodiak", names);
  st.Key("Template.Post.Card", "MISSING.TPL");  // the zodiac list takes precedence
  st.Base(Person("Ann", TodayNoYear()));
  auto r = st.Morvelt("C");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  ASSERT_EQ(st.MsgFiles("mail/echo"), std::vector<std::string>{"2.msg"});
  const std::vector<std::string> body = st.Message("mail/echo", 2).Body();
  ASSERT_FALSE(body.empty());
  EXPECT_EQ(body.front(), "zodiac " + std::to_string(TodaysZodiac()) + " for Ann");
}

TEST(CardMaker, ZodiacListWithoutTodaysWordEndsWithCode7) {
  const int index = TodaysZodiac();
  if (index == 1) GTEST_SKIP() << "today's period is the first; a shorter list would be empty";
  Station st;
  std::string names;
  for (int i = 1; i < index; ++i) {
    names += (i > 1 ? " " : "") + std::string("Z") + Two(i) + ".TPL";
    st.Template(std::string("Z") + Two(i) + ".TPL", "x\r\n");
  }
  st.Key("Template.Post.Card.Zodiak", names);
  st.Base(Person("Ann", TodayNoYear()));
  auto r = st.Morvelt("CARD");
  EXPECT_EQ(r.exit_code, 7) << r.out;
  EXPECT_FALSE(Exists(st.path("mail")));
}

TEST(CardMaker, RandomTemplateAmongTheListed) {
  Station st;
  st.Key("PostCard.Msg.Area", "ECHO");
  st.Key("Template.Post.Card", "A.TPL B.TPL");
  st.Template("A.TPL", "card A\r\n");
  st.Template("B.TPL", "card B\r\n");
  std::string base;
  for (int i = 0; i < 40; ++i) base += Person("P" + std::to_string(i), TodayNoYear());
  st.Base(base);
  auto r = st.Morvelt("CARD");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  ASSERT_EQ(st.MsgFiles("mail/echo").size(), 40u);
  std::set<std::string> seen;
  for (int n = 2; n <= 41; ++n) {
    StoredMsg m = st.Message("mail/echo", n);
    ASSERT_TRUE(m.ok) << n;
    EXPECT_EQ(m.to, "P" + std::to_string(n - 2));
    ASSERT_FALSE(m.Body().empty()) << n;
    seen.insert(m.Body().front());
  }
  // Both are chosen (all 40 alike would happen once in 2^39 runs).
  EXPECT_EQ(seen, (std::set<std::string>{"card A", "card B"}));
}

TEST(CardMaker, NobodyTodayReadsNoTemplateAndPostsNothing) {
  Station st;
  st.Key("PostCard.Msg.Area", "");  // not needed without cards
  st.Template("CARD.TPL", "hello\r\n");
  st.Base(Person("Cid", DateText(DayFromToday(1, -30))) + Person("Dan", DateText(DayFromToday(-1, -30))));
  auto r = st.Morvelt("CARD");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_FALSE(Exists(st.path("mail")));
  std::vector<std::string> log = st.LogLines();
  auto start = std::find(log.begin(), log.end(), LogText(msgCommandStart, "CARD"));
  ASSERT_NE(start, log.end());
  ASSERT_GE(log.end() - start, 3);
  EXPECT_EQ(start[1], LogText(msgCardsStart));
  EXPECT_EQ(start[2], LogText(msgCommandDone));
}

TEST(CardMaker, FatalSettingsWhenACardIsDue) {
  struct Case {
    const char* key;
    const char* value;
    int code;
    const char* logged;  // a part of the error line
  };
  const Case cases[] = {
      {"Template.Post.Card", "MISSING.TPL", 7, "MISSING.TPL"},
      {"PostCard.Msg.Area", "", 9, ""},
      {"Template.Path", "NODIR", 2, "NODIR"},
  };
  for (const Case& c : cases) {
    Station st;
    st.Template("CARD.TPL", "hello\r\n");
    st.Base(Person("Ann", TodayNoYear()));
    st.Key(c.key, c.value);
    auto r = st.Morvelt("CARD");
    EXPECT_EQ(r.exit_code, c.code) << c.key << "\n" << r.out;
    const std::string log = ReadFile(st.path("MORVELT.LOG"));
    EXPECT_NE(log.find("Error [ " + std::to_string(c.code) + " ] : "), std::string::npos) << log;
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    EXPECT_FALSE(Exists(st.path("mail"))) << c.key;
  }
}

// The day's journal of stored cards: a second run on the same day posts
// only the cards the first could not store, and says how many it left out.
TEST(CardJournal, ASecondRunTheSameDayPostsOnlyTheCardsNotStored) {
  Station st;
  st.Key("PostCard.Msg.Area", "NETMAIL, LATER");
  st.Key("Template.Post.Card", "CARD.TPL");
  st.Template("CARD.TPL", "Dear @ToName!\r\n");
  st.Base(Person("Ann", DateText(DayFromToday(0, -25)), "2:5020/101.7") +
          Person("Bob", TodayNoYear(), "1:234/56"));
  const std::string today = DateText(DayFromToday(0));

  // LATER is not in the area list yet: those two cards are not stored.
  auto r = st.Morvelt("CARD");
  EXPECT_EQ(r.exit_code, 10) << r.out;
  EXPECT_EQ(st.MsgFiles("mail/netmail").size(), 2u);
  EXPECT_TRUE(st.Logged(LogText(msgPostSummary, "2#2")));
  EXPECT_EQ(ReadFile(st.path("MORVELT.CRD")),
            today + "\r\nNETMAIL\t2:5020/101.7\tAnn\r\nNETMAIL\t1:234/56\tBob\r\n");

  // The sysop mends the area list and runs CARD again.
  st.File("AREAS.LST", "NETMAIL  M mail/netmail\r\nLATER    M mail/later\r\n");
  r = st.Morvelt("CARD");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(st.MsgFiles("mail/netmail").size(), 2u);
  ASSERT_EQ(st.MsgFiles("mail/later").size(), 2u);
  EXPECT_EQ(st.Message("mail/later", 2).to, "Ann");
  EXPECT_EQ(st.Message("mail/later", 3).to, "Bob");
  EXPECT_TRUE(st.Logged(LogText(msgCardsSkipped, "2#MORVELT.CRD")));

  // A third run has nothing left to send.
  r = st.Morvelt("CARD");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(st.MsgFiles("mail/netmail").size(), 2u);
  EXPECT_EQ(st.MsgFiles("mail/later").size(), 2u);
  EXPECT_TRUE(st.Logged(LogText(msgCardsSkipped, "4#MORVELT.CRD")));
  const std::vector<std::string> log = st.LogLines();  // of all three runs
  EXPECT_EQ(std::count(log.begin(), log.end(), LogText(msgCardFor, "Ann")), 2);

  // Without the journal every card of the day goes out again.
  std::filesystem::remove(st.path("MORVELT.CRD"));
  r = st.Morvelt("CARD");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(st.MsgFiles("mail/netmail").size(), 4u);
  EXPECT_EQ(st.MsgFiles("mail/later").size(), 4u);
}

TEST(CardJournal, OnlyAWholeLineOfTodaysJournalKeepsACard) {
  const std::string today = DateText(DayFromToday(0));
  const std::string ann = "NETMAIL\t2:5020/101.7\tAnn";
  struct Case {
    const char* what;
    std::string journal;  // in the directory of the log
    bool sent;
  } cases[] = {
      {"today's", today + "\r\n" + ann + "\r\n", false},
      {"another day's", DateText(DayFromToday(-1)) + "\r\n" + ann + "\r\n", true},
      {"a line cut short", today + "\r\n" + ann, true},
      {"another area", today + "\r\nECHO\t2:5020/101.7\tAnn\r\n", true},
      {"another address", today + "\r\nNETMAIL\t2:5020/101\tAnn\r\n", true},
      {"no journal", "", true},
      {"no date", ann + "\r\n" + ann + "\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Station st;
    std::filesystem::create_directory(st.path("logs"));
    st.Key("Log.File.Name", "logs\\ROBOT.LOG");
    st.Key("Template.Post.Card", "CARD.TPL");
    st.Template("CARD.TPL", "Dear @ToName!\r\n");
    st.Base(Person("Ann", DateText(DayFromToday(0, -25)), "2:5020/101.7"));
    if (!c.journal.empty()) st.File("logs/MORVELT.CRD", c.journal);
    auto r = st.Morvelt("CARD");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(st.MsgFiles("mail/netmail").size(), c.sent ? 1u : 0u);
    const std::string kept = ReadFile(st.path("logs/MORVELT.CRD"));
    if (c.sent) {
      // Written anew for today, or today's with the card behind its last
      // whole line.
      const std::string before = c.journal.rfind(today + "\r\n", 0) == 0
                                     ? c.journal.substr(0, c.journal.rfind("\r\n") + 2)
                                     : today + "\r\n";
      EXPECT_EQ(kept, before + ann + "\r\n");
    } else {
      EXPECT_EQ(kept, c.journal);
    }
    EXPECT_FALSE(Exists(st.path("MORVELT.CRD")));
  }
}

// Every card template some day could choose is checked before the first
// card: one that is missing ends the run with code 7 naming it on every
// day, whoever has a birthday, not only when the random or zodiac choice
// falls on it.  The clock is set to several days with faketime (where it
// is missing, today alone is tried); on each day a station with every
// template present posts the card of the person born that day, which
// shows the day was taken.
TEST(CardMaker, MissingCardTemplateEndsTheRunOnEveryDay) {
  struct Day {
    const char* faked;     // the clock, for faketime
    const char* birthday;  // who is born that day; nobody when empty
  };
  std::vector<Day> days = {{"2026-01-10 12:00:00", "10/01/1980"}, {"2026-02-23 12:00:00", "23/02/1975"},
                           {"2026-04-15 12:00:00", ""},           {"2026-06-22 12:00:00", "22/06/1990"},
                           {"2026-12-31 12:00:00", "31/12/1966"}};
  const std::string faketime = "/usr/bin/faketime";
#ifdef _WIN32
  const bool fake_clock = false;
#else
  const bool fake_clock = Exists(faketime);
#endif
  const std::string today = TodayNoYear();
  if (!fake_clock) days = {{"", today.c_str()}};
  std::string base;
  for (const Day& d : days)
    if (*d.birthday) base += Person(std::string("Born ") + d.birthday, d.birthday);
  // libfaketime is preloaded: the sanitizer build is told not to mind.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::vector<std::string> env = {std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                                        ":verify_asan_link_order=0"};
  auto run = [&](const Station& st, const Day& d) {
    return fake_clock ? st.MorveltVia(faketime, {d.faked}, "CARD", env) : st.Morvelt("CARD");
  };
  std::string zodiac;
  for (int i = 1; i <= 12; ++i) zodiac += (i > 1 ? " Z" : "Z") + Two(i) + ".TPL";
  struct Case {
    const char* key;
    std::string value;
    std::string missing;
  } cases[] = {
      {"Template.Post.Card", "A.TPL B.TPL C.TPL", "B.TPL"},
      {"Template.Post.Card.Zodiak", zodiac, "Z07.TPL"},
  };
  for (const Case& c : cases) {
    for (const Day& d : days) {
      SCOPED_TRACE(std::string(c.key) + " on " + d.faked);
      Station st;
      st.Key("PostCard.Msg.Area", "ECHO");
      st.Key(c.key, c.value);
      std::istringstream words(c.value);
      for (std::string w; words >> w;) st.Template(w, "card " + w + " for @ToName\r\n");
      st.Base(base);
      auto ok = run(st, d);
      ASSERT_EQ(ok.exit_code, 0) << ok.out;
      EXPECT_EQ(st.MsgFiles("mail/echo").size(), *d.birthday ? 1u : 0u);
      if (*d.birthday) {
        EXPECT_EQ(st.Message("mail/echo", 2).to, std::string("Born ") + d.birthday);
      }
      // The same station with one template gone.
      std::filesystem::remove(st.path("TEMPL/" + c.missing));
      std::filesystem::remove_all(st.path("mail"));
      auto r = run(st, d);
      EXPECT_EQ(r.exit_code, 7) << r.out;
      const std::string log = ReadFile(st.path("MORVELT.LOG"));
      EXPECT_NE(log.find("Error [ 7 ] : "), std::string::npos) << log;
      EXPECT_NE(log.find(c.missing), std::string::npos) << log;
      EXPECT_FALSE(Exists(st.path("mail")));
    }
  }
}

}  // namespace
