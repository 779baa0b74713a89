// What a line's key is made of: column ranges or field ranges, the field
// separator, and whether letters are folded.
#pragma once

#include <cstdint>
#include <vector>

namespace siftone {

// A range of columns, fields or lines: `first` to `last`, both included,
// counting from 1. A range whose last is below its first holds nothing;
// one that reaches outside a line takes the part inside it.
struct Range {
  int64_t first = 1;
  int64_t last = 0;

  friend bool operator==(const Range&, const Range&) = default;
};

// The last of a field range that reaches to the line's last field.
inline constexpr int64_t kLastField = INT64_MAX;

// What stands between fields: one byte, or (blanks) runs of spaces and
// tabs, leading ones skipped, as awk splits by default, or (csv) the byte
// between CSV fields.
struct FieldSeparator {
  char byte = '\t';
  bool blanks = false;
  // CSV: fields as RFC 4180 has them, `byte` between them (group/csv_fields.h).
  bool csv = false;

  friend bool operator==(const FieldSeparator&, const FieldSeparator&) = default;
};

// The key of each line: the pieces its ranges take, joined (field pieces
// by the separator, a blank under blanks), ASCII letters a-z made A-Z
// under `fold`.
struct KeySpec {
  enum class Source { kColumns, kFields };
  Source source = Source::kColumns;
  std::vector<Range> ranges = {{1, 100}};  // at least one
  FieldSeparator separator;
  bool fold = false;

  bool from_fields() const { return source == Source::kFields; }
};

}  // namespace siftone
