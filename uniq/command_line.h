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

#include "group/key_rule.h"
#include "group/run_rules.h"

namespace siftone::uniq {

// The key of the skip rule, nothing skipped until the options say.
inline KeySpec skip_rule_key() {
  KeySpec key;
  key.source = KeySpec::Source::kSkipped;
  return key;
}

// What the run needs, in the grouping engine's terms: the key (the skip
// rule of -f, -s and -w, folded under -i) and which lines of each run are
// written (the rules as group/uniq_run_writer.h maps GNU uniq's options).
struct UniqCommand {
  KeySpec key = skip_rule_key();
  RunRules runs;
  // -D -u: each candidate is written as the line before it.
  bool line_before = false;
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

// What the environment changes in the option rules, as it changes them
// for GNU uniq.
struct OptionRules {
  // POSIXLY_CORRECT is set: after the first file name every word is a
  // file name, `--` and words that begin with `-` or `+` too.
  bool operands_end_options = false;
  // _POSIX2_VERSION is 200112 to 200808: +N is a file name.
  bool plus_is_operand = false;

  // As the variables' values ask (nullptr: not set).
  static OptionRules from(const char* posixly_correct, const char* posix2_version);
};

// The words after `uniq`.
UniqParse parse_uniq_command_line(const std::vector<std::string>& words,
                                  const OptionRules& rules = {});

// "siftone uniq: " before every message line.
inline constexpr std::string_view kProgramName = "siftone uniq";

}  // namespace siftone::uniq
