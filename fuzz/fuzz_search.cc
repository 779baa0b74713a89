// The search compiler and evaluator over any word list and line.
//
// Input: a flags byte (1: ignore case, 2: invert, 4: debug listing), then
// pieces split at NUL bytes: every piece but the last is an expression word
// (one that begins with byte 1 stands for a quoted word, that byte
// removed; empty words are skipped, as the argument list never hands one
// over; at most 20 words, as many as the argument list holds), and the last
// piece is the line.
// Never a crash. After every word the item table holds: string items
// without operands, operator entries whose operands are earlier entries
// (the first operand, and the second for AND, OR and XOR). A finished expression keeps a line
// exactly when a plain evaluation of the table does, and every way of
// finding a string item's word in the line gives the plain answer. The
// line also stands for lines of one buffer, cut at its CR and LF bytes
// (which lie between the lines, with the blanks before them): the test of
// all those lines at once keeps each as the test of that line alone does.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/helpers.h"
#include "fuzz/require.h"
#include "search/expression.h"
#include "search/line_filter.h"
#include "search/word_finder.h"

namespace {

using siftone::search::Condition;
using siftone::search::Item;

void check_table(const std::vector<Item>& items) {
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    const int32_t self = static_cast<int32_t>(i + 1);  // entries count from 1
    switch (item.condition) {
      case Condition::kString:
        require(item.first_operand == 0 && item.second_operand == 0);
        require(item.length == static_cast<int32_t>(item.word.size()));
        require(item.column >= 0);
        break;
      case Condition::kAnd:
      case Condition::kOr:
      case Condition::kXor:
        require(item.first_operand >= 1 && item.first_operand < self);
        require(item.second_operand >= 1 && item.second_operand < self);
        require(item.length == 0);
        break;
      case Condition::kNot:
        require(item.first_operand >= 1 && item.first_operand < self);
        require(item.length == 0);
        break;
      default: std::abort();
    }
  }
}

std::string folded(std::string_view text) { return siftone::upper(text); }

// The table evaluated the plain way, for comparison.
bool reference_keep(const std::vector<Item>& items, std::string_view line, bool ignore_case,
                    bool invert) {
  if (items.empty()) return true;
  const std::string subject = ignore_case ? folded(line) : std::string(line);
  std::vector<bool> value(items.size() + 1);
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    bool v = false;
    switch (item.condition) {
      case Condition::kString: {
        const std::string word = ignore_case ? folded(item.word) : item.word;
        if (item.column == 0) {
          v = subject.find(word) != std::string::npos;
        } else {
          const size_t start = static_cast<size_t>(item.column) - 1;
          v = start + word.size() <= subject.size() &&
              subject.compare(start, word.size(), word) == 0;
        }
        break;
      }
      case Condition::kAnd: v = value[item.first_operand] && value[item.second_operand]; break;
      case Condition::kOr: v = value[item.first_operand] || value[item.second_operand]; break;
      case Condition::kXor: v = value[item.first_operand] != value[item.second_operand]; break;
      case Condition::kNot: v = !value[item.first_operand]; break;
    }
    value[i + 1] = v;
  }
  return value[items.size()] != invert;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  const bool ignore_case = data[0] & 1;
  const bool invert = data[0] & 2;
  const bool debug = data[0] & 4;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (;;) {
    size_t nul = rest.find('\0', start);
    pieces.push_back(rest.substr(start, nul - start));
    if (nul == std::string_view::npos) break;
    start = nul + 1;
  }
  const std::string_view line = pieces.back();
  pieces.pop_back();

  siftone::search::Expression expression;
  int words = 0;
  siftone::Message message;
  for (std::string_view piece : pieces) {
    bool quoted = !piece.empty() && piece[0] == 1;
    if (quoted) piece.remove_prefix(1);
    if (piece.empty()) continue;
    if (++words > 20) break;
    if (!expression.take_word(piece, siftone::upper(piece), quoted, &message)) {
      require(!message.empty());
      check_table(expression.items());
      return 0;
    }
    check_table(expression.items());
  }

  siftone::Message listing;
  if (!expression.finish(debug, ignore_case, &listing, &message)) {
    require(!message.empty());
    return 0;
  }
  check_table(expression.items());
  if (debug) require(listing.bytes().size() > expression.items().size());

  using siftone::search::WordFinder;
  const std::string subject = ignore_case ? folded(line) : std::string(line);
  for (const Item& item : expression.items()) {
    if (item.condition != Condition::kString) continue;
    const std::string word = ignore_case ? folded(item.word) : item.word;
    const bool anywhere = subject.find(word) != std::string::npos;
    const size_t start = item.column == 0 ? 0 : static_cast<size_t>(item.column) - 1;
    const bool there =
        start + word.size() <= subject.size() && subject.compare(start, word.size(), word) == 0;
    for (WordFinder::Scan scan :
         {WordFinder::Scan::kFast, WordFinder::Scan::kPortable, WordFinder::Scan::kTwoWay}) {
      const WordFinder finder(item.word, ignore_case, scan);
      require(finder.occurs(line) == anywhere);
      require(finder.stands_at(line, start) == there);
    }
  }

  siftone::search::LineFilter filter(expression, ignore_case, invert);
  const bool expected = reference_keep(expression.items(), line, ignore_case, invert);
  require(filter.keep(line) == expected);
  // One filter serves line after line.
  const std::string_view shorter = line.substr(0, line.size() / 2);
  require(filter.keep(shorter) == reference_keep(expression.items(), shorter, ignore_case, invert));
  require(filter.keep(line) == expected);

  // The line cut into lines at CR and LF, the blanks before each cut
  // trimmed off, in a padded buffer.
  std::string buffer(line);
  buffer.append(siftone::kPadded, '\0');
  std::vector<std::string_view> lines;
  for (size_t begin = 0; begin <= line.size();) {
    size_t cut = line.find_first_of("\r\n", begin);
    if (cut == std::string_view::npos) cut = line.size();
    size_t last = cut;
    while (last > begin && line[last - 1] == ' ') --last;
    lines.emplace_back(buffer.data() + begin, last - begin);
    begin = cut + 1;
  }
  std::vector<uint8_t> kept(lines.size());
  filter.keep_lines(lines.data(), lines.size(), reinterpret_cast<bool*>(kept.data()));
  for (size_t i = 0; i < lines.size(); ++i) {
    require(kept[i] == (filter.keep(lines[i]) ? 1 : 0));
    require(kept[i] == (reference_keep(expression.items(), lines[i], ignore_case, invert) ? 1 : 0));
  }
  return 0;
}
