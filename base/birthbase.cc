#include "base/birthbase.h"

#include <algorithm>
#include <cstring>

BirthRecord BirthRecordView::ToRecord() const {
  BirthRecord r;
  r.Name = Name;
  r.BirthDay = BirthDay;
  r.Address = Address;
  r.Aka = Aka;
  r.Comment = Comment;
  return r;
}

int CompareKeys(const RecordKey& a, std::string_view name_a, const RecordKey& b,
                std::string_view name_b) {
  if (a.number != b.number) return a.number < b.number ? -1 : 1;
  // Clamp the slices to their names: a key never reads outside its record.
  auto slice = [](const RecordKey& k, std::string_view name) {
    std::size_t from = std::min<std::size_t>(k.name_from, name.size());
    return name.substr(from, k.name_length);
  };
  std::string_view x = slice(a, name_a), y = slice(b, name_b);
  std::size_t n = std::min(x.size(), y.size());
  if (n) {
    int c = std::memcmp(x.data(), y.data(), n);  // unsigned bytes
    if (c != 0) return c < 0 ? -1 : 1;
  }
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  return 0;
}

BirthBase::BirthBase(RecordKeyOf key_of, BaseSortKey sort)
    : key_of_(key_of), sort_(sort), bins_(kBins) {}

std::size_t BirthBase::BinOf(const Entry& e) {
  // The number and the first two bytes of the slice, mixed so that
  // neighbouring starts fall in different bins.
  const std::uint64_t start = std::uint64_t{e.key.number} << 16 | e.prefix[0] >> 48;
  return static_cast<std::size_t>((start * 0x9E3779B97F4A7C15u) >> 52) % kBins;
}

void BirthBase::Insert(const BirthRecord& record) {
  MergeRuns();
  const ShortStr* fields[5] = {&record.Name, &record.BirthDay, &record.Address, &record.Aka,
                               &record.Comment};
  std::size_t total = 0;
  for (const ShortStr* f : fields) total += f->size();
  Entry e{};
  e.key = key_of_(record, sort_);
  std::string_view name = record.Name.view();
  std::size_t from = std::min<std::size_t>(e.key.name_from, name.size());
  std::string_view slice = name.substr(from, e.key.name_length);
  for (std::size_t i = 0; i < 16; ++i) {
    std::uint64_t b = i < slice.size() ? static_cast<unsigned char>(slice[i]) : 0;
    e.prefix[i / 8] |= b << (56 - 8 * (i % 8));
  }
  // A record never ends a block: the position of an empty one still lies
  // in a block.
  Bin& bin = bins_[BinOf(e)];
  if (kBlock - bin.used <= total) {
    bin.block = static_cast<std::uint32_t>(blocks_.size());
    blocks_.emplace_back(new char[kBlock]);
    bin.used = 0;
  }
  e.pos = std::uint64_t{bin.block} * kBlock + bin.used;
  char* out = blocks_[bin.block].get() + bin.used;
  for (int i = 0; i < 5; ++i) {
    const char* from_field = fields[i]->data();
    const std::size_t n = fields[i]->size();
    if (n != 0) std::memcpy(out, from_field, n);
    out += n;
    e.length[i] = static_cast<std::uint8_t>(n);
  }
  bin.used += static_cast<std::uint32_t>(total);

  if (ordered_ && !entries_.empty() && Less(e, entries_.back())) ordered_ = false;
  if (e.key.name_length != 0) numbers_only_ = false;
  entries_.push_back(e);
}

BirthRecordView BirthBase::View(const Entry& e) const {
  const char* p = At(e.pos);
  std::string_view f[5];
  for (int i = 0; i < 5; ++i) {
    f[i] = std::string_view(p, e.length[i]);
    p += e.length[i];
  }
  return {f[0], f[1], f[2], f[3], f[4]};
}

bool BirthBase::Less(const Entry& a, const Entry& b) const {
  if (a.key.number != b.key.number) return a.key.number < b.key.number;
  if (a.prefix[0] != b.prefix[0]) return a.prefix[0] < b.prefix[0];
  if (a.prefix[1] != b.prefix[1]) return a.prefix[1] < b.prefix[1];
  // The prefixes agree: the slices agree in their first 16 bytes, and a
  // slice shorter than that holds only NUL bytes where the other goes on
  // (the prefix pads with them).  Either way the rest, mostly short, is
  // compared here byte by byte, and otherwise the shorter slice is the
  // smaller.  The collection's bytes are only read when both go past 16.
  const std::string_view x = SliceOf(a), y = SliceOf(b);
  const std::size_t n = std::min(x.size(), y.size());
  for (std::size_t i = 16; i < n; ++i)
    if (x[i] != y[i]) return static_cast<unsigned char>(x[i]) < static_cast<unsigned char>(y[i]);
  return x.size() < y.size();
}

void BirthBase::Order() {
  if (ordered_) return;
  if (numbers_only_) {
    // Keys that are numbers alone (birth month or year) are ordered by
    // counting: how many records have each number gives where each run
    // begins, and the records go there in the order they came.
    std::vector<std::uint32_t> start(std::size_t{1} << 16, 0);
    for (const Entry& e : entries_) ++start[e.key.number];
    std::uint32_t at = 0;
    for (std::uint32_t& n : start) {
      const std::uint32_t count = n;
      n = at;
      at += count;
    }
    std::vector<Entry> sorted(entries_.size());
    for (const Entry& e : entries_) sorted[start[e.key.number]++] = e;
    entries_.swap(sorted);
  } else {
    std::stable_sort(entries_.begin(), entries_.end(),
                     [this](const Entry& a, const Entry& b) { return Less(a, b); });
  }
  ordered_ = true;
}

std::size_t BirthBase::FirstRunTaken(std::size_t places) const {
  // The merge's first `places` records are the first a of the first run
  // and the first places - a of the second, for the smallest a at which
  // the second run's last record taken goes before the first run's next.
  const Entry* first = entries_.data();
  const Entry* second = later_.data();
  const std::size_t second_size = later_.size();
  std::size_t lo = places > second_size ? places - second_size : 0;
  std::size_t hi = std::min(places, entries_.size());
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;  // mid < places: the second run gives one
    if (!Less(second[places - mid - 1], first[mid]))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

void BirthBase::MergeRuns() {
  if (later_.empty()) return;
  const std::size_t middle = entries_.size();
  entries_.insert(entries_.end(), later_.begin(), later_.end());
  std::vector<Entry>().swap(later_);
  std::inplace_merge(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(middle),
                     entries_.end(), [this](const Entry& a, const Entry& b) { return Less(a, b); });
}

void BirthBase::Append(BirthBase& later) {
  // Each collection is ordered on its own (by the thread that filled it,
  // as a rule); the two runs are merged as they are visited.
  MergeRuns();
  Order();
  later.MergeRuns();
  later.Order();
  // The later records' bytes move with their blocks, which follow this
  // collection's own.
  const std::uint64_t shift = std::uint64_t{blocks_.size()} * kBlock;
  for (auto& block : later.blocks_) blocks_.push_back(std::move(block));
  for (Entry& e : later.entries_) e.pos += shift;
  if (entries_.empty())
    entries_.swap(later.entries_);
  else
    later_.swap(later.entries_);
  std::vector<Entry>().swap(later.entries_);
  std::vector<std::unique_ptr<char[]>>().swap(later.blocks_);
  std::fill(later.bins_.begin(), later.bins_.end(), Bin{});
  later.ordered_ = true;
  numbers_only_ = numbers_only_ && later.numbers_only_;
  later.numbers_only_ = true;
  ordered_ = true;
}
