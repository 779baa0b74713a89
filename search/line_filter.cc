// The per-line evaluation of the item table: every entry once, in index
// order, over the line or its folded copy; string items are found by a
// fixed-position compare or by a search anywhere in the line.
#include "search/line_filter.h"

#include <string.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>

namespace siftone::search {
namespace {

// Words shorter than this are searched with memmem, which beats a shift
// table on them.
constexpr size_t kShortWord = 4;

// With SSE2 every word searched anywhere is found by its first and last
// bytes, 16 positions at a time, which beats both memmem and a shift table
// on lines of text; the shift table serves other machines.
#if defined(__SSE2__)
constexpr bool kEndsSearch = true;
#else
constexpr bool kEndsSearch = false;
#endif

// Horspool shifts for `word`: a byte's shift is the distance from its last
// occurrence before the word's last position to that position; a byte not
// in the word shifts by the whole length. A capped shift only moves less
// far, which stays correct.
std::array<uint32_t, 256> shift_table(std::string_view word) {
  std::array<uint32_t, 256> shift;
  const size_t len = word.size();
  shift.fill(static_cast<uint32_t>(std::min<size_t>(len, UINT32_MAX)));
  for (size_t k = 0; k + 1 < len; ++k) {
    shift[static_cast<unsigned char>(word[k])] =
        static_cast<uint32_t>(std::min<size_t>(len - 1 - k, UINT32_MAX));
  }
  return shift;
}

}  // namespace

LineFilter::LineFilter(const Expression& expression, bool ignore_case, bool invert)
    : ignore_case_(ignore_case), invert_(invert), results_(expression.items().size()) {
  for (const Item& item : expression.items()) {
    Step step;
    step.cond = item.Cond;
    step.op1 = item.Op1 - 1;
    step.op2 = item.Op2 - 1;
    if (item.Cond == 0) {
      step.word = item.word;
      // Folding is idempotent, so a text already folded by finish() stays
      // as it is; this keeps the filter right on its own.
      if (ignore_case_) {
        fold_into(step.word.data(), step.word.size(), step.word.data());
      }
      step.start = item.Pos == 0 ? kAnywhere : static_cast<size_t>(item.Pos) - 1;
      if (item.Pos == 0 && step.word.size() >= kShortWord && !kEndsSearch) {
        step.shift = static_cast<int32_t>(shifts_.size());
        shifts_.push_back(shift_table(step.word));
      }
    }
    steps_.push_back(std::move(step));
  }
}

#if defined(__SSE2__)
namespace {

// Whether the word (at least 1 byte, at most `size`) occurs in the subject:
// 16 candidate positions at a time are those whose first and last bytes
// match the word's; only they are compared whole. Every load stays inside
// the subject; the last window overlaps the one before it.
bool occurs_by_ends(const char* subject, size_t size, const char* word, size_t len) {
  if (len == 1) return memchr(subject, word[0], size) != nullptr;
  const __m128i first = _mm_set1_epi8(word[0]);
  const __m128i last = _mm_set1_epi8(word[len - 1]);
  const size_t span = len + 15;  // bytes one window of 16 positions reads
  if (size >= span) {
    const size_t final_at = size - span;
    for (size_t at = 0;; at += 16) {
      if (at > final_at) at = final_at;
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(subject + at));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(subject + at + len - 1));
      unsigned mask = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
      while (mask != 0) {
        const size_t hit = at + static_cast<size_t>(__builtin_ctz(mask));
        if (memcmp(subject + hit + 1, word + 1, len - 2) == 0) return true;
        mask &= mask - 1;
      }
      if (at == final_at) return false;
    }
  }
  for (size_t at = 0; at + len <= size; ++at) {
    if (subject[at] == word[0] && subject[at + len - 1] == word[len - 1] &&
        memcmp(subject + at + 1, word + 1, len - 2) == 0)
      return true;
  }
  return false;
}

}  // namespace
#endif

// Whether the step's word occurs anywhere in the subject.
bool LineFilter::occurs(const Step& step, const char* subject, size_t size) const {
  const char* word = step.word.data();
  const size_t len = step.word.size();
  if (len > size) return false;
#if defined(__SSE2__)
  if (step.shift < 0) return occurs_by_ends(subject, size, word, len);
#else
  if (step.shift < 0) return memmem(subject, size, word, len) != nullptr;
#endif
  const ShiftTable& shift = shifts_[static_cast<size_t>(step.shift)];
  const unsigned char last = static_cast<unsigned char>(word[len - 1]);
  for (size_t at = 0; at <= size - len;) {
    const unsigned char c = static_cast<unsigned char>(subject[at + len - 1]);
    if (c == last && memcmp(subject + at, word, len - 1) == 0) return true;
    at += shift[c];
  }
  return false;
}

bool LineFilter::keep(std::string_view line) {
  const size_t count = steps_.size();
  if (count == 0) return true;

  const char* subject = line.data();
  const size_t size = line.size();
  if (ignore_case_ && size != 0) {
    if (folded_.size() < size) folded_.resize(size);
    fold_into(line.data(), size, folded_.data());
    subject = folded_.data();
  }

  // Every entry is computed once, in index order, with no short-cut; each
  // operand index is lower than the entry's own.
  uint8_t* result = results_.data();
  for (size_t i = 0; i < count; ++i) {
    const Step& step = steps_[i];
    bool value = false;
    switch (step.cond) {
      case 0:
        if (step.start == kAnywhere) {
          value = occurs(step, subject, size);
        } else {
          // Columns count from 1; a word that would run past the end of the
          // line does not stand there.
          const size_t len = step.word.size();
          value = step.start < size && len <= size - step.start &&
                  memcmp(subject + step.start, step.word.data(), len) == 0;
        }
        break;
      case kAnd: value = result[step.op1] && result[step.op2]; break;
      case kOr: value = result[step.op1] || result[step.op2]; break;
      case kXor: value = result[step.op1] != result[step.op2]; break;
      case kNot: value = !result[step.op1]; break;
      default: break;
    }
    result[i] = value;
  }

  bool last = result[count - 1] != 0;
  if (invert_) last = !last;
  return last;
}

}  // namespace siftone::search
