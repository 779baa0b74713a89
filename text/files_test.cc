#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/helpers.h"
#include "platform/input_file.h"
#include "platform/testing.h"
#include "text/files_testing.h"
#include "text/line_reader.h"
#include "text/line_writer.h"

namespace siftone {
namespace {

namespace fs = std::filesystem;

using testing::read_file;
using testing::read_lines;
using testing::S;
using testing::show;
using testing::TempDir;
using testing::write_file;

const size_t kBlockSizes[] = {1, 2, 3, 4, 5, 7, 16, LineReader::kDefaultBlock};

TEST(LineReader, LineRulesAtEveryBlockSize) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"abc", {"abc"}},
      {"abc\r\n", {"abc"}},
      {"abc\r\ndef", {"abc", "def"}},
      {"abc\r\n\r\n", {"abc", ""}},
      {"abc\rdef\r", {"abc", "def"}},
      {"abc\r\r", {"abc", ""}},
      {"\r\n", {""}},
      {"\r", {""}},
      {"\r\n\r\n\r\n", {"", "", ""}},
      {"ab  \r\n", {"ab  "}},  // trailing blanks are the driver's business
      {"a\tb\r\n", {"a\tb"}},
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
      {"\xff\xfe\x80\r\n", {"\xff\xfe\x80"}},
  };
  for (const Case& c : cases) {
    for (size_t block : kBlockSizes) {
      EXPECT_EQ(show(read_lines(c.bytes, block, TextMode::kDos)), show(c.lines))
          << "input " << show({c.bytes}) << ", block " << block;
    }
  }
}

TEST(LineReader, LongLinesWholeAtEveryBlockSize) {
  const std::string long_line(300 * 1024 + 17, 'x');
  const std::string bytes = "a\r\n" + long_line + "\r\n" + long_line + "\nz\r\nb";
  for (size_t block : {size_t{3}, size_t{4096}, LineReader::kDefaultBlock}) {
    std::vector<std::string> lines = read_lines(bytes, block, TextMode::kDos);
    ASSERT_EQ(lines.size(), 4u) << block;
    EXPECT_EQ(lines[0], "a");
    EXPECT_EQ(lines[1], long_line);
    EXPECT_EQ(lines[2], long_line + "\nz");
    EXPECT_EQ(lines[3], "b");
  }
}

TEST(LineReader, ManyLinesAcrossBlocks) {
  std::string bytes;
  std::vector<std::string> expected;
  for (int i = 0; i < 5000; ++i) {
    expected.push_back("line " + std::to_string(i));
    bytes += expected.back() + (i % 3 == 0 ? "\r" : "\r\n");
  }
  for (size_t block : {size_t{1}, size_t{7}, size_t{4096}, LineReader::kDefaultBlock})
    EXPECT_EQ(read_lines(bytes, block, TextMode::kDos), expected) << block;
}

TEST(LineReader, ReadsFromAPipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string bytes = "one\r\ntwo\r\n";
  ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fds[1]);
  LineReader reader(fds[0]);
  std::string_view line;
  std::vector<std::string> lines;
  while (reader.next(&line)) lines.emplace_back(line);
  close(fds[0]);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));
}

TEST(FileExists, OpensForReadingAndIsNoDirectory) {
  TempDir dir;
  write_file(dir / "file", "x");
  write_file(dir / "empty", "");
  fs::create_directory(dir / "sub");
  EXPECT_TRUE(file_exists(dir / "file"));
  EXPECT_TRUE(file_exists(dir / "empty"));
  EXPECT_FALSE(file_exists(dir / "sub"));
  EXPECT_FALSE(file_exists(dir / "missing"));
  EXPECT_FALSE(file_exists(dir / "missing/x"));
  EXPECT_FALSE(file_exists(""));
}

TEST(InputFile, OpensFilesNotDirectoriesAndKnowsItself) {
  TempDir dir;
  write_file(dir / "in", "x\r\n");
  write_file(dir / "other", "x\r\n");
  fs::create_directory(dir / "sub");
  fs::create_hard_link(dir / "in", dir / "hard");
  fs::create_symlink(dir / "in", dir / "soft");

  InputFile none;
  EXPECT_FALSE(none.open(dir / "missing"));
  EXPECT_FALSE(none.open(dir / "sub"));
  EXPECT_FALSE(none.open(""));

  InputFile input;
  ASSERT_TRUE(input.open(dir / "in"));
  EXPECT_TRUE(input.is_same_file(dir / "in"));
  EXPECT_TRUE(input.is_same_file(dir / "./in"));
  EXPECT_TRUE(input.is_same_file(dir / "sub/../in"));
  EXPECT_TRUE(input.is_same_file(dir / "hard"));
  EXPECT_TRUE(input.is_same_file(dir / "soft"));
  EXPECT_FALSE(input.is_same_file(dir / "other"));
  EXPECT_FALSE(input.is_same_file(dir / "missing"));
}

