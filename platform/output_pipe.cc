/*
 * Answers from two stat calls alone: an empty path, "-" or a failed stat on either side gives
 * false, not an error.
 */
#include "platform/output_pipe.h"

#include <sys/stat.h>
#include <unistd.h>

namespace siftone {

bool names_standard_output_pipe(const std::string& path) {
  if (path.empty() || path == "-") return false;
  struct stat named {
  }, output{};
  if (stat(path.c_str(), &named) != 0 || fstat(STDOUT_FILENO, &output) != 0) return false;
  return S_ISFIFO(named.st_mode) && named.st_dev == output.st_dev && named.st_ino == output.st_ino;
}

}  // namespace siftone
