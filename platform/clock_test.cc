/*
 * Checks time_of_day_at against fixed moments under UTC, so the expected texts do not depend on
 * the machine's own zone.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace siftone {
namespace {

TEST(TimeOfDay, RoundsToTheNearestSecond) {
  setenv("TZ", "UTC", 1);
  // localtime_r is not required to reread TZ, so the change is applied here.
  tzset();
  const int64_t midnight = 1766361600;  // 2025-12-22 00:00:00 UTC
  // 3723 s is 01:02:03; one nanosecond more than 499999999 tips it to 01:02:04.
  struct Case {
    int64_t seconds, nanoseconds;
    const char* expected;
  } cases[] = {
      {midnight, 0, "00:00:00"},
      {midnight + 3723, 499999999, "01:02:03"},
      {midnight + 3723, 500000000, "01:02:04"},
      {midnight + 86399, 600000000, "00:00:00"},  // 23:59:59.6
      {midnight + 86399, 400000000, "23:59:59"},
      {midnight + 13 * 3600 + 5 * 60 + 9, 0, "13:05:09"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(time_of_day_at(c.seconds, c.nanoseconds), c.expected)
        << c.seconds << "." << c.nanoseconds;
}

}  // namespace
}  // namespace siftone
