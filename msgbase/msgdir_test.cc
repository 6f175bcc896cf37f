/*
 * Runs MsgDirBase against real directories: each test writes message files the way another program
 * would, opens the area, and checks numbering, header bytes, text reading, addresses, attribute
 * bits, last-read records and failure handling against what is left on disk. StoredMsg builds raw
 * files at the header offsets, so reads are checked against known bytes, and Names lists a
 * directory in one letter case, so tests can compare whole directory contents. The fixture gives
 * each test its own temporary directory, so files from one test never reach another.
 */
#include "msgbase/msgdir.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "msgbase/msgbase_testing.h"
#include "msgbase/msgidserial.h"
#include "tests/testutil.h"
#include "text/littleendian.h"

namespace {

using msgtest::Addr;
using msgtest::Date;
using msgtest::Lines;

namespace fs = std::filesystem;

// Header numbers are stored low byte first; reading them as words lets the checks below compare
// values instead of byte pairs.
std::uint16_t Word(const std::string& b, std::size_t off) {
  return LE16At(b, off);
}

// A stored message as another program writes it: header fields at their
// offsets, then the text and a NUL.
std::string StoredMsg(const std::string& from, const std::string& to, const std::string& subject,
                      int orig_net, int orig_node, int dest_net, int dest_node, int attr,
                      const std::string& text) {
  // Every field not written below stays zero, so each text field ends in a NUL unless its string
  // fills the whole width.
  std::string h(190, '\0');
  h.replace(0, from.size(), from);
  h.replace(36, to.size(), to);
  h.replace(72, subject.size(), subject);
  // The date text is 19 characters in a 20-byte field, so byte 163 stays NUL.
  h.replace(144, 19, "07 Nov 00  12:34:56");
  // The cast keeps only the low 16 bits of v, stored low byte first.
  auto put = [&](std::size_t off, int v) {
    SetLE16At(h, off, static_cast<std::uint16_t>(v));
  };
  put(166, dest_node);
  put(168, orig_node);
  put(172, orig_net);
  put(174, dest_net);
  put(186, attr);
  // The text follows the header directly and ends in one NUL, so an empty text gives a 191-byte
  // file.
  return h + text + std::string(1, '\0');
}

// directory_iterator gives no fixed order, so the names are sorted before any comparison.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> out;
  // The expected lists below are all lower case although new files are named "N.MSG" on Win32, so
  // each name goes through testutil::CaseBlind first.
  for (const auto& e : fs::directory_iterator(dir))
    out.push_back(testutil::CaseBlind(e.path().filename().string()));
  std::sort(out.begin(), out.end());
  return out;
}

class MsgDirTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) { return dir_ / name; }
  testutil::TempDir dir_;
};

// Of these names only 1, 2 and 10 count as messages: README.TXT, 0, ABC and -4 give no number, and
// 5.msg is a directory, so HighMsg is 10 and MsgCount is 3.
TEST_F(MsgDirTest, ScanNumbersAndNavigation) {
  for (const char* n : {"1.MSG", "2.msg", "10.MSG", "README.TXT", "0.MSG", "ABC.MSG", "-4.msg"})
    testutil::WriteFile(Path(n), "");
  fs::create_directory(Path("5.msg"));
  MsgDirBase b;
  ASSERT_TRUE(b.OpenArea(dir_.path()));
  EXPECT_TRUE(b.IsOpen());
  EXPECT_EQ(b.HighMsg(), 10);
  EXPECT_EQ(b.MsgCount(), 3);
  std::vector<int> seen;
  // NextMsg goes from 2 straight to 10, skipping the numbers that have no file.
  for (b.SeekMsg(1); b.MsgFound(); b.NextMsg()) seen.push_back(b.CurrentMsg());
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 10}));
  b.SetCurrent(10);
  // PrevMsg from 10 lands on 2, again skipping the gap.
  b.PrevMsg();
  EXPECT_EQ(b.CurrentMsg(), 2);
  // The new message takes HighMsg + 1, so 11, and its uid is the same number.
  ASSERT_TRUE(b.CreateMsg());
  EXPECT_EQ(b.CurrentMsg(), 11);
  EXPECT_EQ(b.GetMsgUid(), 11);
  ASSERT_TRUE(b.WriteMsg());
  ASSERT_TRUE(b.CloseMsg());
  EXPECT_TRUE(testutil::Exists(Path("11.msg")));  // lower case on POSIX
  EXPECT_EQ(b.MsgCount(), 4);
  EXPECT_TRUE(b.MsgExists(11));
  // The path needs no separator and is kept with one.
  EXPECT_EQ(b.GetBasePath(), dir_.path() + "\\");
  b.CloseArea();
  EXPECT_FALSE(b.IsOpen());
  // CloseArea clears the base path along with the open state.
  EXPECT_EQ(b.GetBasePath(), "");
}

