# Compile and link options, carried by two INTERFACE targets that the
# targets link instead of setting flags for a whole directory:
#   siftone_options           every target: warnings, sanitizers, fuzzing
#   siftone_strict_warnings   the programs' own code (siftone, patchopt)

option(SIFTONE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(SIFTONE_TSAN "Build with ThreadSanitizer (not together with SIFTONE_SANITIZE or SIFTONE_FUZZ)" OFF)
option(SIFTONE_FUZZ "Build the libFuzzer targets (configure with clang++)" OFF)
option(SIFTONE_WERROR "Make every warning of the project's own code an error (CI sets it)" OFF)
option(SIFTONE_STRICT_WARNINGS
  "Warn about shadowing and implicit conversions (-Wshadow -Wconversion -Wsign-conversion)" ON)

add_library(siftone_options INTERFACE)
target_compile_options(siftone_options INTERFACE -Wall -Wextra)

# The fuzz build is a build tree of its own, configured with clang++; there
# every object, the library's among them, is instrumented for libFuzzer and
# built with the sanitizers.
if(SIFTONE_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "SIFTONE_FUZZ needs clang++ (libFuzzer): "
    "cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DSIFTONE_FUZZ=ON")
endif()
# ThreadSanitizer cannot share a binary with AddressSanitizer: a build
# tree of its own (build-tsan, see .ci/tsan).
if(SIFTONE_TSAN AND (SIFTONE_SANITIZE OR SIFTONE_FUZZ))
  message(FATAL_ERROR "SIFTONE_TSAN excludes SIFTONE_SANITIZE and SIFTONE_FUZZ: "
    "cmake -S . -B build-tsan -DSIFTONE_TSAN=ON")
endif()
if(SIFTONE_TSAN)
  target_compile_options(siftone_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(siftone_options INTERFACE -fsanitize=thread)
endif()
if(SIFTONE_SANITIZE OR SIFTONE_FUZZ)
  target_compile_options(siftone_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(siftone_options INTERFACE -fsanitize=address,undefined)
endif()
if(SIFTONE_FUZZ)
  target_compile_options(siftone_options INTERFACE -fsanitize=fuzzer-no-link -g)
endif()

add_library(siftone_strict_warnings INTERFACE)
if(SIFTONE_STRICT_WARNINGS)
  target_compile_options(siftone_strict_warnings INTERFACE -Wshadow -Wconversion -Wsign-conversion)
endif()
if(SIFTONE_WERROR)
  target_compile_options(siftone_strict_warnings INTERFACE -Werror)
endif()
