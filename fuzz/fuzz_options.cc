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
// Never a crash; the outcome is always a plan or a refusal ending
// with its message.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/require.h"
#include "group/grouping.h"
#include "group/run_filter.h"
#include "platform/console.h"
#include "search/line_filter.h"
#include "setup/args.h"
#include "setup/interpreter.h"
#include "setup/options_block.h"
#include "setup/plan.h"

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
  siftone::CommandLine command_line;
  siftone::DescriptorSink sink(null_fd());
  siftone::Console console(sink, false);
  siftone::InterpretResult result = siftone::interpret(list, command_line, console);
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
  // "/GROUP=+2": the plus sign reads as 0.
  require(command_line.group_size >= 0);
  require(command_line.header_lines >= 0);

  const siftone::Planned planned = siftone::plan(std::move(command_line));
  if (planned.refusal) {
    require(!planned.refusal->message.empty());
    return 0;
  }
  const siftone::RunPlan& plan = planned.plan;
  require(plan.rules.min_run >= 1 && plan.rules.min_run <= plan.rules.max_run);
  require(!plan.key.ranges.empty());
  for (const siftone::Range range : plan.key.ranges)
    require(!plan.key.from_fields() || (range.first >= 1 && range.last >= range.first - 1));
  for (const siftone::Range range : plan.line_ranges) require(range.last >= range.first);

  siftone::search::LineFilter filter(plan.search.expression, plan.search.ignore_case,
                                     plan.search.invert);
  const std::string_view lines[] = {input, input.substr(0, input.size() / 2), std::string_view{},
                                    input, input.substr(input.size() / 3)};
  if (siftone::needs_run_filter(plan.key, plan.rules)) {
    CountingSink sink;
    siftone::RunFilter run_filter(plan.key, plan.rules, sink);
    for (std::string_view line : lines)
      if (filter.keep(line)) run_filter.add(line);
    run_filter.finish();
    require(run_filter.written() == sink.lines && sink.lines <= 5 && run_filter.dups() <= 4);
    require(run_filter.waiting() == 0);
    return 0;
  }
  siftone::Grouping grouping(plan.key, plan.rules);
  for (std::string_view line : lines)
    if (filter.keep(line)) grouping.decide(line);
  require(grouping.written() <= 5 && grouping.dups() <= 4);
  return 0;
}
