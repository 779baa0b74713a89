#include "driver/record_loop.h"

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/fatal_error.h"
#include "driver/key_reread.h"
#include "driver/output_lines.h"
#include "driver/parallel_pass.h"
#include "driver/pass_frame.h"
#include "driver/progress.h"
#include "driver/record_wait.h"
#include "driver/texts.h"
#include "driver/unsorted_parallel.h"
#include "driver/unsorted_step.h"
#include "group/grouping.h"
#include "group/line_selection.h"
#include "group/record_text.h"
#include "group/run_filter.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/range_source.h"
#include "platform/signals.h"
#include "search/line_filter.h"
#include "setup/file_setup.h"
#include "setup/plan.h"
#include "text/line_reader.h"

namespace siftone {

namespace {

// Most lines taken from the reader at once: the keyboard is asked once for
// them all while no key waits, and the search looks at them together.
constexpr size_t kBatch = 1024;

// The grouping of a run without the run switches, on its fast path: the
// line is copied whether or not it is kept, and only a kept one counts.
class PlainGrouping {
 public:
  PlainGrouping(const RunPlan& plan, OutputFile& output)
      : grouping_(plan.key, plan.rules), output_(output), text_(plan.text_mode) {
    grouping_.set_lines_padded();
    // DOS text does not report the runs that came back.
    grouping_.count_runs_back(plan.text_mode != TextMode::kDos);
  }
  void add(std::string_view line) {
    if (line.size() > PreviousKey::kLongKey && reread_ != nullptr) [[unlikely]] {
      add_long(line);
      return;
    }
    output_.write_line_if(line, grouping_.decide(line));
  }
  // The kept lines of one batch of the reader, trimmed where `trim` says,
  // those that `kept` (when given) marks only: the lines in the sweep,
  // decided together, and written where they stand in the read buffer.
  void add_lines(std::string_view* lines, size_t count, const bool* kept, bool trim) {
    switch (text_) {
      case TextMode::kLinux: add_lines<TextMode::kLinux>(lines, count, kept, trim); break;
      case TextMode::kNul: add_lines<TextMode::kNul>(lines, count, kept, trim); break;
      default: add_lines<TextMode::kDos>(lines, count, kept, trim);
    }
  }
  // The lines come from `reader` over a regular file that `reread` reads
  // again: a long line's key is remembered by its place there.
  void read_back_from(const LineReader& reader, const KeyRereader& reread) {
    reader_ = &reader;
    reread_ = &reread;
  }
  void finish() {}
  int64_t dups() const { return grouping_.dups(); }
  int64_t written() const { return grouping_.written(); }
  int64_t unclosed_quotes() const { return 0; }
  int64_t runs_back() const { return grouping_.runs_back(); }

 private:
  void add_long(std::string_view line) {
    const int64_t offset = reader_->offset_of(line.data());
    const bool write =
        offset >= 0 ? grouping_.decide_at(line, offset, *reread_) : grouping_.decide(line);
    if (write) output_.write_line(line);
  }

  template <TextMode kText>
  void add_lines(std::string_view* lines, size_t count, const bool* kept, bool trim) {
    if (kept == nullptr && trim)
      for (size_t i = 0; i < count; ++i) lines[i] = without_trailing_blanks(lines[i]);
    // A long line's key may be remembered by its place: that line alone.
    const size_t longest = reread_ != nullptr ? PreviousKey::kLongKey : SIZE_MAX;
    for (size_t i = 0; i < count; ++i) {
      const size_t stop = grouping_.decide_lines(lines, kept, i, count, longest, write_.get());
      output_.write_lines_in_place<kText>(lines, write_.get(), i, stop);
      i = stop;
      if (i < count) add(lines[i]);
    }
  }

