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

// The part of a line left after so much of its start is skipped, as
// uniq's -f, -s and -w take it: `fields` fields skipped (a field is a run
// of blanks, then a run of non-blanks; the blanks before the next field
// stay), then `chars` bytes, then at most `check` bytes taken. Blanks are
// the space, the tab and the line feed (which only a NUL-ended record
// holds).
struct SkipRule {
  static constexpr uint64_t kWhole = UINT64_MAX;
  uint64_t fields = 0;
  uint64_t chars = 0;
  uint64_t check = kWhole;

  bool takes_whole_line() const { return fields == 0 && chars == 0 && check == kWhole; }
};

// The key of each line: the pieces its ranges take, joined (field pieces
// by the separator, a blank under blanks), or (kSkipped) the part the skip
// rule leaves; ASCII letters a-z made A-Z under `fold`.
struct KeySpec {
  enum class Source { kColumns, kFields, kSkipped };
  Source source = Source::kColumns;
  std::vector<Range> ranges = {{1, 100}};  // at least one
  FieldSeparator separator;
  SkipRule skip;  // kSkipped
  bool fold = false;

  bool from_fields() const { return source == Source::kFields; }
};

}  // namespace siftone
