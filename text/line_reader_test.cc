#include "text/line_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "text/testing.h"

namespace siftone {
namespace {

using testing::mode_name;
using testing::read_lines;
using testing::S;
using testing::show;

const TextMode kModes[] = {TextMode::kDos, TextMode::kLinux};
const size_t kBlockSizes[] = {1, 2, 3, 4, 5, 7, 16, 63, 64, 65, LineReader::kDefaultBlock};

struct LinesCase {
  std::string bytes;
  std::vector<std::string> lines;
};

void expect_lines_at_every_block_size(const LinesCase& c, TextMode mode) {
  for (size_t block : kBlockSizes) {
    EXPECT_EQ(show(read_lines(c.bytes, block, mode)), show(c.lines))
        << mode_name(mode) << " input " << show({c.bytes}) << ", block " << block;
  }
}

// Where the two modes agree. In `bytes`, '|' stands for a line end: CR LF
// (a line end in both) or the mode's own single byte (CR in DOS text, LF
// in Linux text).
TEST(LineReader, LineRulesOfBothModesAtEveryBlockSize) {
  const LinesCase cases[] = {
      {"", {}},
      {"abc", {"abc"}},  // a last line without an end is a line
      {"abc|", {"abc"}},
      {"abc|def", {"abc", "def"}},
      {"abc||", {"abc", ""}},
      {"|", {""}},
      {"|||", {"", "", ""}},
      {"ab  |", {"ab  "}},  // trailing blanks are the driver's business
      {"a\tb|", {"a\tb"}},
      {"\xff\xfe\x80|", {"\xff\xfe\x80"}},
  };
  for (TextMode mode : kModes) {
    for (const std::string& end : {std::string("\r\n"), std::string(1, line_end_byte(mode))}) {
      for (LinesCase c : cases) {
        std::string bytes;
        for (char b : c.bytes) bytes += b == '|' ? end : std::string(1, b);
        c.bytes = bytes;
        expect_lines_at_every_block_size(c, mode);
      }
    }
  }
}

TEST(LineReader, DosLineRulesAtEveryBlockSize) {
  const LinesCase cases[] = {
      {"abc\rdef\r", {"abc", "def"}},
      {"abc\r\r", {"abc", ""}},
      // Line feeds alone are ordinary characters: one record.
      {"a\nb\nc\n", {"a\nb\nc\n"}},
      {"\n", {"\n"}},
      {"a\nb\r\nc", {"a\nb", "c"}},
      // A carriage return right after such a line feed is ordinary too.
      {"a\n\rb\r\n", {"a\n\rb"}},
      {"a\n\n\rb", {"a\n\n\rb"}},
      {"\n\r", {"\n\r"}},
      {"a\n\r\rb", {"a\n\r", "b"}},
      {"a\n\r\nb\r\n", {"a\n\r\nb"}},
      // The line feed of a line end is no ordinary one.
      {"a\r\n\rb", {"a", "", "b"}},
      {"a\r\n\n\r", {"a", "\n\r"}},
      {"a\r\n\nb\r\n", {"a", "\nb"}},
      // NUL bytes are dropped wherever they stand.
      {S("a\0b\r\n", 5), {"ab"}},
      {S("\0", 1), {}},
      {S("a\r\n\0\0", 5), {"a"}},
      {S("a\r\0\nb", 5), {"a", "b"}},
      {S("a\n\0\rb", 5), {"a\n\rb"}},
      {S("\0\0x\0", 4), {"x"}},
      // Ctrl-Z ends the file; nothing after it is read.
      {"\x1a", {}},
      {"\x1a"
       "abc\r\n",
       {}},
      {"abc\x1a"
       "def\r\n",
       {"abc"}},
      {"abc\r\n\x1a\r\n", {"abc"}},
      {"a\r\x1a\n", {"a"}},
      {"a\r\n\x1a", {"a"}},
      {S("a\0\x1a\0b", 5), {"a"}},
  };
  for (const LinesCase& c : cases) expect_lines_at_every_block_size(c, TextMode::kDos);
}

TEST(LineReader, LinuxLineRulesAtEveryBlockSize) {
  const LinesCase cases[] = {
      // A carriage return right before the line feed belongs to the line
      // end; any other is an ordinary byte.
      {"a\r\nb\nc\r\n", {"a", "b", "c"}},
      {"a\r\r\n", {"a\r"}},
      {"a\rb\n", {"a\rb"}},
      {"\r", {"\r"}},
      {"abc\r", {"abc\r"}},
      {"a\n\rb\n", {"a", "\rb"}},
      // NUL and Ctrl-Z are ordinary bytes: nothing is dropped, nothing after
      // a Ctrl-Z is lost.
      {S("a\0b\n", 4), {S("a\0b", 3)}},
      {S("\0", 1), {S("\0", 1)}},
      {S("\0\n\0", 3), {S("\0", 1), S("\0", 1)}},
      {"\x1a", {"\x1a"}},
      {"abc\x1a"
       "def\n\x1a\n",
       {"abc\x1a"
        "def",
        "\x1a"}},
      {"a\r\x1a\n", {"a\r\x1a"}},
  };
  for (const LinesCase& c : cases) expect_lines_at_every_block_size(c, TextMode::kLinux);
}

// A byte that is ordinary in the mode: in DOS text a line feed, in Linux
// text a carriage return.
std::string ordinary_end_byte(TextMode mode) { return mode == TextMode::kDos ? "\n" : "\r"; }

TEST(LineReader, LongLinesWholeAtEveryBlockSize) {
  const std::string long_line(300 * 1024 + 17, 'x');
  for (TextMode mode : kModes) {
    const std::string odd = ordinary_end_byte(mode);
    const std::string bytes = "a\r\n" + long_line + "\r\n" + long_line + odd + "z\r\nb";
    for (size_t block : {size_t{3}, size_t{4096}, LineReader::kDefaultBlock}) {
      std::vector<std::string> lines = read_lines(bytes, block, mode);
      ASSERT_EQ(lines.size(), 4u) << mode_name(mode) << ", block " << block;
      EXPECT_EQ(lines[0], "a");
      EXPECT_EQ(lines[1], long_line);
      EXPECT_EQ(lines[2], long_line + odd + "z");
      EXPECT_EQ(lines[3], "b");
    }
  }
}

TEST(LineReader, ManyLinesAcrossBlocks) {
  for (TextMode mode : kModes) {
    std::string bytes;
    std::vector<std::string> expected;
    for (int i = 0; i < 5000; ++i) {
      expected.push_back("line " + std::to_string(i));
      bytes += expected.back() + (i % 3 == 0 ? std::string(1, line_end_byte(mode)) : "\r\n");
    }
    for (size_t block : {size_t{1}, size_t{7}, size_t{4096}, LineReader::kDefaultBlock})
      EXPECT_EQ(read_lines(bytes, block, mode), expected) << mode_name(mode) << ", block " << block;
  }
}

// Long mixed inputs, where lines are taken from bit masks 64 bytes at a
// time, compared with a plain byte-by-byte splitter that follows the line
// rules literally.

// DOS text one byte at a time: NUL dropped, Ctrl-Z ends the input, a
// carriage return ends the line unless it follows a line feed of the line,
// a line feed right after a line end belongs to it, and a last line needs
// no line end.
std::vector<std::string> dos_reference_lines(const std::string& bytes) {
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

// Linux text one byte at a time: a line ends at a line feed and loses one
// carriage return right before it; a last line needs no end.
std::vector<std::string> linux_reference_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : bytes) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::vector<std::string> reference_lines(const std::string& bytes, TextMode mode) {
  return mode == TextMode::kDos ? dos_reference_lines(bytes) : linux_reference_lines(bytes);
}

// Lines of 0 to `longest` characters, mostly letters, with the bytes that
// either mode singles out sprinkled in at the rate `odd` in 1000, ended
// by the mode's line ends.
std::string mixed_input(TextMode mode, uint64_t seed, int lines, int longest, int odd) {
  if (mode == TextMode::kDos)
    return testing::random_lines(seed, lines, longest, odd, std::string("\r\n\0 \n", 5),
                                 {"\r", "\r\n", "\r\n", "\r\n"});
  return testing::random_lines(seed, lines, longest, odd, std::string("\r\n\0 \x1a", 5),
                               {"\r\n", "\n", "\n"});
}

TEST(LineReaderLongInput, AgreesWithTheByteByByteRules) {
  struct Case {
    uint64_t seed;
    int lines, longest, odd;
  } cases[] = {
      {1, 4000, 90, 0},     // plain lines, as in most files
      {2, 4000, 90, 20},    // a few line feeds, NULs and carriage returns inside
      {3, 2000, 200, 150},  // many of them
      {4, 200, 3000, 5},    // lines longer than a block of the smaller sizes
      {5, 20000, 3, 300},   // very short lines: many line ends per 64 bytes
  };
  for (TextMode mode : kModes) {
    for (const Case& c : cases) {
      const std::string bytes = mixed_input(mode, c.seed, c.lines, c.longest, c.odd);
      const std::vector<std::string> expected = reference_lines(bytes, mode);
      for (size_t block :
           {size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{1000}, LineReader::kDefaultBlock})
        EXPECT_EQ(read_lines(bytes, block, mode), expected)
            << mode_name(mode) << ", seed " << c.seed << ", block " << block;
    }
  }
}

// Lines taken a batch at a time: the same lines as one at a time, and
// every line of a batch still whole when the batch has been taken (no read
// moved them), padded, at every block size and batch size.
TEST(LineReaderLongInput, BatchesHoldTheSameLinesAndStayPut) {
  for (TextMode mode : kModes) {
    for (uint64_t seed : {uint64_t{6}, uint64_t{7}}) {
      const std::string bytes = mixed_input(mode, seed, 3000, seed == 6 ? 90 : 3, 30);
      const std::vector<std::string> expected = reference_lines(bytes, mode);
      for (size_t block : {size_t{1}, size_t{64}, size_t{1000}, LineReader::kDefaultBlock}) {
        for (size_t most : {size_t{1}, size_t{3}, size_t{64}, size_t{1024}}) {
          testing::StringSource source(bytes);
          LineReader reader(source, block, mode);
          std::vector<std::string_view> batch(most);
          std::vector<std::string> got;
          while (const size_t count = reader.next_lines(batch.data(), most)) {
            ASSERT_LE(count, most);
            for (size_t i = 0; i < count; ++i) {
              char padded[kPadded];
              copy_padded(padded, batch[i].data());
              got.emplace_back(batch[i]);
            }
          }
          EXPECT_EQ(got, expected)
              << mode_name(mode) << ", seed " << seed << ", block " << block << ", batch " << most;
        }
      }
    }
  }
}

// The lines the buffer holds whole, taken as stretches between the lines
// handed out one by one: the records counted by their line ends are the
// lines, and the lines found around the bytes of a word are the lines that
// hold it, in DOS text with CR LF, lone CRs, line feeds of the line and CRs
// after them, in Linux text with CR LF, and NUL-ended records, at every
// block size.
TEST(LineReaderLongInput, WholeLinesAsStretches) {
  uint64_t state = 9;
  auto next = [&state](uint32_t below) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33) % below;
  };
  for (const TextMode mode : {TextMode::kDos, TextMode::kLinux, TextMode::kNul}) {
    for (const int odd : {0, 50, 3}) {  // one end in `odd` is another
      std::string bytes;
      const char* const pieces[] = {"w", "x", " ", "ww", "xw x"};
      const std::string ends[] = {"\r", "\n", "\n\r", "\r\r\n", std::string(1, '\0')};
      for (int i = 0; i < 20000; ++i) {
        for (uint32_t n = next(5); n > 0; --n) bytes += pieces[next(5)];
        if (odd != 0 && next(static_cast<uint32_t>(odd)) == 0)
          bytes += ends[next(5)];
        else
          bytes +=
              mode == TextMode::kDos ? std::string("\r\n") : std::string(1, line_end_byte(mode));
      }
      bytes += "w";  // the last line without its end
      const std::vector<std::string> lines = read_lines(bytes, LineReader::kDefaultBlock, mode);
      std::vector<std::string> with_word;
      for (const std::string& line : lines)
        if (line.find('w') != std::string::npos) with_word.push_back(line);
      for (const size_t block : {size_t{1}, size_t{63}, size_t{1000}, LineReader::kDefaultBlock}) {
        testing::StringSource source(bytes);
        LineReader reader(source, block, mode);
        int64_t records = 0, stretches = 0;
        std::vector<std::string> found;
        std::string_view line;
        for (;;) {
          const LineReader::WholeLines whole = reader.whole_lines();
          if (whole.records > 0) {
            ++stretches;
            records += whole.records;
            const char* at = whole.bytes.data();
            const char* const end = at + whole.bytes.size();
            while (const void* w = std::memchr(at, 'w', static_cast<size_t>(end - at))) {
              const std::string_view holder =
                  reader.line_at(whole, static_cast<const char*>(w), &at);
              char padded[kPadded];
              copy_padded(padded, holder.data());
              found.emplace_back(holder);
            }
            reader.skip_whole_lines(whole);
            continue;
          }
          if (!reader.next(&line)) break;
          ++records;
          if (line.find('w') != std::string_view::npos) found.emplace_back(line);
        }
        EXPECT_EQ(records, static_cast<int64_t>(lines.size()))
            << mode_name(mode) << ", odd " << odd << ", block " << block;
        EXPECT_TRUE(found == with_word)
            << mode_name(mode) << ", odd " << odd << ", block " << block;
        if (block >= 1000 && odd != 3) {
          EXPECT_GT(stretches, 0);
        }
      }
    }
  }
}

