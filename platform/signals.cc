#include "platform/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace siftone::signals {

std::atomic<int> g_received{0};

namespace {

int g_tty_fd = -1;
struct termios g_saved {};
struct termios g_raw {};
int g_wake_read = -1;
int g_wake_write = -1;
volatile sig_atomic_t g_resizes = 0;
volatile sig_atomic_t g_continues = 0;
// The file that a terminating signal cuts at its size (cut_at_size_when_ended).
std::atomic<int> g_cut_fd{-1};

void on_terminate(int signal_number) {
  const int saved_errno = errno;
  int none = 0;
  g_received.compare_exchange_strong(none, signal_number, std::memory_order_relaxed);
  if (g_wake_write >= 0) {
    // Non-blocking: once the pipe holds a byte, more change nothing.
    [[maybe_unused]] ssize_t n = ::write(g_wake_write, "s", 1);
  }
  errno = saved_errno;
}

int64_t now_ms() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The terminal is ours to change only while the run is its foreground job;
// touching it from the background would stop the run (SIGTTOU).
bool in_foreground() { return tcgetpgrp(g_tty_fd) == getpgrp(); }

// Continued, after a stop or when the shell brings the job back to the
// foreground: the raw mode is taken again if the terminal is ours. A job
// continued in the background leaves the terminal as the stop left it.
void on_continue(int) {
  const int saved_errno = errno;
  g_continues = g_continues + 1;
  if (g_tty_fd >= 0 && in_foreground()) tcsetattr(g_tty_fd, TCSANOW, &g_raw);
  errno = saved_errno;
}

void on_resize(int) { g_resizes = g_resizes + 1; }

void on_stop(int) {
  const int saved_errno = errno;
  if (g_tty_fd >= 0 && in_foreground()) tcsetattr(g_tty_fd, TCSANOW, &g_saved);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(SIGTSTP);
  // Continued (on_continue has seen to the mode): ready for the next stop.
  struct sigaction again {};
  again.sa_handler = on_stop;
  sigemptyset(&again.sa_mask);
  sigaction(SIGTSTP, &again, nullptr);
  errno = saved_errno;
}

// The blocks taken ahead past the file's end go back, then the signal ends
// the process as its default action does (it is delivered again as soon as
// this handler returns).
void on_terminate_cut(int signal_number) {
  const int fd = g_cut_fd.load(std::memory_order_relaxed);
  struct stat info {};
  if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    [[maybe_unused]] const int cut = ftruncate(fd, info.st_size);
  }
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(signal_number, &dfl, nullptr);
  raise(signal_number);
}

constexpr int kTerminating[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// A terminating signal that the run was started with ignored (nohup, a job
// a script sent to the background) stays ignored.
void take_unless_ignored(int signal_number, const struct sigaction& action) {
  struct sigaction before {};
  if (sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) return;
  sigaction(signal_number, &action, nullptr);
}

void ensure_open(int fd) {
  if (fcntl(fd, F_GETFD) != -1) return;
  int null_fd = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
  if (null_fd >= 0 && null_fd != fd) {
    dup2(null_fd, fd);
    close(null_fd);
  }
}

}  // namespace

int wake_fd() { return g_wake_read; }

void install() {
  for (int fd = 0; fd <= 2; ++fd) ensure_open(fd);
  if (g_wake_read < 0) {
    int ends[2];
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0) {
      g_wake_read = ends[0];
      g_wake_write = ends[1];
    }
  }
  struct sigaction action {};
  action.sa_handler = on_terminate;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking call returns with EINTR
  for (const int signal_number : kTerminating) take_unless_ignored(signal_number, action);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  // A write beyond the file-size limit (ulimit -f) fails with EFBIG and is
  // reported as any failed write, instead of ending the run unannounced.
  sigaction(SIGXFSZ, &ignore, nullptr);
  // Counted for the console; reads and writes that they cut short go on.
  struct sigaction counted {};
  sigemptyset(&counted.sa_mask);
  counted.sa_flags = SA_RESTART;
  counted.sa_handler = on_resize;
  sigaction(SIGWINCH, &counted, nullptr);
  counted.sa_handler = on_continue;
  sigaction(SIGCONT, &counted, nullptr);
}

void cut_at_size_when_ended(int fd) {
  g_cut_fd.store(fd, std::memory_order_relaxed);
  struct sigaction action {};
  action.sa_handler = on_terminate_cut;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // the run goes on as without a handler until it ends
  for (const int signal_number : kTerminating) take_unless_ignored(signal_number, action);
}

short wait_for(int fd, short events, int timeout_ms) {
  struct pollfd fds[2] = {{fd, events, 0}, {g_wake_read, POLLIN, 0}};
  if (::poll(fds, 2, timeout_ms) >= 0) return fds[0].revents;
  return errno == EINTR ? 0 : POLLERR;
}

void sleep_ms(int milliseconds) {
  const int64_t deadline = now_ms() + milliseconds;
  for (;;) {
    const int64_t left = deadline - now_ms();
    if (left <= 0 || received() != 0) return;
    struct pollfd wake {
      g_wake_read, POLLIN, 0
    };
    ::poll(&wake, 1, static_cast<int>(left));
  }
}

void set_terminal_modes(int fd, const struct termios* saved, const struct termios* raw) {
  if (saved == nullptr || raw == nullptr) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, nullptr);
    sigaction(SIGTTIN, &dfl, nullptr);
    g_tty_fd = -1;  // the continue handler goes on counting
    return;
  }
  g_saved = *saved;
  g_raw = *raw;
  g_tty_fd = fd;
  struct sigaction stop {};
  stop.sa_handler = on_stop;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, nullptr);
  struct sigaction cont {};
  cont.sa_handler = on_continue;
  sigemptyset(&cont.sa_mask);
  cont.sa_flags = SA_RESTART;
  sigaction(SIGCONT, &cont, nullptr);
  // Sent to the background (Ctrl-Z, then bg), the run goes on: a key poll
  // there finds nothing (the read fails) instead of stopping the run.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGTTIN, &ignore, nullptr);
}

unsigned resize_count() { return static_cast<unsigned>(g_resizes); }
unsigned continue_count() { return static_cast<unsigned>(g_continues); }

bool in_foreground(int fd) {
  const pid_t group = tcgetpgrp(fd);
  return group < 0 || group == getpgrp();
}

bool stop_for_terminal_input() {
  const sig_atomic_t before = g_continues;
  struct sigaction dfl {};
  struct sigaction old {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTTIN, &dfl, &old);
  kill(0, SIGTTIN);  // the stop, and the continue, come before kill returns
  sigaction(SIGTTIN, &old, nullptr);
  return g_continues != before;
}

}  // namespace siftone::signals
