/*
 * Exercises the input's open and identity checks on real files, directories, links and a pipe. A
 * successful open by name or adoption of a descriptor records device and inode, which the later
 * comparisons match against a path or another descriptor.
 */
#include "platform/input_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/testing.h"

namespace siftone {
namespace {

namespace fs = std::filesystem;

using testing::TempDir;
using testing::write_file;

TEST(FileExists, OpensForReadingAndIsNoDirectory) {
  TempDir dir;
  write_file(dir / "file", "x");
  write_file(dir / "empty", "");
  fs::create_directory(dir / "sub");
  EXPECT_TRUE(file_exists(dir / "file"));
  EXPECT_TRUE(file_exists(dir / "empty"));
  // Opening a directory read-only succeeds on Linux, so the S_ISDIR check has to refuse it.
  EXPECT_FALSE(file_exists(dir / "sub"));
  EXPECT_FALSE(file_exists(dir / "missing"));
  EXPECT_FALSE(file_exists(dir / "missing/x"));
  EXPECT_FALSE(file_exists(""));
}

TEST(InputFile, OpensFilesNotDirectoriesAndKnowsItself) {
  TempDir dir;
  write_file(dir / "in", "x\r\n");
  // Same bytes as "in", so a match by content would show up below.
  write_file(dir / "other", "x\r\n");
  fs::create_directory(dir / "sub");
  // A hard link shares the inode, and stat() follows the symbolic link.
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

TEST(InputFile, ADescriptorStaysOpenAndKnowsItsFile) {
  TempDir dir;
  write_file(dir / "in", "a\n");
  write_file(dir / "other", "a\n");
  int fd = ::open((dir / "in").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Write-only is enough, since fstat() needs no read access.
  int same = ::open((dir / "in").c_str(), O_WRONLY | O_CLOEXEC);
  int other = ::open((dir / "other").c_str(), O_WRONLY | O_CLOEXEC);
  {
    InputFile input;
    ASSERT_TRUE(input.use_descriptor(fd));
    EXPECT_EQ(input.fd(), fd);
    EXPECT_TRUE(input.is_same_file(dir / "in"));
    EXPECT_TRUE(input.is_same_regular_file(same));
    EXPECT_FALSE(input.is_same_regular_file(other));
    // The destructor then closes a second time, which finds fd_ at -1.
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
  // The number was closed just above, so fstat() fails; a descriptor opened in between could reuse
  // it.
  EXPECT_FALSE(closed.use_descriptor(fd));
}

}  // namespace
}  // namespace siftone
