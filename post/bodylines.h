// BodyLines: the lines of a long message body kept end to end in large
// blocks, one length byte before each line, so that a list of a million
// lines costs little more than its text.  Lines are at most 255 bytes.
#ifndef MORVELT_POST_BODYLINES_H_
#define MORVELT_POST_BODYLINES_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/shortstr.h"

class BodyLines {
 public:
  static constexpr std::size_t kBlock = 1 << 20;

  // Appends a line, cut to 255 bytes.
  void Add(std::string_view line);
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  void clear();
  // Moves every line of `later` to the end, leaving it empty.
  void Append(BodyLines& later);
  // Bytes of text held (without the length bytes).
  std::size_t TextBytes() const { return text_bytes_; }

  // Replaces every line by what `edit` leaves in it, block by block, so the
  // extra room needed is one block.
  template <class Edit>
  void EditEach(Edit edit) {
    EditEach(edit, [](std::string_view) { return true; });
  }
  // The same, for the lines `needs` says `edit` may change; a block holding
  // none of them is left as it is.
  template <class Edit, class Needs>
  void EditEach(Edit edit, Needs needs) {
    text_bytes_ = 0;
    for (std::string& block : blocks_) {
      // Lines are skipped over by their length bytes; a block without a
      // line to edit keeps its text.
      bool any = false;
      std::size_t length_bytes = 0;
      for (std::size_t at = 0; at < block.size() && !any; ++length_bytes) {
        std::size_t n = static_cast<unsigned char>(block[at]);
        any = needs(std::string_view(block.data() + at + 1, n));
        at += 1 + n;
      }
      if (!any) {
        text_bytes_ += block.size() - length_bytes;
        continue;
      }
      std::string fresh;
      fresh.reserve(block.size() + block.size() / 8);
      for (std::size_t at = 0; at < block.size();) {
        std::size_t n = static_cast<unsigned char>(block[at]);
        ShortStr line(std::string_view(block.data() + at + 1, n));
        if (needs(line.view())) edit(line);
        fresh.push_back(static_cast<char>(line.size()));
        fresh.append(line.data(), line.size());
        text_bytes_ += line.size();
        at += 1 + n;
      }
      fresh.shrink_to_fit();
      block.swap(fresh);
    }
  }

  // Hands every line to `take`, in order, and empties the store on the
  // way: each block is freed as soon as its lines are taken.
  template <class Take>
  void Drain(Take take) {
    for (std::string& block : blocks_) {
      for (std::size_t at = 0; at < block.size();) {
        std::size_t n = static_cast<unsigned char>(block[at]);
        take(std::string_view(block.data() + at + 1, n));
        at += 1 + n;
      }
      std::string().swap(block);
    }
    clear();
  }

  class const_iterator {
   public:
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    const_iterator() = default;
    const_iterator(const std::vector<std::string>* blocks, std::size_t block, std::size_t at)
        : blocks_(blocks), block_(block), at_(at) {}
    std::string_view operator*() const {
      const std::string& b = (*blocks_)[block_];
      return std::string_view(b.data() + at_ + 1, static_cast<unsigned char>(b[at_]));
    }
    const_iterator& operator++() {
      const std::string& b = (*blocks_)[block_];
      at_ += 1 + static_cast<unsigned char>(b[at_]);
      if (at_ >= b.size()) {
        ++block_;
        at_ = 0;
      }
      return *this;
    }
    bool operator==(const const_iterator& o) const { return block_ == o.block_ && at_ == o.at_; }

   private:
    const std::vector<std::string>* blocks_ = nullptr;
    std::size_t block_ = 0;
    std::size_t at_ = 0;
  };
  const_iterator begin() const { return const_iterator(&blocks_, 0, 0); }
  const_iterator end() const { return const_iterator(&blocks_, blocks_.size(), 0); }

 private:
  std::vector<std::string> blocks_;  // no block is empty
  std::size_t count_ = 0;
  std::size_t text_bytes_ = 0;
};

#endif  // MORVELT_POST_BODYLINES_H_
