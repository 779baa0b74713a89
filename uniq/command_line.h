// The uniq front door's command line: GNU uniq's options read by the GNU
// option rules (options anywhere among the operands, bundled short
// options, a short option's value joined or in the next word, long
// options abbreviated to any unique prefix, `--` ending the options, the
// obsolete -N and +N), checked into what the run needs, or refused with
// GNU uniq's words and status.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace siftone::uniq {

// The key of a line: skip `skip_fields` fields (a field is a run of
// blanks, then a run of non-blanks), then `skip_chars` bytes, then compare
// at most `check_chars` bytes, ASCII letters folded under `fold`.
struct KeyRule {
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
enum class Delimit { kNone, kPrepend, kSeparate };
// The empty lines of --group.
enum class GroupMethod { kSeparate, kPrepend, kAppend, kBoth };

// Which lines of a run are written. A run of one line is written when
// `unique`; of more lines, its last line when `first_repeated` and the
// others when `later_repeated` (-D), or its first line alone when
// `first_repeated` and not `later_repeated`; `count` writes the run's size
// before that line. Under `group` every line is written, with the empty
// lines of `group_method`.
struct RunRules {
  bool count = false;
  bool unique = true;
  bool first_repeated = true;
  bool later_repeated = false;
  Delimit delimit = Delimit::kNone;
  bool group = false;
  GroupMethod group_method = GroupMethod::kSeparate;

  // A run is written as its first line alone (neither --group nor -D).
  bool first_line_only() const { return !group && !later_repeated; }
  // Then: whether a run of `lines` lines writes it.
  bool writes_first_line(uint64_t lines) const { return lines == 1 ? unique : first_repeated; }
};

struct UniqCommand {
  KeyRule key;
  RunRules rules;
  bool zero_terminated = false;  // -z: records end with NUL, not a line feed
  // The files as given: "-" is the standard stream.
  std::string input = "-";
  std::string output = "-";
};

struct UniqParse {
  enum Kind { kRun, kHelp, kVersion, kRefused };
  Kind kind = kRun;
  UniqCommand command;
  // kRefused: what goes on standard error, whole lines.
  std::string message;
};

// The words after `uniq`.
UniqParse parse_uniq_command_line(const std::vector<std::string>& words);

// "siftone uniq: " before every message line.
inline constexpr std::string_view kProgramName = "siftone uniq";

}  // namespace siftone::uniq
