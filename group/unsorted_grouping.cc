/*
 * Appends each waiting line to the last block as a fixed header and its bytes, opening a new block
 * when the room left is too small.
 */
#include "group/unsorted_grouping.h"

#include <cstring>

namespace siftone {

void WaitingLines::add(KeyTable::Ref key, std::string_view line) {
  const size_t need = sizeof(Header) + line.size();
  if (blocks_.empty() || blocks_.back().size - blocks_.back().fill < need) {
    const size_t size = need > block_ ? need : block_;
    blocks_.push_back({std::unique_ptr<char[]>(new char[size]), size, 0});
    held_ += size;
  }
  Block& block = blocks_.back();
  const Header header{key, line.size()};
  char* p = block.bytes.get() + block.fill;
  // Lines of any length leave `p` unaligned, so the header is copied in bytewise.
  std::memcpy(p, &header, sizeof header);
  if (!line.empty()) std::memcpy(p + sizeof header, line.data(), line.size());
  block.fill += need;
  ++lines_;
}

void WaitingLines::clear() {
  std::vector<Block>().swap(blocks_);
  held_ = 0;
  lines_ = 0;
}

}  // namespace siftone
