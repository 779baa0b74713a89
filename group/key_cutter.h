// The key of a line: cut from column ranges, from field ranges or by the
// skip rule, with ASCII letters folded or not.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "group/key_rule.h"

namespace siftone {

// The piece of `line` that a column range takes; a range reaching outside
// the line yields the part inside it.
inline std::string_view column_piece(std::string_view line, Range range) {
  int64_t begin = range.first - 1;
  int64_t end = range.last;
  if (begin < 0) begin = 0;
  if (end > static_cast<int64_t>(line.size())) end = static_cast<int64_t>(line.size());
  if (end <= begin) return {};
  return line.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
}

// The fields of a field range as they stand in `line`, separators between
// them included. A range that starts below 1 takes the part inside the
// line, a line with fewer fields gives the fields it has (an empty piece
// when it has none of them).
std::string_view field_piece(std::string_view line, Range range, FieldSeparator separator);

// Upper-case value of each ASCII letter, every other byte as it is.
inline char fold_letter(char c) {
  return static_cast<unsigned char>(c - 'a') < 26 ? static_cast<char>(c - 'a' + 'A') : c;
}

// The blanks between the fields that a skip rule skips: a space, a tab,
// and the line feed (which only a NUL-ended record holds).
inline bool is_skip_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The part of `line` that `rule` leaves: a view into it. Each skipped
// field is the blanks before it and its non-blanks; the skipped characters
// come after the fields; a line shorter than what is skipped leaves an
// empty part.
inline std::string_view skipped_piece(std::string_view line, const SkipRule& rule) {
  size_t at = 0;
  const size_t size = line.size();
  for (uint64_t field = 0; field < rule.fields && at < size; ++field) {
    while (at < size && is_skip_blank(line[at])) ++at;
    while (at < size && !is_skip_blank(line[at])) ++at;
  }
  at += static_cast<size_t>(std::min<uint64_t>(rule.chars, size - at));
  return line.substr(at, static_cast<size_t>(std::min<uint64_t>(rule.check, size - at)));
}

// The skip rule's key left where it stands: the piece of a line that it
// is made of, and whether two pieces are the same key, folded or not; for
// a caller that keeps its lines in place (a unit of the input) and neither
// copies nor folds them. A small value, held where it is used, so that its
// rule stays in registers on the per-line path.
class KeyPieces {
 public:
  KeyPieces(const SkipRule& skip, bool fold)
      : skip_(skip), fold_(fold), skips_nothing_(skip.takes_whole_line()) {}

  // Every key is its whole line, as it stands.
  bool whole_line() const { return skips_nothing_ && !fold_; }

  // The piece of `line` that its key is made of, before folding: a view
  // into the line.
  std::string_view piece(std::string_view line) const { return skipped_piece(line, skip_); }
  // The same, for a line with kPadded bytes readable past its end: a field
  // within 16 bytes is skipped without a loop.
  std::string_view piece_padded(std::string_view line) const {
    if (skips_nothing_) return line;
    size_t at = 0;
    const size_t size = line.size();
    for (uint64_t field = 0; field < skip_.fields && at < size; ++field)
      at = past_field_padded(line.data(), at, size);
    at += static_cast<size_t>(std::min<uint64_t>(skip_.chars, size - at));
    return line.substr(at, static_cast<size_t>(std::min<uint64_t>(skip_.check, size - at)));
  }
  // Whether two pieces are the same key: the same bytes, or under fold the
  // same once a-z are taken as A-Z.
  bool same(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return false;
    if (same_bytes(a.data(), b.data(), a.size())) return true;
    return fold_ && same_folded(a.data(), b.data(), a.size());
  }
  // The same, for pieces with kPadded bytes readable past their ends:
  // 16 bytes at a time, inline.
  bool same_padded(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return false;
    return same_bytes_padded(a.data(), b.data(), a.size()) ||
           (fold_ && same_folded_padded(a.data(), b.data(), a.size()));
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
    while (at < size && is_skip_blank(line[at])) ++at;
    while (at < size && !is_skip_blank(line[at])) ++at;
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
    return same_folded(a, b, n);
#endif
  }
  static bool same_folded(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
      if (fold_letter(a[i]) != fold_letter(b[i])) return false;
    return true;
  }

  SkipRule skip_;
  bool fold_;
  bool skips_nothing_;  // the skip rule leaves the whole line
};

// Cuts the key of each line. With field ranges, the key is the piece of
// each range joined by the separator (a blank under blanks), so that pieces
// of different lengths never join to the same key; with column ranges it
// is their pieces joined as they are. With CSV fields the key is the
// fields' values without their quotes, kept apart (group/csv_fields.h).
// Under fold the letters a-z become A-Z. Holds buffers that only grow: no
// allocation per line once they are big enough.
//
// Each way of cutting is a Source, chosen once from the KeySpec in the
// constructor; a new key rule is one more Source and its case in
// unfolded().
//
// The skip rule's key can also be left where it stands (pieces()).
class KeyCutter {
 public:
  explicit KeyCutter(const KeySpec& rule);

  // Every key is its whole line, as it stands.
  bool whole_line() const {
    return source_ == Source::kSkipped && !fold_ && skip_.takes_whole_line();
  }
  bool folds() const { return fold_; }
  // The skip rule's key as pieces left in their lines. REQUIRES: the skip
  // rule's key.
  KeyPieces pieces() const { return KeyPieces(skip_, fold_); }

  // The key of `line`: a view into the line or into the cutter's buffer,
  // valid until the next cut and while the line is.
  std::string_view cut(std::string_view line) {
    // The whole line or its first columns (the default keys), and one
    // column range, inline.
    const std::string_view key =
        source_ == Source::kLeadingColumns
            ? std::string_view(line.data(), std::min(line.size(), leading_length_))
        : source_ == Source::kColumnRange ? column_piece(line, first_range_)
                                          : unfolded(line);
    return fold_ ? folded(key) : key;
  }

  // When every key is the line's first so many bytes (the default keys,
  // unfolded): that length; else kNoPrefix.
  static constexpr size_t kNoPrefix = static_cast<size_t>(-1);
  size_t prefix_length() const {
    return source_ == Source::kLeadingColumns && !fold_ ? leading_length_ : kNoPrefix;
  }

  // The lines cut whose CSV key ran into a quote that does not close.
  int64_t unclosed_quotes() const { return unclosed_lines_; }

 private:
  enum class Source {
    kLeadingColumns,
    kColumnRange,
    kColumnRanges,
    kFieldRange,
    kFieldRanges,
    kCsvFields,
    kSkipped
  };

  std::string_view unfolded(std::string_view line);
  std::string_view folded(std::string_view key);
  std::string_view join(std::string_view line);
  std::string_view csv_key(std::string_view line);

  Source source_;
  bool fold_;
  FieldSeparator separator_;
  size_t leading_length_ = 0;
  std::vector<Range> ranges_;
  Range first_range_;
  SkipRule skip_;
  std::vector<char> key_;
  std::vector<char> folded_;
  int64_t unclosed_lines_ = 0;
};

}  // namespace siftone
