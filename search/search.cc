// The search expression: classification and follow checks of its words, the
// compiler that builds the item table through a per-parenthesis operator
// stack, the /DEBUG listing, and the per-line evaluation.
#include "search/search.h"

#include <string.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdio>

namespace siftone::search {
namespace {

constexpr char kQuote = '"';
constexpr int kMaxDepth = 10;  // the operator stack has levels 0 to 10

// The kinds that may follow the previous word, indexed by the previous kind.
constexpr const char* kSuccessors[] = {
    "167",     // start
    "234589",  // string
    "34589",   // column
    "1267",    // AND
    "1267",    // OR
    "1267",    // XOR
    "127",     // NOT
    "1267",    // open parenthesis
    "34589",   // close parenthesis
};

// The kinds that may precede the current word, indexed by the current kind.
// Both tables are consulted; they disagree in places, and a pair of words
// stands only when both allow it.
constexpr const char* kPredecessors[] = {
    "",         // start: never a current kind
    "034567",   // string
    "1",        // column
    "128",      // AND
    "128",      // OR
    "128",      // XOR
    "0123457",  // NOT
    "03456",    // open parenthesis
    "12",       // close parenthesis
    "128",      // end
};

constexpr const char* kCannotPrecede = " cannot precede item it follows";
constexpr const char* kCannotFollow = " cannot follow item preceding";
constexpr const char* kCannotEnd = " cannot be followed by item given";
constexpr const char* kMismatched = "Mismatched parentheses";
constexpr const char* kNumberTooLarge = "Number too large: ";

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

constexpr const char* kDebugHeading = "Debug results:\n";
constexpr size_t kDebugTextWidth = 18;

bool row_has(const char* row, int kind) {
  return strchr(row, '0' + kind) != nullptr;
}

std::string quoted_item(std::string_view word, const char* tail) {
  std::string message = "The item ";
  message += kQuote;
  message += word;
  message += kQuote;
  message += tail;
  return message;
}

// Every character one of 0 to 9 (the empty word counts, but never arrives).
bool all_digits(std::string_view word) {
  for (char c : word) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Reads an all-digits word without wrap-around; false when it exceeds the
// largest 32-bit column.
bool read_column(std::string_view digits, int32_t* column) {
  int64_t value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    if (value > INT32_MAX) return false;
  }
  *column = static_cast<int32_t>(value);
  return true;
}

// A number right-aligned in two positions; one that needs more room is
// printed whole after "%".
void append_field(std::string* out, int32_t value) {
  char buffer[16];
  int n = snprintf(buffer, sizeof buffer, "%2d", value);
  if (n > 2) *out += '%';
  out->append(buffer, n);
}

// Letters a to z become A to Z; every other byte stays. Written without a
// branch or a table look-up so that the compiler can vectorise the loop.
void fold_into(const char* from, size_t n, char* to) {
  const unsigned char* in = reinterpret_cast<const unsigned char*>(from);
  unsigned char* out = reinterpret_cast<unsigned char*>(to);
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = in[i];
    const bool small = static_cast<unsigned char>(c - 'a') < 26;
    out[i] = static_cast<unsigned char>(c - (small ? 'a' - 'A' : 0));
  }
}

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

void fold_item(Item* item) {
  fold_into(item->text.data(), item->text.size(), item->text.data());
  fold_into(item->word.data(), item->word.size(), item->word.data());
}

}  // namespace

Expression::Expression() = default;

int Expression::classify(std::string_view word, std::string_view upper,
                         bool quoted) const {
  // A quoted word is always a search string, so a reserved word can be
  // searched for by quoting it.
  if (quoted) return kString;
  if (word == "(") return kOpen;
  if (last_kind_ == kStart && upper != "NOT") return kString;
  if (word == ")" && depth_ != 0) return kClose;
  if (upper == "AND") return kAnd;
  if (upper == "OR") return kOr;
  if (upper == "XOR") return kXor;
  if (upper == "NOT") return kNot;
  if (last_kind_ == kString && all_digits(word)) return kColumn;
  return kString;
}

bool Expression::take_word(std::string_view word, std::string_view upper,
                           bool quoted, std::string* message) {
  const int kind = classify(word, upper, quoted);

  // The successor check comes first, so a word both tables refuse gets its
  // message.
  if (!row_has(kSuccessors[last_kind_], kind)) {
    *message = quoted_item(word, kCannotPrecede);
    return false;
  }
  if (!row_has(kPredecessors[kind], last_kind_)) {
    *message = quoted_item(previous_word_, kCannotFollow);
    return false;
  }

  switch (kind) {
    case kOpen:
      // Deeper nesting than the stack holds needs more words than the
      // argument list has, so it could never be closed.
      if (depth_ == kMaxDepth) {
        *message = kMismatched;
        return false;
      }
      ++depth_;
      stack_[depth_] = Level{};
      break;
    case kClose:
      --depth_;
      reduce(depth_);
      break;
    case kString:
      add_string(word);
      break;
    case kColumn: {
      int32_t column = 0;
      if (!read_column(word, &column)) {
        *message = kNumberTooLarge;
        *message += kQuote;
        *message += word;
        *message += kQuote;
        return false;
      }
      items_[latest_string_ - 1].Pos = column;
      break;
    }
    case kAnd:
      stack_[depth_].and_slot = static_cast<int32_t>(items_.size());
      break;
    case kOr:
      stack_[depth_].or_slot = static_cast<int32_t>(items_.size());
      break;
    case kXor:
      stack_[depth_].xor_slot = static_cast<int32_t>(items_.size());
      break;
    case kNot:
      stack_[depth_].not_pending = true;
      break;
  }

  last_kind_ = kind;
  previous_word_.assign(word);
  return true;
}

