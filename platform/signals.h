// The interrupt path: SIGINT, SIGTERM, SIGHUP and SIGQUIT only set a flag
// and wake a pipe, so the run ends through its one ending path with the
// files closed and the terminal restored. Every wait of the platform layer
// polls the pipe together with what it waits for: a signal that comes
// before the wait begins ends it at once, one that comes during it ends it
// there.
#pragma once

#include <atomic>
#include <csignal>

struct termios;

namespace siftone::signals {

// The number of the first terminating signal received, 0 while none. An
// atomic (lock-free, so the handler may set it): the threads of a parallel
// pass that read a stream look at it too.
extern std::atomic<int> g_received;
static_assert(std::atomic<int>::is_always_lock_free);
inline int received() { return g_received.load(std::memory_order_relaxed); }

// Readable from the first terminating signal on (and stays so): poll it
// with POLLIN beside the descriptor a wait is for. -1 before install().
int wake_fd();

// Thrown where a wait of the files (the open of a FIFO, a read of the
// input, a write of the output) was cut short by a terminating signal and
// the step cannot finish.
struct Interrupted {
  int signal_number;
};

// Installs the handlers, ignores SIGPIPE and SIGXFSZ (a failed write is
// reported by write() instead: EPIPE, EFBIG), and makes sure descriptors 0, 1 and 2 are open (on
// /dev/null where they were closed).
void install();

// For a run that installs no handlers (siftone uniq), from now on: a
// terminating signal first cuts the regular file `fd` at the size it has,
// so that the blocks taken ahead past its end go back, then ends the
// process as its default action does. -1: no file to cut. Signals ignored
// at the start stay ignored (as they do with install()).
void cut_at_size_when_ended(int fd);

// Waits until `fd` is ready for `events` (POLLIN or POLLOUT), at most
// `timeout_ms` (-1: no limit), or a terminating signal has come. Returns
// the events found on `fd`; 0 when none: the time ran out, or a signal
// came (a terminating one, see received(); another, such as SIGCONT or
// SIGWINCH: the caller looks again). After a terminating signal it does
// not wait, but still reports what `fd` is ready for at once.
short wait_for(int fd, short events, int timeout_ms);

// Sleeps for `milliseconds`, less when a terminating signal comes (also
// one that came before).
void sleep_ms(int milliseconds);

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
