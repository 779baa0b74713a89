/*
 * Passes the arguments after the program name to run_siftone, returning its result.
 */
#include <string>
#include <vector>

#include "driver/run.h"
#include "setup/options_block.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return siftone::run_siftone(siftone::option_words(), args);
}
