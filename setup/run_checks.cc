/*
 * Turns the run settings into at most one refusal; the tests run in order, so of several clashes
 * the earliest is reported.
 */
#include "setup/run_checks.h"

namespace siftone {

std::optional<Message> refuse_run_rules(const RunRules& rules) {
  const bool duplicates = !rules.unique();
  const bool all = rules.whole_run();
  if (rules.count && duplicates) return Message(texts::kCountWithDuplicates);
  if (rules.count && all) return Message(texts::kCountWithAll);
  if (all && duplicates) return Message(texts::kAllWithDuplicates);
  if (rules.min_run < 1) return Message(texts::kInvalidMin);
  if (rules.max_run < 1) return Message(texts::kInvalidMax);
  // Both are at least 1 here, and equal bounds such as 3 and 3 pass.
  if (rules.min_run > rules.max_run)
    return Message(texts::min_above_max(rules.min_run, rules.max_run));
  return std::nullopt;
}

}  // namespace siftone
