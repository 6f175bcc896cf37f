/*
 * Tests the root message object's text handling and its navigation, as well as read-only access to
 * each file format. A 65536-byte memory stream serves as the open message's text. SetText fills
 * it, and Text or Lines read it back, so tests can check line splitting, kludge lookup and
 * editing, address kludges and origin lines. NumberedBase supplies only MsgExists and HighMsg so
 * that SeekMsg, NextMsg and PrevMsg can be driven over gaps in the numbers. The last test replaces
 * the file stream factory to record each open mode and compares every byte of the area directory
 * before and after a read-only session.
 */
#include "msgbase/msgbase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "msgbase/areakind.h"
#include "msgbase/msgbase_testing.h"
#include "msgbase/msgidserial.h"
#include "tests/testutil.h"

namespace {

using msgtest::Addr;

// A root object with a memory text, as every format has while a message is
// open.
class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test starts with an empty memory text of 65536 bytes, so SetText and the kludge calls
    // have a buffer to work on.
    base_.SetTextBuf(NewMemStream(65536));
  }
  void SetText(const std::string& t) {
    // Seeking to 0 and truncating first leaves no byte of a longer earlier text behind the new
    // one.
    base_.SeekText(0);
    base_.TruncateText();
    base_.WriteText(static_cast<std::uint16_t>(t.size()), t.data());
  }
  std::string Text() {
    std::string t(static_cast<std::size_t>(base_.TextSize()), '\0');
    // The position is saved and restored so that a TextEnd check after Text still sees where the
    // tested operation left it.
    std::int32_t pos = base_.TextPos();
    base_.SeekText(0);
    base_.ReadText(static_cast<std::uint16_t>(t.size()), t.data());
    base_.SeekText(pos);
    return t;
  }
  std::vector<std::string> Lines() { return msgtest::Lines(base_); }
  MsgBase base_;
};

TEST_F(TextTest, ReadLineEndsAtCrCrLfNulOrTheEnd) {
  using V = std::vector<std::string>;
  // ReadLine keeps 255 of the 1023 'c' bytes, and the LF at byte 1024 opens the second chunk, so
  // it must still be taken as part of the CR LF pair.
  std::string chunk_edge = std::string(1023, 'c') + "\r\nz";  // CR ends a 1024-byte chunk
  struct {
    std::string text;
    V lines;
  } cases[] = {
      {"a\rb\r", V{"a", "b"}},
      {"a\r\nb", V{"a", "b"}},
      {std::string("a\0b\r", 4), V{"a", "b"}},
      {"a\n\rb", V{"a\n", "b"}},
      {"\r\r\n\r", V{"", "", ""}},
      {std::string(300, 'x') + "\rnext\r", V{std::string(255, 'x'), "next"}},
      {chunk_edge, V{std::string(255, 'c'), "z"}},
      {"", V{}},
  };
  // In each case every line is read, including a lone LF kept inside a line, and the position then
  // stands at the end; the 300-byte line gives 255 bytes and the rest is skipped up to its CR.
  for (const auto& c : cases) {
    SetText(c.text);
    EXPECT_EQ(Lines(), c.lines);
    EXPECT_TRUE(base_.TextEnd());
  }
  // The position after a CR LF pair split over two chunks is past the LF.
  SetText(chunk_edge);
  base_.SeekText(0);
  std::vector<char> buf(2000);
  // ReadLineZ with room for 2000 bytes keeps all 1023 bytes, whereas ReadLine stops at 255.
  base_.ReadLineZ(buf.data(), 2000);
  EXPECT_EQ(std::string(buf.data()), std::string(1023, 'c'));
  // 1025 is 1023 bytes, plus the CR, plus the LF taken from the next chunk.
  EXPECT_EQ(base_.TextPos(), 1025);
}

