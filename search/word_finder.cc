// WordFinder: the search for one word in a line, at a given place or
// anywhere.
//
// A search anywhere first finds the positions whose first and last bytes
// match the word's (with SSE2, 64 positions at a time from four compares
// of 16), then compares the bytes between. On most text the candidates are
// rare and this is the fastest way; on text where they are dense (a word of
// many "a" in a line of "a") the compares would cost length times length, so
// the work spent on failed candidates is counted, and once it outgrows the
// ground covered the rest of the line goes to the Two-Way search, which
// never looks at a byte of the line more than twice. Under /I nothing is
// folded: a byte is compared with the case bit set where the word has a
// letter, which matches a letter in either case and every other byte only
// itself.
#include "search/word_finder.h"

#include <string.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstddef>

namespace siftone::search {
namespace {

constexpr unsigned char kCaseBit = 0x20;

bool is_letter(unsigned char c) { return static_cast<unsigned char>((c | kCaseBit) - 'a') < 26; }

// Failed candidates may cost this many bytes of compare plus four for each
// byte of the line passed, before the search turns to Two-Way. A constant
// factor over the line's length keeps the whole search linear.
constexpr size_t kMissAllowance = 1024;
constexpr size_t kMissesPerByte = 4;
// Up to this many bytes between a candidate's first and last are compared
// inline: a call to memcmp costs more.
constexpr size_t kShortMiddle = 16;

// Whether (s[i] | mask[i]) == target[i] for every i below n.
bool equal_masked_bytes(const char* s, const char* target, const char* mask, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if ((s[i] | mask[i]) != target[i]) return false;
  }
  return true;
}

#if defined(__SSE2__)
__m128i load(const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

bool equal_masked_vector(const char* s, const char* target, const char* mask, size_t n) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i got = _mm_or_si128(load(s + i), load(mask + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(got, load(target + i))) != 0xffff) return false;
  }
  return equal_masked_bytes(s + i, target + i, mask + i, n - i);
}
#endif

template <bool kVector>
bool equal_masked(const char* s, const char* target, const char* mask, size_t n) {
#if defined(__SSE2__)
  if constexpr (kVector) return equal_masked_vector(s, target, mask, n);
#endif
  return equal_masked_bytes(s, target, mask, n);
}

// The maximal suffix of x (m bytes) under the byte order, or under its
// reverse: where it begins and its period.
void maximal_suffix(const unsigned char* x, size_t m, bool reverse, size_t* begins,
                    size_t* period) {
  // `before` is the index just before the suffix found so far, -1 at first:
  // kept as before + 1 so that it stays unsigned.
  size_t start = 0;  // before + 1
  size_t j = 0, k = 1, p = 1;
  while (j + k < m) {
    const unsigned char a = x[j + k];
    const unsigned char b = x[start + k - 1];
    if (reverse ? a > b : a < b) {
      j += k;
      k = 1;
      p = j + 1 - start;
    } else if (a == b) {
      if (k != p) {
        ++k;
      } else {
        j += p;
        k = 1;
      }
    } else {
      start = j + 1;
      j = start;
      k = p = 1;
    }
  }
  *begins = start;
  *period = p;
}

}  // namespace

WordFinder::WordFinder(std::string_view word, bool ignore_case, Scan scan)
    : ignore_case_(ignore_case), scan_(scan), target_(word), mask_(word.size(), '\0') {
  if (ignore_case_) {
    for (size_t i = 0; i < target_.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(target_[i]);
      if (is_letter(c)) {
        target_[i] = static_cast<char>(c | kCaseBit);
        mask_[i] = static_cast<char>(kCaseBit);
      }
    }
  }
  const size_t last = target_.size() - 1;
  std::fill(ends_.begin(), ends_.begin() + 16, target_[0]);
  std::fill(ends_.begin() + 16, ends_.begin() + 32, target_[last]);
  std::fill(ends_.begin() + 32, ends_.begin() + 48, mask_[0]);
  std::fill(ends_.begin() + 48, ends_.end(), mask_[last]);

  // The critical factorization: the later of the two maximal suffixes.
  // target_ holds one byte for each class of bytes that match each other,
  // so its own bytes can be compared plainly.
  const unsigned char* x = reinterpret_cast<const unsigned char*>(target_.data());
  const size_t m = target_.size();
  size_t begins = 0, period = 1, begins_reverse = 0, period_reverse = 1;
  maximal_suffix(x, m, false, &begins, &period);
  maximal_suffix(x, m, true, &begins_reverse, &period_reverse);
  if (begins_reverse > begins) {
    begins = begins_reverse;
    period = period_reverse;
  }
  critical_ = begins;
  // The suffix's period is at most its length, so the compare stays inside.
  periodic_ = memcmp(x, x + period, critical_) == 0;
  period_ = periodic_ ? period : std::max(critical_, m - critical_) + 1;
}

