// ALL and BIRTHDAY end to end: the built robot on small stations, the
// posted *.MSG files read byte by byte, the text areas, the run log.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "lang/msgnames.h"
#include "msgbase/areakind.h"
#include "msgbase/msgbase.h"
#include "msgbase/msgstream.h"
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

const char kTearline[] = "--- Morvelt - new version on 2:5020/1957";

std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

std::string RightTrimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool IsLowerHex(const std::string& s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

TEST(AllList, PostsTheWholeBaseIntoMsgAndTextAreas) {
  Station st;
  st.Key("Post.Msg.Area", " ECHO , TEXT ");
  st.Key("Post.Msg.Flag", "ALL.FLG");
  st.File("ALL.FLG", "old contents");
  st.Template("ALL.TPL",
              "Our friends\r\n"
              "\r\n"
              "|N@@@@@@@@@|B@@@@@@@@@|M@@@@@@@|A@@@@|Y@|C@@@@@@@@@|\r\n"
              "Total @countofpeople, average @MiddleYearOld, by @ProgName\r\n");
  const std::string born30 = DateText(DayFromToday(0, -30));    // 30 today
  const std::string turns31 = DateText(DayFromToday(1, -31));   // 30, 31 tomorrow
  st.Base(Person("Ivan Petrov", born30, "2:5020/101", "2:5020/101.1", "likes cats and dogs a lot") +
          Person("Anna", turns31, "1:234/56") +
          Person("Kate O'Brien", "15/03", "2:263/1"));  // no year: age unknown

  auto r = st.Morvelt("ALL");
  ASSERT_EQ(r.exit_code, 0) << r.out;

  const std::vector<std::string> body = {
      "Our friends",
      " ",
      "|Ivan Petro|" + born30 + "|2:5020/1|2:502|30|likes cats|",
      "|          |          |        |     |  | and dogs |",
      "|          |          |        |     |  |a lot     |",
      "|Anna      |" + turns31 + "|1:234/56|     |30|          |",
      "|Kate O'Bri|15/03     |2:263/1 |     |??|          |",
      "Total 3, average 30, by Morvelt - full BirthDay Robot.",
  };
  // One message; the first of an empty area is 2.
  ASSERT_EQ(st.MsgFiles("mail/echo"), std::vector<std::string>{"2.msg"});
  StoredMsg m = st.Message("mail/echo", 2);
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(m.from, "BirthDay Robot");
  EXPECT_EQ(m.to, "All");
  EXPECT_EQ(m.subject, "Birthday list.");
  EXPECT_EQ(m.orig_net, 5020);
  EXPECT_EQ(m.orig_node, 9999);
  EXPECT_EQ(m.dest_net, 0);
  EXPECT_EQ(m.dest_node, 0);
  EXPECT_EQ(m.attr, 0x0100);  // Local
  EXPECT_EQ(m.date.size(), 19u);
  // An echomail area: the MSGID line alone, with an 8-digit serial.
  const std::vector<std::string> k = m.Kludges();
  ASSERT_EQ(k.size(), 1u) << m.text;
  ASSERT_EQ(k[0].size(), 27u) << k[0];
  EXPECT_EQ(k[0].substr(0, 19), "MSGID: 2:5020/9999 ");
  EXPECT_TRUE(IsLowerHex(k[0].substr(19))) << k[0];
  std::vector<std::string> expect = body;
  expect.push_back(kTearline);
  expect.push_back(" * Origin: Test station");
  EXPECT_EQ(m.Body(), expect);

  // The text area holds the body alone.
  EXPECT_EQ(TextLines(ReadFile(st.path("list.txt"))), body);
  EXPECT_EQ(ReadFile(st.path("ALL.FLG")), "");

  for (const std::string& line :
       {LogText(msgCommandStart, "ALL"), LogText(msgReadingBase, "MORVELT.LST"),
        LogText(msgRecordsRead, "3"), LogText(msgPostingArea, "ECHO"),
        LogText(msgPostingArea, "TEXT"), LogText(msgCommandDone)})
    EXPECT_TRUE(st.Logged(line)) << line << "\n" << ReadFile(st.path("MORVELT.LOG"));
  // Level-2 lines stay out without Screen.Debug.
  EXPECT_FALSE(st.Logged(LogText(msgPostSubject, "Birthday list."))) << ReadFile(st.path("MORVELT.LOG"));
}

// Header fields, kludge lines and body of every message of a Squish or JAM
// area, read through the area's own class.
struct BaseMsg {
  std::string from, to, subject;
  std::uint32_t attr_local = 0;
  std::vector<std::string> kludges, body;
};
std::vector<BaseMsg> ReadArea(std::uint8_t kind, const std::string& path) {
  std::vector<BaseMsg> msgs;
  std::unique_ptr<MsgBase> base = NewAreaBase(kind);
  if (!base || !base->OpenArea(ShortStr(path))) return msgs;
  for (base->SeekMsg(1); base->MsgFound(); base->NextMsg()) {
    if (!base->OpenMsg()) break;
    BaseMsg m;
    ShortStr s;
    base->GetFrom(s);
    m.from = s.str();
    base->GetTo(s);
    m.to = s.str();
    base->GetSubject(s);
    m.subject = s.str();
    m.attr_local = base->TestAttr(0x0100);
    base->SeekText(0);
    while (!base->TextEnd()) {
      base->ReadLine(s);
      if (!s.empty() && s[0] == '\x01')
        m.kludges.push_back(s.str().substr(1));
      else
        m.body.push_back(s.str());
    }
    base->CloseMsg();
    msgs.push_back(m);
  }
  base->CloseArea();
  return msgs;
}

TEST(AllList, PostsIntoSquishAndJamAreas) {
  struct Case {
    const char* tag;
    std::uint8_t kind;
    const char* path;
  };
  const Case cases[] = {{"SQ", kAreaSquish, "bases/sq/bday"}, {"JM", kAreaJam, "bases/jam/bday"}};
  for (const Case& c : cases) {
    Station st;
    st.File("AREAS.LST", std::string(c.tag) + " " + "SJ"[c.kind == kAreaJam] + " " + c.path + "\r\n");
    st.Key("Post.Msg.Area", c.tag);
    st.Template("ALL.TPL", "N@@@@ Y@@\r\n@countofpeople\r\n");
    st.Base(Person("Bob", DateText(DayFromToday(0, -44))));
    for (int run = 1; run <= 2; ++run) {
      auto r = st.Morvelt("ALL");
      ASSERT_EQ(r.exit_code, 0) << c.tag << "\n" << r.out;
    }
    std::vector<BaseMsg> msgs = ReadArea(c.kind, st.path(c.path));
    ASSERT_EQ(msgs.size(), 2u) << c.tag;  // the second run adds to the area
    for (const BaseMsg& m : msgs) {
      EXPECT_EQ(m.from, "BirthDay Robot") << c.tag;
      EXPECT_EQ(m.to, "All");
      EXPECT_EQ(m.subject, "Birthday list.");
      EXPECT_TRUE(m.attr_local);
      ASSERT_EQ(m.kludges.size(), 1u) << c.tag;
      EXPECT_EQ(m.kludges[0].substr(0, 19), "MSGID: 2:5020/9999 ");
      EXPECT_EQ(m.body, (std::vector<std::string>{"Bob   44 ", "1", kTearline,
                                                  " * Origin: Test station"}));
    }
  }
}

// Post.Msg.Charset puts a CHRS kludge after the MSGID of the list in every
// kind of area and of the card in a netmail area; a JAM base keeps it in
// the message header (an FTSKLUDGE subfield), not in the text.
TEST(Lists, CharsetKludgeFollowsTheMsgIdInEveryFormat) {
  Station st;
  st.File("AREAS.LST",
          "ECHO M mail/echo\r\nNETMAIL M mail/netmail\r\nSQ S bases/sq/bday\r\nJM J bases/jam/bday\r\n");
  st.Key("Post.Msg.Area", "ECHO,SQ,JM");
  st.Key("Post.Msg.Charset", "CP866 2");
  st.Template("ALL.TPL", "N@@@@\r\n");
  st.Template("CARD.TPL", "Happy birthday\r\n");
  st.Base(Person("Bob", DateText(DayFromToday(0, -44))));
  ASSERT_EQ(st.Morvelt("ALL").exit_code, 0);
  ASSERT_EQ(st.Morvelt("CARD").exit_code, 0);

  const StoredMsg echo = st.Message("mail/echo", 2);
  ASSERT_TRUE(echo.ok);
  std::vector<std::string> k = echo.Kludges();
  ASSERT_EQ(k.size(), 2u) << echo.text;
  EXPECT_EQ(k[0].substr(0, 19), "MSGID: 2:5020/9999 ");
  EXPECT_EQ(k[1], "CHRS: CP866 2");
  // The netmail card: after the address kludges, before the text.
  const StoredMsg card = st.Message("mail/netmail", 2);
  ASSERT_TRUE(card.ok);
  k = card.Kludges();
  ASSERT_GE(k.size(), 3u) << card.text;
  EXPECT_EQ(k[0].substr(0, 6), "MSGID:");
  EXPECT_EQ(k.back(), "CHRS: CP866 2");
  EXPECT_EQ(card.lines[k.size() - 1], "\x01" "CHRS: CP866 2");

  for (std::uint8_t kind : {kAreaSquish, kAreaJam}) {
    const std::string path = kind == kAreaJam ? "bases/jam/bday" : "bases/sq/bday";
    std::vector<BaseMsg> msgs = ReadArea(kind, st.path(path));
    ASSERT_EQ(msgs.size(), 1u) << path;
    ASSERT_EQ(msgs[0].kludges.size(), 2u) << path;
    EXPECT_EQ(msgs[0].kludges[0].substr(0, 19), "MSGID: 2:5020/9999 ");
    EXPECT_EQ(msgs[0].kludges[1], "CHRS: CP866 2") << path;
  }
  EXPECT_NE(ReadFile(st.path("bases/jam/bday.jhr")).find("CHRS: CP866 2"), std::string::npos);
  EXPECT_EQ(ReadFile(st.path("bases/jam/bday.jdt")).find("CHRS"), std::string::npos);
}

TEST(AllList, CountAndAverageAge) {
  struct Case {
    std::vector<int> ages;  // -1: no valid birth date
    const char* line;
  };
  const Case cases[] = {
      {{30, 31}, "2 31"},          // 30.5 rounds up
      {{30, 30, 31}, "3 30"},
      {{40, -1, -1}, "3 40"},      // unknown ages count as people, not in the average
      {{-1, -1}, "2 0"},           // nobody with a known age
      {{104}, "1 104"},
  };
  for (const Case& c : cases) {
    Station st;
    st.Key("Post.Msg.Area", "TEXT");
    st.Template("ALL.TPL", "N@ Y@\r\n@countofpeople @MiddleYearOld\r\n");
    std::string base;
    for (int age : c.ages)
      base += Person("P", age < 0 ? std::string("31/04/1970") : DateText(DayFromToday(0, -age)));
    st.Base(base);
    auto r = st.Morvelt("A");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    std::vector<std::string> lines = TextLines(ReadFile(st.path("list.txt")));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.line);
    if (c.ages[0] == 104) {
      EXPECT_EQ(lines[0], "P  10");  // the Y@ column is 2 wide
    }
  }
}

