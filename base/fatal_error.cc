/*
 * Turns errno values into report words and, through one slot per thread, lets an error built from
 * those words get its number back: cause_for_errno fills the slot and errno_behind empties it on a
 * match.
 */
#include "base/fatal_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace siftone {

namespace {

// The last error cause_for_errno put into words in this thread.
thread_local int last_errno = 0;

const char* words_for_errno(int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT: return "Disk full";
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: return "Permission denied";
    case ENOENT:
    case ENOTDIR: return "Path not found";
    case EIO: return "Device I/O error";
    case ENOMEM: return texts::kOutOfStringSpace;
    default: return "Path/File access error";
  }
}

}  // namespace

const char* cause_for_errno(int err) {
  last_errno = err;
  return words_for_errno(err);
}

int errno_behind(const std::string& cause) {
  const int err = last_errno;
  // Compares characters, not pointers; on a mismatch the slot keeps its number.
  if (err == 0 || cause != words_for_errno(err)) return 0;
  last_errno = 0;
  return err;
}

std::string system_cause(int err) { return std::strerror(err); }

std::string location_text(uint16_t segment, uint16_t offset) {
  // Nine characters and the terminator fit, since each group is at most FFFF.
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", segment, offset);
  return text;
}

}  // namespace siftone
