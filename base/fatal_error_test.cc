/*
 * Checks the wording for errno values against literal phrases, that system_failure passes its
 * arguments through unchanged, and that locations print at a fixed width.
 */
#include "base/fatal_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace siftone {
namespace {

TEST(CauseForErrno, WordsOfTheFatalReport) {
  struct Case {
    int err;
    std::string cause;
  } cases[] = {
      {ENOSPC, "Disk full"},
      {EACCES, "Permission denied"},
      {EPERM, "Permission denied"},
      {EROFS, "Permission denied"},
      {ENOENT, "Path not found"},
      {EIO, "Device I/O error"},
      {ENOMEM, "Out of string space"},
      {EBADF, "Path/File access error"},
      {EISDIR, "Path/File access error"},
  };
  // The expected cause is a std::string, so == compares characters and not pointers.
  for (const Case& c : cases) EXPECT_EQ(cause_for_errno(c.err), c.cause) << c.err;
}

TEST(FatalError, ASystemFailureCarriesItsError) {
  // EFBIG and EBADF share the default cause, so only error_number tells them apart.
  struct Case {
    int err;
  } cases[] = {{EFBIG}, {ENOSPC}, {EDQUOT}, {EACCES}, {ENOENT}, {EBADF}};
  for (const Case& c : cases) {
    const FatalError error = system_failure(c.err, 0x1F00, 0x0236);
    EXPECT_EQ(error.cause, cause_for_errno(c.err));
    EXPECT_EQ(error.error_number, c.err);
    EXPECT_EQ(error.part, 0x1F00);
    EXPECT_EQ(error.step, 0x0236);
    EXPECT_EQ(error.file_name, "");
  }
  // The program's own failures carry no system error.
  const FatalError own{texts::kOutOfStringSpace, 1, 2};
  // The initializer stops after step, which leaves error_number at its default.
  EXPECT_EQ(own.error_number, 0);
}

TEST(LocationText, TwoGroupsOfFourHexDigits) {
  EXPECT_EQ(location_text(0x1F00, 0x0120), "1F00:0120");
  // Zeros show the padding: without it the text would be "0:0".
  EXPECT_EQ(location_text(0, 0), "0000:0000");
  EXPECT_EQ(location_text(0xFFFF, 0xABCD), "FFFF:ABCD");
}

}  // namespace
}  // namespace siftone