bool WordFinder::stands_at(std::string_view line, size_t start) const {
  const size_t len = target_.size();
  if (start >= line.size() || len > line.size() - start) return false;
  if (!ignore_case_) return memcmp(line.data() + start, target_.data(), len) == 0;
  if (scan_ == Scan::kFast) {
    return equal_masked<true>(line.data() + start, target_.data(), mask_.data(), len);
  }
  return equal_masked<false>(line.data() + start, target_.data(), mask_.data(), len);
}

size_t WordFinder::find(std::string_view text) const {
  const char* subject = text.data();
  const size_t size = text.size();
  if (target_.size() > size) return kNowhere;
  switch (scan_) {
    [[likely]] case Scan::kFast : return ignore_case_ ? scan_vector<true>(subject, size)
                                                      : scan_vector<false>(subject, size);
    case Scan::kPortable:
      return ignore_case_ ? scan_portable<true>(subject, size)
                          : scan_portable<false>(subject, size);
    case Scan::kTwoWay:
      return ignore_case_ ? two_way<true>(subject, size) : two_way<false>(subject, size);
  }
  return kNowhere;
}

// The bytes between the first and the last, which the scan has matched.
template <bool kFold, bool kVector>
bool WordFinder::middle_matches(const char* at) const {
  const size_t len = target_.size();
  if (len <= 2) return true;
  if constexpr (kFold) {
    return equal_masked<kVector>(at + 1, target_.data() + 1, mask_.data() + 1, len - 2);
  } else {
    if (len - 2 <= kShortMiddle) {
      for (size_t i = 1; i + 1 < len; ++i) {
        if (at[i] != target_[i]) return false;
      }
      return true;
    }
    return memcmp(at + 1, target_.data() + 1, len - 2) == 0;
  }
}

// Out of the scans' loops, which thus stay small: candidates are rare on
// most text.
template <bool kFold, bool kVector>
size_t WordFinder::try_candidates(const char* subject, size_t size, size_t base, uint64_t bits,
                                  size_t* work) const {
  for (; bits != 0; bits &= bits - 1) {
    const size_t pos = base + static_cast<size_t>(__builtin_ctzll(bits));
    if (middle_matches<kFold, kVector>(subject + pos)) return pos;
    *work += target_.size();
    if (*work > kMissAllowance + kMissesPerByte * pos) {
      // Every position up to `pos` has been looked at.
      const size_t found = two_way<kFold>(subject + pos + 1, size - pos - 1);
      return found == kNowhere ? kNowhere : pos + 1 + found;
    }
  }
  return kGoOn;
}

template <bool kFold>
size_t WordFinder::scan_portable(const char* subject, size_t size) const {
  const size_t len = target_.size();
  const char first = target_[0], last = target_[len - 1];
  const char first_case = mask_[0], last_case = mask_[len - 1];
  size_t work = 0;
  for (size_t pos = 0; pos + len <= size; ++pos) {
    if constexpr (!kFold) {
      const void* hit = memchr(subject + pos, first, size - len + 1 - pos);
      if (hit == nullptr) return kNowhere;
      pos = static_cast<size_t>(static_cast<const char*>(hit) - subject);
    } else if ((subject[pos] | first_case) != first) {
      continue;
    }
    if ((subject[pos + len - 1] | last_case) != last) continue;
    if (size_t end = try_candidates<kFold, false>(subject, size, pos, 1, &work); end != kGoOn) {
      return end;
    }
  }
  return kNowhere;
}

