#include "platform/byte_sink.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/testing.h"

namespace siftone {
namespace {

// Through a pipe, written in pieces of whole lines (a line longer than the
// atomic size of a pipe write in pieces of that size) by the sink that
// waits when the pipe is full and by the one that polls first: every byte
// arrives, in order.
TEST(ByteSink, APipeGetsEveryByteInOrder) {
  std::string bytes;
  for (int i = 0; i < 3000; ++i) bytes += std::string(static_cast<size_t>(i % 97), 'x') + "\n";
  bytes += std::string(3 * PIPE_BUF + 5, 'y') + "\n";
  for (bool polled : {false, true}) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, polled ? 0 : O_NONBLOCK), 0);
    std::unique_ptr<ByteSink> sink;
    if (polled) {
      sink = std::make_unique<PolledSink>(fds[1]);
    } else {
      sink = std::make_unique<WaitingSink>(fds[1]);
    }
    std::string got;
    size_t done = 0;
    // Feeds the sink a piece at a time and reads what each write put in.
    while (done < bytes.size()) {
      const size_t piece = std::min<size_t>(bytes.size() - done, 3000);
      const BytesWritten written = sink->write(bytes.data() + done, piece);
      ASSERT_EQ(written.error, 0);
      ASSERT_EQ(written.size, piece);
      done += piece;
      char chunk[PIPE_BUF * 4];
      for (;;) {
        const ssize_t n = read(fds[0], chunk, sizeof chunk);
        if (n <= 0) break;
        got.append(chunk, static_cast<size_t>(n));
        if (got.size() == done) break;
      }
    }
    EXPECT_TRUE(got == bytes) << (polled ? "polled" : "waiting");
    close(fds[0]);
    close(fds[1]);
  }
}

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct stat status_of(int fd) {
  struct stat info {};
  EXPECT_EQ(fstat(fd, &info), 0);
  return info;
}

// The bytes a file holds are the ones written, its size theirs at every
// step, whatever room was set aside; the room past the last write is given
// back (where the file system set any aside), after a start at an offset
// and on an appending descriptor too.
TEST(FileSink, RoomAheadChangesNoByteAndIsGivenBack) {
  testing::TempDir dir;
  const std::string path = dir / "out";
  for (bool append : {false, true}) {
    const std::string before = "kept\n";
    { std::ofstream(path, std::ios::binary) << before; }
    const int fd = open(path.c_str(), O_WRONLY | (append ? O_APPEND : 0));
    ASSERT_GE(fd, 0);
    if (!append) {
      ASSERT_EQ(lseek(fd, static_cast<off_t>(before.size()), SEEK_SET), 5);
    }
    FileSink sink(fd, true);
    sink.keep_room_ahead();
    std::string expected = before;
    bool room_seen = false;
    // Pieces that cross the first room and the ones after it.
    for (const size_t piece : {size_t{10}, size_t{1} << 20, size_t{3} << 20, size_t{7}}) {
      const std::string bytes(piece, static_cast<char>('a' + expected.size() % 26));
      const BytesWritten done = sink.write(bytes.data(), bytes.size());
      ASSERT_EQ(done.error, 0);
      ASSERT_EQ(done.size, bytes.size());
      expected += bytes;
      const struct stat info = status_of(fd);
      EXPECT_EQ(info.st_size, static_cast<off_t>(expected.size()));
      room_seen = room_seen || info.st_blocks * 512 > info.st_size + (off_t{64} << 10);
    }
    sink.release_room();
    const struct stat info = status_of(fd);
    EXPECT_EQ(info.st_size, static_cast<off_t>(expected.size()));
    // At most the last block and the file system's own rounding past the end.
    EXPECT_LE(info.st_blocks * 512, info.st_size + (off_t{64} << 10)) << room_seen;
    close(fd);
    EXPECT_TRUE(contents(path) == expected) << append;
  }
}

// Another writer's bytes past this sink's last write are kept: the room is
// then not given back by a cut.
TEST(FileSink, RoomGivenBackOnlyWhileTheEndIsItsOwn) {
  testing::TempDir dir;
  const std::string path = dir / "out";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  FileSink sink(fd, true);
  sink.keep_room_ahead();
  ASSERT_EQ(sink.write("mine\n", 5).size, 5u);
  const int other = open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_EQ(write(other, "theirs\n", 7), 7);
  close(other);
  sink.release_room();
  close(fd);
  EXPECT_EQ(contents(path), "mine\ntheirs\n");
}

}  // namespace
}  // namespace siftone
