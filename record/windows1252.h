// The 8-bit character set of the texts, decoded only for display.
#pragma once

#include <string>
#include <string_view>

// UTF-8 for Windows-1252 bytes; the five bytes the code page leaves undefined
// map to the C1 controls of the same number.
std::string Windows1252ToUtf8(std::string_view bytes);
