// The fatal error: a failure that ends the run with the fatal error report,
// its cause in words, and the table of the locations the report names.
#pragma once

#include <cstdint>
#include <string>

namespace siftone {

// The errno behind `cause` when it is the text that cause_for_errno gave
// last in this thread, else 0 (see FatalError::error_number).
int errno_behind(const std::string& cause);

// A failure that ends the run with the fatal error report: the cause in
// words and the location of the failing step (two 16-bit groups). For the
// line on standard error the error also carries the system's error number
// and the name of the file, where they are known: a failed system call's
// error thrown as FatalError{cause_for_errno(err), ...} carries `err`
// without naming it (the members are initialised in order, so the cause
// is known when error_number is), and the driver, which knows which file
// a step worked on, fills in the name.
struct FatalError {
  std::string cause;
  uint16_t segment;
  uint16_t offset;
  int error_number = errno_behind(cause);  // 0: no system error behind it
  std::string file_name = {};              // as the user gave it; empty: not known
};

namespace texts {
// The cause when memory runs out: a failed allocation, or ENOMEM.
inline constexpr char kOutOfStringSpace[] = "Out of string space";
}  // namespace texts

// The words of the fatal error report for a failed system call. The
// error is remembered for the FatalError made from these words.
const char* cause_for_errno(int err);

// The system's own words for an error number ("No such file or
// directory", "File too large"), for the line on standard error.
std::string system_cause(int err);

// The location text "SSSS:OOOO" in hexadecimal capitals.
std::string location_text(uint16_t segment, uint16_t offset);

// Locations of the failing steps in the fatal error report: a segment for
// each part of the program, an offset for each step within it. The values
// are the report's, fixed.
namespace location {
// The files: opening, emptying, writing and closing the output, reading
// the input, memory for a long line.
inline constexpr uint16_t kFiles = 0x1F00;
inline constexpr uint16_t kOpenOutput = 0x0120, kCommitOutput = 0x0148, kWriteOutput = 0x0236,
                          kCloseOutput = 0x0270, kReadInput = 0x0314, kLineMemory = 0x0352;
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
