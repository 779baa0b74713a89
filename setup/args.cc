/*
 * Turns option words and shell arguments into a list of words, each marked as quoted or not.
 * argument_list cuts only the option words at blanks, through tokenize; each shell argument goes
 * through add_argument, where a blank never splits it. Both routes pass unquoted words to
 * add_split_closing, so closing parentheses come off alike. raw_command_tail and argument_text
 * build plain text instead of a list.
 */
#include "setup/args.h"

#include "base/helpers.h"

namespace siftone {

std::string raw_command_tail(const std::vector<std::string>& args) {
  std::string tail;
  for (const std::string& arg : args) {
    tail += ' ';
    if (arg.empty() || arg.find(' ') != std::string::npos) {
      const char quote = arg.find('"') != std::string::npos ? '\'' : '"';
      tail += quote;
      tail += arg;
      tail += quote;
    } else {
      tail += arg;
    }
  }
  return tail;
}

std::string argument_text(std::string_view option_words, std::string_view raw_tail) {
  std::string text(option_words);
  text += ' ';
  text += trim_blanks(raw_tail);
  return text;
}

namespace {

std::string_view skip_blanks(std::string_view text) {
  size_t start = text.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string_view{} : text.substr(start);
}

// A word's trailing ")" characters are words of their own, after it.
void add_split_closing(ArgumentList& list, std::string_view word) {
  int closing = 0;
  // The last character always stays, so a lone ")" is one word; "a))" gives "a", ")", ")".
  while (word.size() > 1 && word.back() == ')') {
    word.remove_suffix(1);
    ++closing;
  }
  list.add(std::string(word));
  for (; closing > 0; --closing) list.add(")");
}

}  // namespace

ArgumentList tokenize(std::string_view text) {
  ArgumentList list;
  std::string_view rest = trim_blanks(text);
  while (!rest.empty()) {
    const char first = rest.front();
    if (first == '"' || first == '\'') {
      // Without a closing partner the quote is an ordinary character: "'a b" gives "'a" and "b",
      // both unquoted.
      size_t close = rest.find(first, 1);
      if (close != std::string_view::npos) {
        list.add(std::string(rest.substr(1, close - 1)), true);
        rest = skip_blanks(rest.substr(close + 1));
        continue;
      }
    }
    if (first == '(') {
      list.add("(");
      rest = skip_blanks(rest.substr(1));
      continue;
    }
    size_t blank = rest.find(' ');
    std::string_view word = rest.substr(0, blank);
    // With no blank left, blank + 1 would wrap to 0 and the loop would never end.
    rest =
        blank == std::string_view::npos ? std::string_view{} : skip_blanks(rest.substr(blank + 1));
    add_split_closing(list, word);
  }
  return list;
}

namespace {

// A switch written with its value in the same argument: "-" or "/" first,
// and an "=" before any blank.
bool switch_with_value(std::string_view arg) {
  if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) return false;
  const size_t equals = arg.find('=');
  // With no blank, find gives npos, which exceeds every index, so "/x=1" passes too.
  return equals != std::string_view::npos && equals < arg.find(' ');
}

void add_argument(ArgumentList& list, const std::string& arg) {
  // The length check keeps a single quote character from serving as both opening and closing mark.
  if (arg.size() >= 2 && (arg.front() == '"' || arg.front() == '\'') && arg.back() == arg.front()) {
    list.add(arg.substr(1, arg.size() - 2), true);
    return;
  }
  if (arg.empty() || (arg.find(' ') != std::string::npos && !switch_with_value(arg))) {
    list.add(arg, true);
    return;
  }
  std::string_view word = arg;
  // A lone "(" is left for add_split_closing, so no empty word follows it.
  while (word.size() > 1 && word.front() == '(') {
    list.add("(");
    word.remove_prefix(1);
  }
  add_split_closing(list, word);
}

}  // namespace

ArgumentList argument_list(std::string_view option_words, const std::vector<std::string>& args) {
  ArgumentList list = tokenize(option_words);
  for (const std::string& arg : args) add_argument(list, arg);
  return list;
}

}  // namespace siftone