// Tossers keep 1.msg as an area's high-water mark and never export it, so
// a new message never takes number 1; above that it takes the next number
// after the highest.
TEST_F(MsgDirTest, NewMessagesNeverTakeNumberOne) {
  // present lists the files made before opening; created lists the numbers three CreateMsg calls
  // must give. An empty area, one with only 1.msg, and one whose files give no number all start at
  // 2; with 10.msg present the count goes on from 11.
  struct {
    std::vector<std::string> present;
    std::vector<int> created;  // by three CreateMsg calls in a row
  } cases[] = {
      {{}, {2, 3, 4}},
      {{"1.msg"}, {2, 3, 4}},
      {{"0.msg", "README.TXT"}, {2, 3, 4}},
      {{"1.msg", "2.msg", "10.msg"}, {11, 12, 13}},
  };
  int i = 0;
  for (const auto& c : cases) {
    // Each case gets its own subdirectory so the areas share no files.
    std::string area = Path("area" + std::to_string(i++));
    fs::create_directory(area);
    for (const std::string& n : c.present) testutil::WriteFile(area + "/" + n, "");
    // want starts as the files already present and gains the name of each stored message; the
    // final comparison shows no temporary or extra file is left behind.
    std::vector<std::string> want = Names(area);
    MsgDirBase b;
    ASSERT_TRUE(b.OpenArea(area));
    std::vector<int> got;
    // Each CreateMsg follows the previous WriteMsg without a CloseMsg in between; only the last
    // message is closed, after the loop.
    for (int k = 0; k < 3; ++k) {
      ASSERT_TRUE(b.CreateMsg());
      got.push_back(b.CurrentMsg());
      b.WriteLine("x");
      ASSERT_TRUE(b.WriteMsg());
      want.push_back(std::to_string(b.CurrentMsg()) + ".msg");
    }
    ASSERT_TRUE(b.CloseMsg());
    EXPECT_EQ(got, c.created) << area;
    // HighMsg follows the newest stored message.
    EXPECT_EQ(b.HighMsg(), c.created.back()) << area;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Names(area), want) << area;
  }
}

// "1.msg" and "01.MSG" both give number 1: MsgCount counts two files while HighMsg is still 1.
TEST_F(MsgDirTest, TwoNamesOfOneNumberCountTwice) {
  testutil::WriteFile(Path("1.msg"), "");
  testutil::WriteFile(Path("01.MSG"), "");
  MsgDirBase b;
  ASSERT_TRUE(b.OpenArea(dir_.path()));
  EXPECT_EQ(b.MsgCount(), 2);
  EXPECT_EQ(b.HighMsg(), 1);
}

TEST_F(MsgDirTest, HeaderLayoutByteByByte) {
  MsgDirBase b;
  ASSERT_TRUE(b.OpenArea(dir_.path()));
  ASSERT_TRUE(b.CreateMsg());
  b.SetAreaFlag(kAreaNetmail, true);
  // With the netmail flag and newMsgId true, this call adds the MSGID, INTL and FMPT lines checked
  // in the stored text below.
  b.SetOrigAddr(Addr(2, 5020, 1042, 70), true);
  b.SetFrom("Birthday Robot");
  b.SetDestAddr(Addr(2, 463, 68, 0));
  b.SetTo("Ivan Petrov");
  b.SetSubject("Happy birthday!");
  b.SetDateWritten(Date(2000, 11, 7, 12, 34, 56));
  b.SetDateArrived(Date(2001, 1, 2, 3, 4, 6));
  b.SetAttr(MsgAttr::Private, true);
  b.SetAttr(MsgAttr::Local, true);
  b.SetAttr(MsgAttr::FileRequest, true);
  b.WriteLine("Hi");
  ASSERT_TRUE(b.WriteMsg());
  ASSERT_TRUE(b.CloseMsg());

  std::string f = testutil::ReadFile(Path("2.msg"));
  ASSERT_GT(f.size(), 190u);
  // Text fields are padded with NULs to their full width, so 14 name bytes are followed by 22
  // zeros to make 36.
  EXPECT_EQ(f.substr(0, 36), "Birthday Robot" + std::string(22, '\0'));
  EXPECT_EQ(f.substr(36, 36), "Ivan Petrov" + std::string(25, '\0'));
  EXPECT_EQ(f.substr(72, 72), "Happy birthday!" + std::string(57, '\0'));
  EXPECT_EQ(f.substr(144, 20), std::string("07 Nov 00  12:34:56\0", 20));
  EXPECT_EQ(Word(f, 164), 0);      // times read
  EXPECT_EQ(Word(f, 166), 68);     // destination node
  EXPECT_EQ(Word(f, 168), 1042);   // origin node
  EXPECT_EQ(Word(f, 170), 0);      // cost
  EXPECT_EQ(Word(f, 172), 5020);   // origin net
  EXPECT_EQ(Word(f, 174), 463);    // destination net
  EXPECT_EQ(f.substr(176, 4), "\x67\x29\x5C\x64");  // date word, then time word
  // The arrived date word packs year - 1980 from bit 9, month from bit 5 and day in the low bits:
  // 2001-01-02 gives 21, 1 and 2. The written stamp above has the same layout, low byte first.
  EXPECT_EQ(Word(f, 180), (21 << 9) | (1 << 5) | 2);
  // The time word packs hours from bit 11, minutes from bit 5 and seconds / 2 in the low bits, so
  // 03:04:06 stores 3, 4 and 3.
  EXPECT_EQ(Word(f, 182), (3 << 11) | (4 << 5) | 3);
  EXPECT_EQ(Word(f, 184), 0);      // reply to
  // Private, Local and FileRequest give bits 0x0001, 0x0100 and 0x0800, the same values the
  // AttributeBits table below checks.
  EXPECT_EQ(Word(f, 186), 0x0001 | 0x0100 | 0x0800);
  EXPECT_EQ(Word(f, 188), 0);      // next reply
  std::string text = f.substr(190);
  ASSERT_EQ(text.back(), '\0');
  text.pop_back();
  // The MSGID serial is whatever the generator handed out last, so the expected text is built from
  // it rather than fixed.
  std::string serial = HexStr32(LastMsgIdSerial).str();
  // The kludges come in order MSGID, INTL (destination first, then origin), FMPT with the origin
  // point, each ending in CR like the body line; there is no TOPT because the destination point is
  // 0. The literal is split before FMPT because "\x01F" would otherwise be read as one hex escape.
  EXPECT_EQ(text, "\x01MSGID: 2:5020/1042.70 " + serial + "\r\x01INTL 2:463/68 2:5020/1042\r\x01" "FMPT 70\rHi\r");

  // Read back through the interface.
  MsgDirBase r;
  // A second instance scans the area afresh, so this reads what is on disk, not the writer's copy
  // of the header.
  ASSERT_TRUE(r.OpenArea(dir_.path()));
  // No 1.msg exists, so seeking 1 finds 2.
  r.SeekMsg(1);
  EXPECT_EQ(r.CurrentMsg(), 2);
  ASSERT_TRUE(r.OpenMsg());
  ShortStr s;
  r.GetFrom(s);
  EXPECT_EQ(s, "Birthday Robot");
  r.GetTo(s);
  EXPECT_EQ(s, "Ivan Petrov");
  r.GetSubject(s);
  EXPECT_EQ(s, "Happy birthday!");
  FtnAddress orig, dest;
  r.GetAddrs(orig, dest);
  EXPECT_EQ(AddrToStr4D(orig), "2:5020/1042.70");
  EXPECT_EQ(AddrToStr4D(dest), "2:463/68.0");
  MsgDateTime dt;
  r.GetDateWritten(dt);
  EXPECT_EQ(dt, Date(2000, 11, 7, 12, 34, 56));
  r.GetDateArrived(dt);
  EXPECT_EQ(dt, Date(2001, 1, 2, 3, 4, 6));
  EXPECT_TRUE(r.TestAttr(MsgAttr::Private));
  EXPECT_TRUE(r.TestAttr(MsgAttr::FileRequest));
  EXPECT_FALSE(r.TestAttr(MsgAttr::Crash));
  // Lines gives the text line by line; the kludges come first, so the body is the last line.
  EXPECT_EQ(Lines(r).back(), "Hi");
}

