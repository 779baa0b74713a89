// Helpers of the parallel pass's differential tests (the unit tests and
// the fuzz target): random texts and switch sets, and one input run three
// ways: by a plain reference loop, by the one pass (filter_records with
// the progress redirected, which never takes the parallel pass) and by the
// parallel pass, each giving its output bytes and its closing counts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "driver/parallel_pass.h"
#include "driver/progress.h"
#include "driver/record_loop.h"
#include "driver/unsorted_parallel.h"
#include "group/grouping.h"
#include "group/line_selection.h"
#include "group/run_filter.h"
#include "platform/byte_source.h"
#include "platform/testing.h"
#include "search/line_filter.h"
#include "setup/file_setup.h"
#include "setup/plan.h"
#include "text/line_reader.h"
#include "text/testing.h"

namespace siftone::testing {

// What a run left: how it ended, the output file's bytes, and the counts
// of its closing progress line ("" when it showed none).
struct PassOutcome {
  Ending ending = Ending::kFinished;
  std::string output;
  std::string counts;
  bool one_record_with_line_feeds = false;
  int64_t unclosed_quote_lines = 0;

  friend bool operator==(const PassOutcome&, const PassOutcome&) = default;
};

// A small deterministic generator (the same seed, the same draws).
class Draw {
 public:
  explicit Draw(uint64_t seed) : state_(seed * 2654435761u + 1) {}
  uint32_t next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state_ >> 33);
  }
  uint32_t below(uint32_t n) { return n == 0 ? 0 : next() % n; }
  bool chance(uint32_t in_100) { return below(100) < in_100; }

 private:
  uint64_t state_;
};

// A text of lines drawn from a few keys (so that runs repeat), with line
// ends of both kinds and the bytes at the seams of the rules: carriage
// returns after line feeds, NULs between a CR and its LF, trailing blanks,
// now and then an end-of-file mark.
inline std::string random_text(Draw& draw, size_t lines) {
  using std::string_view_literals::operator""sv;
  static constexpr std::string_view kKeys[] = {"a"sv,     "ab"sv,      "Ab"sv,   "b a"sv,
                                               "hotel"sv, "HOTEL x"sv, ""sv,     "a  "sv,
                                               "ab\tc"sv, "a,b"sv,     "x\ny"sv, "\n\rz"sv};
  static constexpr std::string_view kEnds[] = {"\r\n"sv,   "\r"sv,     "\n"sv,     "\r\n"sv,
                                               "\n\r"sv,   "\r\r\n"sv, "\r\0\n"sv, "\0\r"sv,
                                               "\r\n\0"sv, " \r\n"sv,  "\n\n"sv};
  std::string text;
  for (size_t i = 0; i < lines; ++i) {
    text += kKeys[draw.below(static_cast<uint32_t>(std::size(kKeys)))];
    if (draw.chance(10)) text += static_cast<char>('a' + draw.below(3));
    text += kEnds[draw.below(static_cast<uint32_t>(std::size(kEnds)))];
    if (draw.chance(4)) text += '\0';
    if (draw.chance(1)) text += '\x1a';
  }
  return text;
}

