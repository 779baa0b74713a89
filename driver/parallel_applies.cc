// Whether a run takes the parallel pass: what it needs of the run, the
// input and the console, and where it gains.
#include <algorithm>
#include <vector>

#include "base/fatal_error.h"
#include "driver/parallel_pass.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/parallel_support.h"
#include "platform/range_source.h"
#include "setup/file_setup.h"
#include "setup/plan.h"
#include "text/line_rules.h"

namespace siftone {

namespace {

// From this many processors on, the parallel pass gained on every input
// measured. On two or three it gained where lines are short and lost where
// they are long, since the one pass's reading and its writing thread keep
// two processors busy already: time of the parallel pass against the one
// pass's, for lines of 6.5, 57, 113, 227, 450 and 1,250 bytes on average,
// on two processors 0.65, 0.80, 0.97, 1.07, 1.16 and 1.38; on three, for
// 57, 113, 227 and 1,250 bytes, 0.68, 0.65, 1.01 and 1.18.
constexpr int kProcessorsForAnyLines = 4;
constexpr int kFewestProcessors = 2;
// On two or three processors: the longest average line, in the input's
// first kSampleSize bytes, that takes the parallel pass.
constexpr size_t kLongestGainingLine[] = {0, 0, 100, 200};
constexpr size_t kSampleSize = 64 * 1024;

// The lines of the input's first kSampleSize bytes are no longer than
// `longest` bytes on average. A read that fails says no: the one pass then
// meets the failure itself.
bool short_lines_at_start(int fd, TextMode mode, size_t longest) {
  std::vector<char> sample(kSampleSize);
  size_t size = 0;
  try {
    size = read_at(fd, 0, sample.data(), sample.size());
  } catch (const FatalError&) {
    return false;
  }
  const char end = mode == TextMode::kDos ? '\r' : line_end_byte(mode);
  const auto ends = static_cast<size_t>(std::count(sample.data(), sample.data() + size, end));
  return ends > 0 && size / ends <= longest;
}

// Inputs below this many bytes take the one pass.
constexpr off_t kSmallestInput = 1 << 20;

// Rows of the screen the progress row is kept above the bottom by, beyond
// those the console counts: the rows a stop's prompt left uncounted.
constexpr int kRowsInHand = 8;

}  // namespace

bool parallel_pass_applies(const RunPlan& plan, const Console& console, const Keyboard& keyboard,
                           const OpenFiles& files) {
  if (plan.threads == 1) return false;
  if (!files.input.is_regular() || plan.files.input_is_stdin) return false;
  // The unsorted grouping takes the one pass.
  if (plan.unsorted) return false;
  // Header lines take the one pass.
  if (plan.header_lines > 0) return false;
  // A small file is read before the threads would have started.
  if (file_size(files.input.fd()) < kSmallestInput) return false;
  if (!plan.console.quiet) {
    // Redirected, the progress is a line per record. On a terminal it only
    // grows, unless its row is the bottom row, where every refresh scrolls
    // and the last few stay in sight: then too every record counts. The
    // rows written since the screen was cleared (fewer after a stop, so
    // some rows are kept in hand) and the two lines before the progress
    // row must leave rows below it.
    if (!console.smart()) return false;
    if (console.fresh_rows() + 2 + kRowsInHand >= console.rows()) return false;
  }
  if (!keyboard.is_terminal() && standard_input_gives_keys_per_record()) return false;
  // Workers asked for are given, whatever the processors.
  if (plan.threads > 1) return true;
  const int processors = usable_processors();
  if (processors >= kProcessorsForAnyLines) return true;
  return processors >= kFewestProcessors &&
         short_lines_at_start(files.input.fd(), plan.text_mode, kLongestGainingLine[processors]);
}

}  // namespace siftone
