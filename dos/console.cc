/*
 * Gathers console output in one buffer and hands it to the sink in large pieces, with control
 * sequences added only when the console is smart. Text and sequences alike pass through put(), so
 * they reach the sink in the order of the calls. Below 64 KiB nothing is written until flush() or
 * the destructor runs.
 */
#include "dos/console.h"

#include <limits.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "dos/signals.h"

namespace siftone {

namespace {
constexpr size_t kConsoleBuffer = 64 * 1024;
}

// Standard output is shared with other processes: its file status flags
// stay as they are. Unless it is a regular file, each write waits first
// until it can take bytes, and a terminating signal ends that wait; a
// piece of at most PIPE_BUF bytes then goes into a pipe without waiting.
// After a signal, what it takes at once is still written.
bool DescriptorSink::write(std::string_view bytes) {
  if (regular_ < 0) {
    struct stat info {};
    regular_ = fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) ? 1 : 0;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    size_t piece = bytes.size() - done;
    if (regular_ == 0) {
      if (signals::wait_for(fd_, POLLOUT, -1) == 0) return false;
      piece = std::min<size_t>(piece, PIPE_BUF);
    }
    ssize_t n = ::write(fd_, bytes.data() + done, piece);
    if (n < 0) {
      // Not a failure: the loop comes round with `done` unchanged and, unless this is a regular
      // file, waits again.
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool DescriptorSink::is_terminal() const { return isatty(fd_) != 0; }

bool DescriptorSink::is_smart_terminal() const {
  if (!isatty(fd_)) return false;
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

int DescriptorSink::terminal_rows() const {
  struct winsize size {};
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) return size.ws_row;
  return 25;
}

Console::Console(ConsoleSink& sink, bool smart, int rows)
    : sink_(sink), smart_(smart), rows_(rows) {
  // put() appends before it checks the size, so the spare 4096 bytes let a short last piece pass
  // the limit without a reallocation.
  buffer_.reserve(kConsoleBuffer + 4096);
}

Console::~Console() {
  if (colour_set_) put("\x1b[0m");
  flush();
}

void Console::put(std::string_view s) {
  buffer_.append(s);
  if (buffer_.size() >= kConsoleBuffer) flush();
}

void Console::text(std::string_view s) {
  if (s.empty()) return;
  if (smart_ && std::memchr(s.data(), '\0', s.size()) != nullptr) {
    std::string shown(s);
    for (char& c : shown)
      if (c == '\0') c = ' ';
    put(shown);
  } else {
    put(s);
  }
  at_line_start_ = s.back() == '\n';
}

void Console::line(std::string_view s) {
  text(s);
  put("\n");
  at_line_start_ = true;
}

void Console::clear_screen() {
  if (!smart_) return;
  put("\x1b[H\x1b[2J");
  at_line_start_ = true;
}

void Console::mark_progress_row() {
  // ESC 7 saves the cursor; ESC 8 in progress_line() brings it back. The literal is split because
  // "\x1b7" would take the 7 as one more hex digit.
  if (smart_)
    put("\x1b"
        "7");
}

void Console::progress_line(std::string_view s) {
  if (smart_)
    put("\x1b"
        "8");
  put(s);
  put("\n");
  at_line_start_ = true;
}

void Console::set_colour(int foreground, int background) {
  if (!smart_) return;
  if (foreground == 7 && background == 0) {
    put("\x1b[0m");
    colour_set_ = false;
    return;
  }
  // Bit 0 of a colour number is blue and bit 2 red, the reverse of the SGR order: 1 gives 34, 4
  // gives 31. So 15 on 0 becomes "\x1b[0;97;40m".
  static const char* const kForeground[16] = {"30", "34", "32", "36", "31", "35", "33", "37",
                                              "90", "94", "92", "96", "91", "95", "93", "97"};
  static const char* const kBackground[8] = {"40", "44", "42", "46", "41", "45", "43", "47"};
  std::string sgr = "\x1b[0;";
  sgr += kForeground[foreground & 15];
  sgr += ';';
  sgr += kBackground[background & 7];
  sgr += 'm';
  put(sgr);
  colour_set_ = true;
}

void Console::erase_row() {
  if (smart_) {
    put("\r\x1b[K");
  } else if (!at_line_start_) {
    put("\n");
  }
  at_line_start_ = true;
}

void Console::flush() {
  // After one failed write the sink is not tried again, but the buffer is still emptied, so it
  // cannot grow for the rest of the run.
  if (!broken_ && !buffer_.empty() && !sink_.write(buffer_)) broken_ = true;
  buffer_.clear();
}

}  // namespace siftone
