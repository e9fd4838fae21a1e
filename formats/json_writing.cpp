#include "formats/json_writing.h"

#include <array>

namespace {

// What each byte becomes inside a JSON string: 0 for itself, 'u' for a \u00XX
// escape, else the letter after the backslash.
constexpr std::array<char, 256> kEscapes = [] {
  std::array<char, 256> escapes{};
  for (int byte = 0; byte < 0x20; ++byte) escapes[byte] = 'u';
  escapes['\b'] = 'b';
  escapes['\f'] = 'f';
  escapes['\n'] = 'n';
  escapes['\r'] = 'r';
  escapes['\t'] = 't';
  escapes['"'] = '"';
  escapes['\\'] = '\\';
  escapes[0x7F] = 'u';
  escapes[0xE2] = 'L';  // the lead byte of U+2028 and U+2029: looked at more closely
  return escapes;
}();

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendUnicodeEscape(std::string& out, unsigned code) {
  const char escape[] = {'\\',
                         'u',
                         kHexDigits[(code >> 12) & 0xF],
                         kHexDigits[(code >> 8) & 0xF],
                         kHexDigits[(code >> 4) & 0xF],
                         kHexDigits[code & 0xF]};
  out.append(escape, sizeof escape);
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view utf8) {
  out += '"';
  std::size_t run = 0;  // start of the bytes not yet appended
  for (std::size_t at = 0; at < utf8.size(); ++at) {
    const auto byte = static_cast<unsigned char>(utf8[at]);
    const char escape = kEscapes[byte];
    if (escape == 0) continue;
    if (escape == 'L') {
      // E2 80 A8 and E2 80 A9 are U+2028 and U+2029.
      if (utf8.substr(at, 2) != "\xE2\x80" || at + 2 >= utf8.size() ||
          (utf8[at + 2] != '\xA8' && utf8[at + 2] != '\xA9')) {
        continue;
      }
      out.append(utf8.substr(run, at - run));
      AppendUnicodeEscape(out, utf8[at + 2] == '\xA8' ? 0x2028 : 0x2029);
      at += 2;
      run = at + 1;
      continue;
    }
    out.append(utf8.substr(run, at - run));
    if (escape == 'u') {
      AppendUnicodeEscape(out, byte);
    } else {
      out += '\\';
      out += escape;
    }
    run = at + 1;
  }
  out.append(utf8.substr(run));
  out += '"';
}
