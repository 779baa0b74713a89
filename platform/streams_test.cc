#include "platform/streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/testing.h"

namespace siftone {
namespace {

using testing::TempDir;
using testing::write_file;

TEST(NamesStandardStream, DashOrAnotherNameOfTheDescriptorsFile) {
  TempDir dir;
  write_file(dir / "file", "x");
  write_file(dir / "other", "x");
  std::filesystem::create_symlink(dir / "file", dir / "link");
  const int fd = ::open((dir / "file").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string by_fd = "/proc/self/fd/" + std::to_string(fd);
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

TEST(HoldsNothingToOverwrite, PipesAndDevicesButNotFiles) {
  TempDir dir;
  write_file(dir / "file", "x");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "sub");
  struct Case {
    std::string path;
    bool nothing;
  } cases[] = {
      {dir / "fifo", true}, {"/dev/null", true},   {dir / "file", false},
      {dir / "sub", false}, {dir / "none", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(holds_nothing_to_overwrite(c.path), c.nothing) << c.path;
}

}  // namespace
}  // namespace siftone
