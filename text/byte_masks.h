// Bit masks of where a byte stands among 64, taken 16 bytes at a time with
// SSE2: the line reader's line ends found without a loop per byte.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstdint>

namespace siftone {

// Bit i set: byte i of the 64 at p is kByte.
template <char kByte>
inline uint64_t byte_mask(const char* p) {
  const __m128i wanted = _mm_set1_epi8(kByte);
  uint64_t mask = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    mask |= static_cast<uint64_t>(
                static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted))))
            << (16 * i);
  }
  return mask;
}

}  // namespace siftone
#endif
