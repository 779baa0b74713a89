// The console: either a smart terminal (VT100/ANSI sequences) or anything
// else (plain text in order, never a control sequence). All console text,
// the fatal error report included, goes here. Its bytes go to a sink:
// standard output in a run, a string in the unit tests.
#pragma once

#include <string>
#include <string_view>

namespace siftone {

// Where the console's bytes go.
class ConsoleSink {
 public:
  virtual ~ConsoleSink() = default;
  // Writes all of `bytes`; false when they cannot be written (the run goes
  // on without its console).
  virtual bool write(std::string_view bytes) = 0;
  // The sink is a terminal (whatever TERM says).
  virtual bool is_terminal() const = 0;
};

// A descriptor as the console's sink: standard output in a run.
class DescriptorSink final : public ConsoleSink {
 public:
  explicit DescriptorSink(int fd) : fd_(fd) {}
  bool write(std::string_view bytes) override;
  bool is_terminal() const override;

  // Decided once at start-up: the descriptor is a terminal and TERM is set
  // and not "dumb".
  bool is_smart_terminal() const;
  // The terminal's height; 25 when it cannot be read.
  int terminal_rows() const;

 private:
  int fd_;
  int regular_ = -1;  // standard output is a regular file: 1, not: 0, not looked at yet: -1
};

class Console {
 public:
  // `smart`: drive the terminal with control sequences. `rows`: the
  // terminal's height (only used when smart).
  Console(ConsoleSink& sink, bool smart, int rows = 25);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  bool smart() const { return smart_; }
  int rows() const { return rows_; }
  // The console is a terminal (smart or not): a person may be watching.
  bool is_terminal() const { return sink_.is_terminal(); }

  // Text without a line end. On a terminal a NUL shows as a blank, as it
  // did on the DOS screen.
  void text(std::string_view s);
  // Text and a line end ("\n").
  void line(std::string_view s = {});

  // Clears the screen and puts the cursor at the top left; nothing when not
  // smart.
  void clear_screen();

  // Remembers the cursor's row as the progress row (the cursor stands at
  // its column 1).
  void mark_progress_row();
  // Writes `s` at column 1 of the progress row, then a line end. When the
  // progress row is the bottom row the line end scrolls the screen, as on
  // DOS. Not smart: `s` is a line of its own.
  void progress_line(std::string_view s);

  // Colours of the 16-colour palette: 7 on 0 is the terminal's normal
  // text; 15 on 0 is bright white on black.
  void set_colour(int foreground, int background);

  // Moves to column 1 of the cursor's row and clears to its end. Not
  // smart: ends the line unless the cursor is already at column 1.
  void erase_row();

  // The cursor stands at column 1 (nothing written since the last line
  // end).
  bool at_line_start() const { return at_line_start_; }

  // Writes out what the buffer holds. Console failures (a closed standard
  // output, a reader that went away) are ignored: the run goes on.
  void flush();

 private:
  void put(std::string_view s);

  ConsoleSink& sink_;
  bool smart_;
  int rows_;
  bool broken_ = false;
  bool at_line_start_ = true;
  bool colour_set_ = false;
  std::string buffer_;
};

}  // namespace siftone
