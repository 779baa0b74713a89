// The output file as the run filter's sink: each line it lets through,
// after its count under /COUNT.
#pragma once

#include <string_view>

#include "group/run_filter.h"
#include "text/line_writer.h"

namespace siftone {

class OutputLines final : public LineSink {
 public:
  explicit OutputLines(OutputFile& output) : output_(output) {}
  void write(std::string_view prefix, std::string_view line) override {
    output_.write_line(prefix, line);
  }
  void write_padded(std::string_view prefix, std::string_view line) override {
    output_.write_line_padded(prefix, line);
  }

 private:
  OutputFile& output_;
};

}  // namespace siftone
