// The fatal error: a failure that ends the run with the fatal error report,
// its cause in words, and the table of the locations the report names.
#pragma once

#include <cstdint>
#include <string>

namespace siftone {

// A failure that ends the run with the fatal error report: the cause in
// words and the location of the failing step: the part of the program and
// the step within it, the report's two 16-bit groups. For the
// line on standard error the error also carries the system's error number
// and the name of the file, where they are known: a failed system call's
// error is made by system_failure, and the driver, which knows which file
// a step worked on, fills in the name.
struct FatalError {
  std::string cause;
  uint16_t part;               // location::kFiles, kDriver, kSetup
  uint16_t step;               // a step of that part: location::kWriteOutput, ...
  int error_number = 0;        // 0: no system error behind it
  std::string file_name = {};  // as the user gave it; empty: not known
};

namespace texts {
// The cause when memory runs out: a failed allocation, or ENOMEM.
inline constexpr char kOutOfStringSpace[] = "Out of string space";
}  // namespace texts

// The words of the fatal error report for a failed system call.
const char* cause_for_errno(int err);

// The failure of a system call with error `err` at a step's location: the
// report's words for it, and the error itself for the line on standard
// error.
FatalError system_failure(int err, uint16_t part, uint16_t step);

// The system's own words for an error number ("No such file or
// directory", "File too large"), for the line on standard error.
std::string system_cause(int err);

// The location text "PPPP:SSSS" (part, step) in hexadecimal capitals.
std::string location_text(uint16_t part, uint16_t step);

// Locations of the failing steps in the fatal error report: a number for
// each part of the program, one for each step within it. The values are
// the report's, fixed.
namespace location {
// The files: opening, emptying, writing and closing the output, reading
// the input, memory for a long line, the temporary files of a spill.
inline constexpr uint16_t kFiles = 0x1F00;
inline constexpr uint16_t kOpenOutput = 0x0120, kCommitOutput = 0x0148, kWriteOutput = 0x0236,
                          kCloseOutput = 0x0270, kReadInput = 0x0314, kLineMemory = 0x0352,
                          kTemporaryFile = 0x0384;
// The driver: memory ran out anywhere in the run.
inline constexpr uint16_t kDriver = 0x3C00;
inline constexpr uint16_t kDriverMemory = 0x0188;
// The file set-up: both names name the same file; the input is standard
// output's pipe or FIFO (reported as the same file is).
inline constexpr uint16_t kSetup = 0x2A00;
inline constexpr uint16_t kSameFile = 0x0410;
inline constexpr uint16_t kOutputPipe = kSameFile;
}  // namespace location

}  // namespace siftone
