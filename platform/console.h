// The console: either a smart terminal (VT100/ANSI sequences) or anything
// else (plain text in order, never a control sequence). All console text,
// the fatal error report included, goes here. Its bytes go to a sink:
// standard output in a run, a string in the unit tests.
//
// Texts from outside the program (file names, words of the command line,
// keys typed) go through outside_text() or a Message: on a terminal they
// are shown in a printable form, so that no byte of them can change the
// terminal's state; redirected, every byte is kept.
#pragma once

#include <string>
#include <string_view>

#include "base/fatal_error.h"
#include "base/message.h"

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
  // The terminal's size; false when it cannot be read.
  virtual bool size(int* /*rows*/, int* /*columns*/) const { return false; }
  // The program is the terminal's foreground job (true when the sink is
  // no terminal or the terminal has no jobs).
  virtual bool in_foreground() const { return true; }
  // The errno of the first write that failed (a full disk, a size limit),
  // 0 while none has; a reader gone away (EPIPE) is not counted.
  virtual int write_error() const { return 0; }
  // The sink's name in a line on standard error ("standard output"); empty
  // when it has none.
  virtual std::string name() const { return {}; }
};

// A sink that shows nothing: a silent run's console, the first look's.
class NullSink final : public ConsoleSink {
 public:
  bool write(std::string_view) override { return true; }
  bool is_terminal() const override { return false; }
};

// A descriptor as the console's sink: standard output in a run.
class DescriptorSink final : public ConsoleSink {
 public:
  explicit DescriptorSink(int fd) : fd_(fd) {}
  bool write(std::string_view bytes) override;
  bool is_terminal() const override;
  bool size(int* rows, int* columns) const override;
  bool in_foreground() const override;
  int write_error() const override { return write_error_; }
  // "standard output" or "standard error" for those descriptors.
  std::string name() const override;

  // Decided once at start-up: the descriptor is a terminal and TERM is set
  // and not "dumb".
  bool is_smart_terminal() const;

 private:
  int fd_;
  int regular_ = -1;  // standard output is a regular file: 1, not: 0, not looked at yet: -1
  int write_error_ = 0;
};

// How a text from outside the program is shown on a terminal: the control
// bytes 1 to 31 as "^" and the byte plus 64 ("^[" for ESC, "^G" for BEL),
// DEL as "^?", a NUL as a blank (as the DOS screen showed it); a byte that
// is not part of a valid UTF-8 character, and each byte of the C1 controls
// U+0080 to U+009F, as "?". Every other byte stays.
std::string printable(std::string_view outside);

class Console {
 public:
  // `smart`: drive the terminal with control sequences. `rows` and
  // `columns`: the terminal's size (only used when smart).
  Console(ConsoleSink& sink, bool smart, int rows = 25, int columns = 80);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  bool smart() const { return smart_; }
  // The data go to the console's terminal, between its lines: the console
  // is plain (never a control sequence, as when not smart) and the progress
  // shows only a run's closing counts, as a line of their own.
  void show_beside_data() {
    beside_data_ = true;
    smart_ = false;
  }
  bool beside_data() const { return beside_data_; }
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  // The console is a terminal (smart or not): a person may be watching.
  bool is_terminal() const { return sink_.is_terminal(); }
  // The errno of the sink's first failed write (not EPIPE), 0 while none:
  // the driver ends the run on it as on a failed write of the output.
  int write_error() const { return sink_.write_error(); }
  // That failure, at the output's write in the fatal report, naming the
  // console's own stream (never the output file, which may be whole).
  FatalError write_failure() const;

  // The program's own text without a line end. On a terminal a NUL shows
  // as a blank, as it did on the DOS screen.
  void text(std::string_view s);
  // Text and a line end ("\n").
  void line(std::string_view s = {});
  // A text from outside the program, without a line end: on a terminal in
  // its printable form.
  void outside_text(std::string_view s);
  // A message, its outside pieces as outside_text() shows them; with or
  // without a line end.
  void show(const Message& message);
  void show_line(const Message& message);

