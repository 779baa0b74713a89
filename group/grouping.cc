/*
 * Sorts out at construction whether the key is one leading range, and joins a line's column pieces
 * into one reused buffer.
 */
#include "group/grouping.h"

namespace siftone {

Grouping::Grouping(const KeySpec& key, const RunRules& rules)
    : unique_(rules.unique()), group_size_(rules.group_size), ranges_(key.ranges) {
  single_range_ = ranges_.size() == 1;
  range_ = ranges_[0];
  // Requiring last >= 0 keeps the cast below from wrapping; columns 1 to 100 give length 100.
  leading_range_ = single_range_ && range_.first == 1 && range_.last >= 0;
  leading_length_ = leading_range_ ? static_cast<size_t>(range_.last) : 0;
}

std::string_view Grouping::build_key(std::string_view line) {
  size_t size = 0;
  for (const Range range : ranges_) {
    std::string_view piece = column_piece(line, range);
    if (size + piece.size() > key_.size()) key_.resize((size + piece.size()) * 2);
    if (!piece.empty()) std::memcpy(key_.data() + size, piece.data(), piece.size());
    size += piece.size();
  }
  // The view points into key_, so the next call overwrites it.
  return std::string_view(key_.data(), size);
}

}  // namespace siftone
