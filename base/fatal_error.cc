#include "base/fatal_error.h"

#include <cerrno>
#include <cstdio>

namespace siftone {

const char* cause_for_errno(int err) {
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

std::string location_text(uint16_t segment, uint16_t offset) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", segment, offset);
  return text;
}

}  // namespace siftone
