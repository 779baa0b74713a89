// The argument list: the shell's arguments read as a DOS command tail, after
// the options block's words, cut into words. Every word given is kept: the
// list has no limit of its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace siftone {

struct ArgumentList {
  std::vector<std::string> words;
  // The word stood between two quote characters on the command line; one
  // mark for each word.
  std::vector<bool> quoted;

  size_t size() const { return words.size(); }
  void add(std::string word, bool is_quoted = false) {
    words.push_back(std::move(word));
    quoted.push_back(is_quoted);
  }
  // Puts a word right after `slot` (the value of a long option written
  // "--name=value" takes the place the word after "--name" would have).
  void insert_after(size_t slot, std::string word) {
    words.insert(words.begin() + static_cast<std::ptrdiff_t>(slot) + 1, std::move(word));
    quoted.insert(quoted.begin() + static_cast<std::ptrdiff_t>(slot) + 1, false);
  }
};

// The command tail as the shell's arguments would have stood on a DOS
// command line: a blank, then the arguments joined by single blanks. An
// argument holding a blank, or an empty one, is wrapped in double quotes
// (in apostrophes when it holds a double quote), so that it reaches the
// tokenizer as one quoted word.
std::string raw_command_tail(const std::vector<std::string>& args);

// The option characters, one blank, and the command tail as typed, less its
// outer blanks. There is no stored command line on Linux: the tail is
// always the one typed, in its own case, and a carriage return or any other
// byte is an ordinary character of its word.
std::string argument_text(std::string_view option_words, std::string_view raw_tail);

// Cuts the text into words at blanks. A word between double quotes or
// apostrophes keeps its blanks and parentheses; "(" at the start of the
// text left and ")" at the end of a word are words of their own.
ArgumentList tokenize(std::string_view text);

// The whole road: the option words cut into words, then each of the
// shell's arguments as one word. An argument between double quotes (or
// apostrophes) is the quoted word inside them; one that holds a blank is a quoted word too
// (plain text), unless it is a switch with its value ("--in=Bugs Bunny",
// "/SEP= "); an unquoted argument's leading "(" and trailing ")" are words
// of their own.
ArgumentList argument_list(std::string_view option_words, const std::vector<std::string>& args);

}  // namespace siftone