// Opens `name` in `mode`, commits when asked, writes `lines`, closes.
std::string output_after(const TempDir& dir, const std::string& name, OutputFile::Mode mode,
                         bool commit, const std::vector<std::string>& lines) {
  OutputFile out;
  out.open(dir / name, mode);
  if (commit) out.commit();
  for (const std::string& line : lines) out.write_line(line);
  out.close();
  return read_file(dir / name);
}

TEST(OutputFile, WritesFromTheStartOnlyOnceCommitted) {
  TempDir dir;
  write_file(dir / "out", "old content\r\n");
  {
    OutputFile out;
    out.open(dir / "out", OutputFile::Mode::kFromStart);
    EXPECT_EQ(read_file(dir / "out"), "old content\r\n");  // opening never empties it
    out.close();
  }
  EXPECT_EQ(read_file(dir / "out"), "old content\r\n");
  EXPECT_EQ(output_after(dir, "out", OutputFile::Mode::kFromStart, true, {}), "");
  write_file(dir / "out", "old content that is longer\r\n");
  EXPECT_EQ(output_after(dir, "out", OutputFile::Mode::kFromStart, true, {"a", "", "b  c", "\n"}),
            "a\r\n\r\nb  c\r\n\n\r\n");
  EXPECT_EQ(output_after(dir, "new", OutputFile::Mode::kFromStart, true, {"x"}), "x\r\n");
}

TEST(OutputFile, AppendsAtTheFirstCtrlZInTheLastHundredAndTwentyEightBytes) {
  const std::string z = "\x1a";
  const std::string filler(200, 'f');
  struct Case {
    std::string before;
    std::vector<std::string> lines;
    std::string after;
  } cases[] = {
      {"", {"new"}, "new\r\n"},
      {"old\r\n", {"new"}, "old\r\nnew\r\n"},
      {"old\r\n" + z, {"new"}, "old\r\nnew\r\n"},
      {"old\r\n" + z + "junk" + z + "more", {"new"}, "old\r\nnew\r\n"},
      {z, {"new"}, "new\r\n"},
      {z + std::string(127, 'x'), {"n"}, "n\r\n"},  // the mark is byte 1 of the last 128
      {z + std::string(128, 'x'), {"n"}, z + std::string(128, 'x') + "n\r\n"},
      {filler + z + "tail", {"n"}, filler + "n\r\n"},
      {z + filler, {"n"}, z + filler + "n\r\n"},
      // Nothing written: the file keeps its mark and all after it.
      {"old\r\n" + z + "junk", {}, "old\r\n" + z + "junk"},
      {"old", {}, "old"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / "out", c.before);
    EXPECT_EQ(output_after(dir, "out", OutputFile::Mode::kAppend, true, c.lines), c.after)
        << c.before.size() << " bytes before";
  }
  TempDir dir;
  EXPECT_EQ(output_after(dir, "absent", OutputFile::Mode::kAppend, true, {"a"}), "a\r\n");
}

// Kept and dropped lines of every length about the padded size, from a
// padded buffer, across many buffer boundaries: the file holds the kept
// lines only, as write_line would have written them.
TEST(OutputFile, WriteLineIfWritesTheKeptLinesOnly) {
  std::string source(300, 'q');
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>('a' + i % 26);
  for (TextMode text : {TextMode::kDos, TextMode::kLinux}) {
    TempDir dir;
    std::string expected;
    {
      OutputFile out;
      out.open(dir / "out", OutputFile::Mode::kFromStart, text);
      out.commit();
      for (size_t i = 0; i < 40000; ++i) {
        const size_t size = i % 41, from = i % 7;
        const bool keep = (i * 7919) % 3 != 0;
        const std::string_view line(source.data() + from, size);
        out.write_line_if(line, keep);
        if (keep) expected += std::string(line) + (text == TextMode::kDos ? "\r\n" : "\n");
      }
      out.close();
    }
    ASSERT_GT(expected.size(), 2 * OutputFile::kBufferSize);
    EXPECT_TRUE(read_file(dir / "out") == expected) << (text == TextMode::kDos ? "DOS" : "Linux");
  }
}

// Written beside the caller, the file is the same, through full buffers,
// lines longer than a buffer and the last part written at the close.
TEST(OutputFile, WritesBehindIntoARegularFileOnly) {
  TempDir dir;
  std::vector<std::string> lines;
  for (int i = 0; i < 60000; ++i)
    lines.push_back("line " + std::to_string(i) + std::string(static_cast<size_t>(i % 50), 'x'));
  // Longer than a buffer, written behind or not.
  lines.insert(lines.begin() + 30000, std::string(2 * OutputFile::kBufferSize + 9, 'y'));
  lines.insert(lines.begin() + 40000, std::string(OutputFile::kBufferSize + 9, 'z'));
  lines.push_back("last");
  std::string expected;
  for (const std::string& line : lines) expected += line + "\r\n";
  {
    OutputFile out;
    out.open(dir / "out", OutputFile::Mode::kFromStart);
    out.commit();
    out.write_behind();  // true unless only one processor may be used
    for (const std::string& line : lines) out.write_line(line);
    out.settle();
    out.close();
  }
  EXPECT_TRUE(read_file(dir / "out") == expected);
  OutputFile device;
  device.open("/dev/null", OutputFile::Mode::kFromStart);
  EXPECT_FALSE(device.write_behind());
  device.write_line("x");
  device.close();
}