#if defined(__SSE2__)
template <bool kFold>
size_t WordFinder::scan_vector(const char* subject, size_t size) const {
  const size_t len = target_.size();
  if constexpr (!kFold) {
    if (len == 1) {
      const void* hit = memchr(subject, target_[0], size);
      return hit == nullptr ? kNowhere
                            : static_cast<size_t>(static_cast<const char*>(hit) - subject);
    }
  }
  if (size < 16) return scan_portable<kFold>(subject, size);
  const __m128i first = load(ends_.data());
  const __m128i last = load(ends_.data() + 16);
  const __m128i first_case = load(ends_.data() + 32);
  const __m128i last_case = load(ends_.data() + 48);
  // Lanes of the 16 bytes at `at` that equal the word's byte `want`.
  auto equal = [](const char* at, __m128i want, __m128i case_bit) {
    __m128i bytes = load(at);
    if constexpr (kFold) bytes = _mm_or_si128(bytes, case_bit);
    return _mm_cmpeq_epi8(bytes, want);
  };
  // Bit i: the word's first and last bytes match at position at + i.
  auto window = [&](size_t at) {
    return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
        equal(subject + at, first, first_case), equal(subject + at + len - 1, last, last_case)))));
  };
  size_t work = 0;

  if (size >= len + 15) {
    // Blocks of 64 positions from four windows of 16; a window that would
    // read past the line is moved back to the last one that fits, and the
    // positions it repeats land on their own bits again.
    const size_t final_at = size - len - 15;
    for (size_t next = 0;;) {
      const size_t base = std::min(next, final_at);
      uint64_t bits = 0;
      for (size_t k = 0; k < 64; k += 16) {
        const size_t at = std::min(base + k, final_at);
        bits |= window(at) << (at - base);
      }
      bits &= ~uint64_t{0} << (next - base);  // positions the block before looked at
      if (bits != 0) {
        if (size_t end = try_candidates<kFold, true>(subject, size, base, bits, &work);
            end != kGoOn) {
          return end;
        }
      }
      next = base + 64;
      if (next > final_at + 15) return kNowhere;
    }
  }

  // Fewer than 16 positions, 0 to size - len: the first bytes from the
  // line's first 16, the last bytes from its last 16, shifted into place.
  const unsigned heads =
      static_cast<unsigned>(_mm_movemask_epi8(equal(subject, first, first_case)));
  const unsigned tails =
      static_cast<unsigned>(_mm_movemask_epi8(equal(subject + size - 16, last, last_case))) >>
      (len + 15 - size);
  const unsigned bits = heads & tails & ((1u << (size - len + 1)) - 1);
  if (bits == 0) return kNowhere;
  const size_t end = try_candidates<kFold, true>(subject, size, 0, bits, &work);
  return end == kGoOn ? kNowhere : end;
}

#else
template <bool kFold>
size_t WordFinder::scan_vector(const char* subject, size_t size) const {
  return scan_portable<kFold>(subject, size);
}
#endif

// The Two-Way search (Crochemore and Perrin): the right part of the word
// is compared left to right, then the left part right to left; a miss in
// the right part shifts by the bytes matched, a miss in the left part by
// the period. A periodic word remembers the prefix that the shift keeps
// matched, so no byte of the line is compared more than twice.
template <bool kFold>
size_t WordFinder::two_way(const char* subject, size_t size) const {
  const size_t m = target_.size();
  if (m > size) return kNowhere;
  const char* target = target_.data();
  const char* mask = mask_.data();
  auto equal = [&](size_t i, size_t j) {
    if constexpr (kFold) {
      return (subject[i + j] | mask[i]) == target[i];
    } else {
      return subject[i + j] == target[i];
    }
  };
  const size_t critical = critical_;
  const size_t last = size - m;
  if (periodic_) {
    size_t memory = 0;  // bytes at the word's start known to match
    for (size_t j = 0; j <= last;) {
      size_t i = std::max(critical, memory);
      while (i < m && equal(i, j)) ++i;
      if (i < m) {
        j += i - critical + 1;
        memory = 0;
        continue;
      }
      size_t k = critical;
      while (k > memory && equal(k - 1, j)) --k;
      if (k <= memory) return j;
      j += period_;
      memory = m - period_;
    }
    return kNowhere;
  }
  for (size_t j = 0; j <= last;) {
    size_t i = critical;
    while (i < m && equal(i, j)) ++i;
    if (i < m) {
      j += i - critical + 1;
      continue;
    }
    size_t k = critical;
    while (k > 0 && equal(k - 1, j)) --k;
    if (k == 0) return j;
    j += period_;
  }
  return kNowhere;
}

}  // namespace siftone::search
