// How a failed step of the files is reported: a FatalError with the cause
// in words at the step's place in the fatal error report, or
// signals::Interrupted where a terminating signal cut a wait short.
#pragma once

#include <cstdint>

#include "base/fatal_error.h"
#include "base/helpers.h"
#include "platform/signals.h"

namespace siftone {

[[noreturn]] inline void fail_file_step(int err, uint16_t step) {
  throw system_failure(err, location::kFiles, step);
}

[[noreturn]] inline void interrupted() { throw signals::Interrupted{signals::received()}; }

}  // namespace siftone
