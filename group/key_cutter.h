// The key of a line: cut from column ranges or from field ranges, with
// ASCII letters folded or not.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "group/key_rule.h"

namespace siftone {

// The piece of `line` that a column range takes; a range reaching outside
// the line yields the part inside it.
inline std::string_view column_piece(std::string_view line, Range range) {
  int64_t begin = range.first - 1;
  int64_t end = range.last;
  if (begin < 0) begin = 0;
  if (end > static_cast<int64_t>(line.size())) end = static_cast<int64_t>(line.size());
  if (end <= begin) return {};
  return line.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
}

// The fields of a field range as they stand in `line`, separators between
// them included. A range that starts below 1 takes the part inside the
// line, a line with fewer fields gives the fields it has (an empty piece
// when it has none of them).
std::string_view field_piece(std::string_view line, Range range, FieldSeparator separator);

// Cuts the key of each line. With field ranges, the key is the piece of
// each range joined by the separator (a blank under blanks), so that pieces
// of different lengths never join to the same key; with column ranges it
// is their pieces joined as they are. With CSV fields the key is the
// fields' values without their quotes, kept apart (group/csv_fields.h).
// Under fold the letters a-z become A-Z. Holds buffers that only grow: no
// allocation per line once they are big enough.
//
// Each way of cutting is a Source, chosen once from the KeySpec in the
// constructor; a new key rule is one more Source and its case in
// unfolded().
class KeyCutter {
 public:
  explicit KeyCutter(const KeySpec& rule);

  // The key of `line`: a view into the line or into the cutter's buffer,
  // valid until the next cut and while the line is.
  std::string_view cut(std::string_view line) {
    // The whole line or its first columns (the default keys), and one
    // column range, inline.
    const std::string_view key =
        source_ == Source::kLeadingColumns
            ? std::string_view(line.data(), std::min(line.size(), leading_length_))
        : source_ == Source::kColumnRange ? column_piece(line, first_range_)
                                          : unfolded(line);
    return fold_ ? folded(key) : key;
  }

  // When every key is the line's first so many bytes (the default keys,
  // unfolded): that length; else kNoPrefix.
  static constexpr size_t kNoPrefix = static_cast<size_t>(-1);
  size_t prefix_length() const {
    return source_ == Source::kLeadingColumns && !fold_ ? leading_length_ : kNoPrefix;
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
  std::vector<Range> ranges_;
  Range first_range_;
  std::vector<char> key_;
  std::vector<char> folded_;
  int64_t unclosed_lines_ = 0;
};

}  // namespace siftone
