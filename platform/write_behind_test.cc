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
      return {0, ENOSPC};
    }
    bytes.append(data, size);
    return {size, 0};
  }
  std::string bytes;
  bool fail_next = false;
};

// Each buffer handed over is written whole, in order; the caller fills
// the spare one meanwhile. A failed write is reported once, at the next
// settling.
TEST(WriteBehind, WritesEachBufferAndReportsAFailureOnceAtSettling) {
  RecordingSink sink;
  std::unique_ptr<WriteBehind> behind = WriteBehind::start(sink, 16);
  if (!behind) GTEST_SKIP() << "one processor: nothing is written behind";
  std::vector<char> buffer(16);
  std::string expected;
  for (char c : std::string("abcdef")) {
    std::memset(buffer.data(), c, buffer.size());
    ASSERT_EQ(behind->settle(), 0);
    behind->hand_over(buffer, 5);
    expected += std::string(5, c);
    EXPECT_EQ(buffer.size(), 16u);  // the spare one
  }
  EXPECT_EQ(behind->settle(), 0);
  EXPECT_EQ(sink.bytes, expected);

  sink.fail_next = true;
  behind->hand_over(buffer, 3);
  EXPECT_EQ(behind->settle(), ENOSPC);
  EXPECT_EQ(behind->settle(), 0);
  EXPECT_EQ(sink.bytes, expected);
}

}  // namespace
}  // namespace siftone
