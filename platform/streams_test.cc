/*
 * Tests the stream helpers on real kernel objects: temporary files, FIFOs, pipes and
 * pseudo-terminals. All tests but the pipe-size one run a table of cases and print the failing
 * case's path or descriptors. openpty_pair supplies the terminals, so the results do not depend on
 * the test being started from one.
 */
#include "platform/streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/testing.h"

namespace siftone {
namespace {

using testing::TempDir;

// Makes a pseudo-terminal in the order the system requires: the master is granted and unlocked
// before its slave can be opened by name. O_NOCTTY keeps the slave from becoming the test's
// controlling terminal, so pairs of slaves are told apart by same_terminal's device numbers.
// Returns 0, or -1 on failure; the caller closes both ends.
int openpty_pair(int* master, int* slave) {
  *master = posix_openpt(O_RDWR | O_NOCTTY);
  if (*master < 0 || grantpt(*master) != 0 || unlockpt(*master) != 0) return -1;
  *slave = ::open(ptsname(*master), O_RDWR | O_NOCTTY);
  return *slave < 0 ? -1 : 0;
}
using testing::write_file;

TEST(NamesStandardStream, DashOrAnotherNameOfTheDescriptorsFile) {
  TempDir dir;
  write_file(dir / "file", "x");
  write_file(dir / "other", "x");
  std::filesystem::create_symlink(dir / "file", dir / "link");
  const int fd = ::open((dir / "file").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // This name leads to the open file itself, so stat on it finds the same inode as fstat on the
  // descriptor.
  const std::string by_fd = "/proc/self/fd/" + std::to_string(fd);
  // Only the bare "-" stands for the stream. A path that ends in "/-" is looked up like any other,
  // and no such file exists here, so stat fails; the empty path is refused before stat.
  struct Case {
    std::string path;
    bool names_it;
  } cases[] = {
      {"-", true},           {dir / "file", true}, {dir / "./file", true},
      {dir / "link", true},  {by_fd, true},        {dir / "other", false},
      {dir / "none", false}, {"", false},          {dir / "-", false},
  };
  for (const Case& c : cases) EXPECT_EQ(names_standard_stream(c.path, fd), c.names_it) << c.path;
  ::close(fd);
  // A closed descriptor is named only by "-".
  EXPECT_FALSE(names_standard_stream(dir / "file", fd));
  EXPECT_TRUE(names_standard_stream("-", fd));
}

// A pipe asked to hold more holds 1 MiB, or, where the system's limit is
// lower, keeps the size it had; anything else is left as it is.
TEST(AskPipeSize, APipeHoldsMoreWhereTheSystemAllows) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int before = fcntl(fds[0], F_GETPIPE_SZ);
  ask_pipe_size(fds[0]);
  const int after = fcntl(fds[1], F_GETPIPE_SZ);  // one pipe: either end tells
  EXPECT_TRUE(after == 1 << 20 || after == before) << before << " -> " << after;
  close(fds[0]);
  close(fds[1]);
  TempDir dir;
  write_file(dir / "file", "x");
  const int fd = ::open((dir / "file").c_str(), O_RDONLY);
  ask_pipe_size(fd);  // no pipe: nothing happens
  // The size query fails on a regular file, which confirms that this was the no-pipe case.
  EXPECT_EQ(fcntl(fd, F_GETPIPE_SZ), -1);
  close(fd);
}

TEST(HoldsNothingToOverwrite, PipesAndDevicesButNotFiles) {
  TempDir dir;
  write_file(dir / "file", "x");
  // Nobody holds the other end of this FIFO. The check still returns at once because it uses stat;
  // opening the FIFO for writing would wait for a reader.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "sub");
  // The directory is refused by its type, the missing name because stat fails.
  struct Case {
    std::string path;
    bool nothing;
  } cases[] = {
      {dir / "fifo", true}, {"/dev/null", true},   {dir / "file", false},
      {dir / "sub", false}, {dir / "none", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(holds_nothing_to_overwrite(c.path), c.nothing) << c.path;
}

// Terminals told apart by their device; a pipe, a file or /dev/null is no
// terminal.
TEST(SameTerminal, OnlyTheSameTerminal) {
  int master = -1, slave = -1, other_master = -1, other_slave = -1;
  ASSERT_EQ(openpty_pair(&master, &slave), 0);
  ASSERT_EQ(openpty_pair(&other_master, &other_slave), 0);
  // A second open of the same slave: another descriptor number, the same device.
  const int again = ::open(ttyname(slave), O_RDWR | O_NOCTTY);
  ASSERT_GE(again, 0);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const int null = ::open("/dev/null", O_RDWR);
  // The /dev/null and pipe pairs compare a descriptor with itself and still expect false, since
  // same_terminal first requires both sides to be terminals.
  struct Case {
    int a, b;
    bool same;
  } cases[] = {
      {slave, slave, true},        {slave, again, true},
      {slave, other_slave, false}, {slave, pipe_fds[0], false},
      {null, null, false},         {pipe_fds[0], pipe_fds[0], false},
      {slave, null, false},        {other_slave, other_slave, true},
  };
  for (const Case& c : cases) EXPECT_EQ(same_terminal(c.a, c.b), c.same) << c.a << " " << c.b;
  for (int fd : {master, slave, other_master, other_slave, again, pipe_fds[0], pipe_fds[1], null})
    ::close(fd);
}

// One place written through two descriptors: a terminal by any name, a
// pipe by either end, a file opened twice.
TEST(SameStream, OnePlaceByAnyDescriptor) {
  int master = -1, slave = -1, other_master = -1, other_slave = -1;
  ASSERT_EQ(openpty_pair(&master, &slave), 0);
  ASSERT_EQ(openpty_pair(&other_master, &other_slave), 0);
  const int again = ::open(ttyname(slave), O_RDWR | O_NOCTTY);
  int pipe_fds[2], other_pipe[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  ASSERT_EQ(pipe(other_pipe), 0);
  // The test's own program file serves as the regular file; two opens give two descriptors on one
  // inode.
  const int file = ::open("/proc/self/exe", O_RDONLY);
  const int file_again = ::open("/proc/self/exe", O_RDONLY);
  // The two ends of a pipe share one inode, so they match although one reads and the other writes;
  // separate pipes have different inodes. The pair of -1 fails both isatty and fstat, so equal
  // numbers alone do not make one stream.
  struct Case {
    int a, b;
    bool same;
  } cases[] = {
      {slave, again, true},
      {slave, other_slave, false},
      {pipe_fds[0], pipe_fds[1], true},
      {pipe_fds[1], other_pipe[1], false},
      {file, file_again, true},
      {file, pipe_fds[1], false},
      {slave, pipe_fds[1], false},
      {-1, -1, false},
  };
  for (const Case& c : cases) EXPECT_EQ(same_stream(c.a, c.b), c.same) << c.a << " " << c.b;
  for (int fd : {master, slave, other_master, other_slave, again, pipe_fds[0], pipe_fds[1],
                 other_pipe[0], other_pipe[1], file, file_again})
    ::close(fd);
}

}  // namespace
}  // namespace siftone