TEST(OutputFile, LinesLongerThanTheBufferAreWrittenWhole) {
  TempDir dir;
  const std::string long_line(OutputFile::kBufferSize + 100, 'y');
  EXPECT_EQ(output_after(dir, "out", OutputFile::Mode::kFromStart, true, {"a", long_line, "b"}),
            "a\r\n" + long_line + "\r\nb\r\n");
}

TEST(OutputFile, AnOpenThatFailsIsAFatalErrorWithItsCause) {
  TempDir dir;
  OutputFile out;
  try {
    out.open(dir / "missing/out", OutputFile::Mode::kFromStart);
    FAIL() << "opened a file in a missing directory";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.cause, "Path not found");
  }
}

// Long mixed inputs, where lines are taken from bit masks 64 bytes at a
// time, compared with a plain byte-by-byte splitter that follows the line
// rules literally.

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

// Lines of 0 to `longest` characters, mostly letters, with the bytes that
// the line rules single out sprinkled in at the rate `odd` in 1000.
std::string mixed_input(uint64_t seed, int lines, int longest, int odd) {
  return testing::random_lines(seed, lines, longest, odd, std::string("\r\n\0 \n", 5),
                               {"\r", "\r\n", "\r\n", "\r\n"});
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
    for (size_t block :
         {size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{1000}, LineReader::kDefaultBlock})
      EXPECT_EQ(read_lines(bytes, block, TextMode::kDos), expected)
          << "seed " << c.seed << ", block " << block;
  }
}

TEST(LineReaderLongInput, EndsAtCtrlZInTheMiddleOfABlock) {
  std::string bytes = mixed_input(6, 3000, 90, 10);
  const size_t cut = bytes.size() / 2 + 13;
  bytes[cut] = 26;
  const std::vector<std::string> expected = reference_lines(bytes);
  for (size_t block : {size_t{64}, size_t{4096}, LineReader::kDefaultBlock})
    EXPECT_EQ(read_lines(bytes, block, TextMode::kDos), expected) << "block " << block;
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
  LineReader reader(input[0]);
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
  LineReader file_reader(fileno(file), 4096);
  file_reader.set_wait(&file_wait);
  ASSERT_TRUE(file_reader.next(&line));
  EXPECT_EQ(line.size(), bytes.size());
  EXPECT_EQ(file_wait.waits, 0);
  EXPECT_EQ(file_wait.blocks, 4);  // three blocks and the end
  std::fclose(file);
}

// Another writer appends to the file between the open and the first
// write: its bytes are kept, ours follow them; the end-of-file mark is
// looked for as the file is at the first write, never in what the other
// writer added before its own mark.
TEST(OutputFile, AppendsAtTheEndAsItIsAtTheFirstWrite) {
  const std::string z = "\x1a";
  struct Case {
    std::string before, meanwhile, after;
  } cases[] = {
      {"old\r\n", "other\r\n", "old\r\nother\r\nnew\r\n"},
      {"old\r\n" + z, "other\r\n", "old\r\n" + z + "other\r\nnew\r\n"},
      {"old\r\n" + z, "other\r\n" + z, "old\r\n" + z + "other\r\nnew\r\n"},
      {"old\r\n" + z + "junk", "", "old\r\nnew\r\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / "out", c.before);
    OutputFile out;
    out.open(dir / "out", OutputFile::Mode::kAppend);
    out.commit();
    std::ofstream(dir / "out", std::ios::binary | std::ios::app) << c.meanwhile;
    out.write_line("new");
    out.close();
    EXPECT_EQ(read_file(dir / "out"), c.after) << c.before << " + " << c.meanwhile;
  }
}

// A FIFO is opened for writing only: when its reader goes away, a write
// fails (the run does not hold a reader of its own output).
TEST(OutputFile, AFifoWhoseReaderWentAwayIsAFailedWrite) {
  signal(SIGPIPE, SIG_IGN);
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  const int reader = open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  OutputFile out;
  out.open(dir / "fifo", OutputFile::Mode::kFromStart);
  out.commit();
  ASSERT_EQ(fcntl(reader, F_SETFL, 0), 0);  // a writer is there: the reads may wait
  std::string got;
  std::thread read_some([&] {
    char chunk[4096];
    while (got.size() < 100000) {
      const ssize_t n = read(reader, chunk, sizeof chunk);
      if (n > 0) got.append(chunk, static_cast<size_t>(n));
      if (n == 0) break;
    }
    close(reader);
  });
  const std::string line(40, 'x');
  try {
    for (int i = 0; i < 100000; ++i) out.write_line(line);
    out.close();
    ADD_FAILURE() << "wrote 4 MB to a FIFO whose reader read 100 KB";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.cause, "Path/File access error");
    EXPECT_TRUE(out.failed());
  }
  read_some.join();
  EXPECT_EQ(got.substr(0, 42), line + "\r\n");
}

}  // namespace
}  // namespace siftone
