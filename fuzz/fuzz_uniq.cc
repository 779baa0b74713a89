// The uniq front door: the first bytes are its command line (words ended
// by NUL, up to a byte 0xFF), the rest the input. The command line is read
// (never a crash, whatever the words); a run's input cut into units at
// record starts the later bytes choose gives the bytes of a run a line at a
// time, or the property is broken.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/require.h"
#include "uniq/command_line.h"
#include "uniq/testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const size_t words_end = bytes.find('\xff');
  std::vector<std::string> words;
  std::string input;
  if (words_end != std::string::npos) {
    std::string word;
    for (size_t i = 0; i < words_end; ++i) {
      if (bytes[i] == '\0') {
        words.push_back(word);
        word.clear();
      } else {
        word += bytes[i];
      }
    }
    if (!word.empty()) words.push_back(word);
    input = bytes.substr(words_end + 1);
  } else {
    input = bytes;
  }
  using siftone::uniq::UniqParse;
  const UniqParse parsed = siftone::uniq::parse_uniq_command_line(words);
  require(parsed.kind != UniqParse::kRefused || !parsed.message.empty());
  if (parsed.kind != UniqParse::kRun) return 0;
  const char end = parsed.command.zero_terminated ? '\0' : '\n';
  // A cut after every record end whose next byte is odd.
  std::vector<size_t> cuts;
  for (size_t i = 0; i + 1 < input.size(); ++i)
    if (input[i] == end && (static_cast<unsigned char>(input[i + 1]) & 1)) cuts.push_back(i + 1);
  const std::string expected = siftone::uniq::testing::line_at_a_time(parsed.command, input);
  require(siftone::uniq::testing::in_units(parsed.command, input, cuts) == expected);
  require(siftone::uniq::testing::in_units(parsed.command, input, {}) == expected);
  return 0;
}
