// msgview, the reader of the build, on a JAM area another program wrote: a
// message's destination is shown as the file holds it (DADDRESS), also for
// netmail that carries no INTL or TOPT line, and echomail without
// DADDRESS shows none.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/mgr_util.h"
#include "tests/testutil.h"
#include "text/littleendian.h"

namespace {

using Subfields = std::vector<std::pair<std::uint16_t, std::string>>;

// A JAM message header (76 bytes and its subfields) for message `num`.
std::string Header(std::uint32_t num, std::uint32_t attr, const Subfields& subs,
                   std::uint32_t txtOffset, std::uint32_t txtLen) {
  std::string sf;
  for (const auto& [id, data] : subs) {
    AppendLE16(sf, id);
    AppendLE16(sf, 0);
    AppendLE32(sf, static_cast<std::uint32_t>(data.size()));
    sf += data;
  }
  std::string h("JAM\0", 4);
  AppendLE16(h, 1);
  AppendLE16(h, 0);
  AppendLE32(h, static_cast<std::uint32_t>(sf.size()));
  for (std::uint32_t v : {0u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0u, 0u, 0u, 1013512334u, 0u, 1013512334u,
                          num, attr, 0u, txtOffset, txtLen, 0xFFFFFFFFu, 0u})
    AppendLE32(h, v);
  return h + sf;
}

TEST(Msgview, ShowsTheJamDestinationAsStored) {
  std::string exe = testutil::BinaryDir() + "/msgview";
  if (!testutil::Exists(exe)) exe += ".exe";
  if (!testutil::Exists(exe)) GTEST_SKIP() << "msgview not built here";
  testutil::TempDir dir;
  std::string jhr("JAM\0", 4);
  for (std::uint32_t v : {1000000000u, 2u, 2u, 0xFFFFFFFFu, 1u}) AppendLE32(jhr, v);
  jhr += std::string(1000, '\0');
  std::string jdx;
  const std::string body1 = "Card text\r", body2 = "Hello\r";
  AppendLE32(jdx, 0);
  AppendLE32(jdx, static_cast<std::uint32_t>(jhr.size()));
  jhr += Header(1, 0x02000000u,
                {{2, "Robot"}, {0, "2:5020/9999"}, {3, "Vasya"}, {1, "2:333/4.5"}, {6, "Card"}}, 0,
                static_cast<std::uint32_t>(body1.size()));
  AppendLE32(jdx, 0);
  AppendLE32(jdx, static_cast<std::uint32_t>(jhr.size()));
  jhr += Header(2, 0x01000000u, {{2, "Ivan"}, {0, "2:5020/1"}, {3, "All"}, {6, "Echo"}},
                static_cast<std::uint32_t>(body1.size()), static_cast<std::uint32_t>(body2.size()));
  testutil::WriteFile(dir / "net.jhr", jhr);
  testutil::WriteFile(dir / "net.jdx", jdx);
  testutil::WriteFile(dir / "net.jdt", body1 + body2);

  testutil::RunResult r = testutil::Run(exe, {"J", dir / "net"}, dir.path(), 30);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("From    : Robot, 2:5020/9999\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("To      : Vasya, 2:333/4.5\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("From    : Ivan, 2:5020/1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("To      : All, 0:0/0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Card text"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Msg     : 1 of 2 (#1)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Msg     : 2 of 2 (#2)\n"), std::string::npos) << r.out;
}

// The place of a message in its area and its number are two things: the
// only message of a fresh *.MSG area is number 2, and a later first
// message to show keeps the places of those before it.
TEST(Msgview, ShowsPlaceAndNumberApart) {
  std::string exe = testutil::BinaryDir() + "/msgview";
  if (!testutil::Exists(exe)) exe += ".exe";
  if (!testutil::Exists(exe)) GTEST_SKIP() << "msgview not built here";
  testutil::TempDir dir;
  std::filesystem::create_directory(dir / "net");
  testutil::WriteNetmail(dir / "net", 2, testutil::NetmailMsg{});
  testutil::RunResult r = testutil::Run(exe, {"M", dir / "net"}, dir.path(), 30);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("Msg     : 1 of 1 (#2)\n"), std::string::npos) << r.out;

  testutil::WriteNetmail(dir / "net", 5, testutil::NetmailMsg{});
  r = testutil::Run(exe, {"M", dir / "net", "3"}, dir.path(), 30);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("Msg     : 2 of 2 (#5)\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("(#2)"), std::string::npos) << r.out;
}

}  // namespace
