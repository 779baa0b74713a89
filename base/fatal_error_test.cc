/*
 * Checks the words given for errno values, the one-time handover of the number to an error built
 * from them, and the format of location texts.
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
  for (const Case& c : cases) EXPECT_EQ(cause_for_errno(c.err), c.cause) << c.err;
}

TEST(FatalError, CarriesTheErrorBehindItsCause) {
  struct Case {
    int err;
  } cases[] = {{EFBIG}, {ENOSPC}, {EDQUOT}, {EACCES}, {ENOENT}, {EBADF}};
  // ENOSPC and EDQUOT share the words "Disk full", yet each number comes back, because it is read
  // from the slot and not worked out from the text.
  for (const Case& c : cases) {
    const FatalError error{cause_for_errno(c.err), 1, 2};
    EXPECT_EQ(error.error_number, c.err);
    EXPECT_EQ(error.file_name, "");
    // Taken once: a later error of the program's own carries none.
    const FatalError own{"Out of string space", 1, 2};
    EXPECT_EQ(own.error_number, 0) << c.err;
  }
  // Words that are not the last ones given carry no error.
  (void)cause_for_errno(EFBIG);
  // The slot holds EFBIG, whose words are "Path/File access error", so this cause does not match.
  const FatalError other{"File already open", 1, 2};
  EXPECT_EQ(other.error_number, 0);
  // An explicit 0 replaces the member's default initialiser, so errno_behind is not called and EIO
  // stays in the slot.
  const FatalError named{cause_for_errno(EIO), 1, 2, 0, "out.txt"};
  EXPECT_EQ(named.error_number, 0);
  EXPECT_EQ(named.file_name, "out.txt");
}

TEST(LocationText, TwoGroupsOfFourHexDigits) {
  EXPECT_EQ(location_text(0x1F00, 0x0120), "1F00:0120");
  EXPECT_EQ(location_text(0, 0), "0000:0000");
  EXPECT_EQ(location_text(0xFFFF, 0xABCD), "FFFF:ABCD");
}

}  // namespace
}  // namespace siftone
