// The options block: the defaults SIFTONE carries inside its own executable.
#pragma once

#include <string>

namespace siftone {

// The block is one 28-character text in the program's data, ">>>>", 20
// characters of option words, "<<<<". A copy of the executable with those 20
// characters rewritten in place (by patchopt) starts with the new defaults.
inline constexpr int kOptionsBlockSize = 28;
inline constexpr int kOptionWordsSize = 20;

// The 20 option characters, read from the block at run time.
std::string option_words();

}  // namespace siftone