TEST(AllList, BirthDateDisplayModes) {
  struct Case {
    const char* convert;
    const char* birthday;
    std::string shown;
  };
  const Case cases[] = {
      {"0", "07/11/1970", "07/11/1970"},
      {"1", "07/11/1970", "7 Nov,1970"},
      {"2", "07/11/1970", "7 Nov,1970 Sat"},
      {"3", "07/11/1970", "7 November,1970"},
      {"4", "07/11/1970", "7 November,1970 Saturday"},
      {"7", "07/11/1970", "07/11/1970"},
      {"4 RUS", "07/11/1970", std::string("7 \x8D\xAE\xEF\xA1\xE0\xEC,1970 ") + "\x91\xE3\xA1\xA1\xAE\xE2\xA0"},
      {"1 rus", "7/11/1970", "7 \x8D\xAE\xEF,1970"},
      {"3", "15/03", "15/03"},          // no year: shown as written
      {"4", "31/04/1970", "31/04/1970"},  // no such day: shown as written
  };
  // At both log levels: with Screen.Debug every person is logged with the
  // date as the list shows it, and the list is the same byte for byte.
  for (const Case& c : cases) {
    std::string lists[2];
    for (int debug = 0; debug < 2; ++debug) {
      SCOPED_TRACE(std::string(c.convert) + " " + c.birthday + (debug ? " debug" : ""));
      Station st;
      st.Key("Post.Msg.Area", "TEXT");
      st.Key("Convert.Date", c.convert);
      st.Key("Screen.Debug", debug ? "Yes" : "No");
      st.Template("ALL.TPL", "[B@@@@@@@@@@@@@@@@@@@@@@@@@@@@@]\r\n");
      st.Base(Person("P", c.birthday));
      auto r = st.Morvelt("ALL");
      ASSERT_EQ(r.exit_code, 0) << r.out;
      lists[debug] = ReadFile(st.path("list.txt"));
      std::vector<std::string> lines = TextLines(lists[debug]);
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(RightTrimmed(lines[0].substr(1, 30)), c.shown);
      EXPECT_EQ(st.Logged(LogText(msgPersonListed, "P#" + c.shown)), debug == 1);
    }
    EXPECT_EQ(lists[0], lists[1]);
  }
}

