// Lines that wait for their run's size: kept one after another in blocks,
// each after its length (a byte for a short line), so that what is held is
// about the lines' own bytes whatever their count, and a block once filled
// is never moved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace siftone {

class HeldLines {
 public:
  // A copy of `line` after those held.
  void add(std::string_view line) {
    const size_t need = kMostLengthBytes + line.size();
    if (blocks_.empty() || blocks_.back().size - blocks_.back().fill < need) new_block(need);
    Block& block = blocks_.back();
    char* out = block.bytes.get() + block.fill;
    // The length in 7-bit groups, the low ones first, each but the last
    // with its top bit set: one byte for a line of up to 127 bytes.
    size_t at = 0;
    uint64_t size = line.size();
    for (; size >= 0x80; size >>= 7) out[at++] = static_cast<char>(0x80 | (size & 0x7f));
    out[at++] = static_cast<char>(size);
    if (!line.empty()) std::memcpy(out + at, line.data(), line.size());
    block.fill += at + line.size();
    ++count_;
  }

  // Calls `take(line)` for each line held, in order.
  template <class Take>
  void for_each(Take take) const {
    for (const Block& block : blocks_) {
      const char* bytes = block.bytes.get();
      for (size_t at = 0; at < block.fill;) {
        uint64_t size = 0;
        for (int shift = 0;; shift += 7) {
          const auto byte = static_cast<unsigned char>(bytes[at++]);
          size |= static_cast<uint64_t>(byte & 0x7f) << shift;
          if (byte < 0x80) break;
        }
        take(std::string_view(bytes + at, size));
        at += size;
      }
    }
  }

  // Drops every line; the first block stays for the next run's lines.
  void clear() {
    if (blocks_.size() > 1 || (!blocks_.empty() && blocks_[0].size > kBlockSize))
      blocks_.resize(blocks_[0].size > kBlockSize ? 0 : 1);
    if (!blocks_.empty()) blocks_[0].fill = 0;
    count_ = 0;
  }

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

 private:
  static constexpr size_t kBlockSize = 1 << 20;
  static constexpr size_t kMostLengthBytes = 10;  // a 64-bit length, 7 bits a byte
  struct Block {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
    size_t fill = 0;
  };
  // A line longer than a block has a block of its own. The bytes are not
  // cleared: only those written are read.
  void new_block(size_t need) {
    const size_t size = need > kBlockSize ? need : kBlockSize;
    blocks_.push_back({std::make_unique_for_overwrite<char[]>(size), size, 0});
  }

  std::vector<Block> blocks_;
  size_t count_ = 0;
};

}  // namespace siftone
