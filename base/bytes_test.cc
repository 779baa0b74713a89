#include "base/bytes.h"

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

// The inline forms of the longer sizes: every length to past 128, where
// the library takes over.
TEST(Bytes, LongerCopiesAndComparesTakeExactlyTheirBytes) {
  std::string source;
  for (int i = 0; i < 200; ++i) source += static_cast<char>('!' + i % 90);
  for (size_t n = 17; n <= 140; ++n) {
    std::string target(160, '.');
    copy_bytes(target.data() + 3, source.data() + 1, n);
    EXPECT_EQ(target, std::string(3, '.') + source.substr(1, n) + std::string(157 - n, '.'))
        << "n " << n;
    std::string copy = source;
    EXPECT_TRUE(same_bytes(source.data(), copy.data(), n)) << "n " << n;
    copy[n] = '\x01';
    EXPECT_TRUE(same_bytes(source.data(), copy.data(), n)) << "n " << n << ", byte after";
    for (size_t differs : {size_t{0}, size_t{15}, size_t{16}, n / 2, n - 17, n - 16, n - 1}) {
      copy = source;
      copy[differs] = '\x01';
      EXPECT_FALSE(same_bytes(source.data(), copy.data(), n)) << "n " << n << ", byte " << differs;
    }
  }
}

// The padded forms look at the first n bytes only, whatever follows them.
TEST(Bytes, PaddedFormsLookAtTheFirstNBytesOnly) {
  const std::string base = "0123456789abcdefghij";
  for (size_t n = 0; n <= kPadded; ++n) {
    std::string copy = base;
    for (size_t after = n; after < copy.size(); ++after) copy[after] = '#';
    EXPECT_TRUE(same_padded(base.data(), copy.data(), n)) << "n " << n;
    for (size_t differs = 0; differs < n; ++differs) {
      std::string other = base;
      other[differs] = '#';
      EXPECT_FALSE(same_padded(base.data(), other.data(), n)) << "n " << n << ", " << differs;
    }
    std::string target(20, '.');
    copy_padded(target.data() + 1, base.data());
    EXPECT_EQ(target.substr(1, n), base.substr(0, n)) << "n " << n;
    EXPECT_EQ(target.substr(1 + kPadded), std::string(3, '.')) << "n " << n;
  }
  struct Case {
    std::string bytes;  // padded with x to 16
    size_t n, size;
  } cases[] = {
      {"", 0, 0},
      {"   ", 0, 0},
      {"   ", 3, 0},
      {"a  ", 3, 1},
      {"a  ", 1, 1},
      {" a ", 3, 2},
      {"ab c", 4, 4},
      {"ab  c", 3, 2},
      {"\t ", 2, 1},
      {"a              ", 15, 1},
      {"               a", 16, 16},
      {"a               ", 16, 1},
      {"                ", 16, 0},
  };
  for (const Case& c : cases) {
    std::string padded = c.bytes + std::string(kPadded + 4 - c.bytes.size(), 'x');
    EXPECT_EQ(size_without_trailing_blanks_padded(padded.data(), c.n), c.size)
        << "[" << c.bytes << "] " << c.n;
  }
}

}  // namespace
}  // namespace siftone

namespace siftone {
namespace {

// Strings of every length up to a few chunks, differing at each place or
// nowhere, in a buffer with room after them.
TEST(Bytes, SameBytesPaddedOfAnyLength) {
  for (size_t n = 0; n <= 70; ++n) {
    std::string a(n + kPadded, 'x'), b(n + kPadded, 'x');
    for (size_t i = 0; i < n; ++i) a[i] = b[i] = static_cast<char>('a' + i % 26);
    b[n] = 'y';  // past the end: never compared
    EXPECT_TRUE(same_bytes_padded(a.data(), b.data(), n)) << n;
    for (size_t at = 0; at < n; ++at) {
      std::string c = b;
      c[at] = '#';
      EXPECT_FALSE(same_bytes_padded(a.data(), c.data(), n)) << n << " " << at;
    }
  }
}

// Where two strings first differ, for every length up to a few chunks and
// every place of a difference, bytes past the end differing too; and the
// padded copy takes exactly the n bytes asked, whatever it writes after.
TEST(Bytes, FirstDifferencePaddedAndCopyOfAnyLength) {
  for (size_t n = 0; n <= 70; ++n) {
    std::string a(n + kPadded, 'x'), b(n + kPadded, 'x');
    for (size_t i = 0; i < n; ++i) a[i] = b[i] = static_cast<char>('a' + i % 26);
    b[n] = 'y';  // past the end: never looked at
    EXPECT_EQ(first_difference_padded(a.data(), b.data(), n), n) << n;
    for (size_t at = 0; at < n; ++at) {
      std::string c = b;
      c[at] = '#';
      EXPECT_EQ(first_difference_padded(a.data(), c.data(), n), at) << n << " " << at;
      if (at + 1 < n) c[at + 1] = '%';  // a second difference after it
      EXPECT_EQ(first_difference_padded(c.data(), a.data(), n), at) << n << " " << at;
    }
    std::string to(n + kPadded, '-');
    copy_bytes_padded(to.data(), a.data(), n);
    EXPECT_EQ(to.substr(0, n), a.substr(0, n)) << n;
  }
}

}  // namespace
}  // namespace siftone
