#include "group/record_text.h"

#include <gtest/gtest.h>

#include <string>

namespace siftone {
namespace {

// Lines of every length about the padded size and two of it, ending in
// every count of blanks (all blanks too), in a padded buffer whose bytes
// after the line are blanks: the line without its trailing blanks, and no
// byte of it taken off.
TEST(RecordText, TrailingBlanksOfEveryCount) {
  for (size_t text = 0; text <= 40; ++text) {
    for (size_t blanks = 0; blanks <= 40; ++blanks) {
      std::string bytes(text, 'a');
      for (size_t i = 0; i < text; ++i)
        bytes[i] = i % 3 == 1 ? ' ' : static_cast<char>('a' + i % 26);
      if (text > 0) bytes[text - 1] = 'z';
      bytes += std::string(blanks, ' ');
      const size_t size = bytes.size();
      bytes += std::string(kPadded, ' ');
      EXPECT_EQ(without_trailing_blanks({bytes.data(), size}), std::string_view(bytes.data(), text))
          << text << " bytes, " << blanks << " blanks";
    }
  }
}

}  // namespace
}  // namespace siftone
