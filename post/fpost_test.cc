#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "msgbase/msgbase.h"
#include "msgbase/squish.h"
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
  void SetUp() override {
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
    hdr_.FromAddr = "2:111/22.3";
    hdr_.ToName = "All";
    hdr_.ToAddr = "2:444/55.6";
    hdr_.Subject = "Birthday list.";
    hdr_.Tearline = "Morvelt";
    hdr_.Origin = "Test station";
    hdr_.Flags = "LOC";
  }

  // One message, the way the commands post it; false when the area was not
  // chosen or did not open.
  bool Post(PostArea& post, const std::string& tag, const std::vector<ShortStr>& body) {
    if (!post.SelectArea(tag) || !post.OpenBase()) return false;
    post.SetHeader(hdr_);
    post.WriteBody(body);
    post.ReleaseArea();
    return true;
  }

  TempDir dir_;
  PostHeader hdr_;
};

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
    StoredMsg m = ReadStoredMsg(dir_ / (std::string(c.dir) + "/1.msg"));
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
    ASSERT_EQ(k[0].size(), std::string("MSGID: 2:111/22.3 ").size() + 8);
    EXPECT_EQ(k[0].substr(0, 18), "MSGID: 2:111/22.3 ");
    if (c.netmail) {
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

TEST_F(PostAreaTest, TagIsTrimmedAndMissingDirectoryIsCreated) {
  PostArea post(dir_ / "AREAS.LST");
  ASSERT_TRUE(post.SelectArea("  deep  "));
  EXPECT_EQ(post.AreaTag().str(), "deep");
  EXPECT_EQ(post.Area().Name.str(), "DEEP");
  ASSERT_TRUE(post.OpenBase());
  post.SetHeader(hdr_);
  post.WriteBody(std::vector<ShortStr>{ShortStr("x")});
  post.ReleaseArea();
  EXPECT_TRUE(ReadStoredMsg(dir_ / "a/b/c/1.msg").ok);
  ASSERT_TRUE(Post(post, "DEEP", {ShortStr("y")}));
  EXPECT_EQ(ReadStoredMsg(dir_ / "a/b/c/2.msg").Body().front(), "y");
}

TEST_F(PostAreaTest, AddressesAreReadOntoZeroAndOriginIsNotCut) {
  hdr_.FromAddr = "111/22";   // no zone: stays 0
  hdr_.ToAddr = "nobody";     // no address at all: 0:0/0.0
  hdr_.Origin = ShortStr(std::string(200, 'o'));
  hdr_.Flags = "";
  PostArea post(dir_ / "AREAS.LST");
  ASSERT_TRUE(Post(post, "NETMAIL", {}));
  StoredMsg m = ReadStoredMsg(dir_ / "net/1.msg");
  std::vector<std::string> k = m.Kludges();
  ASSERT_EQ(k.size(), 2u);
  EXPECT_EQ(k[0].substr(0, 15), "MSGID: 0:111/22");
  EXPECT_EQ(k[1].substr(0, 11), "INTL 0:0/0 ");
  EXPECT_EQ(m.attr, 0);
  EXPECT_EQ(m.Body().back(), " * Origin: " + std::string(200, 'o'));
}

TEST_F(PostAreaTest, TextAreaHoldsTheLastBodyOnly) {
  PostArea post(dir_ / "AREAS.LST");
  ASSERT_TRUE(Post(post, "TEXT", {ShortStr("first"), ShortStr("message")}));
  ASSERT_TRUE(Post(post, "text", {ShortStr("second")}));
  EXPECT_EQ(ReadFile(dir_ / "area.txt"), "second\r\n");
}

TEST_F(PostAreaTest, AreasThatCannotOpenReportFalse) {
  PostArea post(dir_ / "AREAS.LST");
  EXPECT_FALSE(post.OpenBase());  // nothing chosen yet
  EXPECT_FALSE(post.SelectArea("NOSUCH"));
  EXPECT_FALSE(post.OpenBase());
  EXPECT_FALSE(post.SelectArea("WEIRD"));  // unknown kind: not usable
  EXPECT_FALSE(post.OpenBase());
  // A failed choice drops the area chosen before.
  ASSERT_TRUE(post.SelectArea("PEOPLE.ECHO"));
  EXPECT_FALSE(post.SelectArea("NOSUCH"));
  EXPECT_FALSE(post.OpenBase());
}

TEST_F(PostAreaTest, FailedCreateWritesWarningAndNoMessage) {
  WriteFile(dir_ / "afile", "a plain file where the area's directory should go");
  PostArea post(dir_ / "AREAS.LST");
  ASSERT_TRUE(post.SelectArea("BLOCKED"));
  ASSERT_TRUE(post.OpenBase());  // a *.MSG area always "creates"
  testing::internal::CaptureStdout();
  post.SetHeader(hdr_);
  post.WriteBody(std::vector<ShortStr>{ShortStr("body")});
  post.ReleaseArea();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "warning : [FPOST] prog can't create new message.\n");
  EXPECT_FALSE(Exists(dir_ / "afile/sub"));
}

