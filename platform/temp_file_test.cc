/*
 * Runs TempFile against real directories: bytes appended in two pieces come back by offset and are
 * gone after clear(), with the directory listing empty at each check. A directory that does not
 * exist must end in a FatalError.
 */
#include "platform/temp_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/fatal_error.h"
#include "platform/testing.h"

namespace siftone {
namespace {

bool empty_directory(const std::string& path) {
  // A default-constructed iterator is the end, so equality means no first entry was found.
  return std::filesystem::directory_iterator(path) == std::filesystem::directory_iterator();
}

TEST(TempFile, WrittenAndReadBackWithNoNameInItsDirectory) {
  testing::TempDir dir;
  const std::string path = dir / "tmp";
  std::filesystem::create_directory(path);
  {
    TempFile file(path);
    EXPECT_TRUE(empty_directory(path));
    file.append("hello ", 6);
    file.append("world", 5);
    EXPECT_EQ(file.size(), 11);
    char got[16] = {};
    // The file holds 11 bytes, so asking for 16 at offset 6 gives 11 - 6 = 5.
    EXPECT_EQ(file.read_at(6, got, sizeof got), 5u);
    EXPECT_EQ(std::string(got, 5), "world");
    EXPECT_EQ(file.read_at(0, got, 5), 5u);
    EXPECT_EQ(std::string(got, 5), "hello");
    file.clear();
    EXPECT_EQ(file.size(), 0);
    EXPECT_EQ(file.read_at(0, got, sizeof got), 0u);
    EXPECT_TRUE(empty_directory(path));
  }
  EXPECT_TRUE(empty_directory(path));
}

TEST(TempFile, AMissingDirectoryNamedInTheFailure) {
  testing::TempDir dir;
  const std::string path = dir / "missing";
  try {
    TempFile file(path);
    FAIL() << "made a file in a missing directory";
  } catch (const FatalError& error) {
    // The error carries the directory as passed in, not the name pattern built from it.
    EXPECT_EQ(error.file_name, path);
    EXPECT_EQ(error.error_number, ENOENT);
    EXPECT_EQ(error.part, location::kFiles);
    EXPECT_EQ(error.step, location::kTemporaryFile);
  }
}

}  // namespace
}  // namespace siftone