// A plan for the tests: the mode, the group size, the key, a search,
// /LINES, /LF or /NUL and, with `run_switches`, the run filter's switches.
inline RunPlan random_plan(Draw& draw, bool run_switches) {
  RunPlan plan;
  plan.console.quiet = true;
  plan.text_mode = draw.chance(35)   ? TextMode::kLinux
                   : draw.chance(30) ? TextMode::kNul
                                     : TextMode::kDos;
  plan.trim_blanks = draw.chance(30);
  plan.rules.mode = draw.chance(30) ? SelectionMode::kDuplicates : SelectionMode::kUnique;
  plan.rules.group_size = 1 + draw.below(3);
  if (draw.chance(30)) {
    plan.key.ranges.resize(1 + draw.below(2));
    for (Range& range : plan.key.ranges) {
      range.first = 1 + draw.below(3);
      range.last = range.first + draw.below(3) - 1;
    }
  }
  if (draw.chance(25)) {
    plan.line_ranges.resize(1 + draw.below(2));
    for (Range& range : plan.line_ranges) {
      range.first = 1 + draw.below(20);
      range.last = range.first + draw.below(30);
    }
  }
  if (draw.chance(30)) {
    static const char* const kWords[] = {"a", "b", "hotel", "x"};
    const char* word = kWords[draw.below(4)];
    Message message;
    std::string upper(word);
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    SearchPlan& search = plan.search;
    search.ignore_case = draw.chance(50);
    search.invert = draw.chance(30);
    Message listing;
    if (!search.expression.take_word(word, upper, false, &message) ||
        !search.expression.finish(false, search.ignore_case, &listing, &message))
      search.expression = search::Expression();
  }
  if (run_switches && draw.chance(70)) {
    RunRules& rules = plan.rules;
    rules.count = draw.chance(40);
    if (draw.chance(30)) rules.min_run = 1 + draw.below(3);
    if (draw.chance(30)) rules.max_run = std::max<int64_t>(rules.min_run, 1 + draw.below(3));
    if (!rules.count && rules.unique() && draw.chance(25)) rules.group_size = RunRules::kWholeRun;
    plan.key.fold = draw.chance(30);
    if (draw.chance(25)) {
      const int64_t field = 1 + draw.below(2);
      plan.key.source = KeySpec::Source::kFields;
      plan.key.ranges = {{field, field}};
      plan.key.separator.byte = draw.chance(50) ? '\t' : ',';
    }
    if (rules.count) rules.mode = SelectionMode::kUnique;
  }
  return plan;
}

// A ParallelShape of tiny units, so that every seam rule is crossed.
inline ParallelShape tiny_shape(Draw& draw) {
  ParallelShape shape;
  shape.unit_size = 1 + draw.below(12);
  shape.window = 2 + draw.below(6);
  shape.workers = static_cast<int>(1 + draw.below(3));
  return shape;
}

// `bytes` handed out as a regular file would.
class BytesSource final : public ByteSource {
 public:
  explicit BytesSource(const std::string& bytes) : bytes_(bytes) {}
  BlockRead read(char* into, size_t size) override {
    const size_t n = std::min(size, bytes_.size() - at_);
    std::memcpy(into, bytes_.data() + at_, n);
    at_ += n;
    return {n, false};
  }

 private:
  const std::string& bytes_;
  size_t at_ = 0;
};

// The one pass written plainly: every line read by the line reader, its
// trailing blanks removed, /LINES, the search, then the grouping or the
// run filter.
inline PassOutcome reference_pass(const std::string& input, const RunPlan& plan) {
  const TextMode mode = plan.text_mode;
  const std::string_view line_end = written_line_end(mode);
  struct Collect final : LineSink {
    std::string bytes;
    std::string_view end;
    void write(std::string_view prefix, std::string_view line) override {
      bytes.append(prefix);
      bytes.append(line);
      bytes.append(end);
    }
  } sink;
  sink.end = line_end;
  BytesSource source(input);
  LineReader reader(source, 7, mode);
  const LineSelection selection(plan.line_ranges);
  search::LineFilter filter(plan.search.expression, plan.search.ignore_case, plan.search.invert);
  const bool filtering = !plan.search.expression.items().empty();
  Grouping grouping(plan.key, plan.rules);
  std::optional<RunFilter> run_filter;
  if (needs_run_filter(plan.key, plan.rules)) run_filter.emplace(plan.key, plan.rules, sink);
  int64_t records = 0;
  std::string_view line;
  std::vector<char> padded;
  bool first_line_feed = false;
  while (reader.next(&line)) {
    if (records == 0) first_line_feed = reader.first_line_held_line_feed();
    while (plan.trims_blanks() && !line.empty() && line.back() == ' ') line.remove_suffix(1);
    padded.assign(line.begin(), line.end());
    padded.resize(line.size() + kPadded);
    const std::string_view copy(padded.data(), line.size());
    ++records;
    if (!selection.selected(records) || (filtering && !filter.keep(copy))) continue;
    if (run_filter) {
      run_filter->add(copy);
    } else if (grouping.decide(copy)) {
      sink.write({}, copy);
    }
  }
  if (run_filter) run_filter->finish();
  PassOutcome outcome;
  outcome.output = sink.bytes;
  outcome.counts = progress_text(records, run_filter ? run_filter->dups() : grouping.dups(),
                                 run_filter ? run_filter->written() : grouping.written());
  outcome.one_record_with_line_feeds = records == 1 && first_line_feed;
  return outcome;
}

