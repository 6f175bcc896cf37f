// Station files saved in UTF-8 end to end: the base, the templates and the
// configuration are read as CP866, the posted messages are CP866, and SORT
// writes a UTF-8 base back in UTF-8 with its line ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/basereader.h"
#include "lang/msgnames.h"
#include "tests/post_station.h"
#include "text/charset.h"

namespace {

using testutil::LogText;
using testutil::ReadFile;
using testutil::Station;
using testutil::StoredMsg;

// The lines of a base text, ended by `eol`.
std::string Lines(const std::vector<std::string>& lines, const std::string& eol) {
  std::string text;
  for (const std::string& l : lines) text += l + eol;
  return text;
}

int LinesStartingWith(const std::vector<std::string>& lines, const std::string& start) {
  int n = 0;
  for (const std::string& l : lines) n += l.rfind(start, 0) == 0 ? 1 : 0;
  return n;
}

TEST(Utf8Station, ListFromUtf8FilesIsPostedInCp866) {
  Station st;
  // The configuration holds UTF-8 too: the subject, with a euro sign CP866
  // lacks.
  st.Key("Post.Msg.Subject",
         "'\xD0\x94\xD0\xBD\xD0\xB8 \xD1\x80\xD0\xBE\xD0\xB6\xD0\xB4\xD0\xB5\xD0\xBD\xD0\xB8\xD1\x8F \xE2\x82\xAC'");
  // A template with the byte-order mark, box signs and Cyrillic text.
  st.Template("ALL.TPL",
              "\xEF\xBB\xBF\xD0\x9D\xD0\xB0\xD1\x88\xD0\xB8 \xD0\xB4\xD1\x80\xD1\x83\xD0\xB7\xD1\x8C\xD1\x8F\r\n"
              "\xE2\x95\x91N@@@@@@@@@\xE2\x95\x91" "B@@@@@@@@@\xE2\x95\x91\r\n"
              "\xD0\x92\xD1\x81\xD0\xB5\xD0\xB3\xD0\xBE @countofpeople\r\n");
  // A base with LF line ends, as a Linux editor saves it; René's é and
  // Zoë's ë are not in CP866.
  st.Base(Lines({"Name     \xD0\x9C\xD0\xB0\xD1\x80\xD0\xB8\xD1\x8F \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xB0",
                 "BirthDay 01/02/1980", "Address  2:5020/1", "End",
                 "Name     Ren\xC3\xA9 Dupont", "BirthDay 03/04/1970", "Address  2:5020/2", "End",
                 "Name     Zo\xC3\xAB", "BirthDay 05/06/1990", "Address  2:5020/3", "End"},
                "\n"));
  auto r = st.Morvelt("ALL");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  ASSERT_EQ(st.MsgFiles("mail/echo"), std::vector<std::string>{"2.msg"});
  StoredMsg m = st.Message("mail/echo", 2);
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(m.subject, "\x84\xAD\xA8 \xE0\xAE\xA6\xA4\xA5\xAD\xA8\xEF ?");
  // The name column is cut at ten CP866 characters, not in the middle of
  // a UTF-8 sequence.
  const std::vector<std::string> body = {
      "\x8D\xA0\xE8\xA8 \xA4\xE0\xE3\xA7\xEC\xEF",
      "\xBA\x8C\xA0\xE0\xA8\xEF \x88\xA2\xA0\xAD\xBA" "01/02/1980\xBA",
      "\xBARen? Dupon\xBA" "03/04/1970\xBA",
      "\xBAZo?       \xBA" "05/06/1990\xBA",
      "\x82\xE1\xA5\xA3\xAE 3",
  };
  std::vector<std::string> got = m.Body();
  ASSERT_GE(got.size(), body.size());
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + static_cast<long>(body.size())), body);
  // The lost character is told once for the file, with its line.
  const std::vector<std::string> log = st.LogLines();
  EXPECT_TRUE(st.Logged(LogText(msgCharacterLost, "MORVELT.LST#5#U+00E9")));
  EXPECT_EQ(LinesStartingWith(log, "MORVELT.LST:"), 1);
  EXPECT_EQ(LinesStartingWith(log, "MORVELT.CTL:"), 1);
}