TEST(LineReaderLongInput, EndsAtCtrlZInTheMiddleOfABlock) {
  std::string bytes = mixed_input(TextMode::kDos, 6, 3000, 90, 10);
  const size_t cut = bytes.size() / 2 + 13;
  bytes[cut] = 26;
  const std::vector<std::string> expected = dos_reference_lines(bytes);
  for (size_t block : {size_t{64}, size_t{4096}, LineReader::kDefaultBlock})
    EXPECT_EQ(read_lines(bytes, block, TextMode::kDos), expected) << "block " << block;
}

// Linux text: each block boundary of the default block size falls
// somewhere else in a line end: just before or after the line feed,
// between the carriage return and the line feed of a pair, or next to a
// lone carriage return. `shift` 0 puts the end's last byte first in the
// next block.
TEST(LineReader, LinuxLineEndsOnTheBlockBoundaries) {
  const size_t block = LineReader::kDefaultBlock;
  // Each end, and where its last byte lands from the boundary.
  const struct {
    std::string end;
    int shift;
  } ends[] = {
      {"\n", -1},     // the last byte of a block
      {"\n", 0},      // the first byte of the next
      {"\r\n", -1},   // both in the first block
      {"\r\n", 0},    // the pair cut in two
      {"\r\n", 1},    // both in the next block
      {"\r\r\n", 0},  // a lone carriage return, then the pair cut in two
      {"\r\r\n", 1},  // the lone one in the first block, the pair in the next
  };
  std::string bytes;
  std::vector<std::string> expected;
  for (size_t i = 0; i < std::size(ends); ++i) {
    const size_t boundary = (i + 1) * block;
    const size_t end_at = static_cast<size_t>(static_cast<int64_t>(boundary) + ends[i].shift);
    const size_t length = end_at + 1 - bytes.size() - ends[i].end.size();
    std::string line(length, static_cast<char>('a' + i));
    bytes += line + ends[i].end;
    if (ends[i].end == "\r\r\n") line += '\r';
    expected.push_back(line);
  }
  bytes += "last";
  expected.push_back("last");
  EXPECT_EQ(read_lines(bytes, block, TextMode::kLinux), expected);
  EXPECT_EQ(linux_reference_lines(bytes), expected);
}

