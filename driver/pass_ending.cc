/*
 * Prints the lines before the first record and ends a pass in one of three ways, each reported as
 * a RunEnd. Esc and a signal settle the output's writes, then finish the progress; only Esc adds
 * closing lines. The normal end closes both files before it shows the last counts.
 */
#include "driver/pass_ending.h"

#include <string>

#include "driver/texts.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "setup/file_setup.h"
#include "setup/plan.h"
#include "setup/texts.h"

namespace siftone {

void show_pass_start(const RunPlan& plan, Console& console) {
  console.line(std::string(texts::kWritingOut) +
               std::string(plan.rules.unique() ? texts::kUniqueMode : texts::kDuplicatesMode));
  console.line(time_of_day() + std::string(texts::kBegin));
}

RunEnd escape_ending(Console& console, OpenFiles& files, Progress& progress) {
  files.output.settle();
  // Beside the data on the terminal the closing lines come after them.
  if (console.beside_data()) files.output.close();
  progress.finish();
  console.line(texts::kEscapeMessage);
  console.line(time_of_day() + std::string(texts::kDone));
  return RunEnd{Ending::kEscape};
}

RunEnd signal_ending(OpenFiles& files, Progress& progress, int signal_number) {
  files.output.settle();
  progress.finish();
  return RunEnd{Ending::kSignal, signal_number};
}

RunEnd finished_ending(Console& console, OpenFiles& files, Progress& progress, PassCounts counts,
                       LineReader::EndMark mark, bool one_record_with_line_feeds) {
  RunEnd end{Ending::kFinished};
  const int64_t size = files.input.size();
  // A mark on the last byte is not reported: at offset 9 a 10-byte input leaves end_mark_at alone,
  // while a 15-byte one gives 9 with 5 bytes after it. A negative size means unknown, and the
  // count after the mark is then -1.
  if (mark.offset >= 0 && (size > mark.offset + 1 || (size < 0 && mark.more_read))) {
    end.end_mark_at = mark.offset;
    end.after_end_mark = size < 0 ? -1 : size - mark.offset - 1;
  }
  files.input.close();
  files.output.close();
  progress.flush();
  console.progress_line(progress_text(counts.records, counts.dups, counts.written), true);
  console.line();
  console.line(time_of_day() + std::string(texts::kDone));
  end.one_record_with_line_feeds = one_record_with_line_feeds;
  return end;
}

}  // namespace siftone