  Grouping grouping_;
  OutputFile& output_;
  TextMode text_;
  // Which lines of a batch are written.
  std::unique_ptr<bool[]> write_ = std::make_unique<bool[]>(kBatch);
  const LineReader* reader_ = nullptr;
  const KeyRereader* reread_ = nullptr;
};

// The grouping under the run switches: the lines the run filter lets
// through go to the output, each after its count under /COUNT.
class RunGrouping {
 public:
  RunGrouping(const RunPlan& plan, OutputFile& output)
      : lines_(output), filter_(plan.key, plan.rules, lines_) {}
  void add(std::string_view line) {
    if (line.size() > PreviousKey::kLongKey && reread_ != nullptr) [[unlikely]] {
      const int64_t offset = reader_->offset_of(line.data());
      if (offset >= 0) {
        filter_.add_at(line, offset, *reread_);
        return;
      }
    }
    filter_.add(line);
  }
  // The kept lines of one batch of the reader, as PlainGrouping's: the
  // run filter holds keys and lines where they stand while the batch lasts.
  void add_lines(std::string_view* lines, size_t count, const bool* kept, bool trim) {
    if (kept == nullptr && trim)
      for (size_t i = 0; i < count; ++i) lines[i] = without_trailing_blanks(lines[i]);
    // A long line's key may be remembered by its place: that line alone.
    const size_t longest = reread_ != nullptr ? PreviousKey::kLongKey : SIZE_MAX;
    filter_.begin_in_place();
    for (size_t i = 0; i < count; ++i) {
      i = filter_.add_lines(lines, kept, i, count, longest);
      if (i < count) add(lines[i]);
    }
    filter_.end_in_place();
  }
  // As PlainGrouping's: a long line's key is remembered by its place.
  void read_back_from(const LineReader& reader, const KeyRereader& reread) {
    reader_ = &reader;
    reread_ = &reread;
  }
  // Only at the end of the input: an early end drops the waiting lines.
  void finish() { filter_.finish(); }
  int64_t dups() const { return filter_.dups(); }
  int64_t written() const { return filter_.written(); }
  int64_t unclosed_quotes() const { return filter_.unclosed_quotes(); }
  int64_t runs_back() const { return filter_.runs_back(); }