// Read from a regular file by its descriptor.
TEST(LineReader, TheDosReaderNotesAFirstLineHoldingLineFeeds) {
  struct Case {
    std::string bytes;
    bool held;
  } cases[] = {
      {"", false},         {"abc", false},          {"a\nb\nc\n", true},
      {"a\r\nb\n", false}, {"a\nb\r\nc\r\n", true}, {"a\r\n\nb\r\n", false},
  };
  for (const Case& c : cases) {
    for (size_t block : {size_t{1}, size_t{64}, LineReader::kDefaultBlock}) {
      std::FILE* file = std::tmpfile();
      std::fwrite(c.bytes.data(), 1, c.bytes.size(), file);
      std::fflush(file);
      lseek(fileno(file), 0, SEEK_SET);
      const std::unique_ptr<ByteSource> source = source_for_descriptor(fileno(file));
      LineReader reader(*source, block, TextMode::kDos);
      std::string_view line;
      while (reader.next(&line)) {
      }
      EXPECT_EQ(reader.first_line_held_line_feed(), c.held) << show({c.bytes}) << ", " << block;
      std::fclose(file);
    }
  }
}

TEST(LineReader, ReadsFromAPipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string bytes = "one\r\ntwo\r\n";
  ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fds[1]);
  const std::unique_ptr<ByteSource> source = source_for_descriptor(fds[0]);
  LineReader reader(*source);
  std::string_view line;
  std::vector<std::string> lines;
  while (reader.next(&line)) lines.emplace_back(line);
  close(fds[0]);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));
}

