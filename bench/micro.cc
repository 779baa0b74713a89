// Micro-benchmarks of the record loop's parts: the line reader, the key
// build and compare, the search items, the output buffer and the progress
// line. Each works on the same made-up lines, in memory or in a temporary
// file, so the figures compare from one build to the next.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "driver/progress.h"
#include "group/grouping.h"
#include "platform/console.h"
#include "search/expression.h"
#include "search/line_filter.h"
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
    const std::unique_ptr<ByteSource> source = source_for_descriptor(fd);
    LineReader reader(*source, block);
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

KeySpec key_of_columns(std::vector<Range> ranges) {
  KeySpec key;
  key.ranges = std::move(ranges);
  return key;
}

void run_grouping(benchmark::State& state, const KeySpec& key) {
  const std::vector<std::string>& lines = sample_lines();
  for (auto _ : state) {
    Grouping grouping(key, RunRules{});
    for (const std::string& line : lines) benchmark::DoNotOptimize(grouping.decide(line));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
}

// The default key, columns 1 to 100: a view, compared with memcmp.
void BM_KeyDefault(benchmark::State& state) { run_grouping(state, KeySpec{}); }
BENCHMARK(BM_KeyDefault);

// Two ranges: the key is built by copying the pieces.
void BM_KeyTwoRanges(benchmark::State& state) {
  run_grouping(state, key_of_columns({{1, 10}, {21, 30}}));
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

// Lines like the names input's, in one buffer as the line reader leaves
// them: 20 to 90 characters of names, numbers and place words, 2 in 100
// holding "hotel", 8 in 100 followed by blanks that are trimmed off, CR LF
// between them, padded at the end.
struct NamesBuffer {
  std::string text;
  std::vector<std::string_view> lines;
};

const NamesBuffer& names_buffer() {
  static const NamesBuffer made = [] {
    NamesBuffer buffer;
    uint64_t state = 424242;
    auto below = [&state](uint32_t n) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<uint32_t>(state >> 33) % n;
    };
    const char* const syllables[] = {"ka", "lo", "mer", "sta", "vin", "dor", "el", "ru"};
    const char* const places[] = {"street", "road", "lane", "park",
                                  "garden", "hill", "mill", "dock"};
    std::vector<std::pair<size_t, size_t>> spans;
    for (size_t n = 0; n < 150000; ++n) {
      std::string line = "Name" + std::to_string(n * 7) + ",";
      const size_t length = 20 + below(71);
      const bool hotel = below(100) < 2;
      while (line.size() < length) {
        line += ' ';
        const uint32_t pick = below(10);
        if (pick < 4) {
          for (uint32_t k = 1 + below(3); k > 0; --k) line += syllables[below(8)];
        } else if (pick < 6) {
          line += std::to_string(below(9999));
        } else {
          line += places[below(8)];
        }
      }
      line.resize(length);
      if (hotel) line.replace(below(static_cast<uint32_t>(length - 5)), 5, "hotel");
      while (line.back() == ' ') line.back() = 'x';
      spans.emplace_back(buffer.text.size(), line.size());
      buffer.text += line;
      if (below(100) < 8) buffer.text.append(1 + below(3), ' ');
      buffer.text += "\r\n";
    }
    buffer.text.append(kPadded, '\0');
    for (auto [at, size] : spans) buffer.lines.emplace_back(buffer.text.data() + at, size);
    return buffer;
  }();
  return made;
}

// The names lines tested in units of about 256 KiB, as a worker of the
// parallel pass gets them: by keep_lines (range 0 = 1) or by keep line by
// line (0); /I when range 1 = 1.
void BM_SearchBuffer(benchmark::State& state) {
  const std::string& text = names_buffer().text;
  const std::vector<std::string_view>& lines = names_buffer().lines;
  const bool ignore_case = state.range(1) != 0;
  search::Expression compiled = expression({"hotel"}, ignore_case);
  search::LineFilter filter(compiled, ignore_case, false);
  std::vector<uint8_t> kept(lines.size());
  bool* keep = reinterpret_cast<bool*>(kept.data());
  constexpr size_t kUnit = 256 << 10;
  for (auto _ : state) {
    for (size_t first = 0; first < lines.size();) {
      size_t end = first;
      const char* const unit_end = lines[first].data() + kUnit;
      while (end < lines.size() && lines[end].data() < unit_end) ++end;
      if (state.range(0) != 0) {
        filter.keep_lines(lines.data() + first, end - first, keep + first);
      } else {
        for (size_t i = first; i < end; ++i) keep[i] = filter.keep(lines[i]);
      }
      first = end;
    }
    benchmark::DoNotOptimize(kept.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SearchBuffer)->ArgNames({"lines", "I"})->ArgsProduct({{0, 1}, {0, 1}});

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
    OutputChannel channel;
    OutputFile output(channel);
    channel.open("/dev/null", OutputChannel::Mode::kFromStart, true);
    channel.commit();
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
