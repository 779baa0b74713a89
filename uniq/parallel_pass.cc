// uniq's parallel pass: the file cut into units that begin at record
// starts; each worker finds its unit's runs and decides every run that
// begins and ends inside it; the settling thread takes the units in order
// (driver/ordered_units.h), joins each unit's first run to the run before
// it, writes the decided bytes, and carries the unit's last run on to the
// next.
#include <algorithm>

#include "driver/ordered_units.h"
#include "platform/input_file.h"
#include "platform/parallel_support.h"
#include "platform/range_source.h"
#include "text/line_writer.h"
#include "text/unit_cutter.h"
#include "uniq/output_lines.h"
#include "uniq/passes.h"
#include "uniq/unit_runs.h"

namespace siftone::uniq {

namespace {

constexpr off_t kSmallestInput = 1 << 20;
constexpr int kFewestProcessors = 4;
// Past this many workers the one writer sets the pace (and on a shared
// machine more of them only wait for each other).
constexpr int kMostWorkers = 6;
constexpr size_t kUnitSize = 256 * 1024;
constexpr size_t kCutWindow = 4096;

// What a unit means here, for the ordered scheduler: a stretch of whole
// records of the file, read with a positional read and decided.
class UnitWork {
 public:
  using Claim = UnitCutter::Unit;
  using Result = UnitRuns;
  struct Tools {};

  UnitWork(const UniqCommand& command, int fd, TextMode mode)
      : command_(command),
        file_(fd),
        end_(line_end_byte(mode)),
        cutter_(file_, mode, kUnitSize, kCutWindow) {}

  Result new_result() const { return UnitRuns(end_); }
  Tools new_tools() const { return {}; }
  bool cut(Claim& unit) {
    if (!cutter_.next(&unit)) unit = {0, 0, true};
    return unit.last;
  }
  void read(const Claim& unit, Result& runs, Tools&) const {
    const size_t size = static_cast<size_t>(unit.end - unit.begin);
    char* bytes = runs.room(size);
    runs.size = size > 0 ? file_.read_at(unit.begin, bytes, size) : 0;
    runs.last = unit.last;
    decide_unit(command_, runs);
  }
  bool ends_input(const Result& runs) const { return runs.last; }

 private:
  const UniqCommand& command_;
  PositionalFile file_;
  char end_;
  UnitCutter cutter_;
};

template <TextMode kText>
void settle_units(const UniqCommand& command, int fd, OutputFile& output) {
  OutputLines<kText> out(output);
  Settler<OutputLines<kText>> settler(command, out);
  UnitWork work(command, fd, kText);
  const int workers = std::max(1, std::min(usable_processors() - 1, kMostWorkers));
  OrderedUnits<UnitWork> units(work, workers, usable_processors() > workers + 1);
  for (uint64_t sequence = 0;; ++sequence) {
    UnitRuns& unit = units.wait_for(sequence);
    settler.take(unit);
    const bool last = unit.last;
    units.release(sequence);
    if (last) break;
  }
  settler.finish();
}

}  // namespace

bool parallel_pass_applies(const InputFile& input) {
  return input.is_regular() && input.size() >= kSmallestInput &&
         usable_processors() >= kFewestProcessors;
}

void parallel_pass(const UniqCommand& command, int input_fd, OutputFile& output) {
  if (command.zero_terminated) {
    settle_units<TextMode::kNul>(command, input_fd, output);
  } else {
    settle_units<TextMode::kLinux>(command, input_fd, output);
  }
}

}  // namespace siftone::uniq
