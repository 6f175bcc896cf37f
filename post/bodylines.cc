/*
 * Stores each line as a length byte and its text in the last block, opening a new reserved block
 * when it would overflow.
 */
#include "post/bodylines.h"

void BodyLines::Add(std::string_view line) {
  if (line.size() > ShortStr::kMax) line = line.substr(0, ShortStr::kMax);
  // A block at kBlock-10 bytes still takes a 9-byte line (1+9), not a 10-byte one.
  if (blocks_.empty() || blocks_.back().size() + 1 + line.size() > kBlock) {
    blocks_.emplace_back();
    blocks_.back().reserve(kBlock);
  }
  std::string& b = blocks_.back();
  b.push_back(static_cast<char>(line.size()));
  b.append(line.data(), line.size());
  ++count_;
  text_bytes_ += line.size();
}

void BodyLines::clear() {
  blocks_.clear();
  count_ = 0;
  text_bytes_ = 0;
}

void BodyLines::Append(BodyLines& later) {
  for (std::string& block : later.blocks_) blocks_.push_back(std::move(block));
  count_ += later.count_;
  text_bytes_ += later.text_bytes_;
  later.clear();
}
