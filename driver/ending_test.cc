/*
 * Compares exit_status with a literal number for every ending, so that a changed constant fails
 * here; signal 15, for example, must give 128 + 15 = 143.
 */
#include "driver/ending.h"

#include <gtest/gtest.h>

namespace siftone {
namespace {

TEST(Endings, ExitStatuses) {
  struct Case {
    RunEnd end;
    int status;
  } cases[] = {
      {{Ending::kFinished}, 0},     {{Ending::kEscape}, 3},     {{Ending::kHelpAsked}, 0},
      {{Ending::kQuit}, 2},         {{Ending::kSetupError}, 2}, {{Ending::kRefused}, 2},
      {{Ending::kNoAnswer}, 2},     {{Ending::kFatal}, 1},      {{Ending::kSignal, 2}, 130},
      {{Ending::kSignal, 15}, 143},
  };
  for (const Case& c : cases) EXPECT_EQ(exit_status(c.end), c.status);
}

}  // namespace
}  // namespace siftone