TEST_F(MsgDirTest, NewMessageHeaderAndTextSizes) {
  MsgDirBase b;
  ASSERT_TRUE(b.CreateArea(dir_.path()));
  ASSERT_TRUE(b.CreateMsg());
  // CreateMsg stamps both dates with the current time; only loose fields are compared.
  MsgDateTime now, written, arrived;
  GetMsgNow(now);
  b.GetDateWritten(written);
  b.GetDateArrived(arrived);
  EXPECT_EQ(written.Year, now.Year);
  EXPECT_EQ(arrived.Day, now.Day);
  const std::uint8_t* h = b.Header().bytes.data();
  // A new header is all zeros except the date text at 144..163 and the two stamps at 176..183; the
  // attribute word at 186 is zero too.
  EXPECT_TRUE(std::all_of(h, h + 144, [](std::uint8_t c) { return c == 0; }));
  EXPECT_TRUE(std::all_of(h + 164, h + 176, [](std::uint8_t c) { return c == 0; }));
  EXPECT_TRUE(std::all_of(h + 184, h + 190, [](std::uint8_t c) { return c == 0; }));

  b.WriteLine("Hi");
  ASSERT_TRUE(b.WriteMsg());
  std::string f = testutil::ReadFile(Path("2.msg"));
  // 190 header bytes, "Hi" plus CR, then the NUL: 194.
  ASSERT_EQ(f.size(), 194u);
  EXPECT_EQ(f.substr(190), std::string("Hi\r\0", 4));

  // A shorter text shrinks the file.
  b.SeekText(0);
  // Emptying the text and storing again shrinks the file to 190 + 1 = 191 bytes, so no old text
  // bytes are left past the new end.
  b.TruncateText();
  ASSERT_TRUE(b.WriteMsg());
  EXPECT_EQ(testutil::ReadFile(Path("2.msg")).size(), 191u);
  // The header alone.
  b.SetSubject("Header only");
  b.WriteLine("not stored");
  // WriteMsgHeader rewrites the 190 header bytes only: the new subject appears while the line
  // written since is not stored, and the size stays 191.
  ASSERT_TRUE(b.WriteMsgHeader());
  f = testutil::ReadFile(Path("2.msg"));
  EXPECT_EQ(f.size(), 191u);
  EXPECT_EQ(f.substr(72, 11), "Header only");
  ASSERT_TRUE(b.CloseMsg());
  // Once the message is closed both stores fail.
  EXPECT_FALSE(b.WriteMsg());
  EXPECT_FALSE(b.WriteMsgHeader());
}

TEST_F(MsgDirTest, TextFieldsAreCutToTheirWidth) {
  MsgDirBase b;
  ASSERT_TRUE(b.CreateArea(dir_.path()));
  ASSERT_TRUE(b.CreateMsg());
  // Short values are set first so the long ones below must replace them.
  b.SetTo("To");
  b.SetSubject("S");
  b.SetFrom(std::string(50, 'F'));
  b.SetSubject(std::string(100, 'S'));
  // A value of exactly 36 bytes is still cut to 35, leaving room for the NUL.
  b.SetTo(std::string(36, 'T'));
  ShortStr s;
  b.GetFrom(s);
  EXPECT_EQ(s, std::string(35, 'F'));
  b.GetTo(s);
  EXPECT_EQ(s, std::string(35, 'T'));
  b.GetSubject(s);
  EXPECT_EQ(s, std::string(71, 'S'));
  const std::uint8_t* h = b.Header().bytes.data();
  // The last byte of each field, 35, 71 and 143, stays NUL after a cut.
  EXPECT_EQ(h[35], 0);
  EXPECT_EQ(h[71], 0);
  EXPECT_EQ(h[143], 0);
  // The date text still reads 19 bytes, so the 100-byte subject did not spill into offset 144.
  EXPECT_EQ(b.Header().DateTime().size(), 19u);  // the date text that follows is intact
}

