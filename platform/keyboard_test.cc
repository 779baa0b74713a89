#include "platform/keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/testing.h"

namespace siftone {
namespace {

using testing::TempDir;
using testing::write_file;

// Standard input redirected from a pipe (or a FIFO, a socket): a key poll
// never waits for it, and never changes its file status flags.
class PipeKeyboard : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(fds_), 0);
    if (GetParam()) {
      ASSERT_EQ(fcntl(fds_[0], F_SETFL, O_NONBLOCK), 0);
    }
    flags_ = fcntl(fds_[0], F_GETFL);
  }
  void TearDown() override {
    EXPECT_EQ(fcntl(fds_[0], F_GETFL), flags_);
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  void send(const std::string& bytes) {
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void end() {
    close(fds_[1]);
    fds_[1] = -1;
  }

  int fds_[2] = {-1, -1};
  int flags_ = 0;
};

TEST_P(PipeKeyboard, PollsFindAByteOnlyWhenOneIsReady) {
  StdinKeyboard keyboard(fds_[0]);
  EXPECT_FALSE(keyboard.is_terminal());
  for (int i = 0; i < 100000; ++i) ASSERT_TRUE(keyboard.poll().empty());  // an idle pipe
  EXPECT_TRUE(keyboard.poll_now().empty());
  EXPECT_EQ(keyboard.key_source().fd, fds_[0]);  // nothing yet is not the end
  send("ab\x1b");
  EXPECT_EQ(keyboard.poll_now().view(), "a");
  EXPECT_EQ(keyboard.poll().view(), "b");  // the bytes read are taken one per poll
  EXPECT_TRUE(keyboard.poll().is_escape());
  EXPECT_TRUE(keyboard.poll_now().empty());
  end();
  EXPECT_TRUE(keyboard.poll_now().empty());
  EXPECT_EQ(keyboard.key_source().fd, -1);  // at its end: no descriptor to wait on
}

TEST_P(PipeKeyboard, WaitsBlockUntilAByteOrTheEnd) {
  StdinKeyboard keyboard(fds_[0]);
  std::thread later([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    send("o");
  });
  Key key;
  EXPECT_EQ(keyboard.wait(&key), WaitResult::kKey);
  EXPECT_EQ(key.view(), "o");
  later.join();
  end();
  EXPECT_EQ(keyboard.wait(&key), WaitResult::kEndOfKeys);
}

INSTANTIATE_TEST_SUITE_P(BlockingOrNot, PipeKeyboard, ::testing::Bool());

// Redirected from a regular file, the keys are the file's bytes, one per
// poll, read in blocks; no wait elsewhere takes them.
TEST(FileKeyboard, OneBytePerPollAndNoDescriptorToWaitOn) {
  TempDir dir;
  write_file(dir / "keys", "xy");
  const int fd = open((dir / "keys").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  {
    StdinKeyboard keyboard(fd);
    EXPECT_EQ(keyboard.key_source().fd, -1);
    EXPECT_EQ(keyboard.poll().view(), "x");
    EXPECT_EQ(keyboard.poll().view(), "y");
    EXPECT_TRUE(keyboard.poll().empty());
    Key key;
    EXPECT_EQ(keyboard.wait(&key), WaitResult::kEndOfKeys);
  }
  close(fd);
}

}  // namespace
}  // namespace siftone
