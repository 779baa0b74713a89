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

// Polls skipped a batch at a time give what polls one by one give: every
// key, in the order it came, none taken early or lost.
TEST_P(PipeKeyboard, SkippedPollsLoseNoKey) {
  StdinKeyboard keyboard(fds_[0]);
  std::string got;
  auto polls = [&](int64_t count) {
    if (keyboard.skip_polls(count)) return;
    for (int64_t i = 0; i < count; ++i)
      if (const Key key = keyboard.poll(); !key.empty()) got += key.view();
  };
  for (int i = 0; i < 1000; ++i) polls(1000);  // an idle pipe
  EXPECT_EQ(got, "");
  send("ab");
  for (int i = 0; i < 20000 && got.size() < 2; ++i) {
    polls(i % 2 == 0 ? 1 : 700);
    if (i % 100 == 99) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(got, "ab");
  EXPECT_FALSE(keyboard.skip_polls(1u << 30));  // still looked at now and then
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
    EXPECT_FALSE(keyboard.skip_polls(1));  // a key may be there: polled one by one
    EXPECT_EQ(keyboard.poll().view(), "x");
    EXPECT_FALSE(keyboard.skip_polls(1));
    EXPECT_EQ(keyboard.poll().view(), "y");
    EXPECT_TRUE(keyboard.poll().empty());
    EXPECT_TRUE(keyboard.skip_polls(1000000));  // no key can come any more
    Key key;
    EXPECT_EQ(keyboard.wait(&key), WaitResult::kEndOfKeys);
  }
  close(fd);
}

// The answers of a redirected standard input that is not the data: the
// first byte of each line (the line feed of an empty one), the rest of the
// line taken with it and nothing after it; the end is no answer.
TEST(LineAnswers, TheFirstByteOfEachLine) {
  TempDir dir;
  write_file(dir / "answers", "Ax\x1b\n\nq\nnext line\n");
  const int fd = open((dir / "answers").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  {
    LineAnswers answers(fd);
    EXPECT_FALSE(answers.is_terminal());
    EXPECT_TRUE(answers.poll().empty());  // never a key during the run
    Key key;
    ASSERT_EQ(answers.wait(&key), WaitResult::kKey);
    EXPECT_EQ(key.view(), "A");
    ASSERT_EQ(answers.wait(&key), WaitResult::kKey);
    EXPECT_EQ(key.view(), "\n");
    ASSERT_EQ(answers.wait(&key), WaitResult::kKey);
    EXPECT_EQ(key.view(), "q");
    // What follows the answer's line is left where it stands.
    char rest[32] = {};
    EXPECT_EQ(read(fd, rest, sizeof rest), 10);
    EXPECT_EQ(std::string(rest, 10), "next line\n");
    EXPECT_EQ(answers.wait(&key), WaitResult::kEndOfKeys);
  }
  close(fd);
  write_file(dir / "last", "o");  // a last line without its end
  const int last = open((dir / "last").c_str(), O_RDONLY);
  ASSERT_GE(last, 0);
  {
    LineAnswers answers(last);
    Key key;
    ASSERT_EQ(answers.wait(&key), WaitResult::kKey);
    EXPECT_EQ(key.view(), "o");
    EXPECT_EQ(answers.wait(&key), WaitResult::kEndOfKeys);
  }
  close(last);
}

}  // namespace
}  // namespace siftone
