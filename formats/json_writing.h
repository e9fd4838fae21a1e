// JSON text as the GeoJSON writers write it.
#pragma once

#include <string>
#include <string_view>

// Appends utf8 as a JSON string, quotes included: '"' and '\' escaped, the
// controls U+0000 to U+001F as \b \f \n \r \t or \u00XX, U+007F and the line
// and paragraph separators U+2028 and U+2029 as \u escapes (which some readers
// of JSON as script take for line ends); every other character as it is.
// utf8 must be valid UTF-8.
void AppendJsonString(std::string& out, std::string_view utf8);
