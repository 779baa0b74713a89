#include "driver/progress.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/testing.h"

namespace siftone {
namespace {

struct Counts {
  int64_t records, dups, written;
};

// What a redirected console receives for the refreshes, and what it
// should: each refresh a line of its own, exactly as progress_text gives it.
void expect_lines_for(const std::vector<Counts>& refreshes) {
  testing::CapturedConsole captured;
  std::string expected;
  {
    Console& console = captured.console();
    Progress progress(console);
    progress.start();
    for (const Counts& c : refreshes) {
      progress.refresh(c.records, c.dups, c.written);
      expected += progress_text(c.records, c.dups, c.written) + "\n";
    }
    progress.flush();
    console.line("after");
    expected += "after\n";
  }
  const std::string got = captured.text();
  // The first line that differs, rather than two long texts.
  size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  if (at == got.size() && at == expected.size()) return;
  const size_t start = expected.rfind('\n', at == 0 ? 0 : at - 1);
  const size_t from = start == std::string::npos ? 0 : start + 1;
  ADD_FAILURE() << "differs from byte " << at << ": got \""
                << got.substr(from, got.find('\n', at) - from) << "\", expected \""
                << expected.substr(from, expected.find('\n', at) - from) << "\"";
}

TEST(ProgressText, FillsTheFormatsFields) {
  struct Case {
    int64_t records, dups, written;
    const char* text;
  } cases[] = {
      {0, 0, 0, "Records in      0   Dups       0   Written      0"},
      {1234, 56, 1178, "Records in   1234   Dups      56   Written   1178"},
      {999999, 9999999, 999999, "Records in 999999   Dups 9999999   Written 999999"},
      {1234567, 0, 1234567, "Records in %1234567   Dups       0   Written %1234567"},
      {10000000, 10000000, 5, "Records in %10000000   Dups %10000000   Written      5"},
  };
  for (const Case& c : cases) EXPECT_EQ(progress_text(c.records, c.dups, c.written), c.text);
  EXPECT_EQ(progress_text(0, 0, 0).size(), kProgressFormat.size());
}

TEST(ProgressRedirected, EveryRefreshIsTheFullLine) {
  // Counts that carry into a new digit, fill their field, overflow it into
  // the "%" form, stand still, and jump.
  const std::vector<std::vector<Counts>> cases = {
      {{1, 0, 1}, {2, 1, 1}, {3, 2, 1}, {4, 2, 2}},
      {{9, 0, 9}, {10, 1, 9}, {11, 1, 10}, {99, 9, 90}, {100, 10, 90}, {101, 10, 91}},
      {{999998, 9999998, 999998},
       {999999, 9999999, 999999},
       {1000000, 10000000, 1000000},
       {1000001, 10000000, 1000001}},
      {{1999999, 0, 0}, {2000000, 1, 0}, {2000001, 1, 1}},
      {{5, 0, 0}, {5, 0, 0}, {50, 3, 7}, {49, 3, 7}, {1000, 0, 999}, {1001, 0, 1000}},
  };
  for (const std::vector<Counts>& refreshes : cases) expect_lines_for(refreshes);
}

TEST(ProgressRedirected, ManyRefreshesInOrder) {
  std::vector<Counts> refreshes;
  int64_t dups = 0, written = 0;
  for (int64_t records = 1; records <= 120000; ++records) {
    if (records % 3 == 0)
      ++dups;
    else
      ++written;
    refreshes.push_back({records, dups, written});
  }
  expect_lines_for(refreshes);
}

// On a terminal: in the background the refreshes wait; back in the
// foreground the latest counts are written, on a new row at the cursor.
TEST(ProgressTerminal, WaitsInTheBackground) {
  testing::StringSink sink(true);
  Console console(sink, true, 25, 80);
  Progress progress(console);
  progress.start();
  sink.set_foreground(false);
  console.resumed(false);
  for (int64_t k = 1; k <= 1000; ++k) progress.refresh(k, 0, k);
  progress.flush();
  console.flush();
  EXPECT_EQ(sink.bytes(),
            "\x1b"
            "7");
  sink.set_foreground(true);
  progress.flush();
  console.flush();
  const std::string& bytes = sink.bytes();
  const std::string anchored =
      "\x1b"
      "7\r\x1b[J\x1b"
      "7";
  EXPECT_EQ(bytes.substr(0, anchored.size()), anchored);
  const std::string last = progress_text(1000, 0, 1000) + "\n";
  ASSERT_GE(bytes.size(), last.size());
  EXPECT_EQ(bytes.substr(bytes.size() - last.size()), last);
}

// On a narrow terminal each refresh is cut to the width; the last one of
// a run is written whole.
TEST(ProgressTerminal, LastRefreshWhole) {
  testing::CapturedConsole captured(true, 25, 20);
  {
    Progress progress(captured.console());
    progress.start();
    progress.refresh(1, 0, 1);
    progress.flush();
    progress.refresh(2, 0, 2);
    progress.finish();
  }
  EXPECT_EQ(captured.text(),
            "\x1b"
            "7\x1b"
            "8" +
                progress_text(1, 0, 1).substr(0, 20) +
                "\n\x1b"
                "8" +
                progress_text(2, 0, 2) + "\n");
}

// A run that ends in the background writes its last counts as the
// closing line, where the cursor is.
TEST(ProgressTerminal, EndsInTheBackground) {
  testing::StringSink sink(true);
  {
    Console console(sink, true, 25, 80);
    Progress progress(console);
    progress.start();
    sink.set_foreground(false);
    console.resumed(false);
    for (int64_t k = 1; k <= 1000; ++k) progress.refresh(k, 0, k);
    progress.finish();
  }
  EXPECT_EQ(sink.bytes(),
            "\x1b"
            "7" +
                progress_text(1000, 0, 1000) + "\n");
}

// Beside the data on the console's terminal: no refresh is written, not
// at flush() nor however long the run lasts, and finish() writes the last
// counts as a plain line of their own (none when there was no refresh).
TEST(Progress, BesideTheDataOnlyTheLastCounts) {
  for (int count : {0, 1, 3, 100000}) {
    testing::StringSink sink(true);
    Console console(sink, true, 25, 80);
    console.show_beside_data();
    EXPECT_FALSE(console.smart());
    {
      Progress progress(console);
      progress.start();
      for (int i = 1; i <= count; ++i) progress.refresh(i, 0, i);
      progress.flush();
      console.flush();
      EXPECT_EQ(sink.bytes(), "") << count;
      progress.finish();
    }
    console.flush();
    EXPECT_EQ(sink.bytes(), count == 0 ? "" : progress_text(count, 0, count) + "\n") << count;
  }
}

}  // namespace
}  // namespace siftone
