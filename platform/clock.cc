/*
 * Turns the wall clock into rounded local text by way of time_of_day_at, and reads the monotonic
 * clock as a single nanosecond count.
 */
#include "platform/clock.h"

#include <cstdio>
#include <ctime>

namespace siftone {

std::string time_of_day_at(int64_t seconds, int64_t nanoseconds) {
  // Rounding comes before the split into fields, so the carry reaches minutes and hours: 23:59:59
  // plus 600000000 ns gives 00:00:00.
  time_t rounded = static_cast<time_t>(seconds + (nanoseconds >= 500000000 ? 1 : 0));
  struct tm local {};
  localtime_r(&rounded, &local);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

std::string time_of_day() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return time_of_day_at(now.tv_sec, now.tv_nsec);
}

uint64_t monotonic_ns() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace siftone
