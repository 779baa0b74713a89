# Whether the tests are built. SIFTONE_TESTS is
#   AUTO  (the default) when GoogleTest and Python 3 are found; without them
#         the programs are still built, and one line says what is missing
#   ON    they must be found, and so must tmux for the terminal tests
#   OFF   never
# Sets SIFTONE_BUILD_TESTS, and SIFTONE_TMUX to tmux or to a NOTFOUND value.

set(SIFTONE_TESTS AUTO CACHE STRING "Build the tests: AUTO (when GoogleTest and Python 3 are found), ON or OFF")
set_property(CACHE SIFTONE_TESTS PROPERTY STRINGS AUTO ON OFF)

string(TOUPPER "${SIFTONE_TESTS}" siftone_tests_mode)
if(siftone_tests_mode STREQUAL "AUTO")
  set(siftone_tests_required FALSE)
elseif(SIFTONE_TESTS)
  set(siftone_tests_required TRUE)
else()
  set(SIFTONE_BUILD_TESTS FALSE)
  return()
endif()

find_package(GTest QUIET)
# The tests use Python modules from Debian's packages (python3-pyte), which
# only the system's interpreter sees: take it before any other on the PATH.
if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3)
endif()
find_package(Python3 QUIET COMPONENTS Interpreter)
find_program(SIFTONE_TMUX tmux)

set(siftone_missing)
set(siftone_missing_packages)
if(NOT GTest_FOUND)
  list(APPEND siftone_missing GoogleTest)
  list(APPEND siftone_missing_packages libgtest-dev)
endif()
if(NOT Python3_Interpreter_FOUND)
  list(APPEND siftone_missing "Python 3")
  list(APPEND siftone_missing_packages python3)
endif()
if(siftone_tests_required AND NOT SIFTONE_TMUX)
  list(APPEND siftone_missing tmux)
  list(APPEND siftone_missing_packages tmux)
endif()

if(siftone_missing)
  list(JOIN siftone_missing " and " missing)
  list(JOIN siftone_missing_packages " " packages)
  if(siftone_tests_required)
    message(FATAL_ERROR "SIFTONE_TESTS=ON, but ${missing} not found "
      "(Debian: sudo apt-get install ${packages})")
  endif()
  message(STATUS "Tests off: ${missing} not found "
    "(Debian: sudo apt-get install ${packages}); building the programs only")
  set(SIFTONE_BUILD_TESTS FALSE)
  return()
endif()

set(SIFTONE_BUILD_TESTS TRUE)
if(NOT SIFTONE_TMUX)
  message(STATUS "tmux not found (Debian: sudo apt-get install tmux): "
    "the terminal tests will be reported as skipped")
endif()
