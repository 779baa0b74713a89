// Linux text (/LF): the line reader's rules, and the output's line ends
// and appending.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/input_file.h"
#include "platform/testing.h"
#include "text/files_testing.h"
#include "text/line_reader.h"
#include "text/line_writer.h"

namespace siftone {
namespace {

using testing::read_file;
using testing::read_lines;
using testing::S;
using testing::show;
using testing::TempDir;
using testing::write_file;

const size_t kBlockSizes[] = {1, 2, 3, 4, 5, 7, 16, 63, 64, 65, LineReader::kDefaultBlock};

TEST(LinuxText, LineRulesAtEveryBlockSize) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"abc", {"abc"}},  // a last line without an end is a line
      {"abc\n", {"abc"}},
      {"abc\ndef", {"abc", "def"}},
      {"abc\n\n", {"abc", ""}},
      {"\n", {""}},
      {"\n\n\n", {"", "", ""}},
      {"ab  \n", {"ab  "}},  // trailing blanks are the driver's business
      // A carriage return right before the line feed belongs to the line
      // end; any other is an ordinary byte.
      {"abc\r\n", {"abc"}},
      {"\r\n", {""}},
      {"a\r\nb\nc\r\n", {"a", "b", "c"}},
      {"a\r\r\n", {"a\r"}},
      {"a\rb\n", {"a\rb"}},
      {"\r", {"\r"}},
      {"abc\r", {"abc\r"}},
      {"a\n\rb\n", {"a", "\rb"}},
      {"a\r\n\r\n", {"a", ""}},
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
      {"\xff\xfe\x80\n", {"\xff\xfe\x80"}},
  };
  for (const Case& c : cases) {
    for (size_t block : kBlockSizes) {
      EXPECT_EQ(show(read_lines(c.bytes, block, TextMode::kLinux)), show(c.lines))
          << "input " << show({c.bytes}) << ", block " << block;
    }
  }
}

// The Linux line rules one byte at a time: a line ends at a line feed and
// loses one carriage return right before it; a last line needs no end.
std::vector<std::string> reference_lines(const std::string& bytes) {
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

// Lines of 0 to `longest` characters with the bytes that either text mode
// singles out sprinkled in at the rate `odd` in 1000, ended by LF or CR LF.
std::string mixed_input(uint64_t seed, int lines, int longest, int odd) {
  return testing::random_lines(seed, lines, longest, odd, std::string("\r\n\0 \x1a", 5),
                               {"\r\n", "\n", "\n"});
}

TEST(LinuxText, LongInputsAgreeWithTheByteByByteRules) {
  struct Case {
    uint64_t seed;
    int lines, longest, odd;
  } cases[] = {
      {1, 4000, 90, 0},     // plain LF and CR LF lines
      {2, 4000, 90, 20},    // a few odd bytes inside
      {3, 2000, 200, 150},  // many of them
      {4, 200, 3000, 5},    // lines longer than a block of the smaller sizes
      {5, 20000, 3, 300},   // very short lines: many line ends per 64 bytes
  };
  for (const Case& c : cases) {
    const std::string bytes = mixed_input(c.seed, c.lines, c.longest, c.odd);
    const std::vector<std::string> expected = reference_lines(bytes);
    for (size_t block :
         {size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{1000}, LineReader::kDefaultBlock})
      EXPECT_EQ(read_lines(bytes, block, TextMode::kLinux), expected)
          << "seed " << c.seed << ", block " << block;
  }
}

// Each block boundary of the default block size falls somewhere else in a
// line end: just before or after the line feed, between the carriage
// return and the line feed of a pair, or next to a lone carriage return.
// `shift` 0 puts the end's last byte first in the next block.
TEST(LinuxText, LineEndsOnTheBlockBoundaries) {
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
  EXPECT_EQ(reference_lines(bytes), expected);
}

TEST(LinuxText, TheDosReaderNotesAFirstLineHoldingLineFeeds) {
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
      LineReader reader(fileno(file), block, TextMode::kDos);
      std::string_view line;
      while (reader.next(&line)) {
      }
      EXPECT_EQ(reader.first_line_held_line_feed(), c.held) << show({c.bytes}) << ", " << block;
      std::fclose(file);
    }
  }
}