// BIRTHDAY converts the dates of the people it lists only: a person of
// another month is logged with the date as the base holds it.  The list is
// the same at both log levels.
TEST(MonthList, ConvertsTheDatesOfListedPeopleOnly) {
  const testutil::Date today = DayFromToday(0);
  const testutil::Date other{1, today.month == 6 ? 7 : 6, 1970};  // 1 June or 1 July
  const std::string other_words = other.month == 6 ? "1 June,1970" : "1 July,1970";
  const testutil::Date mine{today.day, today.month, 1980};
  static const char* const kMonths[] = {"January", "February", "March", "April", "May", "June", "July",
                                        "August", "September", "October", "November", "December"};
  const std::string mine_words = std::to_string(mine.day) + " " + kMonths[mine.month - 1] + ",1980";
  std::string lists[2];
  for (int debug = 0; debug < 2; ++debug) {
    SCOPED_TRACE(debug ? "debug" : "no debug");
    Station st;
    st.Key("Post.Msg.Area", "TEXT");
    st.Key("Convert.Date", "3");
    st.Key("Screen.Debug", debug ? "Yes" : "No");
    st.Template("BIRTH.TPL", "N@@@@@ B@@@@@@@@@@@@@@@@@@@@@\r\n");
    st.Base(Person("Other", DateText(other)) + Person("Mine", DateText(mine)));
    auto r = st.Morvelt("BIRTHDAY");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    lists[debug] = ReadFile(st.path("list.txt"));
    const std::vector<std::string> lines = TextLines(lists[debug]);
    ASSERT_EQ(lines.size(), 1u) << lists[debug];
    EXPECT_EQ(RightTrimmed(lines[0]), "Mine   " + mine_words);
    EXPECT_EQ(st.Logged(LogText(msgPersonListed, "Mine#" + mine_words)), debug == 1);
    EXPECT_EQ(st.Logged(LogText(msgPersonListed, "Other#" + DateText(other))), debug == 1);
    EXPECT_FALSE(st.Logged(LogText(msgPersonListed, "Other#" + other_words)));
  }
  EXPECT_EQ(lists[0], lists[1]);
}