// A header another program wrote keeps every byte the robot does not set
// (times read, cost, reply links, what follows a text's NUL) through either
// store: only the attribute word changes.
TEST_F(MsgDirTest, StoringKeepsTheBytesOfAForeignHeader) {
  std::string header(190, '\0');
  // A repeating A..Z pattern makes every header byte non-zero and tells any moved or zeroed byte
  // apart.
  for (std::size_t i = 0; i < header.size(); ++i) header[i] = static_cast<char>(0x41 + i % 26);
  header[10] = '\0';  // "From" ends early; the bytes after its NUL are kept too
  // The attribute word starts at zero so that after setting Sent only that bit may differ.
  SetLE16At(header, 186, 0);
  const std::string text = "Hi\r";
  struct {
    const char* store;
    // A pointer to member lets one loop run the same checks with both stores.
    bool (MsgDirBase::*write)();
  } cases[] = {{"WriteMsgHeader", &MsgDirBase::WriteMsgHeader}, {"WriteMsg", &MsgDirBase::WriteMsg}};
  for (const auto& c : cases) {
    // The file is written afresh on each pass because the previous pass changed its attribute
    // word.
    testutil::WriteFile(Path("7.msg"), header + text + std::string(1, '\0'));
    MsgDirBase b;
    ASSERT_TRUE(b.OpenArea(dir_.path()));
    b.SeekMsg(7);
    ASSERT_TRUE(b.OpenMsg()) << c.store;
    b.SetAttr(MsgAttr::Sent, true);
    ASSERT_TRUE((b.*c.write)()) << c.store;
    ASSERT_TRUE(b.CloseMsg());
    std::string expected = header;
    // The expected file is the original with only the attribute word replaced by the Sent bit.
    SetLE16At(expected, 186, MsgDirBase::AttrBits(MsgAttr::Sent));
    EXPECT_EQ(testutil::ReadFile(Path("7.msg")), expected + text + std::string(1, '\0')) << c.store;
  }
}

// Files from other programs and stations: none may crash, hang or be read
// out of bounds (the sanitizer build checks the last).
TEST_F(MsgDirTest, DamagedFilesOpenOrFailCleanly) {
  // A fixed seed makes the junk bytes the same on every run.
  std::mt19937 rng(7);
  std::string junk(65536, '\0');
  for (char& c : junk) c = static_cast<char>(rng());
  std::string big;
  // About 3 MB of text, far more than a 16-bit length can hold.
  for (int i = 0; i < 100000; ++i) big += "Line number " + std::to_string(i) + " of a long list\r";
  // 190 'A' bytes leave no text field with a NUL, so each read returns the whole field width.
  std::string no_nul_fields = std::string(190, 'A') + "Body\r" + std::string(1, '\0');
  struct Case {
    const char* what;
    std::string bytes;
    const char* from;
    std::vector<std::string> lines;  // empty: not checked beyond reading
    // The expected TextSize: the reader treats the last byte of the file as the terminator
    // whatever it is, so text_size is the file size minus 191. "no final NUL" keeps 199 of its 200
    // bytes and loses its trailing CR, giving 8; junk gives 65536 - 191 = 65345.
    std::size_t text_size;
  } cases[] = {
      {"empty", "", "", {}, 0},
      {"short header", "Ivan" + std::string(20, '\0'), "Ivan", {}, 0},
      {"header only", StoredMsg("Ivan", "Robot", "%ADD", 1, 2, 3, 4, 0, "").substr(0, 190), "Ivan", {}, 0},
      {"empty text", StoredMsg("Ivan", "Robot", "%ADD", 1, 2, 3, 4, 0, ""), "Ivan", {}, 0},
      {"fields without NUL", no_nul_fields, nullptr, {"Body"}, 5},
      {"no final NUL", StoredMsg("Ivan", "R", "S", 1, 2, 3, 4, 0, "Body\rEnd\r").substr(0, 199), "Ivan",
       {"Body", "End"}, 8},
      {"NUL inside", StoredMsg("Ivan", "R", "S", 1, 2, 3, 4, 0, std::string("a\0b\r", 4)), "Ivan",
       {"a", "b"}, 4},
      {"junk", junk, nullptr, {}, junk.size() - 191},
      {"long text", StoredMsg("Ivan", "R", "S", 1, 2, 3, 4, 0, big), "Ivan", {}, big.size()},
  };
  int n = 0;
  for (const Case& c : cases) {
    ++n;
    // The cases become 1.msg to 9.msg; n keeps counting so the pipe takes the next number.
    testutil::WriteFile(Path(std::to_string(n) + ".msg"), c.bytes);
  }
  // A pipe under a message's name: nothing to read, and no waiting for it.
#ifdef _WIN32
  testutil::WriteFile(Path(std::to_string(++n) + ".msg"), "");  // no pipes in a Win32 directory
#else
  // The FIFO becomes 10.msg; both open calls must return at once with an empty text rather than
  // wait for a writer.
  ASSERT_EQ(mkfifo(Path(std::to_string(++n) + ".msg").c_str(), 0600), 0);
#endif
  MsgDirBase b;
  ASSERT_TRUE(b.OpenArea(dir_.path()));
  b.SetCurrent(n);
  ASSERT_TRUE(b.OpenMsg());
  EXPECT_EQ(b.TextSize(), 0);
  ASSERT_TRUE(b.OpenMsgKludges());
  EXPECT_EQ(b.TextSize(), 0);
  ASSERT_TRUE(b.CloseMsg());
  n = 0;
  for (const Case& c : cases) {
    ++n;
    SCOPED_TRACE(c.what);
    b.SetCurrent(n);
    ASSERT_TRUE(b.OpenMsg());
    EXPECT_EQ(b.TextSize(), static_cast<std::int32_t>(c.text_size));
    ShortStr from, to, subject;
    b.GetFrom(from);
    b.GetTo(to);
    b.GetSubject(subject);
    // Even damaged headers never give names longer than their field widths.
    EXPECT_LE(from.size(), 36u);
    EXPECT_LE(subject.size(), 72u);
    if (c.from) {
      EXPECT_EQ(from, c.from);
    }
    if (std::string(c.what) == "fields without NUL") {
      EXPECT_EQ(from, std::string(36, 'A'));
      EXPECT_EQ(subject, std::string(72, 'A'));
    }
    FtnAddress orig, dest;
    b.GetAddrs(orig, dest);
    MsgDateTime dt;
    b.GetDateWritten(dt);
    b.GetDateArrived(dt);
    // Every reader runs on every case, so a bad read anywhere would show up under the sanitizer
    // build.
    std::vector<std::string> lines = Lines(b);
    if (!c.lines.empty()) {
      EXPECT_EQ(lines, c.lines);
    }
    if (std::string(c.what) == "long text") {
      ASSERT_EQ(lines.size(), 100000u);
      EXPECT_EQ(lines[99999], "Line number 99999 of a long list");
    }
    ShortStr line;
    b.GetKludge("\x01MSGID:", line);
    ASSERT_TRUE(b.OpenMsgKludges());
    Lines(b);
    ASSERT_TRUE(b.CloseMsg());
  }
}

