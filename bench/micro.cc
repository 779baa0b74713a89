// Micro-benchmarks of the record loop's parts: the line reader, the key
// build and compare, the search items, the output buffer and the progress
// line. Each works on the same made-up lines, in memory or in a temporary
// file, so the figures compare from one build to the next.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "driver/grouping.h"
#include "driver/progress.h"
#include "platform/console.h"
#include "search/expression.h"
#include "search/line_filter.h"
#include "setup/settings.h"
#include "text/line_reader.h"
#include "text/line_writer.h"

namespace {

using namespace siftone;

// About 8 MiB of sorted-looking lines of 20 to 90 characters, a third of
// them repeated, a few holding "hotel".
const std::vector<std::string>& sample_lines() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> made;
    uint64_t state = 12345;
    auto next = [&state] {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<uint32_t>(state >> 33);
    };
    std::string line;
    while (made.size() < 150000) {
      line = "Name" + std::to_string(made.size() * 7) + ", ";
      size_t length = 20 + next() % 71;
      while (line.size() < length) {
        uint32_t pick = next() % 20;
        line += pick == 0 ? "hotel " : pick < 10 ? "garden " : "abc ";
      }
      line.resize(length);
      made.push_back(line);
      if (next() % 3 == 0) made.push_back(line);
    }
    return made;
  }();
  return lines;
}

std::string sample_text(std::string_view line_end) {
  std::string text;
  for (const std::string& line : sample_lines()) {
    text += line;
    text += line_end;
  }
  return text;
}

// A temporary file holding `text`, removed at exit.
int temporary_file(const std::string& text) {
  char name[] = "/tmp/siftone-micro-XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) std::abort();
  unlink(name);
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
  return fd;
}

void BM_LineReader(benchmark::State& state) {
  static const int fd = temporary_file(sample_text("\r\n"));
  const size_t block = static_cast<size_t>(state.range(0));
  int64_t lines = 0;
  for (auto _ : state) {
    lseek(fd, 0, SEEK_SET);
    LineReader reader(fd, block);
    std::string_view line;
    while (reader.next(&line)) {
      benchmark::DoNotOptimize(line.data());
      ++lines;
    }
  }
  state.SetItemsProcessed(lines);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(sample_text("\r\n").size()));
}
BENCHMARK(BM_LineReader)->Arg(64 << 10)->Arg(256 << 10)->Arg(1 << 20);

Settings settings_with_columns(std::vector<ColumnRange> ranges) {
  Settings settings;
  settings.column_count = ranges.size();
  if (!ranges.empty()) settings.columns = std::move(ranges);
  return settings;
}

void run_grouping(benchmark::State& state, const Settings& settings) {
  const std::vector<std::string>& lines = sample_lines();
  for (auto _ : state) {
    Grouping grouping(settings);
    for (const std::string& line : lines) benchmark::DoNotOptimize(grouping.take(line));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
}

// The default key, columns 1 to 100: a view, compared with memcmp.
void BM_KeyDefault(benchmark::State& state) { run_grouping(state, Settings()); }
BENCHMARK(BM_KeyDefault);

// Two ranges: the key is built by copying the pieces.
void BM_KeyTwoRanges(benchmark::State& state) {
  run_grouping(state,
               settings_with_columns({{1, 10, RangeForm::kNone}, {21, 10, RangeForm::kNone}}));
}
BENCHMARK(BM_KeyTwoRanges);

search::Expression expression(std::vector<std::string> words, bool ignore_case) {
  search::Expression made;
  Message message, listing;
  for (const std::string& word : words) {
    std::string upper = word;
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!made.take_word(word, upper, false, &message)) std::abort();
  }
  if (!made.finish(false, ignore_case, &listing, &message)) std::abort();
  return made;
}

void run_filter(benchmark::State& state, std::vector<std::string> words, bool ignore_case) {
  const std::vector<std::string>& lines = sample_lines();
  search::Expression compiled = expression(std::move(words), ignore_case);
  search::LineFilter filter(compiled, ignore_case, false);
  for (auto _ : state)
    for (const std::string& line : lines) benchmark::DoNotOptimize(filter.keep(line));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
}

void BM_SearchAnywhere(benchmark::State& state) { run_filter(state, {"hotel"}, false); }
BENCHMARK(BM_SearchAnywhere);
void BM_SearchAnywhereIgnoreCase(benchmark::State& state) { run_filter(state, {"hotel"}, true); }
BENCHMARK(BM_SearchAnywhereIgnoreCase);
void BM_SearchShortWord(benchmark::State& state) { run_filter(state, {"ab"}, false); }
BENCHMARK(BM_SearchShortWord);
void BM_SearchAtColumn(benchmark::State& state) { run_filter(state, {"abc", "12"}, false); }
BENCHMARK(BM_SearchAtColumn);
void BM_SearchAndOr(benchmark::State& state) {
  run_filter(state, {"(", "hotel", "OR", "garden", ")", "AND", "NOT", "abc"}, false);
}
BENCHMARK(BM_SearchAndOr);

// Where a search that compares the whole word at every candidate costs
// length times length: 64 KiB of "a", a word of 1,000 "a" with a "b" in
// the middle.
void BM_SearchDenseCandidates(benchmark::State& state) {
  const std::string line(64 << 10, 'a');
  const std::string word = std::string(500, 'a') + 'b' + std::string(499, 'a');
  const search::WordFinder finder(word, state.range(0) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(finder.occurs(line));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_SearchDenseCandidates)->Arg(0)->Arg(1);

void BM_OutputWriteLine(benchmark::State& state) {
  const std::vector<std::string>& lines = sample_lines();
  for (auto _ : state) {
    OutputFile output;
    output.open("/dev/null", OutputFile::Mode::kFromStart);
    output.commit();
    for (const std::string& line : lines) output.write_line(line);
    output.close();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(BM_OutputWriteLine);

// Redirected: every refresh is formatted and becomes a line of its own.
void BM_ProgressRedirected(benchmark::State& state) {
  int fd = open("/dev/null", O_WRONLY);
  DescriptorSink sink(fd);
  Console console(sink, false);
  Progress progress(console);
  progress.start();
  int64_t records = 0;
  for (auto _ : state) {
    ++records;
    progress.refresh(records, records / 3, records - records / 3);
  }
  progress.flush();
  console.flush();
  close(fd);
  state.SetItemsProcessed(records);
}
BENCHMARK(BM_ProgressRedirected);

// A terminal: refreshes are coalesced, so most cost only a store.
void BM_ProgressCoalesced(benchmark::State& state) {
  int fd = open("/dev/null", O_WRONLY);
  DescriptorSink sink(fd);
  Console console(sink, true, 25);
  Progress progress(console);
  progress.start();
  int64_t records = 0;
  for (auto _ : state) {
    ++records;
    progress.refresh(records, records / 3, records - records / 3);
  }
  progress.flush();
  console.flush();
  close(fd);
  state.SetItemsProcessed(records);
}
BENCHMARK(BM_ProgressCoalesced);

}  // namespace

BENCHMARK_MAIN();
