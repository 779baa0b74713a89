// The search expression: classification and follow checks of its words, and
// the compiler that builds the item table through a per-parenthesis operator
// stack, with its /DEBUG listing.
#include "search/expression.h"

#include <string.h>

#include <cstdio>

namespace siftone::search {
namespace {

// The texts this unit puts before the user, byte for byte. A refusal names
// the word at fault between two quote characters, as typed:
//   The item "<word>" cannot precede item it follows
//   The item "<previous word>" cannot follow item preceding
//   The item "<last word>" cannot be followed by item given
//   Mismatched parentheses
//   Number too large: "<word>"
constexpr char kQuote = '"';
constexpr const char* kItemPrefix = "The item ";
constexpr const char* kCannotPrecede = " cannot precede item it follows";
constexpr const char* kCannotFollow = " cannot follow item preceding";
constexpr const char* kCannotEnd = " cannot be followed by item given";
constexpr const char* kMismatched = "Mismatched parentheses";
constexpr const char* kNumberTooLarge = "Number too large: ";

// The /DEBUG listing: the heading, then per entry the first 18 characters
// of its text and each number after its label, right-aligned in two
// positions (printed whole after "%" when wider).
constexpr const char* kDebugHeading = "Debug results:\n";
constexpr size_t kDebugTextWidth = 18;
struct ListingField {
  const char* label;
  int32_t (*value)(const Item&);
};
constexpr ListingField kListingFields[] = {
    {"  Len=", [](const Item& item) { return item.length; }},
    {" Pos=", [](const Item& item) { return item.column; }},
    {" Op1=", [](const Item& item) { return item.first_operand; }},
    {" Op2=", [](const Item& item) { return item.second_operand; }},
    {" Cond=", [](const Item& item) { return static_cast<int32_t>(item.condition); }},
};

constexpr int kMaxDepth = 10;  // the operator stack has levels 0 to 10

// The follow tables spell kinds as digits, in the order of Kind: 0 start,
// 1 string, 2 column, 3 AND, 4 OR, 5 XOR, 6 NOT, 7 open parenthesis,
// 8 close parenthesis, 9 end.
constexpr size_t index_of(Kind kind) { return static_cast<size_t>(kind); }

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

bool row_has(const char* row, Kind kind) {
  return strchr(row, '0' + static_cast<int>(kind)) != nullptr;
}

// `prefix`, then the word between quote characters, then `tail`.
Message quoted_word(const char* prefix, std::string_view word, const char* tail) {
  const char quote[] = {kQuote, '\0'};
  return Message(prefix).own(quote).outside(word).own(quote).own(tail);
}

Message quoted_item(std::string_view word, const char* tail) {
  return quoted_word(kItemPrefix, word, tail);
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
void append_field(Message* out, int32_t value) {
  char buffer[16];
  int n = snprintf(buffer, sizeof buffer, "%2d", value);
  if (n > 2) out->own("%");
  out->own(std::string_view(buffer, static_cast<size_t>(n)));
}

void fold_item(Item* item) {
  fold_into(item->text.data(), item->text.size(), item->text.data());
  fold_into(item->word.data(), item->word.size(), item->word.data());
}

}  // namespace

Expression::Expression() = default;

Kind Expression::classify(std::string_view word, std::string_view upper, bool quoted) const {
  // A quoted word is always a search string, so a reserved word can be
  // searched for by quoting it.
  if (quoted) return Kind::kString;
  if (word == "(") return Kind::kOpen;
  if (last_kind_ == Kind::kStart && upper != "NOT") return Kind::kString;
  if (word == ")" && depth_ != 0) return Kind::kClose;
  if (upper == "AND") return Kind::kAnd;
  if (upper == "OR") return Kind::kOr;
  if (upper == "XOR") return Kind::kXor;
  if (upper == "NOT") return Kind::kNot;
  if (last_kind_ == Kind::kString && all_digits(word)) return Kind::kColumn;
  return Kind::kString;
}

bool Expression::take_word(std::string_view word, std::string_view upper, bool quoted,
                           Message* message) {
  const Kind kind = classify(word, upper, quoted);

  // The successor check comes first, so a word both tables refuse gets its
  // message.
  if (!row_has(kSuccessors[index_of(last_kind_)], kind)) {
    *message = quoted_item(word, kCannotPrecede);
    return false;
  }
  if (!row_has(kPredecessors[index_of(kind)], last_kind_)) {
    *message = quoted_item(previous_word_, kCannotFollow);
    return false;
  }

  switch (kind) {
    case Kind::kOpen:
      // Deeper nesting than the stack holds needs more words than the
      // argument list has, so it could never be closed.
      if (depth_ == kMaxDepth) {
        *message = kMismatched;
        return false;
      }
      ++depth_;
      level_at(depth_) = Level{};
      break;
    case Kind::kClose:
      --depth_;
      reduce(depth_);
      break;
    case Kind::kString: add_string(word); break;
    case Kind::kColumn: {
      int32_t column = 0;
      if (!read_column(word, &column)) {
        *message = quoted_word(kNumberTooLarge, word, "");
        return false;
      }
      items_[static_cast<size_t>(latest_string_ - 1)].column = column;
      break;
    }
    case Kind::kAnd: level_at(depth_).and_slot = static_cast<int32_t>(items_.size()); break;
    case Kind::kOr: level_at(depth_).or_slot = static_cast<int32_t>(items_.size()); break;
    case Kind::kXor: level_at(depth_).xor_slot = static_cast<int32_t>(items_.size()); break;
    case Kind::kNot: level_at(depth_).not_pending = true; break;
    case Kind::kStart:
    case Kind::kEnd: break;  // never the kind of a word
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
  item.length = static_cast<int32_t>(word.size());
  items_.push_back(std::move(item));
  latest_string_ = static_cast<int32_t>(items_.size());
  reduce(depth_);
}

// Made after each completed operand at `level`: a pending NOT applies to
// that operand, then at most one pending two-operand operator combines it
// with the operand on its left.
void Expression::reduce(int level) {
  Level& pending = level_at(level);
  if (pending.not_pending) {
    Item negation;
    negation.first_operand = static_cast<int32_t>(items_.size());
    negation.condition = Condition::kNot;
    items_.push_back(std::move(negation));
    pending.not_pending = false;
  }
  struct Slot {
    int32_t* left;
    Condition condition;
  };
  for (Slot slot :
       {Slot{&pending.and_slot, Condition::kAnd}, Slot{&pending.or_slot, Condition::kOr},
        Slot{&pending.xor_slot, Condition::kXor}}) {
    if (*slot.left == 0) continue;
    Item combined;
    combined.first_operand = *slot.left;
    combined.second_operand = static_cast<int32_t>(items_.size());
    combined.condition = slot.condition;
    items_.push_back(std::move(combined));
    *slot.left = 0;
    break;
  }
}

void Expression::append_listing(Message* listing) const {
  listing->own(kDebugHeading);
  for (const Item& item : items_) {
    // A string item's text is the user's word; an operator entry's unset
    // text (zero bytes) is the listing's own.
    const std::string_view text(item.text.data(), kDebugTextWidth);
    if (item.condition == Condition::kString) {
      listing->outside(text);
    } else {
      listing->own(text);
    }
    for (const ListingField& field : kListingFields) {
      listing->own(field.label);
      append_field(listing, field.value(item));
    }
    listing->own("\n");
  }
}

bool Expression::finish(bool debug, bool fold_case, Message* listing, Message* message) {
  // The listing comes before the checks, so it also shows an expression
  // that is then refused.
  if (debug) append_listing(listing);
  // An empty table (no /IN, or only NOT) filters nothing and needs no end.
  if (!items_.empty() && !row_has(kPredecessors[index_of(Kind::kEnd)], last_kind_)) {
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

}  // namespace siftone::search
