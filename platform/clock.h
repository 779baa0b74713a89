// The system clock.
#pragma once

#include <cstdint>
#include <string>

namespace siftone {

// Local time as "hh:mm:ss", 24-hour, rounded to the nearest second.
std::string time_of_day();

// The same text for a given moment (seconds and nanoseconds since the
// epoch), for tests.
std::string time_of_day_at(int64_t seconds, int64_t nanoseconds);

// A steady clock in nanoseconds, for pacing the progress line and the key
// poll.
uint64_t monotonic_ns();

}  // namespace siftone
