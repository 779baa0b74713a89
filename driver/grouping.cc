/*
 * Chooses at construction how line keys are cut, and joins the pieces of a key made of several
 * ranges.
 */
#include "driver/grouping.h"

namespace siftone {

Grouping::Grouping(const Settings& settings)
    : unique_(settings.mode == SelectionMode::kUnique), group_size_(settings.group_size) {
  // With no ranges given, the first entry of settings.columns still supplies the key, so that
  // vector must not be empty.
  const size_t count = settings.column_count == 0 ? 1 : settings.column_count;
  ranges_.assign(settings.columns.begin(),
                 settings.columns.begin() + static_cast<ptrdiff_t>(count));
  single_range_ = count == 1;
  first_ = ranges_[0].first;
  length_ = ranges_[0].length;
  leading_range_ = single_range_ && first_ == 1 && length_ >= 0;
  leading_length_ = leading_range_ ? static_cast<size_t>(length_) : 0;
}

std::string_view Grouping::build_key(std::string_view line) {
  size_t size = 0;
  for (const ColumnRange& range : ranges_) {
    std::string_view piece = column_piece(line, range.first, range.length);
    if (size + piece.size() > key_.size()) key_.resize((size + piece.size()) * 2);
    if (!piece.empty()) std::memcpy(key_.data() + size, piece.data(), piece.size());
    size += piece.size();
  }
  // The view points into key_ and the next call overwrites it, so remember() copies the bytes.
  return std::string_view(key_.data(), size);
}

}  // namespace siftone
