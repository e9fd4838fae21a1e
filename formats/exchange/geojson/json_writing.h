// JSON text as the GeoJSON writers write it.
#pragma once

#include <cstddef>
#include <string_view>

// Writes utf8 as a JSON string, quotes included, at out and returns the end:
// '"' and '\' escaped, the controls U+0000 to U+001F as \b \f \n \r \t or
// \u00XX, U+007F and the line and paragraph separators U+2028 and U+2029 as
// \u escapes (which some readers of JSON as script take for line ends); every
// other character as it is. utf8 must be valid UTF-8, and out must have room
// for JsonStringBound(utf8.size()) bytes, or for JsonStringSize(utf8).
char* WriteJsonString(char* out, std::string_view utf8);

// The most a string of size bytes can take, and what utf8 takes, quotes included.
constexpr std::size_t JsonStringBound(std::size_t size) { return 6 * size + 2; }
std::size_t JsonStringSize(std::string_view utf8);
