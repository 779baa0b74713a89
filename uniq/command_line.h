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

#include "group/uniq_rules.h"

namespace siftone::uniq {

struct UniqCommand {
  UniqKey key;
  UniqRules rules;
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