void Expression::add_string(std::string_view word) {
  Item item;
  item.text.fill(' ');
  word.copy(item.text.data(), item.text.size());
  item.word.assign(word);
  item.Len = static_cast<int32_t>(word.size());
  items_.push_back(std::move(item));
  latest_string_ = static_cast<int32_t>(items_.size());
  reduce(depth_);
}

// Made after each completed operand at `level`: a pending NOT applies to
// that operand, then at most one pending two-operand operator combines it
// with the operand on its left.
void Expression::reduce(int level) {
  Level& pending = stack_[level];
  if (pending.not_pending) {
    Item negation;
    negation.Op1 = static_cast<int32_t>(items_.size());
    negation.Cond = kNot;
    items_.push_back(std::move(negation));
    pending.not_pending = false;
  }
  struct Slot {
    int32_t* left;
    int cond;
  };
  for (Slot slot : {Slot{&pending.and_slot, kAnd}, Slot{&pending.or_slot, kOr},
                    Slot{&pending.xor_slot, kXor}}) {
    if (*slot.left == 0) continue;
    Item combined;
    combined.Op1 = *slot.left;
    combined.Op2 = static_cast<int32_t>(items_.size());
    combined.Cond = slot.cond;
    items_.push_back(std::move(combined));
    *slot.left = 0;
    break;
  }
}

void Expression::append_listing(std::string* listing) const {
  *listing += kDebugHeading;
  for (const Item& item : items_) {
    listing->append(item.text.data(), kDebugTextWidth);
    *listing += "  Len=";
    append_field(listing, item.Len);
    *listing += " Pos=";
    append_field(listing, item.Pos);
    *listing += " Op1=";
    append_field(listing, item.Op1);
    *listing += " Op2=";
    append_field(listing, item.Op2);
    *listing += " Cond=";
    append_field(listing, item.Cond);
    *listing += '\n';
  }
}

bool Expression::finish(bool debug, bool fold_case, std::string* listing,
                        std::string* message) {
  // The listing comes before the checks, so it also shows an expression
  // that is then refused.
  if (debug) append_listing(listing);
  // An empty table (no /IN, or only NOT) filters nothing and needs no end.
  if (!items_.empty() && !row_has(kPredecessors[kEnd], last_kind_)) {
    *message = quoted_item(previous_word_, kCannotEnd);
    return false;
  }
  if (depth_ != 0) {
    *message = kMismatched;
    return false;
  }
  if (fold_case) {
    for (Item& item : items_) fold_item(&item);
  }
  return true;
}

LineFilter::LineFilter(const Expression& expression, bool ignore_case,
                       bool invert)
    : ignore_case_(ignore_case),
      invert_(invert),
      results_(expression.items().size()) {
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
      step.start =
          item.Pos == 0 ? kAnywhere : static_cast<size_t>(item.Pos) - 1;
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
bool occurs_by_ends(const char* subject, size_t size, const char* word,
                    size_t len) {
  if (len == 1) return memchr(subject, word[0], size) != nullptr;
  const __m128i first = _mm_set1_epi8(word[0]);
  const __m128i last = _mm_set1_epi8(word[len - 1]);
  const size_t span = len + 15;  // bytes one window of 16 positions reads
  if (size >= span) {
    const size_t final_at = size - span;
    for (size_t at = 0;; at += 16) {
      if (at > final_at) at = final_at;
      const __m128i a = _mm_loadu_si128(
          reinterpret_cast<const __m128i*>(subject + at));
      const __m128i b = _mm_loadu_si128(
          reinterpret_cast<const __m128i*>(subject + at + len - 1));
      unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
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
bool LineFilter::occurs(const Step& step, const char* subject,
                        size_t size) const {
  const char* word = step.word.data();
  const size_t len = step.word.size();
  if (len > size) return false;
#if defined(__SSE2__)
  if (step.shift < 0) return occurs_by_ends(subject, size, word, len);
#else
  if (step.shift < 0) return memmem(subject, size, word, len) != nullptr;
#endif
  const ShiftTable& shift = shifts_[step.shift];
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
      case kAnd:
        value = result[step.op1] && result[step.op2];
        break;
      case kOr:
        value = result[step.op1] || result[step.op2];
        break;
      case kXor:
        value = result[step.op1] != result[step.op2];
        break;
      case kNot:
        value = !result[step.op1];
        break;
      default:
        break;
    }
    result[i] = value;
  }

  bool last = result[count - 1] != 0;
  if (invert_) last = !last;
  return last;
}

}  // namespace siftone::search
