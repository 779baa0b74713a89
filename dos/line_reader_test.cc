// The line reader on long mixed inputs, where lines are taken from bit
// masks 64 bytes at a time, compared with a plain byte-by-byte splitter
// that follows the line rules literally.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dos/files.h"

namespace siftone {
namespace {

// The line rules, one byte at a time: NUL dropped, Ctrl-Z ends the input,
// a carriage return ends the line unless it follows a line feed of the
// line, a line feed right after a line end belongs to it, and a last line
// needs no line end.
std::vector<std::string> reference_lines(const std::string& bytes) {
  std::string clean;
  for (char c : bytes) {
    if (c == 26) break;
    if (c != 0) clean += c;
  }
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < clean.size(); ++i) {
    if (clean[i] == '\r' && (line.empty() || line.back() != '\n')) {
      lines.push_back(line);
      line.clear();
      if (i + 1 < clean.size() && clean[i + 1] == '\n') ++i;
    } else {
      line += clean[i];
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::vector<std::string> reader_lines(const std::string& bytes, size_t block) {
  std::FILE* file = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fflush(file);
  lseek(fileno(file), 0, SEEK_SET);
  std::vector<std::string> lines;
  {
    LineReader reader(fileno(file), block);
    std::string_view line;
    while (reader.next(&line)) lines.emplace_back(line);
  }
  std::fclose(file);
  return lines;
}

// Lines of 0 to `longest` characters, mostly letters, with the bytes that
// the line rules single out sprinkled in at the rate `odd` in 1000.
std::string mixed_input(uint64_t seed, int lines, int longest, int odd) {
  static const char kOdd[] = {'\r', '\n', '\0', ' ', '\n'};
  uint64_t state = seed;
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  };
  std::string bytes;
  for (int i = 0; i < lines; ++i) {
    int length = static_cast<int>(next() % static_cast<uint32_t>(longest + 1));
    for (int j = 0; j < length; ++j) {
      bytes += next() % 1000 < static_cast<uint32_t>(odd) ? kOdd[next() % 5]
                                                          : static_cast<char>('a' + next() % 26);
    }
    bytes += next() % 4 == 0 ? "\r" : "\r\n";
  }
  return bytes;
}

TEST(LineReaderLongInput, AgreesWithTheByteByByteRules) {
  struct Case {
    uint64_t seed;
    int lines, longest, odd;
  } cases[] = {
      {1, 4000, 90, 0},     // plain CR LF and CR lines, as in most files
      {2, 4000, 90, 20},    // a few line feeds, NULs and carriage returns inside
      {3, 2000, 200, 150},  // many of them
      {4, 200, 3000, 5},    // lines longer than a block of the smaller sizes
      {5, 20000, 3, 300},   // very short lines: many line ends per 64 bytes
  };
  for (const Case& c : cases) {
    const std::string bytes = mixed_input(c.seed, c.lines, c.longest, c.odd);
    const std::vector<std::string> expected = reference_lines(bytes);
    for (size_t block : {size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{1000},
                         LineReader::kDefaultBlock})
      EXPECT_EQ(reader_lines(bytes, block), expected) << "seed " << c.seed << ", block " << block;
  }
}

TEST(LineReaderLongInput, EndsAtCtrlZInTheMiddleOfABlock) {
  std::string bytes = mixed_input(6, 3000, 90, 10);
  const size_t cut = bytes.size() / 2 + 13;
  bytes[cut] = 26;
  const std::vector<std::string> expected = reference_lines(bytes);
  for (size_t block : {size_t{64}, size_t{4096}, LineReader::kDefaultBlock})
    EXPECT_EQ(reader_lines(bytes, block), expected) << "block " << block;
}

}  // namespace
}  // namespace siftone
