#include <string>
#include <vector>

#include "driver/run.h"
#include "setup/options_block.h"
#include "uniq/run_uniq.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // `siftone uniq ...`: the first word exactly `uniq` opens uniq's front
  // door; no options block is read (a file named uniq is ./uniq).
  if (!args.empty() && args[0] == "uniq")
    return siftone::uniq::run_uniq(std::vector<std::string>(args.begin() + 1, args.end()));
  return siftone::run_siftone(siftone::option_words(), args);
}