// A read of an input that may wait calls the hook before each wait and
// also wakes on the hook's descriptor; the hook can end the read, and the
// next read goes on where it stopped. A regular file is read without a
// wait, the hook told of each block.
class ScriptedWait final : public InputWait {
 public:
  explicit ScriptedWait(int key_fd) : key_fd_(key_fd) {}
  void before_block() override { ++blocks; }
  bool before_wait(int* key_fd, int* timeout_ms) override {
    ++waits;
    char byte;
    if (read(key_fd_, &byte, 1) == 1 && byte == 's') return true;  // a key that stops the read
    *key_fd = key_fd_;
    *timeout_ms = -1;
    return false;
  }
  int blocks = 0;
  int waits = 0;

 private:
  int key_fd_;
};

TEST(LineReader, AWaitEndsOnTheHooksDescriptorAndCanBeStopped) {
  int input[2], keys[2];
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(pipe2(keys, O_NONBLOCK), 0);
  ScriptedWait wait(keys[0]);
  const std::unique_ptr<ByteSource> source = source_for_descriptor(input[0]);
  LineReader reader(*source);
  reader.set_wait(&wait);
  ASSERT_EQ(write(input[1], "one\r\ntw", 8), 8);
  std::string_view line;
  ASSERT_TRUE(reader.next(&line));
  EXPECT_EQ(line, "one");
  EXPECT_EQ(wait.waits, 1);
  ASSERT_EQ(write(keys[1], "xs", 2), 2);  // a key that does not stop it, then one that does
  EXPECT_FALSE(reader.next(&line));
  EXPECT_TRUE(reader.stopped());
  EXPECT_EQ(wait.waits, 3);
  ASSERT_EQ(write(input[1], "o\r\n", 3), 3);
  close(input[1]);
  ASSERT_TRUE(reader.next(&line));  // the line begun before the stop
  EXPECT_EQ(line, "two");
  EXPECT_FALSE(reader.next(&line));
  EXPECT_FALSE(reader.stopped());  // the end of the input
  EXPECT_EQ(wait.blocks, 0);
  for (int fd : {input[0], keys[0], keys[1]}) close(fd);

  std::FILE* file = std::tmpfile();
  const std::string bytes(3 * 4096, 'x');
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fflush(file);
  lseek(fileno(file), 0, SEEK_SET);
  ScriptedWait file_wait(-1);
  const std::unique_ptr<ByteSource> file_source = source_for_descriptor(fileno(file));
  LineReader file_reader(*file_source, 4096);
  file_reader.set_wait(&file_wait);
  ASSERT_TRUE(file_reader.next(&line));
  EXPECT_EQ(line.size(), bytes.size());
  EXPECT_EQ(file_wait.waits, 0);
  EXPECT_EQ(file_wait.blocks, 4);  // three blocks and the end
  std::fclose(file);
}

