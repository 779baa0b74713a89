// Where the files' steps stand in the fatal error report: the segment of
// the files and the offset of each step that can fail. The values are the
// report's, fixed.
#pragma once

#include <cstdint>

namespace siftone::location {

inline constexpr uint16_t kFiles = 0x1F00;
inline constexpr uint16_t kOpenOutput = 0x0120, kCommitOutput = 0x0148, kWriteOutput = 0x0236,
                          kCloseOutput = 0x0270, kReadInput = 0x0314, kLineMemory = 0x0352;

}  // namespace siftone::location