 private:
  OutputLines lines_;
  RunFilter filter_;
  const LineReader* reader_ = nullptr;
  const KeyRereader* reread_ = nullptr;
};

// A step that may read the input twice (the unsorted grouping's totals):
// made knowing whether the input is a regular file it may read again.
template <class Step>
concept ReadsTwice = requires(Step& step, std::string_view line) {
  step.add_again(line);
  step.start_second_read();
};
// A step that decides the lines of a block together (end_batch, before the
// reader's next block and before any ending); false from it: the input
// changed between two reads.
template <class Step>
concept Batched = requires(Step& step) {
  { step.end_batch() } -> std::same_as<bool>;
};

// A step that may leave lines to decide after its input (a spill of the
// unsorted grouping): finish_spill(stop) writes them, `stop` asked now
// and then; decides_on_ending(): an early end must write them too.
template <class Step>
concept Spills = requires(Step& step, const std::function<bool()>& stop) {
  { step.finish_spill(stop) } -> std::same_as<bool>;
  { step.decides_on_ending() } -> std::same_as<bool>;
};

// The input changed between the two reads of a step that reads it twice.
[[noreturn]] void input_changed(const RunPlan& plan) {
  const std::string& path = plan.files.input_path;
  throw FatalError{std::string(texts::kInputChanged), location::kFiles, location::kReadInput, 0,
                   path == "-" ? std::string("standard input") : path};
}

// The plan of a run whose input decides its text mode, and the output's
// line ends with it.
RunPlan decided_plan(const RunPlan& given, TextMode mode, OutputFile& output) {
  output.set_text_mode(mode);
  return with_text_mode(given, mode);
}

// The one pass, with the grouping chosen once for the whole run.
template <class Step>
RunEnd one_pass(PassFrame& frame) {
  Console& console = frame.console();
  Keyboard& keyboard = frame.keyboard();
  OpenFiles& files = frame.files();
  Progress& progress = frame.progress();
  const std::unique_ptr<ByteSource> source = source_for_descriptor(files.input.fd());
  LineReader reader(
      *source, LineReader::kDefaultBlock,
      frame.plan().text_mode == TextMode::kFromData ? TextMode::kDos : frame.plan().text_mode);
  RecordWait wait(progress, console, keyboard, files.output);
  reader.set_wait(&wait);
  // With no text mode given, the first block read decides it (a pipe is
  // not read further to decide).
  std::optional<RunPlan> decided;
  if (frame.plan().text_mode == TextMode::kFromData) {
    const TextMode mode = reader.decide_text_mode(frame.plan().without_line_end);
    if (reader.stopped()) return frame.escape();
    decided = decided_plan(frame.plan(), mode, files.output);
  }
  const RunPlan& plan = decided ? *decided : frame.plan();
  const bool trim = plan.trims_blanks();
  const bool regular = files.input.is_regular() && !plan.files.input_is_stdin;
  Step step = [&] {
    if constexpr (ReadsTwice<Step>)
      return Step(plan, files.output, regular);
    else
      return Step(plan, files.output);
  }();
  // A long key is read back from a regular input instead of copied.
  const FileRereader reread(files.input.fd());
  if constexpr (std::is_same_v<Step, PlainGrouping> || std::is_same_v<Step, RunGrouping>)
    if (regular) step.read_back_from(reader, reread);
  FileStamp stamp;
  if constexpr (ReadsTwice<Step>)
    if (step.reads_twice()) stamp = file_stamp(files.input.fd());
  search::LineFilter filter(plan.search.expression, plan.search.ignore_case, plan.search.invert);
  const bool filtering = !plan.search.expression.items().empty();
  const LineSelection lines(plan.line_ranges);
  const bool all_lines = lines.all();
  const bool quiet = plan.console.quiet;
  int64_t records = 0;

  // Quiet, to a regular file, the output's full buffers are written beside
  // the record loop. No count is shown before the end, so what a failed
  // write could come late for is the ending, or a wait for the input: every
  // ending settles the writes first, and so does a read before it waits
  // (RecordWait::before_idle), so that a failure among them ends the run as
  // it would have at the write.
  if (quiet) files.output.write_behind();
  std::string_view line;
  int64_t header_read = 0;
  // The records of `from` to `add`, numbered in `number`: the lines a
  // block at a time. While no key waits, the keyboard counts the batch's
  // polls at once; a key that waits is still taken at its record. The
  // search tests the batch's lines together. An ending by Esc or a signal,
  // or nothing at the input's end.
  std::vector<std::string_view> batch(kBatch);
  std::unique_ptr<bool[]> kept(filtering ? new bool[kBatch] : nullptr);
  auto end_batch = [&] {
    if constexpr (Batched<Step>)
      if (!step.end_batch()) input_changed(plan);
  };
  // A quiet run without /LINES whose search asks for one word: the lines
  // the read buffer holds whole are searched as one stretch before any is
  // cut, and only the lines that hold the word are cut and tested
  // (keep_lines of those lines alone decides as of all of them); the
  // records are counted by their line ends. The word holds no line-end
  // byte, so that each occurrence lies in one line.
  std::string_view word_text;
  const search::WordFinder* sole_word = nullptr;
  if constexpr (std::is_same_v<Step, PlainGrouping> || std::is_same_v<Step, RunGrouping>) {
    if (filtering && quiet && all_lines) {
      sole_word = filter.sole_word(&word_text);
      if (word_text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        sole_word = nullptr;
    }
  }
  // The lines of `whole` that hold the word, to the step; how many.
  auto search_stretch = [&](const LineReader& from,
                            const LineReader::WholeLines& whole) -> int64_t {
    int64_t found_lines = 0;
    if constexpr (std::is_same_v<Step, PlainGrouping> || std::is_same_v<Step, RunGrouping>) {
      const char* at = whole.bytes.data();
      const char* const end = at + whole.bytes.size();
      size_t count = 0;
      // Each line tested alone: keep_lines() would search the whole
      // stretch between them again.
      auto test = [&] {
        for (size_t i = 0; i < count; ++i) kept[i] = filter.keep(batch[i]);
        step.add_lines(batch.data(), count, kept.get(), false);
        count = 0;
      };
      while (at < end) {
        const size_t found = sole_word->find(std::string_view(at, static_cast<size_t>(end - at)));
        if (found == search::WordFinder::kNowhere) break;
        const std::string_view holder = from.line_at(whole, at + found, &at);
        batch[count++] = trim ? without_trailing_blanks(holder) : holder;
        ++found_lines;
        if (count == kBatch) test();
      }
      if (count > 0) test();
    }
    return found_lines;
  };
  // Where the word stands in many lines, or the buffer begins with a line
  // that the stretch cannot (in DOS text one that holds a line feed), the
  // lines are cut first for a while.
  int cut_first = 0;
  bool missed = false;
  // An end before the input's (Esc, a signal): a step that still decides
  // lines writes those the input read so far selects first, the progress
  // shown as it goes; a second Esc stops it.
  auto end_early = [&](int signal_number) -> RunEnd {
    if constexpr (Spills<Step>) {
      if (step.decides_on_ending()) {
        step.finish_spill([&] {
          frame.refresh(records, step.dups(), step.written());
          return keyboard.poll().is_escape();
        });
        frame.refresh(records, step.dups(), step.written());
      }
    }
    return signal_number != 0 ? frame.signalled(signal_number) : frame.escape();
  };
  auto read_records = [&](LineReader& from, int64_t& number, auto add) -> std::optional<RunEnd> {
    for (;;) {
      size_t most = kBatch;
      if (sole_word != nullptr && cut_first > 0) {
        --cut_first;
      } else if (sole_word != nullptr) {
        const LineReader::WholeLines whole = from.whole_lines();
        if (whole.records > 0 && keyboard.skip_polls(whole.records)) {
          number += whole.records;
          // Lines that hold the word in more than one record of eight:
          // the next 256 batches are cut first.
          if (search_stretch(from, whole) * 8 > whole.records) cut_first = 256;
          from.skip_whole_lines(whole);
          missed = false;
          end_batch();
          if (int signal_number = signals::received()) return end_early(signal_number);
          continue;
        }
        // The line that the stretch could not begin with: it alone, the
        // first time (a read comes first); the second time a batch, and
        // the next 16 are cut first too.
        if (whole.records == 0 && !missed) most = 1;
        if (missed) cut_first = 16;
        missed = !missed;
      }
      const size_t count = from.next_lines(batch.data(), most);
      if (count == 0) break;
      const bool no_keys = keyboard.skip_polls(static_cast<int64_t>(count));
      if (filtering) {
        if (trim)
          for (size_t i = 0; i < count; ++i) batch[i] = without_trailing_blanks(batch[i]);
        filter.keep_lines(batch.data(), count, kept.get());
      }
      if (no_keys && quiet && all_lines) {
        // Nothing to look at record by record: the batch in one sweep, a
        // signal looked for after it (as if it had come at its end).
        number += static_cast<int64_t>(count);
        if constexpr (std::is_same_v<Step, PlainGrouping> || std::is_same_v<Step, RunGrouping>) {
          step.add_lines(batch.data(), count, filtering ? kept.get() : nullptr, trim);
          if (int signal_number = signals::received()) return end_early(signal_number);
          continue;
        }
        if (filtering) {
          for (size_t i = 0; i < count; ++i)
            if (kept[i]) add(batch[i]);
        } else {
          for (size_t i = 0; i < count; ++i)
            add(trim ? without_trailing_blanks(batch[i]) : batch[i]);
        }
        end_batch();
        if (int signal_number = signals::received()) return end_early(signal_number);
        continue;
      }
      for (size_t i = 0; i < count; ++i) {
        line = filtering || !trim ? batch[i] : without_trailing_blanks(batch[i]);
        if (!no_keys && keyboard.poll().is_escape()) {
          end_batch();
          return end_early(0);
        }
        if (int signal_number = signals::received()) {
          end_batch();
          return end_early(signal_number);
        }
        ++number;
        if ((all_lines || lines.selected(number)) && (!filtering || kept[i])) add(line);
        if (!quiet) progress.refresh(records, step.dups(), step.written());
      }
      end_batch();
    }
    return std::nullopt;
  };
  std::optional<RunEnd> first_end;
  try {
    first_end = frame.guarded([&]() -> std::optional<RunEnd> {
      // /HEADER=n: the first lines as they stand, no records; not written
      // again to a file appended to that holds data already.
      const bool header_written = !files.output.appends_to_data();
      for (; header_read < plan.header_lines && reader.next(&line); ++header_read)
        if (header_written) files.output.write_line(line);
      // A read that Esc ended while the header was read ends the run.
      if (reader.stopped()) return std::nullopt;
      return read_records(reader, records,
                          [&](std::string_view kept_line) { step.add(kept_line); });
    });
  } catch (const signals::Interrupted& interrupted) {
    // A signal cut a read short: a step that still decides lines writes
    // them first.
    if constexpr (Spills<Step>)
      if (step.decides_on_ending())
        return frame.guarded([&] { return end_early(interrupted.signal_number); });
    throw;
  }
  if (first_end) return *first_end;
  if (wait.escape()) return frame.guarded([&] { return end_early(0); });
  if (int signal_number = signals::received())
    return frame.guarded([&] { return end_early(signal_number); });
  if constexpr (ReadsTwice<Step>) {
    if (step.reads_twice()) {
      // The second read: the same records again, from the file's start,
      // the header skipped; its lines are written by their key's total.
      if (std::optional<RunEnd> end = frame.guarded([&]() -> std::optional<RunEnd> {
            if (!(file_stamp(files.input.fd()) == stamp)) input_changed(plan);
            const PositionalFile file(files.input.fd());
            RangeSource again_source(file, 0, static_cast<off_t>(stamp.size), std::nullopt);
            LineReader again(again_source, LineReader::kDefaultBlock, plan.text_mode);
            for (int64_t skipped = 0; skipped < header_read && again.next(&line); ++skipped) {
            }
            int64_t number = 0;
            step.start_second_read();
            if (std::optional<RunEnd> stop = read_records(
                    again, number, [&](std::string_view kept_line) { step.add_again(kept_line); }))
              return stop;
            if (number != records || !(file_stamp(files.input.fd()) == stamp)) input_changed(plan);
            return std::nullopt;
          }))
        return *end;
      if (int signal_number = signals::received()) return frame.signalled(signal_number);
    }
  }
  if constexpr (Spills<Step>) {
    // The lines of a spill, decided partition by partition: Esc and a
    // signal end it as they end the read.
    bool escaped = false;
    const bool done = frame.guarded([&] {
      return step.finish_spill([&] {
        frame.refresh(records, step.dups(), step.written());
        escaped = keyboard.poll().is_escape();
        return escaped || signals::received() != 0;
      });
    });
    if (!done) return escaped ? frame.escape() : frame.signalled(signals::received());
  }
  step.finish();
  // The first line read (a header line or the first record) was the whole
  // input.
  RunEnd end = frame.finished({records, step.dups(), step.written()}, reader.end_mark(),
                              records + header_read == 1 && reader.first_line_held_line_feed());
  end.unclosed_quote_lines = step.unclosed_quotes();
  // Linux text and NUL records only: DOS text keeps the DOS program's rule
  // (equal keys apart are runs of their own) and its screens as they were.
  if constexpr (requires { step.runs_back(); })
    if (plan.text_mode != TextMode::kDos) end.runs_back = step.runs_back();
  return end;
}

}  // namespace

RunEnd filter_records(const RunPlan& given, Console& console, Keyboard& keyboard,
                      OpenFiles& files) {
  // A regular file's first block decides its text mode before the pass is
  // chosen; another input's is decided by the one pass as it reads it.
  std::optional<RunPlan> decided;
  if (given.text_mode == TextMode::kFromData && files.input.is_regular()) {
    std::vector<char> first(LineReader::kDefaultBlock);
    const size_t size = files.input.peek(first.data(), first.size());
    decided = decided_plan(
        given, text_mode_of(std::string_view(first.data(), size), given.without_line_end),
        files.output);
  }
  const RunPlan& plan = decided ? *decided : given;
  // The pass on every core holds every key: a run that could pass the
  // memory limit takes the one pass, which spills (unsorted_parallel_applies).
  if (unsorted_parallel_applies(plan, console, keyboard, files))
    return run_unsorted_parallel(plan, console, keyboard, files);
  if (parallel_pass_applies(plan, console, keyboard, files))
    return run_parallel_pass(plan, console, keyboard, files);
  PassFrame frame(plan, console, keyboard, files);
  if (plan.unsorted) return one_pass<UnsortedStep>(frame);
  if (needs_run_filter(plan.key, plan.rules)) return one_pass<RunGrouping>(frame);
  return one_pass<PlainGrouping>(frame);
}

}  // namespace siftone