// The source is asked once per block, never per line.
TEST(LineReader, TheSourceIsReadOncePerBlock) {
  std::string bytes;
  for (int i = 0; i < 10000; ++i) bytes += "line\r\n";
  for (TextMode mode : kModes) {
    testing::StringSource source(bytes);
    LineReader reader(source, 4096, mode);
    std::string_view line;
    int lines = 0;
    while (reader.next(&line)) ++lines;
    EXPECT_EQ(lines, 10000);
    EXPECT_EQ(source.reads, static_cast<int>(bytes.size() / 4096) + 2) << mode_name(mode);
  }
}

// An input with no mode given: the first block decides, and the lines of
// that block and the later ones are read by the mode decided (DOS text's
// NULs and Ctrl-Z in the first block too).
TEST(LineReader, TheFirstBlockDecidesTheMode) {
  struct Case {
    std::string bytes;
    TextMode without_line_end;
    TextMode mode;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\nb\r\nc", TextMode::kDos, TextMode::kLinux, {"a", "b", "c"}},
      {"a\r\nb\nc\r\n", TextMode::kLinux, TextMode::kDos, {"a", "b\nc"}},
      {std::string("a\0b\r\nc\x1a"
                   "d",
                   9),
       TextMode::kLinux,
       TextMode::kDos,
       {"ab", "c"}},
      {"abc", TextMode::kDos, TextMode::kDos, {"abc"}},
      {"abc", TextMode::kLinux, TextMode::kLinux, {"abc"}},
      {"", TextMode::kLinux, TextMode::kLinux, {}},
      // Beyond the first block the mode stays: a later CR is a Linux byte.
      {"a\nbbbbbbbb\rc\n", TextMode::kDos, TextMode::kLinux, {"a", "bbbbbbbb\rc"}},
  };
  for (const Case& c : cases) {
    testing::StringSource source(c.bytes);
    LineReader reader(source, 8, TextMode::kDos);
    EXPECT_EQ(reader.decide_text_mode(c.without_line_end), c.mode) << c.bytes;
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.next(&line)) lines.emplace_back(line);
    EXPECT_EQ(lines, c.lines) << c.bytes;
  }
}

}  // namespace
}  // namespace siftone
