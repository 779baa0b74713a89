// Which records /LINES lets through.
#pragma once

#include <cstdint>
#include <vector>

#include "setup/settings.h"

namespace siftone {

// Records count from 1; every record is selected without /LINES. Ranges
// that hold no record are left out.
class LineSelection {
 public:
  explicit LineSelection(const Settings& settings) : all_(settings.line_count == 0) {
    for (size_t i = 0; i < settings.line_count; ++i) {
      const LineRange& range = settings.lines[i];
      if (range.last >= range.first && range.last >= 1) ranges_.push_back(range);
    }
  }
  bool selected(int64_t record) const {
    if (all_) return true;
    for (const LineRange& range : ranges_)
      if (record >= range.first && record <= range.last) return true;
    return false;
  }
  bool all() const { return all_; }

 private:
  bool all_;
  std::vector<LineRange> ranges_;
};

}  // namespace siftone
