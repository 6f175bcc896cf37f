// A full disk while the robot posts into a Squish or a JAM area: the store
// is undone, so the area's files stay as they were, byte for byte, and the
// poster says it could not write the message; the next run, with room
// again, posts as usual.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/areakind.h"
#include "msgbase/jambase.h"
#include "msgbase/squish.h"
#include "post/fpost.h"
#include "tests/post_station.h"
#include "tests/testutil.h"

namespace {

using namespace testutil;

#ifndef _WIN32
std::int32_t Count(std::uint8_t kind, const std::string& path) {
  std::unique_ptr<MsgBase> b = NewAreaBase(kind);
  if (!b->OpenArea(ShortStr(path))) return -1;
  return b->MsgCount();
}
#endif

TEST(AreaFull, FailedPostLeavesSquishAndJamAreasAsTheyWere) {
#ifdef _WIN32
  GTEST_SKIP() << "no file size limit on Win32";
#else
  struct Case {
    const char* tag;
    std::uint8_t kind;
    std::vector<std::string> exts;
  };
  const Case cases[] = {{"SQ", kAreaSquish, {"sqd", "sqi"}},
                        {"JM", kAreaJam, {"jhr", "jdx", "jdt", "jlr"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    Station st;
    st.File("AREAS.LST", std::string(c.tag) + " " + "SJ"[c.kind == kAreaJam] + " area/bday\r\n");
    st.Key("Post.Msg.Area", c.tag);
    st.Template("ALL.TPL", "N@@@@ Y@@\r\n@countofpeople\r\n");
    st.Base(Person("Bob", DateText(DayFromToday(0, -44))));
    // A first run makes the area; a large message makes one of its files
    // the largest file of the station.
    ASSERT_EQ(st.Morvelt("ALL").exit_code, 0);
    {
      std::unique_ptr<MsgBase> b = NewAreaBase(c.kind);
      ASSERT_TRUE(b->OpenArea(ShortStr(st.path("area/bday"))));
      ASSERT_TRUE(b->CreateMsg());
      b->SetAreaFlag(kAreaEchomail, true);
      const std::string big(30000, 'b');
      b->WriteText(static_cast<std::uint16_t>(big.size()), big.data());
      ASSERT_TRUE(b->WriteMsg());
    }
    std::vector<std::string> before;
    std::size_t largest = 0;
    for (const std::string& e : c.exts) {
      before.push_back(ReadFile(st.path("area/bday." + e)));
      largest = std::max(largest, before.back().size());
    }
    RunResult r;
    {
      FileSizeLimit limit(largest + 10);
      r = st.Morvelt("ALL");
    }
    EXPECT_NE(r.out.find(std::string(kWriteMsgWarning)), std::string::npos) << r.out;
    for (std::size_t i = 0; i < c.exts.size(); ++i)
      EXPECT_EQ(ReadFile(st.path("area/bday." + c.exts[i])), before[i]) << c.exts[i];
    EXPECT_EQ(Count(c.kind, st.path("area/bday")), 2);
    // Room again: posted.
    r = st.Morvelt("ALL");
    EXPECT_EQ(r.out.find(std::string(kWriteMsgWarning)), std::string::npos) << r.out;
    EXPECT_EQ(Count(c.kind, st.path("area/bday")), 3);
  }
#endif
}

}  // namespace
