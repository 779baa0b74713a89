// The argument list: the shell's arguments read as a DOS command tail, after
// the options block's words, cut into at most 20 words.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace siftone {

inline constexpr size_t kSlots = 20;

struct ArgumentList {
  std::array<std::string, kSlots> words;
  // The word stood between two quote characters on the command line.
  std::array<bool, kSlots> quoted{};
};

// The command tail as the shell's arguments would have stood on a DOS
// command line: a blank, then the arguments joined by single blanks. An
// argument holding a blank, or an empty one, is wrapped in double quotes
// (in apostrophes when it holds a double quote), so that it reaches the
// tokenizer as one quoted word.
std::string raw_command_tail(const std::vector<std::string>& args);

// The second reading of the same text: leading blanks skipped, cut at the
// first carriage return or NUL, letters a to z upper-cased. Trailing blanks
// stay.
std::string normalised_command_tail(std::string_view raw);

// The option characters, one blank, and the command tail: as typed (less
// its outer blanks) when both readings of it agree, else the normalised
// one.
std::string argument_text(std::string_view option_words, std::string_view raw_tail,
                          std::string_view normalised_tail);

// Cuts the text into words at blanks. A word between double quotes or
// apostrophes keeps its blanks and parentheses; "(" at the start of the
// text left and ")" at the end of a word are words of their own. Text that
// would need a 21st slot is dropped.
ArgumentList tokenize(std::string_view text);

// The whole road: the option words and both readings of the shell's
// arguments, cut into the list.
ArgumentList argument_list(std::string_view option_words, const std::vector<std::string>& args);

}  // namespace siftone
