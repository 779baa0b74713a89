// The parallel pass in units of a few bytes against the one pass written
// plainly: the first bytes pick the switches and the units' shape, the
// rest is the text. The same output bytes and counts, or the property is
// broken.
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
  const siftone::RunPlan plan = siftone::testing::random_plan(draw, true);
  const siftone::ParallelShape shape = siftone::testing::tiny_shape(draw);
  const siftone::testing::PassOutcome parallel =
      siftone::testing::run_pass(text, plan, shape, draw.chance(30));
  const siftone::testing::PassOutcome reference = siftone::testing::reference_pass(text, plan);
  require(parallel.output == reference.output);
  require(parallel.counts == reference.counts);
  return 0;
}
