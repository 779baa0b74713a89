// Every way a run of SIFTONE can end, and the exit status of each. The
// driver alone decides which ending a run has (driver/run.cc); set-up, the
// pager and the platform layer only report what happened.
#pragma once

#include <cstdint>

namespace siftone {

enum class Ending {
  kFinished,    // the whole input was filtered
  kEscape,      // Esc during the record loop
  kHelpAsked,   // a help word: the help pages (also when they are left early)
  kQuit,        // Quit (or N) at the overwrite prompt
  kSetupError,  // a message and the help pages (also when they are left early)
  kRefused,     // the output exists and /-OVERWRITE was given
  kNoAnswer,    // the keys ended at the overwrite prompt
  kFatal,       // the fatal error report
  kSignal,      // a terminating signal: SIGINT, SIGTERM, SIGHUP or SIGQUIT
};

inline constexpr int kExitNormal = 0;
inline constexpr int kExitFatal = 1;
inline constexpr int kExitRefused = 2;
inline constexpr int kExitEscape = 3;
inline constexpr int kExitSignalBase = 128;

struct RunEnd {
  Ending ending = Ending::kFinished;
  int signal_number = 0;  // for kSignal
  // kFinished without /LF: the whole input was one record holding line
  // feeds, as Linux text is read as DOS text.
  bool one_record_with_line_feeds = false;
  // kFinished in DOS text: a Ctrl-Z at this offset ended the text before
  // the input's end (-1: none did), and how many bytes of a regular file
  // followed it (-1: not counted, the input is no regular file).
  int64_t end_mark_at = -1;
  int64_t after_end_mark = -1;
  // kFinished with CSV keys: the lines keyed whose quote did not close.
  int64_t unclosed_quote_lines = 0;
  // kFinished in the grouped mode: the runs whose key sorted below the
  // run's before it (the input is not sorted on its key).
  int64_t runs_back = 0;
};

// 0 for the normal end and help; 1 for the fatal error report; 2 for a
// set-up error, a refusal and Quit at the prompt (the output was left as
// it was); 3 for Esc (the output holds the lines before the key); 128 plus
// the signal's number. A script can trust 0 to mean a whole output.
constexpr int exit_status(const RunEnd& end) {
  switch (end.ending) {
    case Ending::kFinished:
    case Ending::kHelpAsked: return kExitNormal;
    case Ending::kEscape: return kExitEscape;
    case Ending::kSetupError:
    case Ending::kRefused:
    case Ending::kQuit:
    case Ending::kNoAnswer: return kExitRefused;
    case Ending::kFatal: return kExitFatal;
    case Ending::kSignal: return kExitSignalBase + end.signal_number;
  }
  return kExitFatal;
}

}  // namespace siftone