TEST(MonthList, ListsThisMonthButCountsEverybody) {
  Station st;
  st.Key("Post.Msg.Area", "ECHO");
  st.Key("Post.Msg.Flag", "ALL.FLG");  // not BIRTHDAY's
  st.Key("Screen.Debug", "Yes");
  st.Template("BIRTH.TPL", "N@@@@@@ Y@@\r\n@countofpeople @MiddleYearOld\r\n");
  const testutil::Date today = DayFromToday(0);
  // Another month: the same day number in the month before.
  const testutil::Date other{10, today.month == 1 ? 12 : today.month - 1, 1980};
  st.Base(Person("Other1", DateText(DayFromToday(0, -20))) +  // this month, 20
          Person("Before", DateText(other)) +
          Person("NoYear", testutil::Two(today.day) + "/" + testutil::Two(today.month)) +
          Person("Other2", DateText(testutil::Date{10, other.month, 1990})) +
          Person("Last", DateText(testutil::Date{1, today.month, today.year - 40})));
  auto r = st.Morvelt("BIRTHDAY");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  ASSERT_EQ(st.MsgFiles("mail/echo"), std::vector<std::string>{"2.msg"});
  StoredMsg m = st.Message("mail/echo", 2);
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(m.subject, "Birthdays in this month.");
  std::vector<std::string> body = m.Body();
  ASSERT_GE(body.size(), 4u);
  EXPECT_EQ(body[0], "Other1  20 ");
  EXPECT_EQ(body[1], "NoYear  ?? ");
  EXPECT_EQ(body[2], "Last    40 ");
  EXPECT_EQ(body[3].substr(0, 2), "5 ");  // the whole base is counted
  EXPECT_FALSE(Exists(st.path("ALL.FLG")));
  EXPECT_TRUE(st.Logged(LogText(msgMonthListDone, "5#3")));
  EXPECT_TRUE(st.Logged(LogText(msgPersonListed, "Before#" + DateText(other))));
  EXPECT_TRUE(st.Logged(LogText(msgPostSubject, "Birthdays in this month.")));
}