TEST_F(TextTest, ReadLineZKeepsMaxLenMinusOneBytes) {
  SetText("abcdef\rg\r");
  base_.SeekText(0);
  char buf[4] = {'#', '#', '#', '#'};
  // With maxLen 4, three bytes and a NUL are stored, but the whole line is still consumed:
  // position 7 is just after "abcdef\r".
  base_.ReadLineZ(buf, 4);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(base_.TextPos(), 7);
  // maxLen 1 stores only the NUL and still consumes "g\r", which reaches the end at 9.
  base_.ReadLineZ(buf, 1);
  EXPECT_STREQ(buf, "");
  EXPECT_TRUE(base_.TextEnd());
}

TEST_F(TextTest, KludgeEnd) {
  struct {
    std::string text;
    std::int32_t end;
  } cases[] = {
      {"Hello\r\x01X\rWorld\r", 9},
      {"body\rmore\r", 10},
      {"", 0},
      {"\x01" "A\r\x01" "B\r", 6},
      {"\x01" "A\rbody\r\x01" "C\rmore\r", 3},
      {"\r\x01" "A\r\rbody\r", 4},
  };
  // The cases show the offset just after the first run of kludge lines wherever it starts: 6 + 3 =
  // 9 after "Hello\r\x01X\r", or 1 + 3 = 4 after an empty line. With no kludge line at all the
  // offset is the text's size, and with an empty text it is 0.
  for (const auto& c : cases) {
    SetText(c.text);
    EXPECT_EQ(base_.KludgeEnd(), c.end) << c.text;
  }
}

TEST_F(TextTest, KludgeEditing) {
  struct {
    std::string text;
    const char* op;  // "add", "set", "del"
    std::string name, line;
    std::string result;
  } cases[] = {
      // Added after the leading kludges, or at the end of a text without any.
      {"Hi\r", "add", "", "\x01K", "Hi\r\x01K\r"},
      {"\x01" "A\rbody\r", "add", "", "\x01K", "\x01" "A\r\x01K\rbody\r"},
      {"", "add", "", "\x01K", "\x01K\r"},
      // Replaced in place, shorter or longer, nothing of the old line left.
      {"\x01" "A\r\x01MSGID: 1:2/3 abcdef01\rbody\r", "set", "\x01MSGID:", "\x01MSGID: x",
       "\x01" "A\r\x01MSGID: x\rbody\r"},
      {"\x01TOPT 1\rbody\r", "set", "\x01TOPT", "\x01TOPT 12345", "\x01TOPT 12345\rbody\r"},
      // The key is compared case-sensitively at the start of a line.
      {"\x01msgid: a\rbody\r", "set", "\x01MSGID:", "\x01MSGID: b",
       "\x01msgid: a\r\x01MSGID: b\rbody\r"},
      {"\x01" "A\r\x01" "B\rbody\r", "del", "\x01" "A", "", "\x01" "B\rbody\r"},
      {"\x01" "A\rbody\r", "del", "\x01Z", "", "\x01" "A\rbody\r"},
      // The first matching line is the one changed, even in the body.
      {"body\r\x01" "A 1\r\x01" "A 2\r", "del", "\x01" "A", "", "body\r\x01" "A 2\r"},
  };
  for (const auto& c : cases) {
    SetText(c.text);
    std::string op = c.op;
    // For add the name is unused and for del the line is unused. A set with no matching line
    // inserts at the kludge end, as add does.
    if (op == "add") base_.AddKludge(c.line);
    if (op == "set") base_.SetKludge(c.name, c.line);
    if (op == "del") base_.DeleteKludge(c.name);
    EXPECT_EQ(Text(), c.result) << c.text;
    EXPECT_TRUE(base_.TextEnd()) << c.text;  // body lines written next follow
  }
}

