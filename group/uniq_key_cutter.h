// uniq's key of a line: the part compared after the fields and characters
// skipped, at most so many characters of it, with ASCII letters folded or
// not, exactly as GNU uniq compares under the C locale.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "base/bytes.h"
#include "group/uniq_rules.h"

namespace siftone {

// The blanks between fields: a space, a tab, and the line feed (which only
// a NUL-ended record holds).
inline bool is_uniq_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

class UniqKeyCutter {
 public:
  explicit UniqKeyCutter(const UniqKey& rule) : rule_(rule), whole_(rule.takes_whole_line()) {}

  bool whole_line() const { return whole_; }
  bool folds() const { return rule_.fold; }

  // The compared part of `line`, a view into it: each skipped field is the
  // blanks before it and its non-blanks (the blanks before the next field
  // stay in the compared part); the skipped characters come after the
  // fields; a line shorter than what is skipped has an empty key.
  std::string_view cut(std::string_view line) const {
    if (whole_) return line;
    size_t at = 0;
    const size_t size = line.size();
    for (uint64_t field = 0; field < rule_.skip_fields && at < size; ++field) {
      while (at < size && is_uniq_blank(line[at])) ++at;
      while (at < size && !is_uniq_blank(line[at])) ++at;
    }
    at += static_cast<size_t>(std::min<uint64_t>(rule_.skip_chars, size - at));
    const size_t length = static_cast<size_t>(std::min<uint64_t>(rule_.check_chars, size - at));
    return line.substr(at, length);
  }

  // The same, for a line with kPadded bytes readable past its end (a line
  // of a unit): a field within 16 bytes is skipped without a loop.
  std::string_view cut_padded(std::string_view line) const {
    if (whole_) return line;
    size_t at = 0;
    const size_t size = line.size();
    for (uint64_t field = 0; field < rule_.skip_fields && at < size; ++field)
      at = past_field_padded(line.data(), at, size);
    at += static_cast<size_t>(std::min<uint64_t>(rule_.skip_chars, size - at));
    const size_t length = static_cast<size_t>(std::min<uint64_t>(rule_.check_chars, size - at));
    return line.substr(at, length);
  }

  // Two keys are the same line for uniq: the same bytes, or under -i the
  // same once a-z are taken as A-Z.
  bool same(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return false;
    if (same_bytes(a.data(), b.data(), a.size())) return true;
    return rule_.fold && same_folded(a, b);
  }

  // The same, for keys with kPadded bytes readable past their ends (the
  // lines of a unit, the held copy of a line): 16 bytes at a time, inline.
  bool same_padded_keys(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return false;
    return same_bytes_padded(a.data(), b.data(), a.size()) ||
           (rule_.fold && same_folded_padded(a.data(), b.data(), a.size()));
  }

 private:
  // Where the field that starts at `at` (< size) ends: past its blanks and
  // its non-blanks.
  static size_t past_field_padded(const char* line, size_t at, size_t size) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + at));
    const __m128i blank = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'))),
                                       _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
    unsigned blanks = static_cast<unsigned>(_mm_movemask_epi8(blank));
    const size_t left = size - at;
    if (left < kPadded) blanks |= 0xFFFFu << left;  // past the line: as blanks
    const unsigned others = ~blanks & 0xFFFFu;
    if (others != 0) {
      const unsigned after = blanks & (0xFFFFu << __builtin_ctz(others));
      if (after != 0) return std::min(size, at + static_cast<size_t>(__builtin_ctz(after)));
    } else if (left < kPadded) {
      return size;  // blanks to the end
    }
#endif
    while (at < size && is_uniq_blank(line[at])) ++at;
    while (at < size && !is_uniq_blank(line[at])) ++at;
    return at;
  }

  // a-z taken as A-Z, 16 bytes at a time (kPadded readable past the ends).
  static bool same_folded_padded(const char* a, const char* b, size_t n) {
#if defined(__SSE2__)
    const auto fold = [](__m128i x) {
      const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('a' - 1)),
                                          _mm_cmpgt_epi8(_mm_set1_epi8('z' + 1), x));
      return _mm_sub_epi8(x, _mm_and_si128(lower, _mm_set1_epi8(0x20)));
    };
    for (size_t i = 0; i < n; i += kPadded) {
      const unsigned equal = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_cmpeq_epi8(fold(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i))),
                         fold(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i))))));
      const unsigned wanted = n - i >= kPadded ? 0xFFFFu : (1u << (n - i)) - 1;
      if ((~equal & wanted) != 0) return false;
    }
    return true;
#else
    return same_folded({a, n}, {b, n});
#endif
  }

  static bool same_folded(std::string_view a, std::string_view b) {
    for (size_t i = 0; i < a.size(); ++i)
      if (upper(a[i]) != upper(b[i])) return false;
    return true;
  }
  static char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

  UniqKey rule_;
  bool whole_;
};

}  // namespace siftone