TEST(Lists, NothingToPost) {
  struct Case {
    const char* command;
    const char* tpl;
    std::string base;
  };
  const std::string other_month =
      DateText(testutil::Date{10, DayFromToday(0).month % 12 + 1, 1980});
  const Case cases[] = {
      {"ALL", "no record line here, only Y@ A@ C@\r\n", Person("P", "01/01/1980")},
      {"ALL", "N@\r\n", "; a base without records\r\n"},
      {"BIRTHDAY", "N@\r\n", Person("P", other_month)},
  };
  for (const Case& c : cases) {
    Station st;
    st.Template("ALL.TPL", c.tpl);
    st.Template("BIRTH.TPL", c.tpl);
    st.Base(c.base);
    auto r = st.Morvelt(c.command);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_FALSE(Exists(st.path("mail"))) << c.command << " " << c.tpl;
    EXPECT_TRUE(st.Logged(LogText(msgCommandDone)));
  }
}

TEST(AllList, SecondRecordLineYieldsNothing) {
  Station st;
  st.Key("Post.Msg.Area", "TEXT");
  st.Template("ALL.TPL", "N@@@\r\nmiddle\r\nM@@@@@@@@@\r\nend\r\n");
  st.Base(Person("Bob", "01/01/1980") + Person("Eve", "02/02/1982"));
  ASSERT_EQ(st.Morvelt("ALL").exit_code, 0);
  EXPECT_EQ(ReadFile(st.path("list.txt")), "Bob \r\nEve \r\nmiddle\r\nend\r\n");
}

TEST(AllList, AValueCanBringALaterToken) {
  // The columns are filled in the order N@ B@ M@ A@ Y@ C@, each on the line
  // the earlier ones left: a name holding "b@" takes the B@ value.
  Station st;
  st.Key("Post.Msg.Area", "TEXT");
  st.Template("ALL.TPL", "N@@@@@@@@@|\r\n");
  st.Base(Person("bob@home", "01/01/1980"));
  ASSERT_EQ(st.Morvelt("ALL").exit_code, 0);
  EXPECT_EQ(ReadFile(st.path("list.txt")), "bo01home  |\r\n");
}

