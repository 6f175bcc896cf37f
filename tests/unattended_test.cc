// What an unattended run leaves on the record: every area that got no
// message says so in the run log at the default log level, next to the
// closing "Done.".
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lang/msgnames.h"
#include "post/fpost.h"
#include "tests/post_station.h"
#include "tests/testutil.h"

namespace {

using testutil::LogText;
using testutil::Person;
using testutil::Station;

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// With Screen.Debug off: an area that does not open is logged as waited
// for and then as left out; a *.MSG area whose message cannot be created
// (a plain file stands where its directory should be) has FPOST's warning
// on the console and in the log.  The area that works gets its message.
TEST(OnTheRecord, AreasThatGotNoMessage) {
  Station st;
  st.File("AREAS.LST",
          "ECHO     M mail/echo\r\n"
          "BLOCKED  M afile/sub\r\n");
  st.File("afile", "a plain file");
  st.Key("Post.Msg.Area", "NOSUCH,BLOCKED,ECHO");
  st.Template("ALL.TPL", "N@\r\n");
  st.Base(Person("Bob", "01/01/1980"));
  auto r = st.Morvelt("ALL");
  ASSERT_EQ(r.exit_code, 10) << r.out;  // two areas got no message
  EXPECT_NE(r.out.find(std::string(kCreateMsgWarning) + "\n"), std::string::npos) << r.out;
  EXPECT_EQ(st.MsgFiles("mail/echo"), std::vector<std::string>{"2.msg"});

  const std::vector<std::string> log = st.LogLines();
  std::vector<std::string> expect = {
      LogText(msgPostingArea, "NOSUCH"), LogText(msgAreaNotOpened, "NOSUCH"), LogText(msgAreaSkipped),
      LogText(msgPostingArea, "BLOCKED"), std::string(kCreateMsgWarning),
      LogText(msgPostingArea, "ECHO"),
  };
  auto first = std::find(log.begin(), log.end(), expect[0]);
  ASSERT_NE(first, log.end()) << testutil::ReadFile(st.path("MORVELT.LOG"));
  // After the warning: the area, its full path and the system's reason.
  ASSERT_GT(log.end() - first, 5);
  const std::string& reason = *(first + 5);
  EXPECT_EQ(reason.rfind("Area BLOCKED (", 0), 0u) << reason;
  EXPECT_NE(reason.find(testutil::Native("afile/sub") + "): "), std::string::npos) << reason;
  EXPECT_GT(reason.size(), reason.find("): ") + 4) << reason;
  expect.insert(expect.begin() + 5, reason);
  EXPECT_EQ(std::vector<std::string>(first, first + std::min<std::ptrdiff_t>(log.end() - first, expect.size())),
            expect);
  EXPECT_TRUE(Contains(log, LogText(msgCommandDone)));
  EXPECT_FALSE(Contains(log, std::string(kWriteMsgWarning)));
}

}  // namespace