  // Clears the screen and puts the cursor at the top left; nothing when not
  // smart.
  void clear_screen();

  // Remembers the cursor's row as the progress row (the cursor stands at
  // its column 1).
  void mark_progress_row();
  // Writes `s` at column 1 of the progress row, then a line end. When the
  // progress row is the bottom row the line end scrolls the screen, as on
  // DOS. On a smart terminal `s` is cut to the width, so that it never
  // takes more than its row, unless `whole` (the last refresh of a run,
  // after which the row is not written again). After a change of size the
  // row is anchored again on the rows the last refresh now takes (as a
  // terminal that rewraps its lines shows them); after the program was
  // stopped and continued in the foreground, on the cursor's row, below
  // what the shell wrote meanwhile; either way the rows from there to the
  // end of the screen are cleared first. In the background nothing is
  // written but a `whole` line, at the cursor. Not smart: `s` is a line of
  // its own.
  void progress_line(std::string_view s, bool whole = false);
  // A progress refresh written now would reach the screen: not smart, or
  // the program is the terminal's foreground job.
  bool progress_visible();

  // Colours of the 16-colour palette: 7 on 0 is the terminal's normal
  // text; 15 on 0 is bright white on black.
  void set_colour(int foreground, int background);

  // Erases what was written since the last line end, on every row it
  // takes, and leaves the cursor at column 1 of its first row. Not smart:
  // ends the line unless the cursor is already at column 1.
  void erase_row();

  // The cursor stands at column 1 (nothing written since the last line
  // end).
  bool at_line_start() const { return at_line_start_; }

  // Rows and pages, as the console has written them (smart only; always 0
  // when not smart). The rows `s`, written from column 1, takes at the
  // current width.
  int rows_for(std::string_view s) const;
  // The rows written since the screen was cleared or mark_seen() was
  // called, the cursor's row not counted.
  int fresh_rows() const;
  // What the screen shows has been seen (a key was pressed at a stop).
  void mark_seen();

  // Looks for a change of the terminal's size and for a continue after a
  // stop (the flags the signal handlers set) and takes them into account.
  // Cheap: the progress line and the stops call it.
  void look_at_terminal();
  // The terminal has `rows` and `columns` now.
  void resized(int rows, int columns);
  // The program was stopped and has been continued: in the foreground, the
  // cursor stands at column 1 of a row below what the shell wrote.
  void resumed(bool foreground);

  // Writes out what the buffer holds. Console failures (a closed standard
  // output, a reader that went away) are ignored: the run goes on.
  void flush();

 private:
  enum class Anchor { kSaved, kResized, kHere };  // the progress row's anchoring, weakest first
  void put(std::string_view s);
  // Notes the rows and columns that `shown` (text as it reaches the
  // terminal, without control sequences) moves the cursor by.
  void track(std::string_view shown);
  int rows_of(size_t columns) const;
  // The last `count` rows that `text` (whole lines, written from the top
  // of a cleared screen) takes at the current width.
  std::string last_rows(std::string_view text, int count) const;

  ConsoleSink& sink_;
  bool smart_;
  bool beside_data_ = false;
  int rows_;
  int columns_;
  bool broken_ = false;
  bool at_line_start_ = true;
  bool colour_set_ = false;
  bool foreground_ = true;
  // The cursor's column on its line (beyond the width when the line
  // wrapped), and the rows written since the screen was last seen.
  size_t column_ = 0;
  int fresh_rows_ = 0;
  bool progress_marked_ = false;
  Anchor anchor_ = Anchor::kSaved;
  size_t progress_columns_ = 0;  // of the last progress line written since the row was anchored
  unsigned resizes_seen_ = 0;
  unsigned continues_seen_ = 0;
  // What the screen shows above the progress row, as written since it was
  // cleared (its tail only, when long), to draw it anew after a resize.
  std::string above_progress_;
  std::string buffer_;
};

}  // namespace siftone
