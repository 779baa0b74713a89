// Which records /LINES lets through.
#pragma once

#include <cstdint>
#include <vector>

#include "group/key_rule.h"

namespace siftone {

// Records count from 1; every record is selected when no range is given.
// Ranges that hold no record are left out.
class LineSelection {
 public:
  explicit LineSelection(const std::vector<Range>& ranges) : all_(ranges.empty()) {
    for (const Range range : ranges)
      if (range.last >= range.first && range.last >= 1) ranges_.push_back(range);
  }
  bool selected(int64_t record) const {
    if (all_) return true;
    for (const Range range : ranges_)
      if (record >= range.first && record <= range.last) return true;
    return false;
  }
  bool all() const { return all_; }

 private:
  bool all_;
  std::vector<Range> ranges_;
};

}  // namespace siftone
