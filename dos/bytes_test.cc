#include "dos/bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace siftone {
namespace {

// Every length through the inline sizes and past them, at every offset
// inside a larger buffer, so that no byte outside the range is read as
// part of it or written.
TEST(Bytes, CopyTakesExactlyTheBytesAsked) {
  const std::string source = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJ";
  for (size_t n = 0; n <= 40; ++n) {
    for (size_t at = 0; at < 4; ++at) {
      std::string target(48, '.');
      copy_bytes(target.data() + at, source.data() + at, n);
      const std::string expected =
          std::string(at, '.') + source.substr(at, n) + std::string(48 - at - n, '.');
      EXPECT_EQ(target, expected) << "n " << n << ", at " << at;
    }
  }
}

TEST(Bytes, SameOnlyWhenEveryByteIsTheSame) {
  const std::string base = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJ";
  for (size_t n = 0; n <= 40; ++n) {
    std::string copy = base;
    EXPECT_TRUE(same_bytes(base.data(), copy.data(), n)) << "n " << n;
    for (size_t differs = 0; differs < n; ++differs) {
      copy = base;
      copy[differs] = '#';
      EXPECT_FALSE(same_bytes(base.data(), copy.data(), n))
          << "n " << n << ", byte " << differs << " differs";
    }
    // A difference just past the end does not count.
    copy = base;
    copy[n] = '#';
    EXPECT_TRUE(same_bytes(base.data(), copy.data(), n)) << "n " << n << ", byte after";
  }
}

}  // namespace
}  // namespace siftone
