// Helpers of the search unit tests: expression words written as a table,
// and an expression compiled from them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/message.h"
#include "search/expression.h"

namespace siftone::search::testing {

// One expression word; a leading '\'' in the test text marks it as quoted
// on the command line (the mark is not part of the word).
struct Word {
  std::string text;
  bool quoted;
  Word(const char* t) : text(t), quoted(false) {  // NOLINT: table shorthand
    if (!text.empty() && text[0] == '\'') {
      text.erase(0, 1);
      quoted = true;
    }
  }
};

inline std::string upper(std::string_view word) {
  std::string u(word);
  for (char& c : u) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return u;
}

// Feeds the words, then finishes; returns the first message ("" when the
// expression is accepted).
inline std::string compile(Expression* e, const std::vector<Word>& words, bool debug = false,
                           bool fold = false, Message* listing = nullptr) {
  Message message;
  for (const Word& w : words) {
    if (!e->take_word(w.text, upper(w.text), w.quoted, &message)) {
      return message.bytes();
    }
  }
  Message ignored;
  if (!e->finish(debug, fold, listing ? listing : &ignored, &message)) {
    return message.bytes();
  }
  return "";
}

}  // namespace siftone::search::testing
