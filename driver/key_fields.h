// The keys of the run filter: cut from column ranges or from field ranges,
// with ASCII letters folded or not.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "setup/field_separator.h"
#include "setup/settings.h"

namespace siftone {

// The fields `first` to `first + count - 1` of `line` as they stand in it,
// separators between them included. Fields count from 1; a range that
// starts below 1 takes the part inside the line, a line with fewer fields
// gives the fields it has (an empty piece when it has none of them).
std::string_view field_piece(std::string_view line, int64_t first, int64_t count,
                             FieldSeparator separator);

// Cuts the key of each line. With field ranges, the key is the piece of
// each range joined by the separator (a blank under BLANK), so that pieces
// of different lengths never join to the same key; with column ranges it
// is their pieces joined as they are (the default range, columns 1 to 100,
// when none was given). With CSV fields the key is the fields' values
// without their quotes, kept apart (group/csv_fields.h). Under /FOLD the letters a-z become A-Z.
// Holds buffers that only grow: no allocation per line once they are big enough.
class KeyCutter {
 public:
  explicit KeyCutter(const Settings& settings);

  // The key of `line`: a view into the line or into the cutter's buffer,
  // valid until the next cut and while the line is.
  std::string_view cut(std::string_view line) {
    // The whole line or its first columns (the default keys) inline.
    const std::string_view key = source_ == Source::kLeadingColumns
                                     ? line.substr(0, std::min(line.size(), leading_length_))
                                     : unfolded(line);
    return fold_ ? folded(key) : key;
  }

  // The lines cut whose CSV key ran into a quote that does not close.
  int64_t unclosed_quotes() const { return unclosed_lines_; }

 private:
  enum class Source {
    kLeadingColumns,
    kColumnRange,
    kColumnRanges,
    kFieldRange,
    kFieldRanges,
    kCsvFields
  };

  std::string_view unfolded(std::string_view line);
  std::string_view folded(std::string_view key);
  std::string_view join(std::string_view line);
  std::string_view csv_key(std::string_view line);

  Source source_;
  bool fold_;
  FieldSeparator separator_;
  size_t leading_length_ = 0;
  std::vector<ColumnRange> ranges_;
  std::vector<char> key_;
  std::vector<char> folded_;
  int64_t unclosed_lines_ = 0;
};

}  // namespace siftone
