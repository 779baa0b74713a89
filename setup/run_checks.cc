/*
 * Looks for switches that exclude each other, then for run sizes out of range. The first match is
 * returned, so the order of the tests decides which message a doubly wrong command line gets.
 */
#include "setup/run_checks.h"

namespace siftone {

std::optional<Message> refuse_run_settings(const Settings& settings) {
  const bool duplicates = settings.mode == SelectionMode::kDuplicates;
  const bool all = settings.group_size == Settings::kWholeRun;
  if (settings.count && duplicates) return Message(texts::kCountWithDuplicates);
  if (settings.count && all) return Message(texts::kCountWithAll);
  if (all && duplicates) return Message(texts::kAllWithDuplicates);
  if (settings.min_run < 1) return Message(texts::kInvalidMin);
  if (settings.max_run < 1) return Message(texts::kInvalidMax);
  // Both sizes are at least 1 here; equal ones pass.
  if (settings.min_run > settings.max_run)
    return Message(texts::min_above_max(settings.min_run, settings.max_run));
  return std::nullopt;
}

}  // namespace siftone
