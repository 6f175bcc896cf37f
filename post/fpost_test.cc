/*
 * Tests for FlagWordsMask and PostArea against real areas in a temporary directory, plus a
 * BodyLines test. The fixture writes an area list and a standard header, and Post runs the call
 * order that the commands use: SelectArea, OpenBase, SetHeader, WriteBody, ReleaseArea. Stored
 * messages are read back through test helpers, or through the area's own MsgBase class for Squish
 * and JAM. The tests check headers, kludges, body order, area creation rules and the warnings that
 * go to standard output and the run log.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frame/log.h"
#include "lang/language.h"
#include "msgbase/areakind.h"
#include "msgbase/msgbase.h"
#include "post/bodylines.h"
#include "post/fpost.h"
#include "tests/post_msgfile.h"
#include "tests/testutil.h"
#include "text/shortstr.h"

namespace {

using testutil::Exists;
using testutil::ReadFile;
using testutil::ReadStoredMsg;
using testutil::StoredMsg;
using testutil::TempDir;
using testutil::WriteFile;

// FlagWordsMask searches the upper-cased text for each word as a substring. "LOCAL" therefore sets
// Local and "ATTENTION" sets FileAttached.
TEST(FlagWords, EachWordFoundAnywhereSetsItsBit) {
  struct Case {
    const char* flags;
    std::uint32_t mask;
  };
  const Case cases[] = {
      {"", 0},
      {"pvt k/s", MsgAttr::Private | MsgAttr::KillSent},
      {"LOCAL", MsgAttr::Local},
      {"ATTENTION", MsgAttr::FileAttached},  // a substring counts
      {"PVT+LOC", MsgAttr::Private | MsgAttr::Local},
      {"cra,rcv,snt,hld,rrq,rrc", MsgAttr::Crash | MsgAttr::Received | MsgAttr::Sent |
                                      MsgAttr::Hold | MsgAttr::ReturnReceiptRequest |
                                      MsgAttr::IsReturnReceipt},
      {"KS K-S private", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FlagWordsMask(c.flags), c.mask) << c.flags;
}

class PostAreaTest : public ::testing::Test {
 protected:
  // The language file supplies the message texts, such as the per-area failure line that the
  // warning tests look for. It is loaded once for the whole suite.
  static void SetUpTestSuite() { LoadLanguage(testutil::BinaryDir() + "/MORVELT.LNG"); }
  void SetUp() override {
    // Each area list line holds a tag, a kind letter and a path, and lines end in CRLF. BLOCKED
    // points below a path that one test turns into a plain file. WEIRD has a kind letter that
    // SelectArea does not accept.
    WriteFile(dir_ / "AREAS.LST",
              "INTERNET.ECHO M " + dir_ / "inet" + "\r\n" +
              "PEOPLE.ECHO   M " + dir_ / "people" + "\r\n" +
              "NETMAIL       M " + dir_ / "net" + "\r\n" +
              "DEEP          M " + dir_ / "a/b/c" + "\r\n" +
              "BLOCKED       M " + dir_ / "afile/sub" + "\r\n" +
              "TEXT          T " + dir_ / "area.txt" + "\r\n" +
              "JAMAREA       J " + dir_ / "jam/base" + "\r\n" +
              "SQUISHAREA    S " + dir_ / "sq/base" + "\r\n" +
              "WEIRD         X " + dir_ / "weird" + "\r\n");
    hdr_.FromName = "BirthDay Robot";
    // The point numbers 3 here and 6 in ToAddr reappear as the FMPT and TOPT kludges in netmail.
    hdr_.FromAddr = "2:111/22.3";
    hdr_.ToName = "All";
    hdr_.ToAddr = "2:444/55.6";
    hdr_.Subject = "Birthday list.";
    hdr_.Tearline = "Morvelt";
    hdr_.Origin = "Test station";
    // LOC is the only flag word, so stored messages are expected to have exactly MsgAttr::Local.
    hdr_.Flags = "LOC";
  }

  // One message, the way the commands post it; false when the area was not
  // chosen or did not open.
  bool Post(PostArea& post, const std::string& tag, const std::vector<ShortStr>& body) {
    // The || short-circuits, so SetHeader and WriteBody are never called for an area that was not
    // chosen or did not open.
    if (!post.SelectArea(tag) || !post.OpenBase()) return false;
    post.SetHeader(hdr_);
    post.WriteBody(body);
    post.ReleaseArea();
    return true;
  }

  TempDir dir_;
  PostHeader hdr_;
};

// SetHeader marks a base as netmail when the upper-cased tag contains NET. INTERNET.ECHO matches,
// and so does the lower-case "netmail" once folded.
TEST_F(PostAreaTest, NetmailKludgesOnlyWhereTheTagHoldsNet) {
  struct Case {
    const char* tag;
    const char* dir;
    bool netmail;
  };
  const Case cases[] = {{"INTERNET.ECHO", "inet", true}, {"PEOPLE.ECHO", "people", false},
                        {"netmail", "net", true}};
  PostArea post(dir_ / "AREAS.LST");
  for (const Case& c : cases) {
    ASSERT_TRUE(Post(post, c.tag, {ShortStr("line one"), ShortStr(" ")})) << c.tag;
    // Each case posts into its own empty directory, and 2.msg is the first number a new *.MSG area
    // gets.
    StoredMsg m = ReadStoredMsg(dir_ / (std::string(c.dir) + "/2.msg"));
    ASSERT_TRUE(m.ok) << c.tag;
    EXPECT_EQ(m.from, "BirthDay Robot");
    EXPECT_EQ(m.to, "All");
    EXPECT_EQ(m.subject, "Birthday list.");
    EXPECT_EQ(m.orig_net, 111);
    EXPECT_EQ(m.orig_node, 22);
    EXPECT_EQ(m.dest_net, 444);
    EXPECT_EQ(m.dest_node, 55);
    EXPECT_EQ(m.attr, MsgAttr::Local);
    std::vector<std::string> k = m.Kludges();
    ASSERT_EQ(k.size(), c.netmail ? 4u : 1u) << c.tag << ": " << m.text;
    // The MSGID is the origin address, a space and an 8-character serial. That makes 18 + 8 = 26
    // characters.
    ASSERT_EQ(k[0].size(), std::string("MSGID: 2:111/22.3 ").size() + 8);
    EXPECT_EQ(k[0].substr(0, 18), "MSGID: 2:111/22.3 ");
    if (c.netmail) {
      // INTL carries the destination and origin as zone:net/node without points. The points go
      // into FMPT and TOPT.
      EXPECT_EQ(k[1], "INTL 2:444/55 2:111/22");
      EXPECT_EQ(k[2], "FMPT 3");
      EXPECT_EQ(k[3], "TOPT 6");
    }
    // Kludges first, then the body, the tearline and the origin line.
    EXPECT_EQ(m.lines.size(), k.size() + 4);
    EXPECT_EQ(m.Body(), (std::vector<std::string>{"line one", " ", "--- Morvelt",
                                                  " * Origin: Test station"}));
  }
}

// The trimmed tag keeps the case it was given ("deep"), while Area().Name is the spelling from the
// list ("DEEP").
TEST_F(PostAreaTest, TagIsTrimmedAndMissingDirectoryIsCreated) {
  PostArea post(dir_ / "AREAS.LST");
  ASSERT_TRUE(post.SelectArea("  deep  "));
  EXPECT_EQ(post.AreaTag().str(), "deep");
  EXPECT_EQ(post.Area().Name.str(), "DEEP");
  // A *.MSG area whose directory chain a/b/c does not exist yet is created by OpenBase.
  ASSERT_TRUE(post.OpenBase());
  post.SetHeader(hdr_);
  post.WriteBody(std::vector<ShortStr>{ShortStr("x")});
  post.ReleaseArea();
  EXPECT_TRUE(ReadStoredMsg(dir_ / "a/b/c/2.msg").ok);  // the first number of a new area
  // A second post into the same area takes the next number, 3.
  ASSERT_TRUE(Post(post, "DEEP", {ShortStr("y")}));
  const std::vector<std::string> body = ReadStoredMsg(dir_ / "a/b/c/3.msg").Body();
  ASSERT_FALSE(body.empty());
  EXPECT_EQ(body.front(), "y");
}

TEST_F(PostAreaTest, AddressesAreReadOntoZeroAndOriginIsNotCut) {
  // Without a zone the parsed address keeps zone 0, so the MSGID starts with 0:111/22.
  hdr_.FromAddr = "111/22";   // no zone: stays 0
  hdr_.ToAddr = "nobody";     // no address at all: 0:0/0.0
  hdr_.Origin = ShortStr(std::string(200, 'o'));
  hdr_.Flags = "";
  PostArea post(dir_ / "AREAS.LST");
  // The header has no points here, so only MSGID and INTL are expected.
  ASSERT_TRUE(Post(post, "NETMAIL", {}));
  StoredMsg m = ReadStoredMsg(dir_ / "net/2.msg");
  std::vector<std::string> k = m.Kludges();
  ASSERT_EQ(k.size(), 2u);
  EXPECT_EQ(k[0].substr(0, 15), "MSGID: 0:111/22");
  EXPECT_EQ(k[1].substr(0, 11), "INTL 0:0/0 ");
  // Empty flags set no attribute bits.
  EXPECT_EQ(m.attr, 0);
  EXPECT_EQ(m.Body().back(), " * Origin: " + std::string(200, 'o'));
}

// Each post recreates the text file when the area is selected, so only the latest body remains.
// Its lines end in CRLF.
TEST_F(PostAreaTest, TextAreaHoldsTheLastBodyOnly) {
  PostArea post(dir_ / "AREAS.LST");
  ASSERT_TRUE(Post(post, "TEXT", {ShortStr("first"), ShortStr("message")}));
  ASSERT_TRUE(Post(post, "text", {ShortStr("second")}));
  EXPECT_EQ(ReadFile(dir_ / "area.txt"), "second\r\n");
}

TEST_F(PostAreaTest, AreasThatCannotOpenReportFalse) {
  PostArea post(dir_ / "AREAS.LST");
  // OpenBase is false while no area is chosen.
  EXPECT_FALSE(post.OpenBase());  // nothing chosen yet
  EXPECT_FALSE(post.SelectArea("NOSUCH"));
  EXPECT_FALSE(post.OpenBase());
  EXPECT_FALSE(post.SelectArea("WEIRD"));  // unknown kind: not usable
  EXPECT_FALSE(post.OpenBase());
  // A failed choice drops the area chosen before.
  ASSERT_TRUE(post.SelectArea("PEOPLE.ECHO"));
  // SelectArea releases the current area before it looks up the tag, so a failed lookup leaves
  // nothing open.
  EXPECT_FALSE(post.SelectArea("NOSUCH"));
  EXPECT_FALSE(post.OpenBase());
}

TEST_F(PostAreaTest, FailedCreateWritesWarningAndNoMessage) {
  // With a plain file named afile, the directory afile/sub cannot be made, so CreateMsg fails.
  WriteFile(dir_ / "afile", "a plain file where the area's directory should go");
  PostArea post(dir_ / "AREAS.LST");
  ASSERT_TRUE(post.SelectArea("BLOCKED"));
  // OpenBase still reports success, because a *.MSG area has no area files and creating it only
  // makes the directory.
  ASSERT_TRUE(post.OpenBase());  // a *.MSG area always "creates"
  testing::internal::CaptureStdout();
  post.SetHeader(hdr_);
  // WriteBody writes nothing after the failed create, since no message was created.
  post.WriteBody(std::vector<ShortStr>{ShortStr("body")});
  post.ReleaseArea();
  // The warning, then the area's tag and full path and the system's
  // reason.
  const std::string out = testing::internal::GetCapturedStdout();
  // The failure line from LogFailure starts right after the first newline.
  const std::size_t second = out.find('\n') + 1;
  ASSERT_EQ(out.substr(0, second), "warning : [FPOST] prog can't create new message.\n");
  EXPECT_EQ(out.find("Area BLOCKED (" + testutil::Native(dir_ / "afile/sub") + "): "), second) << out;
  // This requires room after "): " for at least some reason text and the closing period.
  EXPECT_GT(out.size(), out.find("): ") + 3 + 2) << out;  // a reason and "."
  EXPECT_FALSE(Exists(dir_ / "afile/sub"));
}

// Both warnings of a message that did not get stored go to standard output
// and into the run log: a message that cannot be created, and one whose
// base cannot store it (here: the area was closed under it).
TEST_F(PostAreaTest, WarningsAreInTheRunLog) {
  WriteFile(dir_ / "afile", "a plain file where the area's directory should go");
  // ResetLog before OpenLog points the run log at a file inside the temporary directory.
  ResetLog();
  OpenLog(dir_ / "run.log");
  PostArea post(dir_ / "AREAS.LST");
  testing::internal::CaptureStdout();
  ASSERT_TRUE(post.SelectArea("BLOCKED"));
  ASSERT_TRUE(post.OpenBase());
  post.SetHeader(hdr_);
  post.WriteBody(std::vector<ShortStr>{ShortStr("body")});
  // Selecting JAMAREA releases BLOCKED first. None of the JAM files exist, so OpenBase creates the
  // base.
  ASSERT_TRUE(post.SelectArea("JAMAREA"));
  ASSERT_TRUE(post.OpenBase());
  post.SetHeader(hdr_);
  // Closing the base under a created message makes WriteMsg fail, which produces the write warning
  // and a second failure line.
  post.Base()->CloseArea();
  post.WriteBody(std::vector<ShortStr>{ShortStr("body")});
  post.ReleaseArea();
  const std::string out = testing::internal::GetCapturedStdout();
  CloseLog();
  // The create warning is the first output, at offset 0.
  EXPECT_EQ(out.find(std::string(kCreateMsgWarning) + "\n"), 0u) << out;
  EXPECT_NE(out.find("\n" + std::string(kWriteMsgWarning) + "\n"), std::string::npos) << out;
  const std::string log = ReadFile(dir_ / "run.log");
  // In the log each warning comes after a space and ends in CRLF.
  EXPECT_NE(log.find(" " + std::string(kCreateMsgWarning) + "\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" " + std::string(kWriteMsgWarning) + "\r\n"), std::string::npos) << log;
  // Each with the area and the reason.
  EXPECT_NE(log.find(" Area BLOCKED (" + testutil::Native(dir_ / "afile/sub") + "): "), std::string::npos)
      << log;
  EXPECT_NE(log.find(" Area JAMAREA (" + testutil::Native(dir_ / "jam/base") + "): "), std::string::npos)
      << log;
}

// The messages of a Squish or JAM area as subject and text lines, read
// through the area's own class.
std::vector<std::vector<std::string>> AreaMessages(std::uint8_t kind, const std::string& path) {
  // Returns an empty list when the base does not open. Otherwise each message is its subject
  // followed by its text lines, with kludges included and starting with \x01.
  std::vector<std::vector<std::string>> msgs;
  std::unique_ptr<MsgBase> base = NewAreaBase(kind);
  if (!base->OpenArea(ShortStr(path))) return msgs;
  // Numbering starts at message 1 and walks forward until MsgFound reports no more. A message that
  // will not open stops the scan.
  for (base->SeekMsg(1); base->MsgFound(); base->NextMsg()) {
    if (!base->OpenMsg()) break;
    ShortStr subject, line;
    base->GetSubject(subject);
    std::vector<std::string> m{subject.str()};
    base->SeekText(0);
    while (!base->TextEnd()) {
      base->ReadLine(line);
      m.push_back(line.str());
    }
    base->CloseMsg();
    msgs.push_back(m);
  }
  return msgs;
}

TEST_F(PostAreaTest, SquishAndJamAreasAreCreatedOnlyWhenNoneOfTheirFilesExist) {
  struct Kind {
    const char* tag;
    std::uint8_t kind;
    const char* base;
    std::vector<std::string> files;  // the first holds the area's header
  };
  // The first file in each list is damaged in the header case further down.
  const Kind kinds[] = {
      {"SQUISHAREA", kAreaSquish, "sq/base", {"sq/base.sqd", "sq/base.sqi"}},
      // A JAM area opens without its last-read file.
      {"JAMAREA", kAreaJam, "jam/base", {"jam/base.jhr", "jam/base.jdx", "jam/base.jdt"}},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.tag);
    PostArea post(dir_ / "AREAS.LST");
    // The first post creates the base and the second opens it.
    ASSERT_TRUE(Post(post, k.tag, {ShortStr("first")}));
    ASSERT_TRUE(Post(post, k.tag, {ShortStr("second")}));
    auto msgs = AreaMessages(k.kind, dir_ / k.base);
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[1][0], "Birthday list.");
    // The tag has no NET, so MSGID is the only kludge: subject, MSGID, body, tearline and origin
    // make 5 entries.
    ASSERT_EQ(msgs[1].size(), 5u);  // subject, MSGID, body, tearline, origin
    EXPECT_EQ(msgs[1][1].substr(0, 19), "\x01MSGID: 2:111/22.3 ");
    EXPECT_EQ(msgs[1][2], "second");
    EXPECT_EQ(msgs[1][4], " * Origin: Test station");

    // An area that exists but does not open keeps its files and its
    // messages, also on the second try.
    std::vector<std::string> saved;
    // Saved copies let each damage case start again from a good base.
    for (const std::string& f : k.files) saved.push_back(ReadFile(dir_ / f));
    std::vector<std::pair<std::string, int>> damages;  // what, file index
    // There is one case for each missing file and one for a damaged header.
    for (std::size_t i = 0; i < k.files.size(); ++i) damages.emplace_back("missing", static_cast<int>(i));
    damages.emplace_back("damaged header", 0);
    for (const auto& [what, i] : damages) {
      const std::string name = dir_ / k.files[static_cast<std::size_t>(i)];
      if (what == "missing") {
        std::remove(name.c_str());
      } else {
        std::string bytes = saved[0];
        // Overwriting the first two header bytes with X is expected to stop the base from opening
        // while its files remain.
        bytes[0] = 'X';
        bytes[1] = 'X';
        WriteFile(name, bytes);
      }
      std::vector<std::string> before;
      // "-" stands for a file that is absent, so a file that reappears also counts as a change.
      for (const std::string& f : k.files) before.push_back(Exists(dir_ / f) ? ReadFile(dir_ / f) : "-");
      ASSERT_TRUE(post.SelectArea(k.tag));
      EXPECT_FALSE(post.OpenBase()) << what << " " << name;
      // A second call must also leave the files alone, because the remaining files show that the
      // area exists.
      EXPECT_FALSE(post.OpenBase()) << what << " " << name;
      post.ReleaseArea();
      for (std::size_t j = 0; j < k.files.size(); ++j)
        EXPECT_EQ(Exists(dir_ / k.files[j]) ? ReadFile(dir_ / k.files[j]) : "-", before[j])
            << what << " " << name;
      // All files are restored before the next damage case.
      for (std::size_t j = 0; j < k.files.size(); ++j) WriteFile(dir_ / k.files[j], saved[j]);
    }
    EXPECT_EQ(AreaMessages(k.kind, dir_ / k.base).size(), 2u);

    // Held by another program: not opened; opened on the retry once free.
    {
      // While this second instance holds the area open, OpenBase is expected to fail.
      std::unique_ptr<MsgBase> other = NewAreaBase(k.kind);
      ASSERT_TRUE(other->OpenArea(ShortStr(dir_ / k.base)));
      ASSERT_TRUE(post.SelectArea(k.tag));
      EXPECT_FALSE(post.OpenBase());
    }
    // When the block ends the other instance goes away. Retrying OpenBase on the same selection
    // then succeeds without a new SelectArea.
    EXPECT_TRUE(post.OpenBase());
    post.SetHeader(hdr_);
    post.WriteBody(std::vector<ShortStr>{ShortStr("third")});
    post.ReleaseArea();
    msgs = AreaMessages(k.kind, dir_ / k.base);
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_EQ(msgs[2][2], "third");
  }
}

TEST(BodyLines, KeepsLinesAcrossBlocksAndEditsThemInPlace) {
  BodyLines lines;
  std::vector<std::string> expect;
  // Enough 255-byte lines for several blocks, with empty lines among them.
  for (int i = 0; i < 12000; ++i) {
    // Every seventh line is empty, and the others alternate between 255 and 10 bytes. This spreads
    // lines over several blocks.
    std::string l = i % 7 == 0 ? std::string() : std::string(i % 2 ? 255 : 10, 'a' + i % 26);
    lines.Add(l);
    expect.push_back(l);
  }
  // Add keeps at most 255 bytes, so 300 z's are stored as 255.
  lines.Add(std::string(300, 'z'));  // cut to 255
  expect.push_back(std::string(255, 'z'));
  ASSERT_EQ(lines.size(), expect.size());
  std::size_t i = 0;
  for (std::string_view l : lines) EXPECT_EQ(l, expect[i++]) << i;
  EXPECT_EQ(i, expect.size());

  // Without a predicate, EditEach applies the edit to every line.
  lines.EditEach([](ShortStr& l) { l = ShortStr(std::string(l.view().substr(0, 3)) + "!"); });
  i = 0;
  std::size_t bytes = 0;
  for (std::string_view l : lines) {
    EXPECT_EQ(l, expect[i].substr(0, 3) + "!");
    // An empty line edits to "!", which is 1 byte, while the others become 3 + 1 = 4 bytes.
    bytes += expect[i++].substr(0, 3).size() + 1;
  }
  EXPECT_EQ(lines.TextBytes(), bytes);

  std::vector<std::string> drained;
  // Drain passes each line out in order and leaves the list empty.
  lines.Drain([&drained](std::string_view l) { drained.emplace_back(l); });
  ASSERT_EQ(drained.size(), expect.size());
  EXPECT_EQ(drained.front(), expect.front().substr(0, 3) + "!");
  EXPECT_EQ(drained.back(), "zzz!");
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(lines.begin() == lines.end());
  // begin() equals end() on a list that never held a line, as well as on a drained one.
  BodyLines none;
  EXPECT_TRUE(none.begin() == none.end());
}

}  // namespace