TEST(Utf8Station, Cp866BaseThatPartlyLooksLikeUtf8StaysCp866) {
  Station st;
  st.Template("ALL.TPL", "N@@@@@@@@@@@@@@@@@@@|C@@@@@@@@@\r\n");
  // "уже" in CP866 is a well-formed UTF-8 sequence; the rest is not.
  st.Base("Name     \x88\xA2\xA0\xAD \x8F\xA5\xE2\xE0\xAE\xA2\r\nBirthDay 01/02/1980\r\n"
          "Comment  \xE3\xA6\xA5\r\nEnd\r\n");
  auto r = st.Morvelt("ALL");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::vector<std::string> got = st.Message("mail/echo", 2).Body();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front(), "\x88\xA2\xA0\xAD \x8F\xA5\xE2\xE0\xAE\xA2         |\xE3\xA6\xA5       ");
}

// The same people as a CP866 base and as a UTF-8 one; SORT on the UTF-8 one
// gives what SORT on the CP866 one gives, in UTF-8, in the base's line-end
// style, with the byte-order mark when the base had one.
TEST(Utf8Station, SortWritesAUtf8BaseBackInUtf8) {
  const std::vector<std::string> people = {
      "Name     \xD0\xAF\xD0\xBD\xD0\xB0 \xE2\x95\x91",  // Яна ║
      "BirthDay 01/02/1980", "Comment  \xD0\xB4\xD1\x80\xD1\x83\xD0\xB3", "End",
      "Name     \xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0", "BirthDay 03/04/1970", "End",  // Анна
      "Name     Boris", "BirthDay 05/06/1990", "Address  2:5020/1", "End",
  };
  struct Case {
    const char* what;
    bool bom;
    const char* eol;
  } cases[] = {{"LF", false, "\n"}, {"CR LF with the byte-order mark", true, "\r\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Station cp866, utf8;
    for (Station* st : {&cp866, &utf8}) st->Key("Sort.Base.Type", "name");
    std::string base = Lines(people, c.eol);
    ShortStr line;
    std::string cp866_base;
    for (const std::string& l : people) {
      line.clear();
      Utf8ToCp866(l, line);
      cp866_base += line.str() + "\r\n";
    }
    cp866.Base(cp866_base);
    utf8.Base((c.bom ? std::string(kUtf8Bom) : "") + base);
    ASSERT_EQ(cp866.Morvelt("SORT").exit_code, 0);
    auto r = utf8.Morvelt("SORT");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    std::string want = c.bom ? std::string(kUtf8Bom) : "";
    AppendTextInForm(ReadFile(cp866.path("MORVELT.LST")), true, std::string(c.eol) == "\n", want);
    const std::string sorted = ReadFile(utf8.path("MORVELT.LST"));
    EXPECT_EQ(sorted, want);
    EXPECT_EQ(sorted.find('\r') == std::string::npos, std::string(c.eol) == "\n");
    // Read again, the UTF-8 base gives the people of the sorted CP866 one.
    std::vector<BirthRecord> a, b;
    for (auto [st, into] : {std::pair{&cp866, &a}, std::pair{&utf8, &b}}) {
      BaseReader reader(st->path("MORVELT.LST"));
      while (reader.Read()) into->push_back(reader.Record());
    }
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].Name, b[i].Name);
      EXPECT_EQ(a[i].Comment, b[i].Comment);
    }
    EXPECT_EQ(b[0].Name, "Boris");
    EXPECT_EQ(b[1].Name, "\x80\xAD\xAD\xA0");
  }
}

TEST(Utf8Station, SortKeepsAUtf8BaseWithCharactersCp866Lacks) {
  Station st;
  const std::string base = Lines({"Name     Zo\xC3\xAB", "BirthDay 05/06/1990", "End", "Name     Ann",
                                  "BirthDay 01/02/1980", "End"},
                                 "\n");
  st.Base(base);
  auto r = st.Morvelt("SORT");
  EXPECT_EQ(r.exit_code, 4) << r.out;
  EXPECT_EQ(ReadFile(st.path("MORVELT.LST")), base);
  EXPECT_TRUE(st.Logged(LogText(msgBaseUtf8Kept, "MORVELT.LST")));
  EXPECT_TRUE(st.Logged(LogText(msgCharacterLost, "MORVELT.LST#1#U+00EB")));
}

}  // namespace
