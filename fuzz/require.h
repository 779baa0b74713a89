// The fuzz targets' property check: a broken property is named on stderr,
// then the fuzzer's crash report follows.
#pragma once

#include <cstdio>
#include <cstdlib>

#define require(condition)                                                           \
  do {                                                                               \
    if (!(condition)) {                                                              \
      std::fprintf(stderr, "property broken: %s (line %d)\n", #condition, __LINE__); \
      std::abort();                                                                  \
    }                                                                                \
  } while (0)
