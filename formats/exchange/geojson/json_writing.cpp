#include "formats/exchange/geojson/json_writing.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// What each byte becomes inside a JSON string: 0 for itself, 'u' for a \u00XX
// escape, 'L' for a lead byte to look at more closely, else the letter after
// the backslash.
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
  escapes[0xE2] = 'L';  // the lead byte of U+2028 and U+2029
  return escapes;
}();

constexpr char kHexDigits[] = "0123456789abcdef";

// Whether any of the eight bytes of word is one that kEscapes does not pass:
// below 0x20, '"', '\', 0x7F or 0xE2. Bit tricks on eight bytes at once.
bool AnyToEscape(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  const auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  const std::uint64_t below_space = (word - 0x20 * kOnes) & ~word & kHighs;
  return below_space | has_zero(word ^ ('"' * kOnes)) | has_zero(word ^ ('\\' * kOnes)) |
         has_zero(word ^ (0x7F * kOnes)) | has_zero(word ^ (0xE2 * kOnes));
}

// Whether the bytes at at are U+2028 or U+2029 (E2 80 A8, E2 80 A9).
bool IsLineSeparator(std::string_view utf8, std::size_t at) {
  return at + 2 < utf8.size() && utf8[at + 1] == '\x80' &&
         (utf8[at + 2] == '\xA8' || utf8[at + 2] == '\xA9');
}

char* WriteUnicodeEscape(char* out, unsigned code) {
  const char escape[] = {'\\',
                         'u',
                         kHexDigits[(code >> 12) & 0xF],
                         kHexDigits[(code >> 8) & 0xF],
                         kHexDigits[(code >> 4) & 0xF],
                         kHexDigits[code & 0xF]};
  std::memcpy(out, escape, sizeof escape);
  return out + sizeof escape;
}

}  // namespace

char* WriteJsonString(char* out, std::string_view utf8) {
  *out++ = '"';
  std::size_t at = 0;
  while (at < utf8.size()) {
    // Runs that need no escape, the common case, go eight bytes at a time.
    std::uint64_t word;
    if (at + 8 <= utf8.size() && (std::memcpy(&word, utf8.data() + at, 8), !AnyToEscape(word))) {
      std::memcpy(out, &word, 8);
      out += 8;
      at += 8;
      continue;
    }
    const auto byte = static_cast<unsigned char>(utf8[at]);
    const char escape = kEscapes[byte];
    if (escape == 0 || (escape == 'L' && !IsLineSeparator(utf8, at))) {
      *out++ = static_cast<char>(byte);
      ++at;
    } else if (escape == 'L') {
      out = WriteUnicodeEscape(out, utf8[at + 2] == '\xA8' ? 0x2028 : 0x2029);
      at += 3;
    } else if (escape == 'u') {
      out = WriteUnicodeEscape(out, byte);
      ++at;
    } else {
      *out++ = '\\';
      *out++ = escape;
      ++at;
    }
  }
  *out++ = '"';
  return out;
}

std::size_t JsonStringSize(std::string_view utf8) {
  std::size_t size = 2;
  for (std::size_t at = 0; at < utf8.size(); ++at) {
    const char escape = kEscapes[static_cast<unsigned char>(utf8[at])];
    if (escape == 0 || (escape == 'L' && !IsLineSeparator(utf8, at))) {
      size += 1;
    } else if (escape == 'L') {
      size += 6;
      at += 2;
    } else {
      size += escape == 'u' ? 6 : 2;
    }
  }
  return size;
}