TEST(Lists, LargeBaseListsAsOneReaderDoes) {
  // A base of some megabytes is read in two parts at once; with every
  // person logged (Screen.Debug) one reader goes over it.  The lists must
  // be the same, byte for byte.
  const testutil::Date today = DayFromToday(0);
  std::string base;
  for (int i = 0; base.size() < (3u << 20); ++i) {
    const int month = i % 3 == 0 ? today.month : i % 12 + 1;
    const std::string date = i % 17 == 0 ? "15/03" : DateText(testutil::Date{1 + i % 28, month, 1940 + i % 70});
    base += Person((i % 101 == 0 ? "bob@home " : "Person ") + std::to_string(i), date,
                   "2:5020/" + std::to_string(i), i % 5 ? "" : "2:5020/1." + std::to_string(i),
                   i % 4 ? "" : "a comment long enough for two more lines " + std::to_string(i));
  }
  for (const char* command : {"ALL", "BIRTHDAY"}) {
    SCOPED_TRACE(command);
    std::string lists[2];
    for (int debug = 0; debug < 2; ++debug) {
      Station st;
      st.Key("Post.Msg.Area", "TEXT");
      st.Key("Screen.Debug", debug ? "Yes" : "No");
      st.Key("Convert.Date", "3");  // dates in words, for the listed people only
      const char* tpl = "@Date\r\n| N@@@@@@@@@@ | B@@@@@@@@@ | M@@@@@@ | A@@@ | Y@ | C@@@@@@@@@@@ |\r\n"
                        "@countofpeople @MiddleYearOld\r\nN@ a second record line yields nothing\r\n";
      st.Template("ALL.TPL", tpl);
      st.Template("BIRTH.TPL", tpl);
      st.Base(base);
      auto r = st.Morvelt(command);
      ASSERT_EQ(r.exit_code, 0) << r.out;
      lists[debug] = ReadFile(st.path("list.txt"));
      // BIRTHDAY logs a person of another month with the date as the base
      // holds it.
      if (debug && std::string(command) == "BIRTHDAY") {
        int i = 1;
        while (i % 3 == 0 || i % 17 == 0 || i % 12 + 1 == today.month) ++i;
        const testutil::Date born{1 + i % 28, i % 12 + 1, 1940 + i % 70};
        EXPECT_TRUE(st.Logged(LogText(msgPersonListed, "Person " + std::to_string(i) + "#" + DateText(born))));
      }
    }
    EXPECT_GT(lists[0].size(), 100000u);
    EXPECT_TRUE(lists[0] == lists[1]);
    // The base is read once: the second record line finds it at its end.
    EXPECT_EQ(lists[0].find("yields nothing"), std::string::npos);
  }
}

TEST(Lists, AreasThatCannotBeUsedAreLeftOut) {
  Station st;
  st.File("AREAS.LST",
          "ECHO   M mail/echo\r\n"
          "ODD    Q mail/odd\r\n");
  st.Key("Post.Msg.Area", "nosuch, odd, ECHO");
  st.Key("Post.Bad.Area.Wait", "1");
  st.Key("Screen.Debug", "Yes");
  st.Template("ALL.TPL", "N@\r\n");
  st.Base(Person("Bob", "01/01/1980"));
  const auto start = std::chrono::steady_clock::now();
  auto r = st.Morvelt("ALL");
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(r.exit_code, 10) << r.out;  // two areas got no list
  EXPECT_GE(seconds, 1.2);  // 600 ms for each area left out
  ASSERT_EQ(st.MsgFiles("mail/echo"), std::vector<std::string>{"2.msg"});
  EXPECT_TRUE(st.Message("mail/echo", 2).ok);

  std::vector<std::string> log = st.LogLines();
  const std::vector<std::string> expect = {
      LogText(msgPostingArea, "nosuch"), LogText(msgPostFrom, "BirthDay Robot#2:5020/9999"),
      LogText(msgPostTo, "All#0:0/0.0"), LogText(msgPostSubject, "Birthday list."),
      LogText(msgAreaNotOpened, "NOSUCH"), LogText(msgAreaSkipped),
      LogText(msgPostingArea, "odd"), LogText(msgPostFrom, "BirthDay Robot#2:5020/9999"),
      LogText(msgPostTo, "All#0:0/0.0"), LogText(msgPostSubject, "Birthday list."),
      LogText(msgAreaNotOpened, "ODD"), LogText(msgAreaSkipped),
      LogText(msgPostingArea, "ECHO"),
  };
  auto first = std::find(log.begin(), log.end(), expect[0]);
  ASSERT_NE(first, log.end()) << ReadFile(st.path("MORVELT.LOG"));
  EXPECT_EQ(std::vector<std::string>(first, first + std::min<std::ptrdiff_t>(log.end() - first, expect.size())),
            expect);
}