TEST_F(TextTest, GetKludgeLimits) {
  // The line is 1 + 5 + 295 = 301 bytes long, and GetKludge returns only its first 254.
  std::string long_line = "\x01" "LONG " + std::string(295, 'L');
  SetText("\x01" "A one\r" + long_line + "\rbody\r");
  ShortStr line;
  EXPECT_TRUE(base_.GetKludge("\x01LONG", line));
  EXPECT_EQ(line, long_line.substr(0, 254));
  EXPECT_TRUE(base_.GetKludge("\x01" "A", line));
  EXPECT_EQ(line, "\x01" "A one");
  EXPECT_FALSE(base_.GetKludge("\x01NONE", line));
  // A lookup leaves the position at the end, whether or not the key was found.
  EXPECT_TRUE(base_.TextEnd());
  // An empty text reads no line: the result is empty, not stale stack bytes.
  SetText("");
  line = "stale";
  EXPECT_FALSE(base_.GetKludge("\x01" "A", line));
  EXPECT_EQ(line, "");
}

TEST_F(TextTest, AddressKludgesOfANetmail) {
  // Under the netmail flag with point addresses, MSGID gets the full origin. INTL gets destination
  // then origin as zone:net/node, and FMPT and TOPT carry the two points, all ahead of the body.
  base_.SetAreaFlag(kAreaNetmail, true);
  base_.SetOrigAddr(Addr(2, 111, 22, 3), true);
  base_.SetDestAddr(Addr(1, 444, 55, 6));
  base_.WriteLine("Body");
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].substr(0, 19), "\x01MSGID: 2:111/22.3 ");
  // 27 bytes are the 19-byte prefix plus an 8-character serial.
  EXPECT_EQ(lines[0].size(), 27u);
  EXPECT_EQ(lines[1], "\x01INTL 1:444/55 2:111/22");
  EXPECT_EQ(lines[2], "\x01" "FMPT 3");
  EXPECT_EQ(lines[3], "\x01TOPT 6");
  EXPECT_EQ(lines[4], "Body");

  FtnAddress orig = Addr(9, 9, 9, 9), dest = Addr(9, 9, 9, 9);
  base_.GetAddrs(orig, dest);
  EXPECT_EQ(orig, Addr(2, 111, 22, 3));
  EXPECT_EQ(dest, Addr(1, 444, 55, 6));

  // Back to node addresses: the point lines go, the serial stays.
  std::string serial = lines[0].substr(19);
  // newMsgId false keeps the serial, and point 0 on both sides removes FMPT and TOPT.
  base_.SetOrigAddr(Addr(2, 111, 23, 0), false);
  base_.SetDestAddr(Addr(1, 444, 56, 0));
  lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "\x01MSGID: 2:111/23 " + serial);
  EXPECT_EQ(lines[1], "\x01INTL 1:444/56 2:111/23");
  EXPECT_EQ(lines[2], "Body");
}

TEST_F(TextTest, AddressKludgesOfAnEchomail) {
  // Kind 1 is echomail, and only the MSGID line is written; no INTL, FMPT or TOPT appears.
  base_.SetAreaKind(1);
  base_.SetOrigAddr(Addr(2, 111, 22, 3), true);
  base_.SetDestAddr(Addr(1, 444, 55, 6));
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 19), "\x01MSGID: 2:111/22.3 ");
}

TEST_F(TextTest, MsgIdSerialKeptOrRenewed) {
  SetText("\x01MSGID: 1:2/3 abcdef01\rBody\r");
  base_.SetOrigAddr(Addr(2, 5020, 1, 0), false);
  // With newMsgId false only the address part is replaced and serial abcdef01 is kept.
  EXPECT_EQ(Text(), "\x01MSGID: 2:5020/1 abcdef01\rBody\r");
  base_.SetOrigAddr(Addr(2, 5020, 1, 0), true);
  // With true the serial becomes LastMsgIdSerial in hex.
  EXPECT_EQ(Lines()[0], "\x01MSGID: 2:5020/1 " + HexStr32(LastMsgIdSerial).str());
  // A MSGID line without a serial gets a new one.
  SetText("\x01MSGID: 1:2/3\rBody\r");
  base_.SetOrigAddr(Addr(2, 5020, 1, 0), false);
  EXPECT_EQ(Lines()[0], "\x01MSGID: 2:5020/1 " + HexStr32(LastMsgIdSerial).str());
}

