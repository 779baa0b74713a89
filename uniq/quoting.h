// How the uniq front door quotes a word from outside in its messages, as
// the GNU tools do under the C locale: always quoted with C escapes (an
// operand, an option's value), or quoted for the shell only where the
// shell would need it (a file name).
#pragma once

#include <string>
#include <string_view>

namespace siftone::uniq {

// 'word', with \' and \\ for a quote and a backslash, \a \b \f \n \r \t \v
// for those controls and \ooo for any other byte that is no printable
// ASCII: `extra operand 'a\'b'`.
std::string quoted(std::string_view word);

// The word as it stands when the shell would read it so (`a.b`, `x~`),
// else quoted so that the shell reads it back: "it's" in double quotes,
// 'a b' in single ones, a control byte or one that is no ASCII as $'\ooo'
// outside them: `'a'$'\n''b'`.
std::string shell_quoted(std::string_view word);

}  // namespace siftone::uniq