// Only the lines starting with \x01 at the very start of the text are read. CR LF pairs come back
// as CR alone, a body line first means no kludges, and a missing final CR is added, while the
// header is still read in full.
TEST_F(MsgDirTest, OpenMsgKludgesReadsOnlyTheLeadingKludges) {
  struct {
    std::string text;
    std::string kludges;
  } cases[] = {
      {"\x01" "A\r\x01" "B\rbody\r\x01" "C\r", "\x01" "A\r\x01" "B\r"},
      {"\x01" "A\r\n\x01" "B\r\nbody\r\n", "\x01" "A\r\x01" "B\r"},
      {"body\r\x01" "A\r", ""},
      {"\x01" "A\r", "\x01" "A\r"},
      {"\x01" "A", "\x01" "A\r"},
  };
  int n = 0;
  for (const auto& c : cases)
    testutil::WriteFile(Path(std::to_string(++n) + ".msg"),
                        StoredMsg("F", "T", "S", 1, 2, 3, 4, 0, c.text));
  MsgDirBase b;
  ASSERT_TRUE(b.OpenArea(dir_.path()));
  n = 0;
  for (const auto& c : cases) {
    b.SetCurrent(++n);
    ASSERT_TRUE(b.OpenMsgKludges());
    // The buffer is sized to TextSize so the whole kludge block is read in one call.
    std::string got(static_cast<std::size_t>(b.TextSize()), '\0');
    b.SeekText(0);
    b.ReadText(static_cast<std::uint16_t>(got.size()), got.data());
    EXPECT_EQ(got, c.kludges) << c.text;
    ShortStr s;
    b.GetSubject(s);
    EXPECT_EQ(s, "S");
  }
}

TEST_F(MsgDirTest, AddressesFromHeaderAndKludges) {
  // Message 1 has no kludges, 2 has a MSGID that gives the origin's zone and point, and 3 has an
  // INTL that gives both zones and a TOPT that gives the destination point. Net and node always
  // come from the header words.
  testutil::WriteFile(Path("1.msg"), StoredMsg("F", "T", "S", 111, 22, 333, 44, 0, "Body\r"));
  testutil::WriteFile(Path("2.msg"), StoredMsg("F", "T", "S", 111, 22, 333, 44, 0,
                                               "\x01MSGID: 3:111/22.4 1234abcd\rBody\r"));
  testutil::WriteFile(Path("3.msg"), StoredMsg("F", "T", "S", 111, 22, 333, 44, 0,
                                               "\x01INTL 1:333/44 1:111/22\r\x01TOPT 5\rBody\r"));
  MsgDirBase b;
  ASSERT_TRUE(b.OpenArea(dir_.path()));
  struct {
    int num;
    const char* orig;
    const char* dest;
  } cases[] = {{1, "2:111/22.0", "2:333/44.0"}, {2, "3:111/22.4", "2:333/44.0"},
               {3, "1:111/22.0", "1:333/44.5"}};
  for (const auto& c : cases) {
    b.SetCurrent(c.num);
    ASSERT_TRUE(b.OpenMsg());
    // Every part is preset to 9 to show that each getter writes the whole address, point included.
    FtnAddress o = Addr(9, 9, 9, 9), d = Addr(9, 9, 9, 9);
    b.GetOrigAddr(o);
    b.GetDestAddr(d);
    EXPECT_EQ(AddrToStr4D(o), c.orig);
    EXPECT_EQ(AddrToStr4D(d), c.dest);
    b.GetAddrs(o, d);
    EXPECT_EQ(AddrToStr4D(o), c.orig);
    EXPECT_EQ(AddrToStr4D(d), c.dest);
  }
}

TEST_F(MsgDirTest, NetmailKludgesOnANewMessage) {
  MsgDirBase b;
  ASSERT_TRUE(b.OpenArea(dir_.path()));
  ASSERT_TRUE(b.CreateMsg());
  b.SetAreaFlag(kAreaNetmail, true);
  // Before any SetDestAddr the INTL destination is net and node 0, with zone 2 from the default.
  b.SetOrigAddr(Addr(2, 111, 22, 3), true);
  std::vector<std::string> lines = Lines(b);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "\x01MSGID: 2:111/22.3 " + HexStr32(LastMsgIdSerial).str());
  EXPECT_EQ(lines[1], "\x01INTL 2:0/0 2:111/22");  // destination zone from the default
  EXPECT_EQ(lines[2], "\x01" "FMPT 3");
  // Changing the destination rewrites the INTL line in place: there are still three lines, and no
  // TOPT is added for point 0.
  b.SetDestAddr(Addr(2, 444, 55, 0));
  lines = Lines(b);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "\x01INTL 2:444/55 2:111/22");
  // The header's destination net word gets 444 as well, whose low byte is 188.
  EXPECT_EQ(b.Header().bytes[174], 444 & 0xFF);
  // SetAddrs gives the same lines and header fields.
  b.SetAddrs(Addr(2, 111, 22, 3), Addr(2, 444, 55, 0), false);
  EXPECT_EQ(Lines(b), lines);
  MsgDirBase echo;
  ASSERT_TRUE(echo.OpenArea(dir_.path()));
  ASSERT_TRUE(echo.CreateMsg());
  // An echomail area gets only the MSGID line: no INTL, FMPT or TOPT, even with a destination
  // point of 6.
  echo.SetAreaFlag(kAreaEchomail, true);
  echo.SetOrigAddr(Addr(2, 111, 22, 3), true);
  echo.SetDestAddr(Addr(2, 444, 55, 6));
  EXPECT_EQ(Lines(echo).size(), 1u);
}

