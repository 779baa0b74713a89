#include "setup/options_block.h"

// Volatile and externally visible so that the compiler keeps the block as
// one 28-byte text in the data segment and reads it at run time instead of
// folding the shipped words into the code.
extern "C" {
__attribute__((used)) volatile char siftone_options_block[siftone::kOptionsBlockSize + 1] =
    ">>>>/-V /-I /UNIQUE ****<<<<";
}

namespace siftone {

std::string option_words() {
  std::string words(kOptionWordsSize, ' ');
  for (size_t i = 0; i < words.size(); ++i) words[i] = siftone_options_block[4 + i];
  return words;
}

}  // namespace siftone
