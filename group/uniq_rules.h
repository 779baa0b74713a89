// uniq's rules: which part of a line is its key, and which lines of each
// run of equal keys are written, as GNU uniq's options set them.
#pragma once

#include <cstdint>

namespace siftone {

// The key of a line: skip `skip_fields` fields (a field is a run of
// blanks, then a run of non-blanks), then `skip_chars` bytes, then compare
// at most `check_chars` bytes, ASCII letters folded under `fold`.
struct UniqKey {
  static constexpr uint64_t kWhole = UINT64_MAX;
  uint64_t skip_fields = 0;
  uint64_t skip_chars = 0;
  uint64_t check_chars = kWhole;
  bool fold = false;
  bool takes_whole_line() const {
    return skip_fields == 0 && skip_chars == 0 && check_chars == kWhole && !fold;
  }
};

// The empty lines that --all-repeated puts between its groups.
enum class UniqDelimit { kNone, kPrepend, kSeparate };
// The empty lines of --group.
enum class UniqGroupMethod { kSeparate, kPrepend, kAppend, kBoth };

// Which lines of a run are written. A run of one line is written when
// `unique`; of more lines, its last line when `first_repeated` and the
// others when `later_repeated` (-D), or its first line alone when
// `first_repeated` and not `later_repeated`; `count` writes the run's size
// before that line. Under `group` every line is written, with the empty
// lines of `group_method`.
struct UniqRules {
  bool count = false;
  bool unique = true;
  bool first_repeated = true;
  bool later_repeated = false;
  UniqDelimit delimit = UniqDelimit::kNone;
  bool group = false;
  UniqGroupMethod group_method = UniqGroupMethod::kSeparate;

  // A run is written as its first line alone (neither --group nor -D).
  bool first_line_only() const { return !group && !later_repeated; }
  // Then: whether a run of `lines` lines writes it.
  bool writes_first_line(uint64_t lines) const { return lines == 1 ? unique : first_repeated; }
};

}  // namespace siftone