// Each mask maps to one bit of the header word; Scanned and 0x10000 have no bit, so SetAttr leaves
// the word at zero and TestAttr stays false.
TEST_F(MsgDirTest, AttributeBits) {
  struct {
    std::uint32_t mask;
    std::uint16_t bit;
  } cases[] = {{MsgAttr::Private, 0x0001}, {MsgAttr::KillSent, 0x0080}, {MsgAttr::Local, 0x0100},
               {MsgAttr::Hold, 0x0200},    {MsgAttr::FileRequest, 0x0800},
               {MsgAttr::ReturnReceiptRequest, 0x1000}, {MsgAttr::IsReturnReceipt, 0x2000},
               {MsgAttr::AuditRequest, 0x4000}, {MsgAttr::FileUpdateRequest, 0x8000},
               {MsgAttr::Scanned, 0},      {0x10000, 0}};
  MsgDirBase b;
  ASSERT_TRUE(b.OpenArea(dir_.path()));
  ASSERT_TRUE(b.CreateMsg());
  for (const auto& c : cases) {
    b.SetAttr(c.mask, true);
    // Builds the attribute word from its two bytes, low byte first.
    EXPECT_EQ(b.Header().bytes[186] | (b.Header().bytes[187] << 8), c.bit) << c.mask;
    EXPECT_EQ(b.TestAttr(c.mask), c.bit != 0) << c.mask;
    // Clearing the mask returns the word to zero, so each case starts clean.
    b.SetAttr(c.mask, false);
    EXPECT_FALSE(b.TestAttr(c.mask));
  }
  // Bit 0x0400 of a file from elsewhere answers to no mask.
  testutil::WriteFile(Path("5.msg"), StoredMsg("F", "T", "S", 1, 2, 3, 4, 0x0400, ""));
  // OpenArea on the same object scans again, so 5.msg, written after the first open, is found.
  ASSERT_TRUE(b.OpenArea(dir_.path()));
  b.SeekMsg(5);
  ASSERT_TRUE(b.OpenMsg());
  for (std::uint32_t m = 1; m <= 0x8000; m <<= 1) EXPECT_FALSE(b.TestAttr(m)) << m;
}

TEST_F(MsgDirTest, LastRead) {
  MsgDirBase b;
  ASSERT_TRUE(b.OpenArea(dir_.path()));
  // No lastread file yet, so the answer is 0.
  EXPECT_EQ(b.GetLastRead(0), 0);  // no file
  b.SetLastRead(3, 25);
  // Each user has a 2-byte little-endian entry at offset user * 2: user 3 is at bytes 6 and 7 (25
  // = 0x19), and the entries of users 0 to 2 are filled with zeros.
  EXPECT_EQ(testutil::ReadFile(Path("lastread")), std::string("\0\0\0\0\0\0\x19\0", 8));
  EXPECT_EQ(b.GetLastRead(3), 25);
  // Only 16 bits are kept: 70000 reads back as 4464.
  b.SetLastRead(0, 70000);
  EXPECT_EQ(b.GetLastRead(0), 70000 - 65536);
  testutil::WriteFile(Path("lastread"), std::string(10, '\x01'));
  // A 10-byte file ends before user 5's entry at offset 10, so the answer is 0.
  EXPECT_EQ(b.GetLastRead(5), 0);
  testutil::WriteFile(Path("lastread"), std::string(10, '\x01') + "\x34\x12");
  // Two more bytes give user 5 an entry, read low byte first: 0x1234.
  EXPECT_EQ(b.GetLastRead(5), 0x1234);
  // A negative user number gives 0.
  EXPECT_EQ(b.GetLastRead(-1), 0);
}

TEST_F(MsgDirTest, Failures) {
  MsgDirBase b;
  EXPECT_FALSE(b.OpenArea(dir_ / "missing"));
  EXPECT_EQ(b.GetError(), MsgDirBase::kErrNoDir);
  EXPECT_FALSE(b.AreaExists(dir_ / "missing"));

  testutil::WriteFile(Path("3.MSG"), StoredMsg("Upper", "T", "S", 1, 2, 3, 4, 0, "x\r"));
  testutil::WriteFile(Path("4.msg"), "");
  ASSERT_TRUE(b.OpenArea(dir_.path()));
  // Number 2 was never marked, so opening it fails with kErrNoMsg.
  b.SetCurrent(2);
  EXPECT_FALSE(b.OpenMsg());
  EXPECT_EQ(b.GetError(), MsgDirBase::kErrNoMsg);
  EXPECT_FALSE(b.OpenMsgKludges());
  // 4.msg is removed after the scan: it is still marked, so the failure is kErrOpen instead.
  fs::remove(Path("4.msg"));
  b.SetCurrent(4);
  EXPECT_FALSE(b.OpenMsg());  // marked, but gone
  EXPECT_EQ(b.GetError(), MsgDirBase::kErrOpen);
  b.SetCurrent(3);
  ASSERT_TRUE(b.OpenMsg());  // found in any letter case
  ShortStr s;
  b.GetFrom(s);
  EXPECT_EQ(s, "Upper");
  EXPECT_TRUE(b.CloseMsg());
  // The error is reset so that kErrNotOpen surely comes from the second CloseMsg.
  b.SetError(0);
  EXPECT_FALSE(b.CloseMsg());
  EXPECT_EQ(b.GetError(), MsgDirBase::kErrNotOpen);

  // An area that cannot be made opens, and its messages fail to be created.
  testutil::WriteFile(Path("blocker"), "");
  MsgDirBase c;
  EXPECT_TRUE(c.CreateArea(dir_ / "blocker/sub"));
  EXPECT_FALSE(c.CreateMsg());
  // Two failed creates leave HighMsg at 0 and MsgCount at 0.
  EXPECT_EQ(c.HighMsg(), 0);  // no number is taken by a message never made
  EXPECT_FALSE(c.CreateMsg());
  EXPECT_EQ(c.MsgCount(), 0);
  MsgDirBase d;
  EXPECT_TRUE(d.CreateArea(dir_ / "new/area"));
  EXPECT_TRUE(fs::is_directory(dir_ / "new/area"));
}

