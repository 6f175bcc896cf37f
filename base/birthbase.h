// BirthBase: the ordered collection of birth records that the sorter fills.
//
// Records are kept compactly: their bytes go into blocks of memory, and
// each record is an entry with its place there, the lengths of its five
// fields and its sort key.  The order is given by the owner
// as a key per record (a number, then a slice of the Name compared byte by
// byte); a record goes after every record whose key is not greater than
// its own, so records with equal keys keep the order they were inserted
// in.  Inserting costs O(1); the order is made with one stable sort,
// O(n log n), when the records are first visited, or by counting, O(n),
// when every key is a number alone.  Two collections filled at once (each
// by its own thread) are joined as two ordered runs, merged while the
// records are visited.
#ifndef MORVELT_BASE_BIRTHBASE_H_
#define MORVELT_BASE_BIRTHBASE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/basereader.h"

// A record inside the collection: views into its storage, valid while the
// collection lives.
struct BirthRecordView {
  std::string_view Name, BirthDay, Address, Aka, Comment;
  BirthRecord ToRecord() const;
};

// The orders SORT knows (the key Sort.Base.Type).
enum class BaseSortKey : std::uint8_t { Name = 0, Surname = 1, Month = 2, Year = 3 };

// What a record sorts by: first the number, then the bytes of its Name
// from name_from on for name_length bytes, compared as unsigned bytes (a
// text that begins the other is the smaller one).
struct RecordKey {
  std::uint16_t number = 0;
  std::uint8_t name_from = 0;
  std::uint8_t name_length = 0;
};
// What a record sorts by in the order `sort`.
using RecordKeyOf = RecordKey (*)(const BirthRecord& record, BaseSortKey sort);

// Three-way comparison of two keys, the Names they slice given.
int CompareKeys(const RecordKey& a, std::string_view name_a, const RecordKey& b,
                std::string_view name_b);

class BirthBase {
 public:
  // Records in the order `sort`, each record's key given by key_of.
  BirthBase(RecordKeyOf key_of, BaseSortKey sort);
  BirthBase(const BirthBase&) = delete;
  BirthBase& operator=(const BirthBase&) = delete;

  void Insert(const BirthRecord& record);
  std::size_t Count() const { return entries_.size() + later_.size(); }
  // Room for about `count` records (a hint; the collection grows past it).
  void Reserve(std::size_t count) { entries_.reserve(count); }

  // Puts the records in order now (otherwise the first ForEach does).
  void Order();
  // True when every key so far is a number alone: the order is then made
  // by counting, O(n).
  bool NumbersOnly() const { return numbers_only_; }
  // Takes every record of `later` as if inserted after this collection's
  // own, and leaves `later` empty.  Both are ordered first; the two runs
  // are then merged as the records are visited (or at once, by the next
  // Insert), a record of this collection going before a record of `later`
  // with an equal key, so records with equal keys keep their order.
  void Append(BirthBase& later);

  // Visits the records in order.
  template <class Action>
  void ForEach(Action&& action) {
    ForEachIn(0, Count(), action);
  }
  // Visits the records from place `from` up to `to` of the order.  Once
  // the collection is ordered (Order), ranges may be visited by several
  // threads at once.
  template <class Action>
  void ForEachIn(std::size_t from, std::size_t to, Action&& action) {
    Order();
    to = to < Count() ? to : Count();
    if (later_.empty()) {
      for (std::size_t i = from; i < to; ++i) action(View(entries_[i]));
      return;
    }
    // Two ordered runs: places from..to of their merge, the first run's
    // record first where keys are equal.
    const Entry* first = entries_.data();
    const Entry* second = later_.data();
    const std::size_t first_size = entries_.size(), second_size = later_.size();
    std::size_t a = FirstRunTaken(from), b = from - a;
    for (std::size_t i = from; i < to; ++i) {
      if (a < first_size && (b >= second_size || !Less(second[b], first[a])))
        action(View(first[a++]));
      else
        action(View(second[b++]));
    }
  }

 private:
  struct Entry {
    // The first 16 bytes of the key's Name slice, big-endian, zero-padded:
    // most comparisons are settled here without touching the blocks.
    std::uint64_t prefix[2];
    std::uint64_t pos;  // block number * kBlock + place of its first byte there
    std::uint8_t length[5];
    RecordKey key;
  };

  // Records are put in bins by the start of their key (the number and the
  // first two bytes of the Name slice), each bin filling blocks of its
  // own, so that records next to each other in the order lie near each
  // other in memory: the writer, visiting them in order, then finds the
  // next record's bytes in the processor's caches rather than anywhere in
  // the whole collection.  At 1,000,000 people, against one run of blocks
  // for all records, this takes SORT by name to 0.85x the time (0.58 s
  // against 0.68 s), by surname to 0.84x, by month to 0.73x and by year
  // to 0.75x (medians of 9 alternating runs).  The bins give no order:
  // two starts that share a bin only share its memory.
  static constexpr std::size_t kBlock = std::size_t{1} << 16;
  static constexpr std::size_t kBins = 4096;
  struct Bin {
    std::uint32_t block = 0;      // the bin's block being filled
    std::uint32_t used = kBlock;  // bytes used there (kBlock: none yet)
  };
  static std::size_t BinOf(const Entry& e);

  const char* At(std::uint64_t pos) const {
    return blocks_[pos / kBlock].get() + pos % kBlock;
  }
  BirthRecordView View(const Entry& e) const;
  std::string_view NameOf(const Entry& e) const { return {At(e.pos), e.length[0]}; }
  // The part of the Name the key compares, as CompareKeys slices it.
  std::string_view SliceOf(const Entry& e) const {
    const std::string_view name = NameOf(e);
    const std::size_t from = e.key.name_from < name.size() ? e.key.name_from : name.size();
    return name.substr(from, e.key.name_length);
  }
  bool Less(const Entry& a, const Entry& b) const;
  // How many of the first `places` records of the merge of the two runs
  // come from the first run.
  std::size_t FirstRunTaken(std::size_t places) const;
  // Merges the two runs into one.
  void MergeRuns();

  RecordKeyOf key_of_;
  BaseSortKey sort_;
  std::vector<Entry> entries_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<Bin> bins_;
  bool ordered_ = true;
  bool numbers_only_ = true;  // no key so far compares a slice of the Name
  // When not empty: a second ordered run, of records taken after those in
  // entries_; the merge of the two is the order.
  std::vector<Entry> later_;
};

#endif  // MORVELT_BASE_BIRTHBASE_H_
