// Copy and compare for the short byte strings of the record loop. Up to 16
// bytes they are done inline with fixed-size moves, which costs a fraction
// of a library call at these sizes; longer ones go to the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace siftone {

namespace bytes_detail {
template <typename T>
inline T load(const char* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}
template <typename T>
inline void store(char* p, T value) {
  std::memcpy(p, &value, sizeof value);
}
}  // namespace bytes_detail

// Copies n bytes; the two ranges must not overlap.
inline void copy_bytes(char* to, const char* from, size_t n) {
  using namespace bytes_detail;
  if (n > 16) {
    std::memcpy(to, from, n);
  } else if (n >= 8) {
    const uint64_t a = load<uint64_t>(from), b = load<uint64_t>(from + n - 8);
    store(to, a);
    store(to + n - 8, b);
  } else if (n >= 4) {
    const uint32_t a = load<uint32_t>(from), b = load<uint32_t>(from + n - 4);
    store(to, a);
    store(to + n - 4, b);
  } else if (n > 0) {
    const char a = from[0], b = from[n / 2], c = from[n - 1];
    to[0] = a;
    to[n / 2] = b;
    to[n - 1] = c;
  }
}

// True when the n bytes at a and at b are the same.
inline bool same_bytes(const char* a, const char* b, size_t n) {
  using namespace bytes_detail;
  if (n > 16) return std::memcmp(a, b, n) == 0;
  if (n >= 8)
    return ((load<uint64_t>(a) ^ load<uint64_t>(b)) |
            (load<uint64_t>(a + n - 8) ^ load<uint64_t>(b + n - 8))) == 0;
  if (n >= 4)
    return ((load<uint32_t>(a) ^ load<uint32_t>(b)) |
            (load<uint32_t>(a + n - 4) ^ load<uint32_t>(b + n - 4))) == 0;
  if (n == 0) return true;
  return a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1];
}

}  // namespace siftone
