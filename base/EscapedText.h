// Text of the file as listings and lists write it: every string, name and
// value keeps to its line and shows no invisible character. Control
// characters are escaped as Java source escapes them (\t \r \n \b \f, \0
// but before an octal digit, and \uXXXX for the other C0 and C1 controls),
// and so are the line and paragraph separators U+2028 and U+2029 and
// surrogates that stand alone.
// A backslash is written as \\ only where what follows would otherwise read
// as an escape (a backslash, an escape's letter, or an escaped character),
// and as itself everywhere else, so that a reader takes \n for a line feed
// and \\n for a backslash and an n, and a regular expression's \d stays \d.
// The bytes are the file's MUTF-8; what is not MUTF-8 is copied as it is.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

void AppendEscaped(std::string& out, std::string_view text);
std::string Escaped(std::string_view text);

} // namespace corvane
