#include "platform/output_channel.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <string>

#include "base/fatal_error.h"
#include "platform/testing.h"

namespace siftone {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The first write of an appended file: cut at the first of the marks its
// writer names within the reach it names, or not cut when it names none;
// a file written from the start is emptied at the commit only.
TEST(OutputChannel, CutsAnAppendedEndWhereItsWriterAsks) {
  const std::string z = "\x1a";
  struct Case {
    std::string before;
    OutputChannel::Mode mode;
    std::optional<char> mark;
    size_t reach;
    std::string after;  // after the commit, the first write of "new"
  } cases[] = {
      {"old" + z + "junk" + z, OutputChannel::Mode::kAppend, '\x1a', 128, "old"},
      {"old" + z + "junk", OutputChannel::Mode::kAppend, '\x1a', 128, "old"},
      {"old" + z + "junk", OutputChannel::Mode::kAppend, '\x1a', 4, "old" + z + "junk"},
      {"old" + z + "junk", OutputChannel::Mode::kAppend, '\x1a', 5, "old"},
      {"old" + z + "junk", OutputChannel::Mode::kAppend, std::nullopt, 128, "old" + z + "junk"},
      {"old" + z, OutputChannel::Mode::kFromStart, '\x1a', 128, ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / "out", c.before);
    OutputChannel channel;
    channel.open(dir / "out", c.mode, true);
    EXPECT_EQ(read_file(dir / "out"), c.before);  // opening never changes it
    channel.commit();
    channel.begin_writes(c.mark, c.reach);
    ASSERT_EQ(channel.write("new", 3).size, 3u);
    channel.close();
    EXPECT_EQ(read_file(dir / "out"), c.after + "new") << c.before << " reach " << c.reach;
  }
}

// A failed write cuts the torn line back to the bytes its writer counts
// as whole, counted from the first write, unless another writer has
// added to the file since; the failure is a FatalError either way.
TEST(OutputChannel, AFailedWriteCutsBackOnlyWhatThisRunWrote) {
  for (bool other_writer : {false, true}) {
    TempDir dir;
    write_file(dir / "out", "old\n");
    OutputChannel channel;
    channel.open(dir / "out", OutputChannel::Mode::kAppend, false);
    channel.commit();
    channel.begin_writes(std::nullopt, 0);
    ASSERT_EQ(channel.write("abc\nde", 6).size, 6u);
    if (other_writer) std::ofstream(dir / "out", std::ios::binary | std::ios::app) << "x\n";
    EXPECT_THROW(channel.fail_write(ENOSPC, 6, 4), FatalError);
    EXPECT_TRUE(channel.failed());
    channel.drop();
    EXPECT_EQ(read_file(dir / "out"), other_writer ? "old\nabc\ndex\n" : "old\nabc\n");
  }
}

}  // namespace
}  // namespace siftone
