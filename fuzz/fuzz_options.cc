// The argument list and the option interpreter over any command line.
//
// Input: a first byte that chooses the form, then the text.
//  - even: the text is the shell's arguments, split at NUL bytes; they go
//    through the command tail and argument_text as in a real run;
//  - odd: the text goes to the tokenizer as it stands (any byte, NULs and
//    carriage returns included).
// The words go through the interpreter; when it is done, the expression is
// finished, the run switches and the ranges are checked, and the grouping
// (the run filter under the run switches) keys a few lines.
// Never a crash; the outcome is always a settings value or an error ending
// with its message.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "driver/grouping.h"
#include "driver/run_filter.h"
#include "fuzz/require.h"
#include "platform/console.h"
#include "search/line_filter.h"
#include "setup/args.h"
#include "setup/interpreter.h"
#include "setup/options_block.h"
#include "setup/ranges.h"
#include "setup/run_checks.h"
#include "setup/settings.h"

namespace {

int null_fd() {
  static int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  return fd;
}

// Counts what the run filter writes.
class CountingSink final : public siftone::LineSink {
 public:
  void write(std::string_view, std::string_view) override { ++lines; }
  int64_t lines = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const bool raw_text = data[0] & 1;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::string text;
  if (raw_text) {
    text.assign(input);
  } else {
    std::vector<std::string> args;
    size_t start = 0;
    for (;;) {
      size_t nul = input.find('\0', start);
      args.emplace_back(input.substr(start, nul - start));
      if (nul == std::string_view::npos) break;
      start = nul + 1;
    }
    text = siftone::argument_text(siftone::option_words(), siftone::raw_command_tail(args));
  }

  siftone::ArgumentList list = siftone::tokenize(text);
  siftone::Settings settings;
  siftone::DescriptorSink sink(null_fd());
  siftone::Console console(sink, false);
  siftone::InterpretResult result = siftone::interpret(list, settings, console);
  switch (result.kind) {
    case siftone::InterpretResult::kHelp:
    case siftone::InterpretResult::kVersion:
    case siftone::InterpretResult::kLinuxHelp: return 0;
    case siftone::InterpretResult::kError:
    case siftone::InterpretResult::kErrorOnClearedScreen:
      require(!result.message.empty());
      return 0;
    case siftone::InterpretResult::kDone: break;
    default: std::abort();
  }
  // "/GROUP=+2": the plus sign reads as 0; /ALL is the whole run.
  require(settings.group_size >= 0 || settings.group_size == siftone::Settings::kWholeRun);
  require(settings.header_lines >= 0);
  if (siftone::refuse_run_settings(settings)) return 0;
  require(settings.min_run >= 1 && settings.min_run <= settings.max_run);
  require(settings.column_count <= settings.columns.size());
  require(settings.line_count <= settings.lines.size());

  siftone::Message listing, message;
  if (!settings.expression.finish(settings.debug, settings.ignore_case, &listing, &message)) {
    require(!message.empty());
    return 0;
  }
  if (!siftone::check_ranges(settings, console, &message)) {
    require(!message.empty());
    return 0;
  }
  for (const siftone::ColumnRange& range : settings.fields)
    require(range.first >= 1 && range.length >= 0);
  if (!settings.columns_as_given && settings.fields.empty()) {
    for (size_t i = 0; i < settings.column_count; ++i) {
      require(settings.columns[i].first >= 1);
      require(settings.columns[i].length >= 0);
    }
  }
  for (size_t i = 0; i < settings.line_count; ++i)
    require(settings.lines[i].last >= settings.lines[i].first);

  siftone::search::LineFilter filter(settings.expression, settings.ignore_case, settings.invert);
  const std::string_view lines[] = {input, input.substr(0, input.size() / 2), std::string_view{},
                                    input, input.substr(input.size() / 3)};
  if (siftone::needs_run_filter(settings)) {
    CountingSink sink;
    siftone::RunFilter run_filter(settings, sink);
    for (std::string_view line : lines)
      if (filter.keep(line)) run_filter.take(line);
    run_filter.finish();
    require(run_filter.written() == sink.lines && sink.lines <= 5 && run_filter.dups() <= 4);
    require(run_filter.waiting() == 0);
    return 0;
  }
  siftone::Grouping grouping(settings);
  for (std::string_view line : lines)
    if (filter.keep(line)) grouping.take(line);
  require(grouping.written() <= 5 && grouping.dups() <= 4);
  return 0;
}