TEST_F(MsgDirTest, NewMessageThatIsNotStoredWholeLeavesNoFile) {
  testutil::WriteFile(Path("5.msg"), StoredMsg("A", "B", "old", 1, 2, 3, 4, 0, "kept\r"));
  MsgDirBase b;
  ASSERT_TRUE(b.OpenArea(dir_.path()));

  // Created and closed without being stored: no empty message stays.
  ASSERT_TRUE(b.CreateMsg());
  // Until it is stored whole it has no number others could see.
  EXPECT_EQ(Names(dir_.path()).size(), 2u);
  EXPECT_FALSE(testutil::Exists(Path("6.msg")));
  // Closing an unstored message succeeds and removes its file; number 6 is never marked.
  EXPECT_TRUE(b.CloseMsg());
  EXPECT_FALSE(testutil::Exists(Path("6.msg")));
  EXPECT_FALSE(b.MsgExists(6));
  EXPECT_EQ(b.MsgCount(), 1);
  {
    // The destructor removes the unstored message's file too, so only 5.msg is left.
    MsgDirBase gone;  // nor when the area goes away with the message open
    ASSERT_TRUE(gone.OpenArea(dir_.path()));
    ASSERT_TRUE(gone.CreateMsg());
    gone.WriteLine("never stored");
  }
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"5.msg"});

  if (!testutil::FileSizeLimit::Works()) GTEST_SKIP() << "no file size limit here";
  // A full disk: the store fails, the half-written file is removed at once,
  // the message still closes, and the next message takes the next number.
  ASSERT_TRUE(b.CreateMsg());
  // The next free number after 5 is 6.
  const std::int32_t failed = b.CurrentMsg();
  // 100 lines of 60 bytes plus CR are 6100 bytes; with the header and NUL the file needs 6291,
  // more than the 4096 limit.
  for (int i = 0; i < 100; ++i) b.WriteLine(std::string(60, 'x'));
  {
    // The limit holds only inside this scope.
    testutil::FileSizeLimit limit(4096);
    EXPECT_FALSE(b.WriteMsg());
  }
  EXPECT_EQ(b.GetError(), MsgDirBase::kErrWrite);
  EXPECT_FALSE(b.MsgExists(failed));
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"5.msg"});
  // After a failed store every further store fails, yet the message still closes.
  EXPECT_FALSE(b.WriteMsg());
  EXPECT_FALSE(b.WriteMsgHeader());
  EXPECT_TRUE(b.CloseMsg());
  ASSERT_TRUE(b.CreateMsg());
  EXPECT_EQ(b.CurrentMsg(), failed);  // the failed store took no number
  b.WriteLine("small");
  {
    testutil::FileSizeLimit limit(4096);
    // The short message fits under the same limit.
    EXPECT_TRUE(b.WriteMsg());
  }
  EXPECT_TRUE(b.CloseMsg());
  EXPECT_EQ(Names(dir_.path()).size(), 2u);

  // A message that was there before is never removed: a failed header
  // write reports false and leaves the file.
  testutil::WriteFile(Path("5.msg"), "short");
  b.SetCurrent(5);
  ASSERT_TRUE(b.OpenMsg());
  b.SetAttr(MsgAttr::Received, true);
  {
    // The 100-byte limit is below the 190 bytes the header needs.
    testutil::FileSizeLimit limit(100);  // the header needs 190 bytes
    EXPECT_FALSE(b.WriteMsgHeader());
  }
  EXPECT_EQ(b.GetError(), MsgDirBase::kErrWrite);
  EXPECT_TRUE(b.CloseMsg());
  EXPECT_TRUE(testutil::Exists(Path("5.msg")));
  // The file stays on disk and number 5 stays marked.
  EXPECT_TRUE(b.MsgExists(5));
}

