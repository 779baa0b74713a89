// What the set-up reports to the driver: ready to run, or why not. A fatal
// error is not reported here: it unwinds to the driver as FatalError.
#pragma once

#include <string>

#include "base/message.h"

namespace siftone {

struct SetupOutcome {
  enum Kind {
    kReady,      // settings filled, both files open, the output committed
    kHelpAsked,  // a help word: the help pages, nothing else
    kError,      // `message`, then the help pages; the screen cleared first when `clear_screen`
    kRefused,    // `message` alone: the output exists and /-OVERWRITE was given
    kQuit,       // Quit (or N) at the overwrite prompt
    kNoAnswer,   // no key could come at the overwrite prompt
    kSignal,     // a terminating signal at the overwrite prompt
  } kind = kReady;
  Message message;
  // The line on standard error after "siftone: " (kError, kRefused,
  // kNoAnswer): the message's meaning in one line. Quit, the user's own
  // answer, has none.
  Message line;
  bool clear_screen = false;

  static SetupOutcome error(Message message, Message line, bool clear_screen = false) {
    SetupOutcome outcome;
    outcome.kind = kError;
    outcome.message = std::move(message);
    outcome.line = std::move(line);
    outcome.clear_screen = clear_screen;
    return outcome;
  }
  static SetupOutcome of(Kind kind, Message message = {}, Message line = {}) {
    SetupOutcome outcome;
    outcome.kind = kind;
    outcome.message = std::move(message);
    outcome.line = std::move(line);
    return outcome;
  }
};

}  // namespace siftone
