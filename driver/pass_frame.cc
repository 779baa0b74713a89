/*
 * Carries one pass from its opening lines to its RunEnd, around a Progress that the frame owns.
 * The constructor prints the heading and starts the progress; the pass then ends through one of
 * three methods. Each flushes or finishes the progress before its closing text, since refreshes
 * may still be waiting there.
 */
#include "driver/pass_frame.h"

#include <string>

#include "driver/texts.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "setup/plan.h"
#include "setup/texts.h"

namespace siftone {

PassFrame::PassFrame(const RunPlan& plan, Console& console, Keyboard& keyboard, OpenFiles& files)
    : plan_(plan),
      console_(console),
      keyboard_(keyboard),
      files_(files),
      quiet_(plan.console.quiet),
      progress_(console) {
  console_.line(std::string(texts::kWritingOut) +
                std::string(plan.rules.unique() ? texts::kUniqueMode : texts::kDuplicatesMode));
  console_.line(time_of_day() + std::string(texts::kBegin));
  // Takes the cursor's row for the progress, so the heading has to be written first.
  progress_.start();
  console_.flush();
}

RunEnd PassFrame::escape() {
  files_.output.settle();
  // Beside the data on the terminal the closing lines come after them.
  if (console_.beside_data()) files_.output.close();
  progress_.finish();
  console_.line(texts::kEscapeMessage);
  console_.line(time_of_day() + std::string(texts::kDone));
  return RunEnd{Ending::kEscape};
}

RunEnd PassFrame::signalled(int signal_number) {
  files_.output.settle();
  progress_.finish();
  return RunEnd{Ending::kSignal, signal_number};
}

RunEnd PassFrame::finished(PassCounts counts, LineReader::EndMark mark,
                           bool one_record_with_line_feeds) {
  RunEnd end{Ending::kFinished};
  const int64_t size = files_.input.size();
  if (mark.offset >= 0 && (size > mark.offset + 1 || (size < 0 && mark.more_read))) {
    end.end_mark_at = mark.offset;
    end.after_end_mark = size < 0 ? -1 : size - mark.offset - 1;
  }
  files_.input.close();
  files_.output.close();
  // A flush rather than a finish: the next line shows the closing counts itself, and beside the
  // data a finish would print the last refresh as one more line.
  progress_.flush();
  console_.progress_line(progress_text(counts.records, counts.dups, counts.written), true);
  console_.line();
  console_.line(time_of_day() + std::string(texts::kDone));
  end.one_record_with_line_feeds = one_record_with_line_feeds;
  return end;
}

}  // namespace siftone
