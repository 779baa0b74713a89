// Copy and compare for the short byte strings of the record loop. Up to 16
// bytes they are done inline with fixed-size moves, which costs a fraction
// of a library call at these sizes; longer ones go to the library.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
#if defined(__SSE2__)
    if (n <= 128) {
      // 16 bytes at a time, the last 16 ending with the string.
      const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n - 16));
      for (size_t i = 0; i + 16 < n; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n - 16), last);
      return;
    }
#endif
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
  if (n > 16) {
#if defined(__SSE2__)
    if (n <= 128) {
      // 16 bytes at a time, the last 16 ending with the strings.
      const auto differ = [a, b](size_t i) {
        return _mm_movemask_epi8(_mm_cmpeq_epi8(
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)))) != 0xFFFF;
      };
      for (size_t i = 0; i + 16 < n; i += 16)
        if (differ(i)) return false;
      return !differ(n - 16);
    }
#endif
    return std::memcmp(a, b, n) == 0;
  }
  if (n >= 8)
    return ((load<uint64_t>(a) ^ load<uint64_t>(b)) |
            (load<uint64_t>(a + n - 8) ^ load<uint64_t>(b + n - 8))) == 0;
  if (n >= 4)
    return ((load<uint32_t>(a) ^ load<uint32_t>(b)) |
            (load<uint32_t>(a + n - 4) ^ load<uint32_t>(b + n - 4))) == 0;
  if (n == 0) return true;
  return a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1];
}

// The padded forms, for strings of up to kPadded bytes that stand in a
// buffer with at least kPadded bytes readable from their start (and, for
// the copy, writable at the target): each is one 16-byte move and no
// branch on the length, so that strings of varying length cost the same.
inline constexpr size_t kPadded = 16;

// True when the first n (<= kPadded) bytes at a and at b are the same.
inline bool same_padded(const char* a, const char* b, size_t n) {
#if defined(__SSE2__)
  const unsigned equal = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)))));
  return ((~equal) & ((1u << n) - 1)) == 0;
#else
  return same_bytes(a, b, n);
#endif
}

// True when the n bytes at a and at b are the same, for strings of any
// length with kPadded bytes readable past their ends (lines in a buffer
// with room after its last): 16 bytes at a time, the last ones masked.
inline bool same_bytes_padded(const char* a, const char* b, size_t n) {
#if defined(__SSE2__)
  size_t i = 0;
  for (; i + kPadded <= n; i += kPadded)
    if (_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)))) != 0xFFFF)
      return false;
  return same_padded(a + i, b + i, n - i);
#else
  return same_bytes(a, b, n);
#endif
}

// Where the first n bytes at a and at b first differ: n when they are the
// same. kPadded bytes stay readable past the n of each (lines in a buffer
// with room after its last): 16 bytes at a time, the byte at n itself
// marked as a difference so that the last step needs no branch.
inline size_t first_difference_padded(const char* a, const char* b, size_t n) {
#if defined(__SSE2__)
  const auto differ = [a, b](size_t i) {
    return ~static_cast<unsigned>(_mm_movemask_epi8(
               _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i))))) &
           0xFFFFu;
  };
  size_t i = 0;
  for (; i + kPadded <= n; i += kPadded)
    if (const unsigned bits = differ(i)) return i + static_cast<size_t>(__builtin_ctz(bits));
  return i + static_cast<size_t>(__builtin_ctz(differ(i) | (1u << (n - i))));
#else
  size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i;
#endif
}

// Copies n bytes 16 at a time, with up to kPadded - 1 bytes after them:
// kPadded bytes are readable past the n at `from` and writable past them
// at `to`.
inline void copy_bytes_padded(char* to, const char* from, size_t n) {
#if defined(__SSE2__)
  for (size_t i = 0; i < n; i += kPadded)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
#else
  std::memcpy(to, from, n);
#endif
}

// Copies kPadded bytes: the n wanted and what follows them.
inline void copy_padded(char* to, const char* from) {
#if defined(__SSE2__)
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
#else
  std::memcpy(to, from, kPadded);
#endif
}

// The length of the first n (<= kPadded) bytes at p without the blanks
// that end them.
inline size_t size_without_trailing_blanks_padded(const char* p, size_t n) {
#if defined(__SSE2__)
  const unsigned blank = static_cast<unsigned>(_mm_movemask_epi8(
      _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8(' '))));
  const unsigned other = (~blank) & ((1u << n) - 1);
  return other == 0 ? 0 : 32 - static_cast<size_t>(__builtin_clz(other));
#else
  while (n > 0 && p[n - 1] == ' ') --n;
  return n;
#endif
}

}  // namespace siftone
