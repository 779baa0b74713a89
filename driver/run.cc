#include "driver/run.h"

#include <unistd.h>

#include <new>
#include <optional>

#include "dos/clock.h"
#include "dos/console.h"
#include "dos/helpers.h"
#include "dos/keyboard.h"
#include "dos/signals.h"
#include "driver/grouping.h"
#include "driver/progress.h"
#include "search/line_filter.h"
#include "setup/file_setup.h"
#include "setup/help.h"
#include "setup/options.h"

namespace siftone {

namespace {

constexpr uint16_t kDriverSegment = 0x3C00;
constexpr uint16_t kMemoryOffset = 0x0188;

// Which records /LINES lets through; every record without /LINES.
class LineSelection {
 public:
  explicit LineSelection(const Settings& settings) : all_(settings.line_count == 0) {
    for (int i = 0; i < settings.line_count; ++i) {
      const LineRange& range = settings.lines[i];
      if (range.last >= range.first && range.last >= 1) ranges_.push_back(range);
    }
  }
  bool selected(int64_t record) const {
    if (all_) return true;
    for (const LineRange& range : ranges_)
      if (record >= range.first && record <= range.last) return true;
    return false;
  }
  bool all() const { return all_; }

 private:
  bool all_;
  std::vector<LineRange> ranges_;
};

std::string_view without_trailing_blanks(std::string_view line) {
  size_t size = line.size();
  while (size > 0 && line[size - 1] == ' ') --size;
  return line.substr(0, size);
}

// The record loop and the normal end. Ends the run on Esc or a signal.
void filter_records(const Settings& settings, Console& console, Keyboard& keyboard,
                    OpenFiles& files) {
  console.line(std::string("Writing out ") +
               (settings.mode == SelectionMode::kUnique ? "UNIQUE" : "DUPLICATES"));
  console.line(time_of_day() + ": Begin: ");
  Progress progress(console);
  progress.start();
  console.flush();

  LineReader reader(files.input.fd());
  struct Screen {
    Progress& progress;
    Console& console;
  } screen{progress, console};
  reader.set_before_read(
      [](void* context) {
        Screen* s = static_cast<Screen*>(context);
        s->progress.flush();
        s->console.flush();
      },
      &screen);
  Grouping grouping(settings);
  search::LineFilter filter(settings.expression, settings.ignore_case, settings.invert);
  const bool filtering = !settings.expression.items().empty();
  const LineSelection lines(settings);
  const bool all_lines = lines.all();
  const bool quiet = settings.quiet;
  int64_t records = 0;

  try {
    std::string_view line;
    while (reader.next(&line)) {
      line = without_trailing_blanks(line);
      if (keyboard.poll().is_escape()) {
        progress.flush();
        console.line(kEscapeMessage);
        console.line(time_of_day() + ": Done");
        throw RunEnd{kExitNormal};
      }
      if (signals::received() != 0) throw RunEnd{kExitSignalBase + signals::received()};
      ++records;
      if ((all_lines || lines.selected(records)) && (!filtering || filter.keep(line)) &&
          grouping.take(line))
        files.output.write_line(line);
      if (!quiet) progress.refresh(records, grouping.dups(), grouping.written());
    }
    if (signals::received() != 0) throw RunEnd{kExitSignalBase + signals::received()};
    files.input.close();
    files.output.close();
  } catch (...) {
    progress.flush();
    throw;
  }
  progress.flush();
  console.progress_line(progress_text(records, grouping.dups(), grouping.written()));
  console.line();
  console.line(time_of_day() + ": Done");
}

void fatal_report(const FatalError& error, Console& console, Keyboard& keyboard) {
  console.line();
  console.line(error.cause + " in module SIFTONE  at address " +
               location_text(error.segment, error.offset));
  if (keyboard.is_terminal() && isatty(STDOUT_FILENO)) {
    console.line();
    console.text("Hit any key to return to system");
    console.flush();
    usleep(250000);
    keyboard.discard_typeahead();
    Key key;
    keyboard.wait(&key);
    console.line();
  }
}

bool output_failed(const FatalError& error) {
  return error.segment == location::kFiles &&
         (error.offset == location::kOpenOutput || error.offset == location::kCommitOutput ||
          error.offset == location::kWriteOutput || error.offset == location::kCloseOutput);
}

}  // namespace

int run_siftone(const std::string& option_words, const std::vector<std::string>& args) {
  signals::install();
  Keyboard keyboard(STDIN_FILENO);
  const bool smart = Console::is_smart_terminal(STDOUT_FILENO);
  Console console(STDOUT_FILENO, smart, smart ? Console::terminal_rows(STDOUT_FILENO) : 25);
  OpenFiles files;
  int status = kExitNormal;
  try {
    try {
      console.clear_screen();
      console.line(kTitleLine);
      Settings settings;
      run_setup(option_words, args, settings, console, keyboard, files);
      filter_records(settings, console, keyboard, files);
    } catch (const std::bad_alloc&) {
      throw FatalError{"Out of string space", kDriverSegment, kMemoryOffset};
    }
  } catch (const RunEnd& end) {
    status = end.status;
    try {
      files.output.close();  // every line selected so far is kept
    } catch (const FatalError& error) {
      fatal_report(error, console, keyboard);
      if (status < kExitSignalBase) status = kExitFatal;
    }
  } catch (const FatalError& error) {
    if (output_failed(error)) {
      files.output.abandon();
    } else {
      try {
        files.output.close();
      } catch (const FatalError&) {
        files.output.abandon();
      }
    }
    files.input.close();
    fatal_report(error, console, keyboard);
    status = kExitFatal;
  }
  files.input.close();
  console.flush();
  keyboard.restore();
  return status;
}

}  // namespace siftone
