// Field ranges by the header's names: `--fields=email`, `/FIELDS last-first`,
// turned into field numbers once the header line is read.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "group/key_rule.h"
#include "setup/plan.h"

namespace siftone {

// The names of a header line's fields, as they stand (CSV names without
// their quotes).
std::vector<std::string> header_names(std::string_view header, const FieldSeparator& separator);

// Names the plan's named field ranges from the header line: a word that is
// a name is that field; otherwise a word "a-b" whose both sides are names
// (tried at each "-") is the range from a to b. Nothing when all are
// named; the refusal of the first word that names no field, or a field
// the header holds twice.
std::optional<Refusal> name_fields(RunPlan& plan, std::string_view header);

// The header line of the input file, read before the run without taking it
// from the input: the bytes up to the first line end of the text mode (a
// CR, an LF, a NUL; the first CR or LF when the data decide), a CR before
// an LF left out. Nothing when the input cannot be read so (a pipe).
std::optional<std::string> read_header_line(int fd, TextMode mode);

}  // namespace siftone
