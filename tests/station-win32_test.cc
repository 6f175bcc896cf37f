// The Win32 robot end to end: the files it makes carry the upper-case
// extensions of their formats ("N.MSG", ".SQD", ".JHR"), as the other
// programs of a Win32 station name them.
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/post_station.h"

namespace {

// The names in `dir` as the file system keeps them, letter case included.
std::vector<std::string> StoredNames(const std::string& dir) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    std::string n = fd.cFileName;
    if (n != "." && n != "..") names.push_back(n);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Win32Station, AreasAreStoredUnderTheFormatsOwnNames) {
  testutil::Station st;
  st.File("AREAS.LST",
          "ECHO  M mail\\echo\r\n"
          "SQ    S mail\\squish\\birthday\r\n"
          "JAM   J mail\\jam\\birthday\r\n");
  st.Key("Post.Msg.Area", "ECHO,SQ,JAM");
  st.Base(testutil::Person("Ivan Petrov", "07/03/1975"));
  st.Template("ALL.TPL", "N@@@@@@@@@@@@ Y@@\r\n@countofpeople\r\n");
  for (int run = 1; run <= 2; ++run) {
    testutil::RunResult r = st.Morvelt("ALL");
    ASSERT_EQ(r.exit_code, 0) << r.out;
  }
  // One message per run, numbered as the *.MSG base numbers them.
  std::vector<std::string> echo = StoredNames(st.path("mail/echo"));
  ASSERT_EQ(echo.size(), 2u);
  for (const std::string& n : echo) EXPECT_EQ(n.substr(n.find('.')), ".MSG") << n;
  EXPECT_EQ(StoredNames(st.path("mail/squish")),
            (std::vector<std::string>{"birthday.SQD", "birthday.SQI"}));
  EXPECT_EQ(StoredNames(st.path("mail/jam")),
            (std::vector<std::string>{"birthday.JDT", "birthday.JDX", "birthday.JHR", "birthday.JLR"}));
}

}  // namespace