// A list the disk has no room for: a *.MSG area keeps no partial message
// (the posting layer says it could not write it), a text area keeps its
// previous text whole (the run ends with the write error); the next run
// with room posts as usual.
TEST(Lists, FullDiskLeavesNoPartialMessageAndTheOldTextWhole) {
  if (!testutil::FileSizeLimit::Works()) GTEST_SKIP() << "no file size limit here";
  struct Case {
    const char* area;
    int exit_code;
  };
  for (const Case c : {Case{"ECHO", 10}, Case{"TEXT", 101}}) {
    SCOPED_TRACE(c.area);
    Station st;
    st.Key("Post.Msg.Area", c.area);
    st.Template("ALL.TPL", "Our friends\r\n|N@@@@@@@@@@@@@@@@@@@|B@@@@@@@@@|A@@@@@@@@@@@|\r\n");
    std::string base;
    for (int i = 0; i < 100; ++i) base += Person("Person " + std::to_string(i), "01/02/1980");
    st.Base(base);
    std::filesystem::create_directories(st.path("mail/echo"));
    const std::string old_msg = "an older message, not the robot's";
    st.File("mail/echo/2.msg", old_msg);
    st.File("list.txt", "previous list\r\n");

    testutil::RunResult r;
    {
      testutil::FileSizeLimit limit(3000);  // the log fits, the list does not
      r = st.Morvelt("ALL");
    }
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
    EXPECT_EQ(r.out.find("[FPOST] : can't write msg.") != std::string::npos, c.exit_code == 10) << r.out;
    EXPECT_EQ(st.MsgFiles("mail/echo"), std::vector<std::string>{"2.msg"});
    EXPECT_EQ(ReadFile(st.path("mail/echo/2.msg")), old_msg);
    EXPECT_EQ(ReadFile(st.path("list.txt")), "previous list\r\n");
    EXPECT_FALSE(Exists(st.path("list.txt.$$$")));

    // A run that ends with a run-time error may leave its busy flag.
    std::filesystem::remove(st.path("MORVELT.BSY"));
    r = st.Morvelt("ALL");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    if (c.exit_code == 10) {
      ASSERT_EQ(st.MsgFiles("mail/echo"), (std::vector<std::string>{"2.msg", "3.msg"}));
      EXPECT_TRUE(st.Message("mail/echo", 3).ok);
    } else {
      EXPECT_EQ(TextLines(ReadFile(st.path("list.txt"))).size(), 101u);  // the heading, 100 people
    }
  }
}

TEST(Lists, FatalConfigurationErrors) {
  struct Case {
    const char* what;
    const char* key;
    const char* value;
    int code;
  };
  const Case cases[] = {
      {"no area", "Post.Msg.Area", "", 9},
      {"only commas", "Post.Msg.Area", " , ,", 9},
      {"no template", "Template.All.BirthDay", "NONE.TPL", 7},
      {"no area list", "Areas.Lst", "NOLIST.LST", 4},
      {"no template directory", "Template.Path", "NODIR", 2},
  };
  for (const Case& c : cases) {
    Station st;
    st.Template("ALL.TPL", "N@\r\n");
    st.Base(Person("Bob", "01/01/1980"));
    st.Key(c.key, c.value);
    auto r = st.Morvelt("ALL");
    EXPECT_EQ(r.exit_code, c.code) << c.what << "\n" << r.out;
    const std::string log = ReadFile(st.path("MORVELT.LOG"));
    EXPECT_NE(log.find("Error [ " + std::to_string(c.code) + " ] : "), std::string::npos) << c.what;
    if (c.code == 9) {
      EXPECT_NE(log.find(LogText(msgNoArea)), std::string::npos) << log;
    }
    EXPECT_EQ(st.MsgFiles("mail/echo"), std::vector<std::string>{}) << c.what;
  }
}

}  // namespace
