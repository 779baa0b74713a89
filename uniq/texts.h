// Every text of the uniq front door: its help, its version, and the words
// of its refusals, as GNU uniq words them with the program named
// `siftone uniq`.
#pragma once

#include <string_view>

namespace siftone::uniq::texts {

// answer() writes this as it stands, so the last newline has to be in the text. Fields before
// chars means that with -f 1 -s 1 the line `a bc` loses `a`, then the blank, and `bc` is compared.
// The promise about an OUTPUT that is the INPUT holds because run() compares the two before it
// opens the output.
inline constexpr std::string_view kHelp =
    "Usage: siftone uniq [OPTION]... [INPUT [OUTPUT]]\n"
    "Filter adjacent matching lines from INPUT (or standard input),\n"
    "writing to OUTPUT (or standard output).\n"
    "\n"
    "With no options, matching lines are merged to the first occurrence.\n"
    "\n"
    "Mandatory arguments to long options are mandatory for short options too.\n"
    "  -c, --count           prefix lines by the number of occurrences\n"
    "  -d, --repeated        only print duplicate lines, one for each group\n"
    "  -D                    print all duplicate lines\n"
    "      --all-repeated[=METHOD]  like -D, but allow separating groups\n"
    "                                 with an empty line;\n"
    "                                 METHOD={none(default),prepend,separate}\n"
    "  -f, --skip-fields=N   avoid comparing the first N fields\n"
    "      --group[=METHOD]  show all items, separating groups with an empty line;\n"
    "                          METHOD={separate(default),prepend,append,both}\n"
    "  -i, --ignore-case     ignore differences in case when comparing\n"
    "  -s, --skip-chars=N    avoid comparing the first N characters\n"
    "  -u, --unique          only print unique lines\n"
    "  -z, --zero-terminated     line delimiter is NUL, not newline\n"
    "  -w, --check-chars=N   compare no more than N characters in lines\n"
    "      --help        display this help and exit\n"
    "      --version     output version information and exit\n"
    "\n"
    "A field is a run of blanks (usually spaces and/or TABs), then non-blank\n"
    "characters.  Fields are skipped before chars.\n"
    "\n"
    "Note: 'siftone uniq' does not detect repeated lines unless they are adjacent.\n"
    "You may want to sort the input first, or use 'sort -u' without 'uniq'.\n"
    "\n"
    "siftone uniq takes GNU uniq's command line and gives its output; the\n"
    "obsolete -N (skip N fields) and +N (skip N characters) are taken too.\n"
    "An OUTPUT that is the INPUT is refused, never emptied.  The first word\n"
    "must be exactly 'uniq'; a file named uniq is ./uniq.  See siftone(1).\n";

// Goes through answer() like the help, so it carries its own newline too, and a failed write of it
// gives the failure status.
inline constexpr std::string_view kVersion =
    "siftone uniq (SIFTONE) 1.0.0\n"
    "GNU uniq's command line, on SIFTONE's engine.\n";

// A whole line with its newline, unlike the texts that complain() finishes: the message of a
// refused command line is written to standard error unchanged.
inline constexpr std::string_view kTryHelp = "Try 'siftone uniq --help' for more information.\n";

inline constexpr std::string_view kGroupExclusive =
    "--group is mutually exclusive with -c/-d/-D/-u";
inline constexpr std::string_view kCountWithAll =
    "printing all duplicated lines and repeat counts is meaningless";
inline constexpr std::string_view kExtraOperand = "extra operand ";
inline constexpr std::string_view kInvalidOption = "invalid option -- ";
inline constexpr std::string_view kNeedsArgument = "option requires an argument -- ";

inline constexpr std::string_view kBadFields = ": invalid number of fields to skip";
inline constexpr std::string_view kBadSkipChars = ": invalid number of bytes to skip";
inline constexpr std::string_view kBadCheckChars = ": invalid number of bytes to compare";

inline constexpr std::string_view kValidArguments = "Valid arguments are:\n";

// The file steps.
inline constexpr std::string_view kWriteError = "write error";
// Shared by two endings of the pass: a FatalError whose cause is kOutOfStringSpace, and a
// std::bad_alloc.
inline constexpr std::string_view kMemoryExhausted = "memory exhausted";
// The trailing space is for quoted(), which puts quotes around every name: input `a` gives `error
// reading 'a'`. No system cause follows, and a directory given as the input ends with this text
// too.
inline constexpr std::string_view kErrorReading = "error reading ";
// Follows the input's name from shell_quoted(), which stays bare when the shell would read it so:
// `a.b: File already open (the input is the output)`.
inline constexpr std::string_view kSameFile = ": File already open (the input is the output)";

}  // namespace siftone::uniq::texts
