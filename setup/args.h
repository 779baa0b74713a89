// The argument list: the options block's words and the command tail, cut
// into at most 20 words.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace siftone {

inline constexpr size_t kSlots = 20;

struct ArgumentList {
  std::array<std::string, kSlots> words;
  // The word stood between two quote characters on the command line.
  std::array<bool, kSlots> quoted{};
};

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

}  // namespace siftone