TEST_F(TextTest, AddressesFromKludgeLines) {
  struct {
    std::string text;
    FtnAddress orig, dest;
  } cases[] = {
      // Header values the lines do not touch are kept.
      {"Body\r", Addr(7, 7, 7, 7), Addr(8, 8, 8, 8)},
      {"\x01MSGID: 3:111/22.4 1234abcd\r", Addr(3, 111, 22, 4), Addr(8, 8, 8, 8)},
      // INTL gives zone, net and node and keeps the points.
      {"\x01INTL 1:2/3 4:5/6\r", Addr(4, 5, 6, 7), Addr(1, 2, 3, 8)},
      {"\x01INTL 1:2/3 4:5/6\r\x01" "FMPT 9\r\x01TOPT 10\r", Addr(4, 5, 6, 9), Addr(1, 2, 3, 10)},
      // A later line overrides an earlier one.
      {"\x01MSGID: 3:111/22.4 x\r\x01INTL 1:2/3 4:5/6\r", Addr(4, 5, 6, 4), Addr(1, 2, 3, 8)},
      // Ordinary lines are not read, wherever they stand.
      {"Body\rINTL 1:2/3 4:5/6\r\x01TOPT 3\r", Addr(7, 7, 7, 7), Addr(8, 8, 8, 3)},
      // A MSGID that is no network address changes nothing.
      {"\x01MSGID: <1@host.example> 1\r", Addr(7, 7, 7, 7), Addr(8, 8, 8, 8)},
  };
  for (const auto& c : cases) {
    SetText(c.text);
    FtnAddress orig = Addr(7, 7, 7, 7), dest = Addr(8, 8, 8, 8);
    base_.GetAddrs(orig, dest);
    EXPECT_EQ(AddrToStr4D(orig), AddrToStr4D(c.orig)) << c.text;
    EXPECT_EQ(AddrToStr4D(dest), AddrToStr4D(c.dest)) << c.text;
    // GetOrigAddr and GetDestAddr called alone must agree with GetAddrs on the same text.
    FtnAddress o2 = Addr(7, 7, 7, 7), d2 = Addr(8, 8, 8, 8);
    base_.GetOrigAddr(o2);
    base_.GetDestAddr(d2);
    EXPECT_EQ(o2, orig);
    EXPECT_EQ(d2, dest);
  }
}

TEST_F(TextTest, OriginLineFitsIn79Characters) {
  base_.WriteOrigin("Station", Addr(2, 5020, 1042, 70));
  // " * Origin: " is 11 bytes and " (2:5020/1042.70)" is 17, so 51 of the 100 'S' bytes are kept:
  // 11 + 51 + 17 = 79.
  base_.WriteOrigin(std::string(100, 'S'), Addr(2, 5020, 1042, 70));
  std::vector<std::string> lines = Lines();
  EXPECT_EQ(lines[0], " * Origin: Station (2:5020/1042.70)");
  EXPECT_EQ(lines[1].size(), 79u);
  EXPECT_EQ(lines[1].substr(lines[1].size() - 18), "S (2:5020/1042.70)");
}

TEST(AreaFlagTest, FlagsAndKinds) {
  MsgBase b;
  b.SetAreaFlag(1, true);
  // Flags are bit masks, and TestAreaFlag is true only when every bit of the mask is set: 3 needs
  // both 1 and 2.
  EXPECT_FALSE(b.TestAreaFlag(3));
  b.SetAreaFlag(2, true);
  EXPECT_TRUE(b.TestAreaFlag(3));
  b.SetAreaFlag(1, false);
  EXPECT_FALSE(b.TestAreaFlag(1));
  EXPECT_TRUE(b.TestAreaFlag(2));
  // Kinds 0, 1 and 2 each set exactly one of the netmail, echomail and local flags and clear the
  // other two.
  for (int kind : {0, 1, 2}) {
    b.SetAreaKind(kind);
    EXPECT_EQ(b.TestAreaFlag(kAreaNetmail), kind == 0);
    EXPECT_EQ(b.TestAreaFlag(kAreaEchomail), kind == 1);
    EXPECT_EQ(b.TestAreaFlag(kAreaLocal), kind == 2);
  }
}

