#include "platform/console.h"

#include <limits.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/signals.h"

namespace siftone {

namespace {

constexpr size_t kConsoleBuffer = 64 * 1024;
constexpr size_t kAboveProgressKept = 64 * 1024;  // of the text above the progress row

// The length of the valid UTF-8 character that starts at s[at], 0 when
// there is none (overlong forms, surrogates and values above U+10FFFF are
// not valid).
size_t utf8_length(std::string_view s, size_t at) {
  const unsigned char lead = static_cast<unsigned char>(s[at]);
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (s.size() - at < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[at + i]);
    if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

// A UTF-8 continuation byte takes no column of its own.
bool starts_column(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

}  // namespace

std::string printable(std::string_view outside) {
  std::string shown;
  shown.reserve(outside.size());
  for (size_t at = 0; at < outside.size();) {
    const unsigned char c = static_cast<unsigned char>(outside[at]);
    if (c >= 0x20 && c < 0x7F) {
      shown += static_cast<char>(c);
      ++at;
    } else if (c == 0) {
      shown += ' ';
      ++at;
    } else if (c < 0x20 || c == 0x7F) {
      shown += '^';
      shown += static_cast<char>(c ^ 0x40);
      ++at;
    } else if (size_t length = utf8_length(outside, at);
               length != 0 && !(c == 0xC2 && static_cast<unsigned char>(outside[at + 1]) < 0xA0)) {
      shown.append(outside.substr(at, length));
      at += length;
    } else {
      shown += '?';
      ++at;
    }
  }
  return shown;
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
      if (signals::wait_for(fd_, POLLOUT, -1) == 0) {
        if (signals::received() != 0) return false;
        continue;  // another signal (a continue, a resize): wait again
      }
      piece = std::min<size_t>(piece, PIPE_BUF);
    }
    ssize_t n = ::write(fd_, bytes.data() + done, piece);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      if (errno != EPIPE && write_error_ == 0) write_error_ = errno;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool DescriptorSink::is_terminal() const { return isatty(fd_) != 0; }

std::string DescriptorSink::name() const {
  return fd_ == STDOUT_FILENO ? "standard output" : fd_ == STDERR_FILENO ? "standard error" : "";
}

bool DescriptorSink::is_smart_terminal() const {
  if (!isatty(fd_)) return false;
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

bool DescriptorSink::size(int* rows, int* columns) const {
  struct winsize size {};
  if (ioctl(fd_, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return false;
  *rows = size.ws_row;
  *columns = size.ws_col;
  return true;
}

bool DescriptorSink::in_foreground() const { return signals::in_foreground(fd_); }

Console::Console(ConsoleSink& sink, bool smart, int rows, int columns)
    : sink_(sink),
      smart_(smart),
      rows_(rows > 0 ? rows : 25),
      columns_(columns > 0 ? columns : 80),
      resizes_seen_(signals::resize_count()),
      continues_seen_(signals::continue_count()) {
  buffer_.reserve(kConsoleBuffer + 4096);
  if (smart_) foreground_ = sink_.in_foreground();
}

Console::~Console() {
  if (colour_set_) put("\x1b[0m");
  flush();
}

void Console::put(std::string_view s) {
  buffer_.append(s);
  if (buffer_.size() >= kConsoleBuffer) flush();
}

FatalError Console::write_failure() const {
  FatalError failure =
      system_failure(sink_.write_error(), location::kFiles, location::kWriteOutput);
  failure.file_name = sink_.name();
  return failure;
}

int Console::rows_of(size_t columns) const {
  if (columns == 0) return 1;
  const size_t width = static_cast<size_t>(columns_);
  return static_cast<int>((columns + width - 1) / width);
}

void Console::track(std::string_view shown) {
  if (!smart_) return;
  if (!progress_marked_) {
    if (above_progress_.size() + shown.size() > kAboveProgressKept) {
      // Far more than a screenful: the oldest lines can never be shown again.
      const size_t cut = above_progress_.find('\n', above_progress_.size() / 2);
      above_progress_.erase(0, cut == std::string::npos ? above_progress_.size() : cut + 1);
    }
    above_progress_.append(shown);
  }
  size_t at = 0;
  for (;;) {
    const size_t end = shown.find('\n', at);
    const std::string_view piece = shown.substr(at, end == std::string_view::npos ? end : end - at);
    column_ += static_cast<size_t>(std::count_if(piece.begin(), piece.end(), starts_column));
    if (end == std::string_view::npos) return;
    fresh_rows_ += rows_of(column_);
    column_ = 0;
    at = end + 1;
  }
}

void Console::text(std::string_view s) {
  if (s.empty()) return;
  if (smart_ && std::memchr(s.data(), '\0', s.size()) != nullptr) {
    std::string shown(s);
    for (char& c : shown)
      if (c == '\0') c = ' ';
    put(shown);
    track(shown);
  } else {
    put(s);
    track(s);
  }
  at_line_start_ = s.back() == '\n';
}

void Console::line(std::string_view s) {
  text(s);
  put("\n");
  track("\n");
  at_line_start_ = true;
}

void Console::outside_text(std::string_view s) {
  if (s.empty()) return;
  if (!sink_.is_terminal()) {
    put(s);
    at_line_start_ = s.back() == '\n';
    return;
  }
  const std::string shown = printable(s);
  put(shown);
  track(shown);
  at_line_start_ = false;  // a line end is a control byte: never shown as one
}

void Console::show(const Message& message) {
  message.for_each_piece([this](std::string_view piece, bool from_outside) {
    if (from_outside) {
      outside_text(piece);
    } else {
      text(piece);
    }
  });
}

void Console::show_line(const Message& message) {
  show(message);
  line();
}

void Console::clear_screen() {
  if (!smart_) return;
  put("\x1b[H\x1b[2J");
  above_progress_.clear();
  at_line_start_ = true;
  column_ = 0;
  fresh_rows_ = 0;
}

void Console::mark_progress_row() {
  if (!smart_) return;
  look_at_terminal();
  put("\x1b"
      "7");
  progress_marked_ = true;
  anchor_ = Anchor::kSaved;
  progress_columns_ = 0;
}

bool Console::progress_visible() {
  if (!smart_) return true;
  look_at_terminal();
  return foreground_;
}

void Console::progress_line(std::string_view s, bool whole) {
  at_line_start_ = true;
  if (!smart_) {
    put(s);
    put("\n");
    return;
  }
  look_at_terminal();
  column_ = 0;
  if (!foreground_) {
    // The closing line of a run in the background goes where the cursor
    // is, like any background job's output; the refreshes wait.
    if (whole) {
      put(s);
      put("\n");
    }
    return;
  }
  switch (anchor_) {
    case Anchor::kSaved:
      put("\x1b"
          "8");
      break;
    case Anchor::kResized:
      // Nothing can tell where the rows are now: the terminal may have
      // rewrapped the lines above (and pushed the top ones off the
      // screen) while refreshes written for the old width were still on
      // their way, each put at the saved position, which the rewrapping
      // does not move. The screen is drawn anew: what it showed above the
      // progress row, as much as fits at the new size, then the row.
      put("\x1b[H\x1b[J");
      put(last_rows(above_progress_, rows_ - 1));
      put("\x1b"
          "7");
      break;
    case Anchor::kHere:
      put("\r\x1b[J\x1b"
          "7");
      break;
  }
  anchor_ = Anchor::kSaved;
  const size_t shown = whole ? s.size() : std::min(s.size(), static_cast<size_t>(columns_));
  put(s.substr(0, shown));
  put("\n");
  progress_columns_ = shown;
}

void Console::set_colour(int foreground, int background) {
  if (!smart_) return;
  if (foreground == 7 && background == 0) {
    put("\x1b[0m");
    colour_set_ = false;
    return;
  }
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
    if (!progress_marked_) {
      const size_t line_end = above_progress_.rfind('\n');
      above_progress_.erase(line_end == std::string::npos ? 0 : line_end + 1);
    }
    // A text wider than the row wrapped: its first row is higher up. (A
    // text that exactly fills its rows leaves the cursor on the last.) The
    // terminal rewraps it when its width changes.
    look_at_terminal();
    const int up = column_ == 0 ? 0 : rows_of(column_) - 1;
    if (up == 0) {
      put("\r\x1b[K");
    } else {
      put("\x1b[" + std::to_string(up) + "A\r\x1b[J");
    }
    column_ = 0;
  } else if (!at_line_start_) {
    put("\n");
  }
  at_line_start_ = true;
}

std::string Console::last_rows(std::string_view text, int count) const {
  std::vector<std::string_view> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  // The lines from the last, until `count` rows are taken; of the first
  // line shown only its last rows.
  size_t first = lines.size();
  int taken = 0, cut_rows = 0;
  while (first > 0 && taken < count) {
    const std::string_view line = lines[first - 1];
    const int rows =
        rows_of(static_cast<size_t>(std::count_if(line.begin(), line.end(), starts_column)));
    --first;
    if (taken + rows > count) cut_rows = taken + rows - count;
    taken += rows;
  }
  std::string shown;
  for (size_t i = first; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (i == first && cut_rows > 0) {
      size_t skip = static_cast<size_t>(cut_rows) * static_cast<size_t>(columns_);
      size_t at = 0;
      for (; at < line.size(); ++at)
        if (starts_column(line[at]) && skip-- == 0) break;
      line.remove_prefix(at);
    }
    shown.append(line);
    shown += '\n';
  }
  return shown;
}

int Console::rows_for(std::string_view s) const {
  if (!smart_) return 0;
  int rows = 0;
  size_t at = 0;
  for (;;) {
    const size_t end = s.find('\n', at);
    const std::string_view piece = s.substr(at, end == std::string_view::npos ? end : end - at);
    rows += rows_of(static_cast<size_t>(std::count_if(piece.begin(), piece.end(), starts_column)));
    if (end == std::string_view::npos) return rows;
    at = end + 1;
  }
}

int Console::fresh_rows() const {
  if (!smart_) return 0;
  return fresh_rows_ + (column_ == 0 ? 0 : rows_of(column_) - 1);
}

void Console::mark_seen() { fresh_rows_ = 0; }

void Console::look_at_terminal() {
  if (!smart_) return;
  if (const unsigned resizes = signals::resize_count(); resizes != resizes_seen_) {
    resizes_seen_ = resizes;
    int rows = 0, columns = 0;
    if (sink_.size(&rows, &columns)) resized(rows, columns);
  }
  if (const unsigned continues = signals::continue_count(); continues != continues_seen_) {
    continues_seen_ = continues;
    resumed(sink_.in_foreground());
  } else if (!foreground_ && sink_.in_foreground()) {
    resumed(true);  // brought back without a continue (bg, then fg)
  }
}

void Console::resized(int rows, int columns) {
  if (rows <= 0 || columns <= 0) return;
  rows_ = rows;
  columns_ = columns;
  if (progress_marked_ && anchor_ == Anchor::kSaved) anchor_ = Anchor::kResized;
}

void Console::resumed(bool foreground) {
  foreground_ = foreground;
  if (!foreground) return;
  column_ = 0;
  fresh_rows_ = 0;
  at_line_start_ = true;
  if (progress_marked_) anchor_ = Anchor::kHere;
}

void Console::flush() {
  if (!broken_ && !buffer_.empty() && !sink_.write(buffer_)) broken_ = true;
  buffer_.clear();
}

}  // namespace siftone
