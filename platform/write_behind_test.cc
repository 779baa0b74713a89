#include "platform/write_behind.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace siftone {
namespace {

// Keeps what it is given; fails the writes it is told to.
class RecordingSink final : public ByteSink {
 public:
  BytesWritten write(const char* data, size_t size) override {
    if (fail_next) {
      fail_next = false;
      bytes.append(data, 1);
      return {1, ENOSPC};
    }
    bytes.append(data, size);
    return {size, 0};
  }
  std::string bytes;
  bool fail_next = false;
};

// Each buffer handed over is written whole, in order; the caller fills
// the spare one meanwhile. What a write did, a failure with the bytes it
// wrote too, is told once, at the next settling.
TEST(WriteBehind, WritesEachBufferAndReportsAFailureOnceAtSettling) {
  RecordingSink sink;
  std::unique_ptr<WriteBehind> behind = WriteBehind::start(sink, 16);
  if (!behind) GTEST_SKIP() << "one processor: nothing is written behind";
  std::vector<char> buffer(16);
  std::string expected;
  for (char c : std::string("abcdef")) {
    std::memset(buffer.data(), c, buffer.size());
    const WriteBehind::Settled settled = behind->settle();
    ASSERT_EQ(settled.done.error, 0);
    ASSERT_EQ(settled.done.size, settled.size);
    behind->hand_over(buffer, 5);
    expected += std::string(5, c);
    EXPECT_EQ(buffer.size(), 16u);  // the spare one
  }
  WriteBehind::Settled last = behind->settle();
  EXPECT_EQ(last.size, 5u);
  EXPECT_EQ(last.done.size, 5u);
  EXPECT_EQ(last.done.error, 0);
  EXPECT_EQ(behind->settle().size, 0u);
  EXPECT_EQ(sink.bytes, expected);

  sink.fail_next = true;
  std::memset(buffer.data(), 'g', buffer.size());
  behind->hand_over(buffer, 3);
  const WriteBehind::Settled failed = behind->settle();
  EXPECT_EQ(failed.done.error, ENOSPC);
  EXPECT_EQ(failed.done.size, 1u);
  ASSERT_EQ(failed.size, 3u);
  EXPECT_EQ(std::string(failed.data, failed.size), "ggg");
  const WriteBehind::Settled after = behind->settle();
  EXPECT_EQ(after.done.error, 0);
  EXPECT_EQ(after.size, 0u);
  EXPECT_EQ(sink.bytes, expected + "g");
}

}  // namespace
}  // namespace siftone