// The least a format supplies for the root's navigation.
class NumberedBase : public MsgBase {
 public:
  explicit NumberedBase(std::set<std::int32_t> nums) : nums_(std::move(nums)) {}
  bool MsgExists(std::int32_t n) override { return nums_.count(n) != 0; }
  // An empty set gives 0 as the highest number.
  std::int32_t HighMsg() override { return nums_.empty() ? 0 : *nums_.rbegin(); }

 private:
  std::set<std::int32_t> nums_;
};

TEST(NavigationTest, WalksOverHoles) {
  NumberedBase b({3, 7});
  // SeekMsg lands on the first existing number at or above its argument: 1 gives 3 and 4 gives 7.
  b.SeekMsg(1);
  EXPECT_EQ(b.CurrentMsg(), 3);
  b.NextMsg();
  EXPECT_EQ(b.CurrentMsg(), 7);
  b.NextMsg();
  EXPECT_FALSE(b.MsgFound());
  b.SeekMsg(4);
  EXPECT_EQ(b.CurrentMsg(), 7);
  b.PrevMsg();
  EXPECT_EQ(b.CurrentMsg(), 3);
  // Stepping back from the lowest message gives 0.
  b.PrevMsg();
  EXPECT_EQ(b.CurrentMsg(), 0);
  b.SeekMsg(8);
  EXPECT_FALSE(b.MsgFound());
  // From INT32_MAX, NextMsg gives 0.
  b.SetCurrent(INT32_MAX);
  b.NextMsg();
  EXPECT_EQ(b.CurrentMsg(), 0);
  NumberedBase empty({});
  empty.SeekMsg(1);
  EXPECT_FALSE(empty.MsgFound());
}

TEST(LineReaderTest, ReadsAStreamItDoesNotOwn) {
  std::unique_ptr<MsgStream> s = NewMemStream(65536);
  s->Write("one\rtwo\r", 8);
  s->Seek(0);
  {
    // The reader is built over a stream pointer and reads from it; the size check after the scope
    // shows its destruction leaves the stream open.
    MsgBase reader(s.get());
    ShortStr line;
    reader.ReadLine(line);
    EXPECT_EQ(line, "one");
    reader.ReadLine(line);
    EXPECT_EQ(line, "two");
    EXPECT_TRUE(reader.TextEnd());
  }
  EXPECT_EQ(s->GetSize(), 8);  // still alive
}

// The number of calls to the OnStreamClose hook in this test.
int g_closed = 0;

TEST(TextBufTest, ReplacingTheTextDestroysTheOldOne) {
  g_closed = 0;
  OnStreamClose = [](MsgStream*) { ++g_closed; };
  {
    MsgBase b;
    b.SetTextBuf(NewMemStream(65536));
    // Each replaced text is closed: the second SetTextBuf closes the first stream, nullptr closes
    // the second, and the destructor closes the third.
    b.SetTextBuf(NewMemStream(65536));
    EXPECT_EQ(g_closed, 1);
    b.SetTextBuf(nullptr);
    EXPECT_EQ(g_closed, 2);
    EXPECT_EQ(b.GetTextBuf(), nullptr);
    b.SetTextBuf(NewMemStream(65536));
  }
  EXPECT_EQ(g_closed, 3);
  // The hook is reset to a no-op so that later tests count nothing.
  OnStreamClose = [](MsgStream*) {};
}

TEST(AbstractTest, OperationsOfTheFormatsEndTheRunWith217) {
  MsgBase b;
  // Each operation left to the formats ends a plain MsgBase's process with exit code 217, which
  // EXPECT_EXIT observes in a child process.
  EXPECT_EXIT(b.OpenArea("x"), ::testing::ExitedWithCode(217), "");
  EXPECT_EXIT(b.OpenMsg(), ::testing::ExitedWithCode(217), "");
  EXPECT_EXIT(b.SeekMsg(1), ::testing::ExitedWithCode(217), "");  // needs HighMsg
  EXPECT_EXIT(b.SetAttr(1, true), ::testing::ExitedWithCode(217), "");
  EXPECT_EXIT(b.GetLastRead(0), ::testing::ExitedWithCode(217), "");
}

