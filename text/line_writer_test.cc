#include "text/line_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/fatal_error.h"
#include "base/helpers.h"
#include "platform/testing.h"
#include "text/testing.h"

namespace siftone {
namespace {

using testing::mode_name;
using testing::read_file;
using testing::show;
using testing::TempDir;
using testing::write_file;

const TextMode kModes[] = {TextMode::kDos, TextMode::kLinux};

std::string ended(const std::vector<std::string>& lines, TextMode mode) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + std::string(written_line_end(mode));
  return bytes;
}

// Opens `name` in `mode`, commits when asked, writes `lines`, closes.
std::string output_after(const TempDir& dir, const std::string& name, OutputChannel::Mode mode,
                         bool commit, const std::vector<std::string>& lines,
                         TextMode text = TextMode::kDos) {
  OutputChannel channel;
  OutputFile out(channel, text);
  channel.open(dir / name, mode, OutputFile::reads_appended_end(text));
  if (commit) channel.commit();
  for (const std::string& line : lines) out.write_line(line);
  out.close();
  return read_file(dir / name);
}

TEST(OutputFile, WritesFromTheStartOnlyOnceCommitted) {
  for (TextMode text : kModes) {
    TempDir dir;
    write_file(dir / "out", "old content\r\n");
    {
      OutputChannel channel;
      OutputFile out(channel, text);
      channel.open(dir / "out", OutputChannel::Mode::kFromStart,
                   OutputFile::reads_appended_end(text));
      EXPECT_EQ(read_file(dir / "out"), "old content\r\n");  // opening never empties it
      out.close();
    }
    EXPECT_EQ(read_file(dir / "out"), "old content\r\n");
    EXPECT_EQ(output_after(dir, "out", OutputChannel::Mode::kFromStart, true, {}, text), "");
    EXPECT_EQ(output_after(dir, "new", OutputChannel::Mode::kFromStart, true, {"x"}, text),
              ended({"x"}, text));
  }
}

// Each line as it stands, with the mode's line end (CR LF in DOS text, LF
// in Linux text); a line longer than the buffer is written whole.
TEST(OutputFile, LinesEndWithTheModesLineEnd) {
  const std::string long_line(OutputFile::kBufferSize + 100, 'y');
  const std::vector<std::string> cases[] = {
      {"a", "", "b  c", "\n"},
      {"a", "", "b\rc", "x\x1a"},
      {"a", long_line, "b"},
  };
  for (TextMode text : kModes) {
    for (const std::vector<std::string>& lines : cases) {
      TempDir dir;
      write_file(dir / "out", "old content that is longer\r\n");
      EXPECT_TRUE(output_after(dir, "out", OutputChannel::Mode::kFromStart, true, lines, text) ==
                  ended(lines, text))
          << mode_name(text) << " " << lines.size() << " lines";
    }
  }
}

// DOS text cuts an appended file at the first Ctrl-Z in its last 128
// bytes; Linux text has no end-of-file mark and follows the last byte.
TEST(OutputFile, AppendsAtTheEndOfTheText) {
  const std::string z = "\x1a";
  const std::string filler(200, 'f');
  struct Case {
    std::string before;
    std::vector<std::string> lines;
    std::string dos_after;  // Linux text: `before` and the lines
  } cases[] = {
      {"", {"new"}, "new\r\n"},
      {"old\r\n", {"new"}, "old\r\nnew\r\n"},
      {"old\n", {"new"}, "old\nnew\r\n"},
      {"old", {"new"}, "oldnew\r\n"},
      {"old\r\n" + z, {"new"}, "old\r\nnew\r\n"},
      {"old\r\n" + z + "junk" + z + "more", {"new"}, "old\r\nnew\r\n"},
      {"old\n" + z + "\n", {"new"}, "old\nnew\r\n"},
      {z, {"new"}, "new\r\n"},
      {z + "tail", {"new"}, "new\r\n"},
      {z + std::string(127, 'x'), {"n"}, "n\r\n"},  // the mark is byte 1 of the last 128
      {z + std::string(128, 'x'), {"n"}, z + std::string(128, 'x') + "n\r\n"},
      {filler + z + "tail", {"n"}, filler + "n\r\n"},
      {z + filler, {"n"}, z + filler + "n\r\n"},
      // Nothing written: the file keeps its mark and all after it.
      {"old\r\n" + z + "junk", {}, "old\r\n" + z + "junk"},
      {"old", {}, "old"},
  };
  for (TextMode text : kModes) {
    for (const Case& c : cases) {
      TempDir dir;
      write_file(dir / "out", c.before);
      const std::string expected =
          text == TextMode::kDos ? c.dos_after : c.before + ended(c.lines, text);
      EXPECT_EQ(output_after(dir, "out", OutputChannel::Mode::kAppend, true, c.lines, text),
                expected)
          << mode_name(text) << " " << show({c.before});
    }
    TempDir dir;
    EXPECT_EQ(output_after(dir, "absent", OutputChannel::Mode::kAppend, true, {"a"}, text),
              ended({"a"}, text));
  }
}

// Another writer appends to the file between the open and the first
// write: its bytes are kept whole, marks included, ours follow them; the
// end-of-file mark is cut only while the file still ends as it did at the
// open.
TEST(OutputFile, AppendsAtTheEndAsItIsAtTheFirstWrite) {
  const std::string z = "\x1a";
  struct Case {
    std::string before, meanwhile, after;
  } cases[] = {
      {"old\r\n", "other\r\n", "old\r\nother\r\nnew\r\n"},
      {"old\r\n" + z, "other\r\n", "old\r\n" + z + "other\r\nnew\r\n"},
      {"old\r\n" + z, "other\r\n" + z, "old\r\n" + z + "other\r\n" + z + "new\r\n"},
      {"old\r\n", "other" + z, "old\r\nother" + z + "new\r\n"},
      {"", "other\r\n" + z, "other\r\n" + z + "new\r\n"},
      {"old\r\n" + z + "junk", "", "old\r\nnew\r\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / "out", c.before);
    OutputChannel channel;
    OutputFile out(channel);
    channel.open(dir / "out", OutputChannel::Mode::kAppend, true);
    channel.commit();
    std::ofstream(dir / "out", std::ios::binary | std::ios::app) << c.meanwhile;
    out.write_line("new");
    out.close();
    EXPECT_EQ(read_file(dir / "out"), c.after) << c.before << " + " << c.meanwhile;
  }
}

// Kept and dropped lines of every length about the padded size, from a
// padded buffer, across many buffer boundaries: the file holds the kept
// lines only, as write_line would have written them.
TEST(OutputFile, WriteLineIfWritesTheKeptLinesOnly) {
  std::string source(300, 'q');
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>('a' + i % 26);
  for (TextMode text : kModes) {
    TempDir dir;
    std::string expected;
    {
      OutputChannel channel;
      OutputFile out(channel, text);
      channel.open(dir / "out", OutputChannel::Mode::kFromStart,
                   OutputFile::reads_appended_end(text));
      channel.commit();
      for (size_t i = 0; i < 40000; ++i) {
        const size_t size = i % 41, from = i % 7;
        const bool keep = (i * 7919) % 3 != 0;
        const std::string_view line(source.data() + from, size);
        out.write_line_if(line, keep);
        if (keep) expected += ended({std::string(line)}, text);
      }
      out.close();
    }
    ASSERT_GT(expected.size(), 2 * OutputFile::kBufferSize);
    EXPECT_TRUE(read_file(dir / "out") == expected) << mode_name(text);
  }
}

// Lines that stand in one buffer, written where they stand: the file holds
// what write_line() writes for the lines marked, in every mode, through
// lines that stand as they are written (joined into stretches) and lines
// that do not (trimmed, a lone CR in DOS text, CR LF in Linux text, the
// last line without its end), across many buffer boundaries, by calls of
// every size.
TEST(OutputFile, LinesWrittenInPlaceAsOneByOne) {
  uint64_t state = 5;
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  };
  for (TextMode text : {TextMode::kDos, TextMode::kLinux, TextMode::kNul}) {
    std::string buffer;
    std::vector<std::pair<size_t, size_t>> places;
    for (int i = 0; i < 30000; ++i) {
      std::string line(next() % 5 == 0 ? 100 + next() % 300 : next() % 40, 'x');
      for (char& c : line) c = static_cast<char>('a' + next() % 26);
      size_t size = line.size();
      if (next() % 6 == 0) line += "  ";  // the view leaves its blanks out
      std::string end(written_line_end(text));
      if (next() % 7 == 0)
        end = text == TextMode::kDos ? "\r" : text == TextMode::kLinux ? "\r\n" : end;
      places.push_back({buffer.size(), size});
      buffer += line + (i + 1 < 30000 ? end : "");
    }
    buffer += std::string(kPadded, '\0');
    std::vector<std::string_view> lines;
    for (const auto& [at, size] : places) lines.emplace_back(buffer.data() + at, size);
    std::unique_ptr<bool[]> write(new bool[lines.size()]);
    for (size_t i = 0; i < lines.size(); ++i) write[i] = next() % 4 != 0;
    write[lines.size() - 1] = true;
    TempDir dir;
    std::string expected;
    for (const bool in_place : {false, true}) {
      OutputChannel channel;
      OutputFile out(channel, text);
      channel.open(dir / (in_place ? "in_place" : "one_by_one"), OutputChannel::Mode::kFromStart,
                   OutputFile::reads_appended_end(text));
      channel.commit();
      for (size_t from = 0; from < lines.size();) {
        const size_t to = std::min(lines.size(), from + 1 + next() % 2000);
        for (size_t i = from; i < to; ++i) {
          if (in_place || !write[i]) continue;
          out.write_line(lines[i]);
        }
        if (in_place) {
          if (text == TextMode::kDos)
            out.write_lines_in_place<TextMode::kDos>(lines.data(), write.get(), from, to);
          else if (text == TextMode::kLinux)
            out.write_lines_in_place<TextMode::kLinux>(lines.data(), write.get(), from, to);
          else
            out.write_lines_in_place<TextMode::kNul>(lines.data(), write.get(), from, to);
        }
        from = to;
      }
      out.close();
    }
    const std::string one_by_one = read_file(dir / "one_by_one");
    ASSERT_GT(one_by_one.size(), 2 * OutputFile::kBufferSize);
    EXPECT_TRUE(read_file(dir / "in_place") == one_by_one) << mode_name(text);
  }
}

// Padded lines after a prefix (a count's 8 bytes, or another), of every
// length about the sizes the copy takes at once and past them, across many
// buffer boundaries: the file holds what write_line(prefix, line) writes.
TEST(OutputFile, PaddedLinesAfterAPrefixAsPlainOnes) {
  std::string source(600, 'q');
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>('a' + i % 26);
  const std::string_view prefixes[] = {"      1 ", "", "12345678 ", "     42 "};
  for (TextMode text : {TextMode::kDos, TextMode::kLinux, TextMode::kNul}) {
    TempDir dir;
    for (const bool padded : {false, true}) {
      OutputChannel channel;
      OutputFile out(channel, text);
      channel.open(dir / (padded ? "padded" : "plain"), OutputChannel::Mode::kFromStart,
                   OutputFile::reads_appended_end(text));
      channel.commit();
      for (size_t i = 0; i < 30000; ++i) {
        const std::string_view line(source.data() + i % 7, i % 300);
        const std::string_view prefix = prefixes[i % 4 == 3 ? (i / 4) % 4 : 0];
        if (padded)
          out.write_line_padded(prefix, line);
        else
          out.write_line(prefix, line);
      }
      out.close();
    }
    const std::string plain = read_file(dir / "plain");
    ASSERT_GT(plain.size(), 2 * OutputFile::kBufferSize);
    EXPECT_TRUE(read_file(dir / "padded") == plain) << mode_name(text);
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
  const std::string expected = ended(lines, TextMode::kDos);
  {
    OutputChannel channel;
    OutputFile out(channel);
    channel.open(dir / "out", OutputChannel::Mode::kFromStart, true);
    channel.commit();
    out.write_behind();  // true unless only one processor may be used
    for (const std::string& line : lines) out.write_line(line);
    out.settle();
    out.close();
  }
  EXPECT_TRUE(read_file(dir / "out") == expected);
  OutputChannel device_channel;
  OutputFile device(device_channel);
  device_channel.open("/dev/null", OutputChannel::Mode::kFromStart, true);
  EXPECT_FALSE(device.write_behind());
  device.write_line("x");
  device.close();
}

// Whole lines given already ended follow the lines the buffer holds, in
// order: buffered lines that fit in the room before them, and those that
// do not; written behind or not; to a regular file (straight from the
// caller's bytes) and to a FIFO (through the buffer); and in DOS text the
// first write of an appended file, which cuts its end-of-file mark first.
TEST(OutputFile, WriteLinesFollowsTheBufferedLines) {
  constexpr size_t kRoom = 64;
  const std::string z = "\x1a";
  struct Piece {
    std::vector<std::string> buffered;  // write_line before
    std::vector<std::string> ended;     // write_lines
  };
  const std::string long_line(OutputFile::kBufferSize + 5, 'L');
  const std::vector<std::vector<Piece>> runs = {
      {{{}, {"a", "bb"}}},
      {{{"head"}, {"a", "bb"}}, {{}, {}}, {{"x"}, {"y"}}},
      {{{std::string(kRoom - 2, 'h')}, {"fits"}}, {{std::string(kRoom - 1, 'h')}, {"no room"}}},
      {{{"h1", "h2", "h3", std::string(kRoom, 'w')}, {"after"}}, {{}, {"more", ""}}},
      {{{"head"}, {long_line, "tail"}}, {{long_line}, {"z"}}},
  };
  for (TextMode text : kModes) {
    for (bool behind : {false, true}) {
      for (bool append : {false, true}) {
        for (size_t r = 0; r < runs.size(); ++r) {
          TempDir dir;
          const std::string before = append ? "old\r\n" + z + "junk" : "stale";
          write_file(dir / "out", before);
          std::string expected = !append ? "" : text == TextMode::kDos ? "old\r\n" : before;
          OutputChannel channel;
          OutputFile out(channel, text);
          channel.open(dir / "out",
                       append ? OutputChannel::Mode::kAppend : OutputChannel::Mode::kFromStart,
                       OutputFile::reads_appended_end(text));
          channel.commit();
          if (behind) out.write_behind();
          for (const Piece& piece : runs[r]) {
            for (const std::string& line : piece.buffered) out.write_line(line);
            std::string bytes(kRoom, '?');
            bytes += ended(piece.ended, text);
            out.write_lines(bytes.data() + kRoom, bytes.size() - kRoom, kRoom);
            expected += ended(piece.buffered, text) + ended(piece.ended, text);
          }
          out.close();
          EXPECT_TRUE(read_file(dir / "out") == expected)
              << mode_name(text) << " behind " << behind << " append " << append << " run " << r;
        }
      }
    }
  }
  // A FIFO takes them through the buffer, with what it held before.
  TempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  std::thread reader([&] { got = read_file(fifo); });
  {
    OutputChannel channel;
    OutputFile out(channel);
    channel.open(fifo, OutputChannel::Mode::kFromStart, true);
    channel.commit();
    EXPECT_FALSE(out.write_behind());
    out.write_line("head");
    std::string bytes(kRoom, '?');
    bytes += ended({"a", long_line, "b"}, TextMode::kDos);
    out.write_lines(bytes.data() + kRoom, bytes.size() - kRoom, kRoom);
    out.close();
  }
  reader.join();
  EXPECT_TRUE(got == ended({"head", "a", long_line, "b"}, TextMode::kDos));
}

TEST(OutputFile, AnOpenThatFailsIsAFatalErrorWithItsCause) {
  TempDir dir;
  OutputChannel channel;
  OutputFile out(channel);
  try {
    channel.open(dir / "missing/out", OutputChannel::Mode::kFromStart, true);
    FAIL() << "opened a file in a missing directory";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.cause, "Path not found");
    EXPECT_TRUE(out.failed());
    EXPECT_FALSE(out.is_open());
  }
}

// Standard output as the output: written where the descriptor stands
// (after what the shell or an earlier command wrote there), never emptied.
TEST(OutputFile, ADescriptorIsWrittenWhereItStandsAndNeverEmptied) {
  for (TextMode text : kModes) {
    TempDir dir;
    write_file(dir / "out", "head\n");
    int fd = ::open((dir / "out").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(lseek(fd, 0, SEEK_END), 5);
    OutputChannel channel;
    OutputFile out(channel, text);
    channel.use_descriptor(fd);
    channel.commit();
    out.write_line("x");
    out.close();  // closes fd
    EXPECT_EQ(read_file(dir / "out"), "head\n" + ended({"x"}, text));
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
  OutputChannel channel;
  OutputFile out(channel);
  channel.open(dir / "fifo", OutputChannel::Mode::kFromStart, true);
  channel.commit();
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