// Another program (a tosser, an editor) writes messages into the area
// after it was read: when the robot opened it, while the robot's message is
// being written, or it left a file under the robot's temporary name.  None
// of their files is emptied, replaced or mixed with the robot's text; the
// robot's message takes the next free number.
TEST_F(MsgDirTest, OtherWritersFilesAreNeverReplaced) {
  struct Case {
    const char* name;
    std::vector<std::string> after_open;    // written between open and create
    std::vector<std::string> after_create;  // written between create and store
    std::string expected;                   // the robot's message file
  };
  // Only 2.msg exists at the scan. Files made after opening or while writing push the robot's
  // number up, so the number is picked when the message is stored, not when it is created. In
  // "both and a gap" 3, 4 and 6 are taken, and the robot takes 5: the first free number, not one
  // above the highest. In "temporary name" the robot's temporary file must avoid names that
  // already exist.
  const Case cases[] = {
      {"none", {}, {}, "3.msg"},
      {"after open", {"3.msg"}, {}, "4.msg"},
      {"while writing", {}, {"3.msg", "4.msg"}, "5.msg"},
      {"both and a gap", {"3.msg"}, {"4.msg", "6.msg"}, "5.msg"},
      {"temporary name", {"mvt0.tmp", "mvt1.tmp"}, {"3.msg"}, "4.msg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::TempDir area;
    testutil::WriteFile(area / "2.msg", "old");
    MsgDirBase b;
    ASSERT_TRUE(b.OpenArea(area.path()));
    for (const auto& n : c.after_open) testutil::WriteFile(area / n, "theirs " + n);
    ASSERT_TRUE(b.CreateMsg());
    b.SetFrom("Robot");
    b.WriteLine("ours");
    for (const auto& n : c.after_create) testutil::WriteFile(area / n, "theirs " + n);
    ASSERT_TRUE(b.WriteMsg());
    EXPECT_TRUE(b.CloseMsg());
    for (const auto& n : c.after_open) EXPECT_EQ(testutil::ReadFile(area / n), "theirs " + n);
    for (const auto& n : c.after_create) EXPECT_EQ(testutil::ReadFile(area / n), "theirs " + n);
    EXPECT_EQ(testutil::ReadFile(area / "2.msg"), "old");
    const std::string ours = testutil::ReadFile(area / c.expected);
    ASSERT_GE(ours.size(), 190u);
    EXPECT_EQ(ours.substr(0, 5), "Robot");
    EXPECT_EQ(ours.substr(190), std::string("ours\r") + '\0');
    // Nothing of the robot's is left under another name.
    EXPECT_EQ(Names(area.path()).size(),
              2 + c.after_open.size() + c.after_create.size());
  }
}

TEST_F(MsgDirTest, DeleteMsg) {
  for (const char* n : {"1.msg", "2.MSG", "3.msg"}) testutil::WriteFile(Path(n), "");
  MsgDirBase b;
  ASSERT_TRUE(b.OpenArea(dir_.path()));
  b.SeekMsg(2);
  // 2.MSG is found despite its letter case; the count falls to 2 while the current number stays 2.
  ASSERT_TRUE(b.DeleteMsg());
  EXPECT_FALSE(testutil::Exists(Path("2.MSG")));
  EXPECT_EQ(b.MsgCount(), 2);
  EXPECT_EQ(b.CurrentMsg(), 2);
  // Number 2 is no longer marked, so a second delete fails.
  EXPECT_FALSE(b.DeleteMsg());
  b.NextMsg();
  EXPECT_EQ(b.CurrentMsg(), 3);
  fs::remove(Path("3.msg"));
  // 3 is still marked, but its file is gone, so the delete fails; the count stays 2, so number 3
  // is still counted.
  EXPECT_FALSE(b.DeleteMsg());  // file already gone
  EXPECT_EQ(b.MsgCount(), 2);
}

TEST_F(MsgDirTest, NumbersBeyondTheBitArray) {
  // 61440 equals kMaxMsgs, one past the last number the bit array holds.
  testutil::WriteFile(Path("61440.MSG"), "");
  testutil::WriteFile(Path("1.msg"), "");
  MsgDirBase b;
  ASSERT_TRUE(b.OpenArea(dir_.path()));
  // The number raises HighMsg, but it is neither marked nor counted; the count of 1 is 1.msg
  // alone.
  EXPECT_FALSE(b.MsgExists(61440));
  EXPECT_EQ(b.HighMsg(), 61440);
  EXPECT_EQ(b.MsgCount(), 1);
  ASSERT_TRUE(b.CreateMsg());
  // The new message takes 61441; it is beyond the array too, so the count stays 1.
  EXPECT_EQ(b.CurrentMsg(), 61441);
  EXPECT_FALSE(b.MsgExists(61441));
  EXPECT_EQ(b.MsgCount(), 1);

  // A number at the very top: walking stays quick and no number above it
  // is made up.
  testutil::WriteFile(Path("2147483647.msg"), "");
  ASSERT_TRUE(b.OpenArea(dir_.path()));
  EXPECT_EQ(b.HighMsg(), INT32_MAX);
  auto start = std::chrono::steady_clock::now();
  std::vector<int> seen;
  for (b.SeekMsg(1); b.MsgFound(); b.NextMsg()) seen.push_back(b.CurrentMsg());
  b.SetCurrent(2000000000);
  b.PrevMsg();
  EXPECT_EQ(b.CurrentMsg(), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(seen, std::vector<int>{1});
  // There is no number above INT32_MAX, so CreateMsg fails.
  EXPECT_FALSE(b.CreateMsg());
}

TEST_F(MsgDirTest, AreaPathInAnyLetterCase) {
  fs::create_directory(Path("NetMail"));
  testutil::WriteFile(Path("NetMail/7.msg"), StoredMsg("F", "T", "S", 1, 2, 3, 4, 0, "x\r"));
  MsgDirBase b;
  // Backslashes and the upper-case "NETMAIL" still find the existing "NetMail" directory.
  ASSERT_TRUE(b.OpenArea(dir_.path() + "\\NETMAIL\\"));
  EXPECT_EQ(b.HighMsg(), 7);
  b.SeekMsg(1);
  ASSERT_TRUE(b.OpenMsg());
  ASSERT_TRUE(b.CreateMsg());
  ASSERT_TRUE(b.WriteMsg());
  // The new message lands next to 7.msg as 8.msg, with no second directory made.
  EXPECT_EQ(Names(Path("NetMail")), (std::vector<std::string>{"7.msg", "8.msg"}));
}

}  // namespace