// The last progress text a console transcript shows.
inline std::string last_counts(const std::string& transcript) {
  static const std::regex counts("Records in +%?[0-9]+ +Dups +%?[0-9]+ +Written +%?[0-9]+");
  std::string last;
  for (auto it = std::sregex_iterator(transcript.begin(), transcript.end(), counts);
       it != std::sregex_iterator(); ++it)
    last = it->str();
  return last;
}

// Runs `input` between files in a fresh directory through `pass`, called
// as pass(plan, console, keyboard, files) on a console that is smart when
// `smart` (else its progress is redirected).
template <class Pass>
PassOutcome run_in_files(const std::string& input, const RunPlan& plan, bool smart,
                         std::vector<ScriptedKeyboard::Entry> keys, Pass&& pass) {
  TempDir dir;
  write_file(dir / "in.txt", input);
  OpenFiles files;
  files.input.open(dir / "in.txt");
  const TextMode mode = plan.text_mode;
  files.output.set_text_mode(mode);
  files.output_channel.open(dir / "out.txt", OutputChannel::Mode::kFromStart,
                            OutputFile::reads_appended_end(mode));
  files.output_channel.commit();
  CapturedConsole console(smart);
  ScriptedKeyboard keyboard(std::move(keys));
  RunEnd end = pass(plan, console.console(), keyboard, files);
  files.output.close();
  files.input.close();
  PassOutcome outcome;
  outcome.ending = end.ending;
  outcome.output = read_file(dir / "out.txt");
  outcome.counts = last_counts(console.text());
  outcome.one_record_with_line_feeds = end.one_record_with_line_feeds;
  outcome.unclosed_quote_lines = end.unclosed_quote_lines;
  return outcome;
}

// Runs `input` through the one pass (shape empty; the progress
// redirected so that it is the one pass) or the parallel pass of `shape`
// (on a smart console when `smart`), between files in a fresh directory.
inline PassOutcome run_pass(const std::string& input, RunPlan plan,
                            const std::optional<ParallelShape>& shape, bool smart = false,
                            std::vector<ScriptedKeyboard::Entry> keys = {}) {
  if (!shape) plan.console.quiet = false;
  return run_in_files(
      input, plan, shape && smart, std::move(keys),
      [&](const RunPlan& given, Console& console, Keyboard& keyboard, OpenFiles& files) {
        return shape ? run_parallel_pass(given, console, keyboard, files, *shape)
                     : filter_records(given, console, keyboard, files);
      });
}

// An /UNSORTED plan: the random plan's switches, the header lines, CSV
// fields and /ALL now and then.
inline RunPlan random_unsorted_plan(Draw& draw) {
  RunPlan plan = random_plan(draw, draw.chance(70));
  plan.unsorted = true;
  if (draw.chance(25)) plan.header_lines = 1 + draw.below(3);
  if (plan.key.from_fields() && draw.chance(40)) {
    plan.key.separator.csv = true;
    plan.key.separator.byte = ',';
  }
  if (!plan.rules.count && draw.chance(10)) plan.rules.group_size = RunRules::kWholeRun;
  return plan;
}

// The one pass, whatever the plan: its progress redirected, which keeps
// it from any other.
inline PassOutcome run_one_pass(const std::string& input, RunPlan plan) {
  plan.console.quiet = false;
  return run_in_files(
      input, plan, false, {},
      [](const RunPlan& given, Console& console, Keyboard& keyboard, OpenFiles& files) {
        return filter_records(given, console, keyboard, files);
      });
}

// /UNSORTED on every core in units of `shape` (on a smart console when
// `smart`).
inline PassOutcome run_unsorted_pass(const std::string& input, const RunPlan& plan,
                                     const ParallelShape& shape, bool smart = false,
                                     std::vector<ScriptedKeyboard::Entry> keys = {}) {
  return run_in_files(
      input, plan, smart, std::move(keys),
      [&](const RunPlan& given, Console& console, Keyboard& keyboard, OpenFiles& files) {
        return run_unsorted_parallel(given, console, keyboard, files, &shape);
      });
}

}  // namespace siftone::testing
