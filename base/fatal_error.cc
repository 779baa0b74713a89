/*
 * Maps errno values to the report's fixed phrases and packs phrase, location and errno into a
 * FatalError.
 */
#include "base/fatal_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace siftone {

namespace {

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
    // EBADF, EISDIR, EFBIG and other unlisted errors land here, so the result is never null.
    default: return "Path/File access error";
  }
}

}  // namespace

const char* cause_for_errno(int err) { return words_for_errno(err); }

FatalError system_failure(int err, uint16_t part, uint16_t step) {
  return FatalError{cause_for_errno(err), part, step, err};
}

// Copied into a string at once, as a later strerror call may overwrite its buffer.
std::string system_cause(int err) { return std::strerror(err); }

std::string location_text(uint16_t part, uint16_t step) {
  // Four digits, a colon, four digits and the NUL need 10 bytes.
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", part, step);
  return text;
}

}  // namespace siftone
