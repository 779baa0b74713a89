// The interrupt path: SIGINT, SIGTERM and SIGHUP only set a flag that the
// record loop and the waits notice, so the run ends through its one ending
// path with the files closed and the terminal restored.
#pragma once

#include <csignal>

struct termios;

namespace siftone::signals {

// The number of the first terminating signal received, 0 while none.
extern volatile sig_atomic_t g_received;
inline int received() { return g_received; }

// Thrown where a blocking call was cut short by a terminating signal and
// the step cannot finish (a read of the input that waits).
struct Interrupted {
  int signal_number;
};

// Installs the handlers, ignores SIGPIPE (a failed console write is
// reported by write() instead), and makes sure descriptors 0, 1 and 2 are
// open (on /dev/null where they were closed).
void install();

// Tells the stop/continue handlers which terminal mode to put back while
// the program is stopped (Ctrl-Z) and which to take again when it goes on
// in the foreground; continued in the background, it leaves the terminal
// alone and its key reads find nothing instead of stopping it. Pass
// nullptrs to forget them.
void set_terminal_modes(int fd, const struct termios* saved, const struct termios* raw);

// Job control and the window. Each counts the signals of its kind since
// start-up: a reader remembers the count it last saw and looks again by
// time (no system call). SIGWINCH: the window's size changed. SIGCONT: the
// program was continued (after a stop, in the foreground or in the
// background).
unsigned resize_count();
unsigned continue_count();

// The program is the foreground job of the terminal `fd` (true when `fd`
// is no terminal or the terminal has no jobs).
bool in_foreground(int fd);

// A job in the background that must wait for a key stops, as the terminal
// stops any background reader (SIGTTIN to its process group), until it is
// continued. False when no stop happened (an orphaned job is never
// stopped): no key can come.
bool stop_for_terminal_input();

}  // namespace siftone::signals