// The messages of a Squish area as subject and text lines, read through the
// area's own class.
std::vector<std::vector<std::string>> SquishMessages(const std::string& path) {
  std::vector<std::vector<std::string>> msgs;
  SquishBase base;
  if (!base.OpenArea(ShortStr(path))) return msgs;
  for (base.SeekMsg(1); base.MsgFound(); base.NextMsg()) {
    if (!base.OpenMsg()) break;
    ShortStr subject, line;
    base.GetSubject(subject);
    std::vector<std::string> m{subject.str()};
    base.SeekText(0);
    while (!base.TextEnd()) {
      base.ReadLine(line);
      m.push_back(line.str());
    }
    base.CloseMsg();
    msgs.push_back(m);
  }
  return msgs;
}

TEST_F(PostAreaTest, SquishAreaIsCreatedOnlyWhenNoneOfItsFilesExist) {
  PostArea post(dir_ / "AREAS.LST");
  ASSERT_TRUE(Post(post, "SQUISHAREA", {ShortStr("first")}));
  ASSERT_TRUE(Post(post, "SQUISHAREA", {ShortStr("second")}));
  auto msgs = SquishMessages(dir_ / "sq/base");
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[1][0], "Birthday list.");
  ASSERT_EQ(msgs[1].size(), 5u);  // subject, MSGID, body, tearline, origin
  EXPECT_EQ(msgs[1][1].substr(0, 19), "\x01MSGID: 2:111/22.3 ");
  EXPECT_EQ(msgs[1][2], "second");
  EXPECT_EQ(msgs[1][4], " * Origin: Test station");

  // An area that exists but does not open keeps its files and its
  // messages; it opens again once it is whole.
  const std::string sqd = dir_ / "sq/base.sqd", sqi = dir_ / "sq/base.sqi";
  const std::string data = ReadFile(sqd), index = ReadFile(sqi);
  struct Damage {
    const char* what;
    void (*apply)(const std::string& sqd, const std::string& sqi);
  };
  const Damage damages[] = {
      {"index missing", [](const std::string&, const std::string& i) { std::remove(i.c_str()); }},
      {"data missing", [](const std::string& d, const std::string&) { std::remove(d.c_str()); }},
      {"header damaged",
       [](const std::string& d, const std::string&) {
         std::string bytes = ReadFile(d);
         bytes[0] = 'X';
         bytes[1] = 'X';
         WriteFile(d, bytes);
       }},
  };
  for (const Damage& d : damages) {
    d.apply(sqd, sqi);
    const std::string data_before = Exists(sqd) ? ReadFile(sqd) : "";
    const std::string index_before = Exists(sqi) ? ReadFile(sqi) : "";
    ASSERT_TRUE(post.SelectArea("SQUISHAREA"));
    EXPECT_FALSE(post.OpenBase()) << d.what;
    EXPECT_FALSE(post.OpenBase()) << d.what;  // the retry does not create it either
    post.ReleaseArea();
    EXPECT_EQ(Exists(sqd) ? ReadFile(sqd) : "", data_before) << d.what;
    EXPECT_EQ(Exists(sqi) ? ReadFile(sqi) : "", index_before) << d.what;
    WriteFile(sqd, data);
    WriteFile(sqi, index);
  }
  EXPECT_EQ(SquishMessages(dir_ / "sq/base").size(), 2u);

  // Held by another program: not opened, and opened on the retry once it
  // is free.
  {
    SquishBase other;
    ASSERT_TRUE(other.OpenArea(ShortStr(dir_ / "sq/base")));
    ASSERT_TRUE(post.SelectArea("SQUISHAREA"));
    EXPECT_FALSE(post.OpenBase());
  }
  EXPECT_TRUE(post.OpenBase());
  post.SetHeader(hdr_);
  post.WriteBody(std::vector<ShortStr>{ShortStr("third")});
  post.ReleaseArea();
  msgs = SquishMessages(dir_ / "sq/base");
  ASSERT_EQ(msgs.size(), 3u);
  EXPECT_EQ(msgs[2][2], "third");
}

TEST(BodyLines, KeepsLinesAcrossBlocksAndEditsThemInPlace) {
  BodyLines lines;
  std::vector<std::string> expect;
  // Enough 255-byte lines for several blocks, with empty lines among them.
  for (int i = 0; i < 12000; ++i) {
    std::string l = i % 7 == 0 ? std::string() : std::string(i % 2 ? 255 : 10, 'a' + i % 26);
    lines.Add(l);
    expect.push_back(l);
  }
  lines.Add(std::string(300, 'z'));  // cut to 255
  expect.push_back(std::string(255, 'z'));
  ASSERT_EQ(lines.size(), expect.size());
  std::size_t i = 0;
  for (std::string_view l : lines) EXPECT_EQ(l, expect[i++]) << i;
  EXPECT_EQ(i, expect.size());

  lines.EditEach([](ShortStr& l) { l = ShortStr(std::string(l.view().substr(0, 3)) + "!"); });
  i = 0;
  std::size_t bytes = 0;
  for (std::string_view l : lines) {
    EXPECT_EQ(l, expect[i].substr(0, 3) + "!");
    bytes += expect[i++].substr(0, 3).size() + 1;
  }
  EXPECT_EQ(lines.TextBytes(), bytes);
  BodyLines none;
  EXPECT_TRUE(none.begin() == none.end());
}

}  // namespace
