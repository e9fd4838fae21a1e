// ASCII letter case, for names that are compared the way users type them:
// kinds, extensions, XML data names, encodings. Other bytes compare as they are.
#pragma once

#include <algorithm>
#include <string_view>

inline char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // Names mostly come as written, so the plain comparison goes first.
  return a.size() == b.size() &&
         (a == b || std::equal(a.begin(), a.end(), b.begin(),
                               [](char x, char y) { return LowerAscii(x) == LowerAscii(y); }));
}