// Every file under `dir` with its bytes.
std::map<std::string, std::string> FilesUnder(const std::string& dir) {
  std::map<std::string, std::string> files;
  // Mapping each path to its bytes lets one == comparison catch any changed, added or removed
  // file.
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files[e.path().string()] = testutil::ReadFile(e.path().string());
  return files;
}

// The modes the message bases open files in, while the test looks.
std::vector<std::int32_t> g_modes;
// Every requested mode is recorded before an invalid one is refused with nullptr, as the normal
// factory does.
std::unique_ptr<MsgStream> RecordMode(std::string_view name, std::int32_t mode) {
  g_modes.push_back(mode);
  if (!FileMsgStream::ValidMode(mode)) return nullptr;
  return std::make_unique<FileMsgStream>(name, mode);
}

// An area opened read only is walked and read like any other, but every
// file is opened for reading and every store is refused: no byte of the
// area changes and no file is added.
TEST(ReadOnlyArea, ReadsAndWritesNothing) {
  for (std::uint8_t kind : {kAreaMsgDir, kAreaSquish, kAreaJam}) {
    SCOPED_TRACE(static_cast<int>(kind));
    testutil::TempDir dir;
    // A MsgDir area is the directory itself; Squish and Jam get base name "base" inside it.
    const ShortStr path(dir / (kind == kAreaMsgDir ? "area" : "area/base"));
    {
      // A writable base first stores two echomail messages, from Ivan and from Petr.
      const std::unique_ptr<MsgBase> b = NewAreaBase(kind);
      ASSERT_TRUE(b->CreateArea(path));
      for (const char* from : {"Ivan", "Petr"}) {
        ASSERT_TRUE(b->CreateMsg());
        b->SetAreaFlag(kAreaEchomail, true);
        b->SetFrom(ShortStr(from));
        b->SetTo(ShortStr("All"));
        b->WriteLine(ShortStr("Hello"));
        ASSERT_TRUE(b->WriteMsg());
        b->CloseMsg();
      }
      b->CloseArea();
    }
    const auto before = FilesUnder(dir.path());
    g_modes.clear();
    const NewFileStreamFn saved = NewFileStream;
    NewFileStream = RecordMode;
    {
      const std::unique_ptr<MsgBase> b = NewAreaBase(kind);
      // SetReadOnly comes before OpenArea, so the files are opened for reading from the start.
      b->SetReadOnly(true);
      ASSERT_TRUE(b->OpenArea(path));
      EXPECT_EQ(b->MsgCount(), 2);
      std::vector<std::string> from;
      for (b->SeekMsg(1); b->MsgFound(); b->NextMsg()) {
        ASSERT_TRUE(b->OpenMsg());
        ShortStr s;
        b->GetFrom(s);
        from.push_back(s.str());
        // Header writes are refused on a read-only area.
        EXPECT_FALSE(b->WriteMsgHeader());
        b->CloseMsg();
      }
      EXPECT_EQ(from, (std::vector<std::string>{"Ivan", "Petr"}));
      b->SeekMsg(1);
      EXPECT_FALSE(b->DeleteMsg());
      EXPECT_FALSE(b->CreateMsg());
      // SetLastRead returns without writing; the file comparison at the end shows that no
      // last-read file was created.
      b->SetLastRead(0, 2);
      b->CloseArea();
    }
    NewFileStream = saved;
    EXPECT_FALSE(g_modes.empty());
    // Only the low 8 bits of each mode are compared with kStreamRead.
    for (std::int32_t mode : g_modes) EXPECT_EQ(mode & 0xFF, kStreamRead) << mode;
    EXPECT_TRUE(FilesUnder(dir.path()) == before);
  }
}

}  // namespace
