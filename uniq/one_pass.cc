// uniq's one pass: the lines read in order, each key compared with its
// run's, the runs written as RunWriter decides.
#include "text/line_reader.h"
#include "uniq/key.h"
#include "uniq/output_lines.h"
#include "uniq/passes.h"
#include "uniq/runs.h"

namespace siftone::uniq {

namespace {

// The whole line as the key (no -f, -s, -w or -i) keeps the straight path.
template <TextMode kText, bool kWholeLine>
void pass(const UniqCommand& command, LineReader& reader, OutputFile& output) {
  const KeyCutter cutter(command.key);
  OutputLines<kText> out(output);
  RunWriter<OutputLines<kText>> runs(command.rules, out);
  std::string_view line;
  while (reader.next<kText>(&line)) {
    const std::string_view key = kWholeLine ? line : cutter.cut(line);
    const std::string_view run_key = runs.key();
    const bool same =
        runs.in_run() &&
        (kWholeLine ? key.size() == run_key.size() &&
                          (key.empty() || std::memcmp(key.data(), run_key.data(), key.size()) == 0)
                    : cutter.same(key, run_key));
    if (same) {
      runs.extend(Piece::line(line));
    } else {
      runs.start(Piece::line(line), key);
    }
  }
  runs.finish();
}

template <TextMode kText>
void pass_in(const UniqCommand& command, int input_fd, OutputFile& output) {
  LineReader reader(input_fd, LineReader::kDefaultBlock, kText);
  if (command.key.takes_whole_line()) {
    pass<kText, true>(command, reader, output);
  } else {
    pass<kText, false>(command, reader, output);
  }
}

}  // namespace

void one_pass(const UniqCommand& command, int input_fd, OutputFile& output) {
  if (command.zero_terminated) {
    pass_in<TextMode::kNul>(command, input_fd, output);
  } else {
    pass_in<TextMode::kLfRecords>(command, input_fd, output);
  }
}

}  // namespace siftone::uniq
