#include "platform/byte_sink.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <memory>
#include <string>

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

}  // namespace
}  // namespace siftone
