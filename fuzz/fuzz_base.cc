// The base reader and SORT: the input's first byte picks the sort key and
// whether a backup is kept, the rest is the base file.  The base is read
// record by record, sorted and written back; the written base must read
// back as the records read (in any order), and the backup must be the old
// base byte for byte.  A base with a record that would not read back is
// refused, and one without records left alone: both stay byte for byte.
// Reading with the record checks on gives the very records of a plain read.
// Each record read, written in either layout, reads back as itself exactly
// when the read-back check says it does.
#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "base/basereader.h"
#include "base/basesorter.h"
#include "base/recordcheck.h"
#include "base/recordtext.h"
#include "config/config.h"
#include "fuzz/harness.h"

namespace {

constexpr std::string_view kHarness = "base";

using Fields = std::tuple<std::string, std::string, std::string, std::string, std::string>;

std::vector<Fields> ReadAll(bool checked = false) {
  std::vector<Fields> records;
  BaseReader reader("MORVELT.LST");
  BaseCheck check(2026, true, 0);
  if (checked) reader.SetCheck(&check);
  while (reader.Read()) {
    const BirthRecord& r = reader.Record();
    records.emplace_back(r.Name.str(), r.BirthDay.str(), r.Address.str(), r.Aka.str(), r.Comment.str());
    for (RecordLayout layout : {RecordLayout::Sorted, RecordLayout::Appended}) {
      const std::vector<BirthRecord> back = RecordsOfBaseText(RecordTextOf(r, layout));
      const bool same = back.size() == 1 && back[0].Name == r.Name && back[0].BirthDay == r.BirthDay &&
                        back[0].Address == r.Address && back[0].Aka == r.Aka && back[0].Comment == r.Comment;
      fuzz::Require(ReadsBackAsWritten(r, layout) == same, kHarness,
                    "the read-back check is wrong about a record in the " +
                        std::string(layout == RecordLayout::Sorted ? "sorted" : "appended") + " layout");
    }
  }
  std::sort(records.begin(), records.end());
  return records;
}

// A field with its control bytes shown as \xNN.
std::string Escaped(const std::string& field) {
  std::string out;
  for (unsigned char c : field) {
    if (c < 0x20 || c == '\\') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string Show(const Fields& f) {
  return "[" + Escaped(std::get<0>(f)) + "|" + Escaped(std::get<1>(f)) + "|" + Escaped(std::get<2>(f)) + "|" +
         Escaped(std::get<3>(f)) + "|" + Escaped(std::get<4>(f)) + "]";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  fuzz::LoadRobotLanguage();
  fuzz::EnterScratch();
  const char* const keys[] = {"name", "surname", "month", "year"};
  const bool backup = (data[0] & 4) != 0;
  std::string config = "Base.Name MORVELT.LST\r\nSort.Base.Type ";
  config += keys[data[0] & 3];
  config += backup ? "\r\nSort.Base.Save Yes\r\n" : "\r\nSort.Base.Save No\r\n";
  fuzz::WriteFile("SORT.CTL", config);
  const std::string_view base(reinterpret_cast<const char*>(data) + 1, size - 1);
  fuzz::WriteFile("MORVELT.LST", base);

  std::vector<Fields> read, written;
  fuzz::Guarded([&] { read = ReadAll(); });
  std::vector<Fields> read_checked;
  fuzz::Guarded([&] { read_checked = ReadAll(true); });
  fuzz::Require(read_checked == read, kHarness, "reading with the record checks gives other records");
  const int code = fuzz::Guarded([] {
    SetConfiguration("SORT.CTL");
    BaseSorter sorter;
    sorter.Load();
    sorter.Save();
  });
  // SORT refuses (code 4) a base with a record that would not read back as
  // read: the base must then be left as it was.
  if (code == 4) {
    fuzz::Require(fuzz::ReadFile("MORVELT.LST") == base, kHarness, "a SORT that wrote nothing changed the base");
    return 0;
  }
  fuzz::Require(code == -1, kHarness, "SORT of a base that exists ends the run");
  // With no record read there is nothing to sort: the base stays as it was.
  if (read.empty()) {
    fuzz::Require(fuzz::ReadFile("MORVELT.LST") == base, kHarness, "SORT of a base without records changed it");
    return 0;
  }
  fuzz::Guarded([&] { written = ReadAll(); });
  fuzz::Require(written.size() == read.size(), kHarness,
                "the sorted base reads back as another number of records (" + std::to_string(written.size()) +
                    " for " + std::to_string(read.size()) + ")");
  if (written != read) {
    std::size_t i = 0;
    while (written[i] == read[i]) ++i;
    fuzz::Finding(kHarness, "the sorted base reads back with other field values: read " + Show(read[i]) +
                                ", written " + Show(written[i]));
  }
  if (backup) fuzz::Require(fuzz::ReadFile("MORVELT.BAK") == base, kHarness, "the backup is not the old base");
  return 0;
}
