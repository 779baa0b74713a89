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
inline Message unexpected_parameter(std::string_view word) {
  return Message("Unexpected parameter \"").outside(word).own("\"");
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
inline constexpr std::string_view kMissingField1 = "Missing field_1 specification";
inline constexpr std::string_view kMissingField2 = "Missing field_2 specification";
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

// The pager stop.
inline constexpr std::string_view kMore = "-- more --";
inline constexpr std::string_view kPressAnyKey = " -- press any key, Esc to abort";
inline constexpr std::string_view kEscapeMessage = "Escape pressed.  Aborting...";

}  // namespace siftone::texts
