// The area list: the input is AREAS.LST.  Every tag it names is looked up;
// an area found has a known kind and a one-word path.  Areas whose path is
// a plain name (the harness writes only inside its scratch directory) are
// also opened through the posting layer and given a message.
#include <cstdint>
#include <string>

#include "fuzz/harness.h"
#include "post/arealist.h"
#include "post/fpost.h"
#include "text/strings.h"

namespace {

constexpr std::string_view kHarness = "arealist";

bool PlainName(std::string_view path) {
  if (path.empty() || path[0] == '.') return false;
  for (char c : path) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::LoadRobotLanguage();
  fuzz::EnterScratch();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  fuzz::WriteFile("AREAS.LST", text);
  fuzz::Guarded([&] {
    AreaList list("AREAS.LST");
    std::vector<ShortStr> tags = {"", "NOSUCH.AREA"};
    std::size_t start = 0;
    while (start <= text.size() && tags.size() < 64) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      tags.push_back(WordRange(text.substr(start, end - start), 1, 1));
      start = end + 1;
    }
    PostArea post("AREAS.LST");
    int posted = 0;
    for (const ShortStr& tag : tags) {
      AreaRec rec;
      if (!list.Find(tag.view(), rec)) continue;
      fuzz::Require(UpperCase866(rec.Name.view()) == UpperCase866(tag.view()), kHarness,
                    "the area found has another tag");
      fuzz::Require(rec.Kind <= kAreaSquish, kHarness, "an area of no known kind");
      fuzz::Require(!rec.Path.empty() && WordCount(rec.Path.view(), MakeCharSet(" ")) == 1, kHarness,
                    "an area's path is not one word");
      if (!PlainName(rec.Path.view()) || posted >= 4) continue;
      ++posted;
      fuzz::Require(post.SelectArea(tag.view()), kHarness, "the posting layer does not find a listed area");
      if (!post.OpenBase()) continue;
      PostHeader hdr;
      hdr.FromName = "Area Sender";
      hdr.ToName = "All";
      hdr.FromAddr = "2:5020/9999";
      hdr.ToAddr = "2:5020/1";
      hdr.Subject = "Area list";
      hdr.Tearline = "tear";
      hdr.Origin = "origin";
      post.SetHeader(hdr);
      const std::string_view lines[] = {"one", "two"};
      post.WriteBody(lines);
      post.ReleaseArea();
    }
  });
  return 0;
}
