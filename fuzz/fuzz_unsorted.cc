// /UNSORTED on every core in units of a few bytes against the one pass:
// the first bytes pick the switches and the units' shape, the rest is the
// text. The same output bytes, counts, unclosed quotes and ending, or the
// property is broken.
#include <cstddef>
#include <cstdint>
#include <string>

#include "driver/parallel_testing.h"
#include "fuzz/require.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8 || size > 4096) return 0;
  uint64_t seed = 0;
  for (size_t i = 0; i < 8; ++i) seed = seed << 8 | data[i];
  siftone::testing::Draw draw(seed);
  const std::string text(reinterpret_cast<const char*>(data) + 8, size - 8);
  const siftone::RunPlan plan = siftone::testing::random_unsorted_plan(draw);
  const siftone::ParallelShape shape = siftone::testing::tiny_shape(draw);
  const siftone::testing::PassOutcome parallel =
      siftone::testing::run_unsorted_pass(text, plan, shape, draw.chance(30));
  const siftone::testing::PassOutcome one = siftone::testing::run_one_pass(text, plan);
  require(parallel.output == one.output);
  require(parallel.counts == one.counts);
  require(parallel.unclosed_quote_lines == one.unclosed_quote_lines);
  require(parallel.one_record_with_line_feeds == one.one_record_with_line_feeds);
  require(parallel.ending == one.ending);
  return 0;
}
