// The console texts of the set-up, byte for byte: the messages of the
// option interpreter, the ranges and the file set-up, the overwrite prompt
// and the pager stop. The help pages are in setup/help.cc, the search
// expression's messages in search/. A word or name that the user gave is
// an outside piece of its message.
#pragma once

#include <string>
#include <string_view>

#include "base/message.h"

namespace siftone::texts {

// Option interpreter.
inline constexpr std::string_view kInvalidGroup = "Invalid /GROUP=n parameter";
inline constexpr std::string_view kInvalidHeader = "Invalid /HEADER=n parameter";
inline constexpr std::string_view kInvalidThreads = "Invalid /THREADS=n parameter";
inline constexpr std::string_view kInvalidMemory = "Invalid /MEMORY=n parameter";
inline Message unexpected_parameter(std::string_view word) {
  return Message("Unexpected parameter \"").outside(word).own("\"");
}
inline Message unknown_option(std::string_view word) {
  return Message("Unknown option \"").outside(word).own("\"");
}
inline Message option_takes_no_value(std::string_view word) {
  return Message("Option takes no value: \"").outside(word).own("\"");
}
// The /DEBUG line of a slot: "Parm n", padded to 14 columns, then the word.
inline Message parm_line(int slot_number, std::string_view word) {
  std::string parm = "Parm " + std::to_string(slot_number) + " ";
  if (parm.size() < 14) parm.append(14 - parm.size(), ' ');
  return Message(parm).outside(word);
}

// Ranges.
inline Message number_too_large(std::string_view word) {
  return Message("Number too large: \"").outside(word).own("\"");
}
inline constexpr std::string_view kMissingColumn1 = "Missing column_1 specification";
inline constexpr std::string_view kMissingColumn2 = "Missing column_2 specification";
inline constexpr std::string_view kEndColumnBelowFirst = "End column has to be smaller than first";
inline constexpr std::string_view kMissingLine1 = "Missing line_1 specification";
inline constexpr std::string_view kMissingLine2 = "Missing line_2 specification";
inline std::string line_below_first(std::string_view first, std::string_view last) {
  return "Line " + std::string(first) + " has to be smaller than " + std::string(last);
}
inline constexpr std::string_view kMissingField1 = "Missing first field of the field range";
inline constexpr std::string_view kMissingField2 = "Missing last field or count of the field range";
inline constexpr std::string_view kEndFieldBelowFirst = "End field has to be smaller than first";
inline constexpr std::string_view kFieldEcho = "Field range(s):  ";   // first " to " last
inline constexpr std::string_view kToLastField = "  last";            // `f-`: to the last field
inline constexpr std::string_view kColumnEcho = "Column range(s): ";  // first " to " last
inline constexpr std::string_view kLineEcho = "Line range(s):   ";    // first " to " last
inline constexpr std::string_view kRangeTo = " to ";

// File set-up.
inline constexpr std::string_view kNotEnoughParameters = "Did not specify enough parameters.";
inline constexpr std::string_view kInputEcho = "Input file name:  ";
inline constexpr std::string_view kInputNotFound = "Input data file not found";
inline constexpr std::string_view kOutputEcho = "Output file name: ";
inline constexpr std::string_view kOutputExistsRefused =
    "Output file already exists.  Specify /OVERWRITE next time";
inline Message output_exists(std::string_view name) {
  return Message("Output file ").outside(name).own(" already exists.");
}
inline constexpr std::string_view kOverwriteQuestion = "Overwrite, Append to, or Quit (O,A,Q)? ";
inline constexpr std::string_view kFileAlreadyOpen = "File already open";

// The lines on standard error, after "siftone: ", one for each message
// above: the message's meaning in the form Linux tools use. A line about
// a file starts with its name as given.
inline constexpr std::string_view kTryHelp = "; try 'siftone --help'";
inline Message unexpected_parameter_line(std::string_view word) {
  return Message("unexpected parameter \"").outside(word).own("\"").own(kTryHelp);
}
// uniq's options typed by habit: what does the job here. Every hint that
// names uniq stands in this table and the two warnings below.
struct UniqHabit {
  std::string_view option;  // as uniq takes it
  std::string_view here;    // what does its job here
};
inline constexpr UniqHabit kUniqHabits[] = {
    {"-d", "--min=2, or siftone uniq -d"},
    {"-u", "--max=1, or siftone uniq -u"},
    {"-D", "--all --min=2, or siftone uniq -D"},
    {"-z", "--zero, or siftone uniq -z"},
    {"-f", "near --fields N+1- --separator=BLANK, or siftone uniq -f"},
    {"-s", "siftone uniq -s (a column range here cannot be left open)"},
    {"-w", "--columns 1-N, or siftone uniq -w"},
};
// A word typed with a leading "-" that is no switch, as typed: uniq's
// option with what does its job, or, in the place of a file name, the two
// ways to name a file that begins with "-".
inline Message unexpected_dashed_word_line(std::string_view typed, bool file_position) {
  for (const UniqHabit& habit : kUniqHabits) {
    if (typed == habit.option) {
      return Message("unexpected parameter \"")
          .outside(typed)
          .own("\" (uniq's ")
          .own(habit.option)
          .own(" is ")
          .own(habit.here)
          .own(")");
    }
  }
  Message line = Message("unexpected parameter \"").outside(typed).own("\"");
  if (file_position)
    line.own("; a file name that begins with '-' is written ./")
        .outside(typed)
        .own(", or after --");
  return line.own(kTryHelp);
}
// The warnings of a run in which a short DOS form that uniq users type did
// nothing, on standard error after the console's last line.
inline constexpr std::string_view kDashCWarning =
    "siftone: warning: -c is /C (the column ranges used unchecked) and does nothing without "
    "column ranges; uniq's -c is --count, or siftone uniq -c\n";
inline constexpr std::string_view kDashIWarning =
    "siftone: warning: -i and --ignore-case are /I (the search ignores letter case) and do "
    "nothing without /IN; uniq's -i is --ignore-key-case, or siftone uniq -i\n";
inline Message all_repeated_method_line(std::string_view word) {
  return Message()
      .outside(word)
      .own(": --all-repeated takes none, prepend or separate")
      .own(kTryHelp);
}
inline Message unknown_option_line(std::string_view word) {
  return Message("unknown option \"").outside(word).own("\"").own(kTryHelp);
}
inline Message option_takes_no_value_line(std::string_view word) {
  return Message("option \"").outside(word).own("\" takes no value").own(kTryHelp);
}
inline Message invalid_group_line(std::string_view word) {
  return Message("invalid group size \"")
      .outside(word)
      .own("\": /GROUP=n needs a number n of at least 1")
      .own(kTryHelp);
}
inline Message invalid_run_size_line(std::string_view word, std::string_view form) {
  return Message("invalid run size \"")
      .outside(word)
      .own("\": ")
      .own(form)
      .own(" needs a number k of at least 1")
      .own(kTryHelp);
}
inline Message invalid_header_line(std::string_view word) {
  return Message("invalid header \"")
      .outside(word)
      .own("\": /HEADER=n needs a number n of lines, 0 or more")
      .own(kTryHelp);
}
inline Message invalid_threads_line(std::string_view word) {
  return Message("invalid thread count \"")
      .outside(word)
      .own("\": /THREADS=n needs a number n of at least 1")
      .own(kTryHelp);
}
inline Message invalid_memory_line(std::string_view word) {
  return Message("invalid memory limit \"")
      .outside(word)
      .own(
          "\": /MEMORY=n needs a number n of MiB (or of KiB, MiB, GiB after K, M, G), 0 for "
          "no limit")
      .own(kTryHelp);
}
inline Message invalid_separator_line(std::string_view value) {
  return Message("invalid field separator \"")
      .outside(value)
      .own(
          "\": /SEP=c takes TAB, BLANK, CSV, CSV and a separator, or one character other "
          "than a letter, a digit, a quote or a parenthesis")
      .own(kTryHelp);
}
inline Message run_switches_line(const Message& message) { return Message(message).own(kTryHelp); }
inline Message number_too_large_line(std::string_view word) {
  return Message("number too large: \"")
      .outside(word)
      .own("\" (the largest is 2147483647)")
      .own(kTryHelp);
}
inline Message range_line(std::string_view what) { return Message(what).own(kTryHelp); }
inline constexpr std::string_view kMissingColumn1Line = "a column range has no first column";
inline constexpr std::string_view kMissingColumn2Line =
    "a column range has no last column and no count";
inline constexpr std::string_view kEndColumnBelowFirstLine =
    "a column range ends before its first column";
inline constexpr std::string_view kMissingField1Line = "a field range has no first field";
// Field ranges by name (setup/field_names.h).
inline constexpr std::string_view kFieldNamesNeedHeader =
    "Field names need /HEADER=n: the first line holds the names";
inline constexpr std::string_view kFieldNamesNeedHeaderLine =
    "a field range names its fields, and there is no header line (/HEADER=1) to name them";
inline constexpr std::string_view kFieldNamesNeedFile =
    "Field names need an input file: its header is read before the output is emptied";
inline constexpr std::string_view kFieldNamesNeedFileLine =
    "field names are read from the header of an input file, and the input is a pipe";
// A name the header does not hold, or holds twice; `names` lists the
// header's names.
inline Message field_name_unknown(std::string_view word, std::string_view names) {
  return Message("Field name \"").outside(word).own("\" is not in the header: ").outside(names);
}
inline Message field_name_twice(std::string_view word, std::string_view names) {
  return Message("Field name \"")
      .outside(word)
      .own("\" stands twice in the header: ")
      .outside(names);
}
inline Message field_name_unknown_line(std::string_view word, std::string_view names) {
  return Message("field name \"")
      .outside(word)
      .own("\" is not in the header, which names: ")
      .outside(names)
      .own(kTryHelp);
}
inline Message field_name_twice_line(std::string_view word, std::string_view names) {
  return Message("field name \"")
      .outside(word)
      .own("\" stands twice in the header, which names: ")
      .outside(names)
      .own(kTryHelp);
}
inline constexpr std::string_view kMissingField2Line =
    "a field range has no last field and no count";
inline constexpr std::string_view kEndFieldBelowFirstLine =
    "a field range ends before its first field";
inline constexpr std::string_view kMissingLine1Line = "a line range has no first line";
inline constexpr std::string_view kMissingLine2Line = "a line range has no last line and no count";
inline std::string line_below_first_line(std::string_view first, std::string_view last) {
  return "the line range " + std::string(first) + " to " + std::string(last) +
         " ends before its first line";
}
inline Message search_error_line(const Message& message) {
  return Message("search expression: ").append(message).own(kTryHelp);
}
inline Message not_enough_parameters_line() {
  return Message("an input file and an output file must be named").own(kTryHelp);
}
// The input cannot be read: its name and the system's cause.
inline Message file_line(std::string_view name, std::string_view cause) {
  return Message().outside(name).own(": ").own(cause);
}
inline Message output_exists_refused_line(std::string_view name) {
  return Message().outside(name).own(
      ": output file already exists; give /OVERWRITE (--overwrite) or /APPEND (--append)");
}
inline Message no_answer_line(std::string_view name) {
  return Message().outside(name).own(
      ": output file already exists, and no key came to answer the question");
}

// The pager stop.
inline constexpr std::string_view kMore = "-- more --";
inline constexpr std::string_view kPressAnyKey = " -- press any key, Esc to abort";
inline constexpr std::string_view kEscapeMessage = "Escape pressed.  Aborting...";

}  // namespace siftone::texts