// Opens `name` in `mode` as Linux text, commits, writes `lines`, closes.
std::string output_after(const TempDir& dir, const std::string& name, OutputFile::Mode mode,
                         const std::vector<std::string>& lines) {
  OutputFile out;
  out.open(dir / name, mode, TextMode::kLinux);
  out.commit();
  for (const std::string& line : lines) out.write_line(line);
  out.close();
  return read_file(dir / name);
}

TEST(LinuxText, OutputLinesEndWithALineFeed) {
  TempDir dir;
  write_file(dir / "out", "old content that is longer\r\n");
  EXPECT_EQ(output_after(dir, "out", OutputFile::Mode::kFromStart, {"a", "", "b\rc", "x\x1a"}),
            "a\n\nb\rc\nx\x1a\n");
  const std::string long_line(OutputFile::kBufferSize + 100, 'y');
  EXPECT_EQ(output_after(dir, "long", OutputFile::Mode::kFromStart, {"a", long_line, "b"}),
            "a\n" + long_line + "\nb\n");
}

TEST(LinuxText, AppendingFollowsTheLastByte) {
  const std::string z = "\x1a";
  const std::string cases[] = {"", "old\n", "old", "old\r\n" + z, z + "tail", "old\n" + z + "\n"};
  for (const std::string& before : cases) {
    TempDir dir;
    write_file(dir / "out", before);
    EXPECT_EQ(output_after(dir, "out", OutputFile::Mode::kAppend, {"new"}), before + "new\n")
        << show({before});
  }
}

// Standard output as the output: written where the descriptor stands
// (after what the shell or an earlier command wrote there), never emptied.
TEST(OutputFile, ADescriptorIsWrittenWhereItStandsAndNeverEmptied) {
  for (TextMode mode : {TextMode::kLinux, TextMode::kDos}) {
    TempDir dir;
    write_file(dir / "out", "head\n");
    int fd = ::open((dir / "out").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(lseek(fd, 0, SEEK_END), 5);
    OutputFile out;
    out.use_descriptor(fd, mode);
    out.commit();
    out.write_line("x");
    out.close();  // closes fd
    EXPECT_EQ(read_file(dir / "out"), mode == TextMode::kLinux ? "head\nx\n" : "head\nx\r\n");
  }
}

TEST(InputFile, ADescriptorStaysOpenAndKnowsItsFile) {
  TempDir dir;
  write_file(dir / "in", "a\n");
  write_file(dir / "other", "a\n");
  int fd = ::open((dir / "in").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  int same = ::open((dir / "in").c_str(), O_WRONLY | O_CLOEXEC);
  int other = ::open((dir / "other").c_str(), O_WRONLY | O_CLOEXEC);
  {
    InputFile input;
    ASSERT_TRUE(input.use_descriptor(fd));
    EXPECT_EQ(input.fd(), fd);
    EXPECT_TRUE(input.is_same_file(dir / "in"));
    EXPECT_TRUE(input.is_same_regular_file(same));
    EXPECT_FALSE(input.is_same_regular_file(other));
    input.close();
  }
  EXPECT_NE(fcntl(fd, F_GETFD), -1);  // still open
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    InputFile input;
    ASSERT_TRUE(input.use_descriptor(fds[0]));
    EXPECT_FALSE(input.is_same_regular_file(fds[0]));  // only regular files count
  }
  for (int open_fd : {fd, same, other, fds[0], fds[1]}) ::close(open_fd);
  InputFile closed;
  EXPECT_FALSE(closed.use_descriptor(fd));
}

}  // namespace
}  // namespace siftone
