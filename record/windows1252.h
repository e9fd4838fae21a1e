// The 8-bit character set of the texts, and its conversion to and from UTF-8
// for the kinds and the terminals that speak UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 for Windows-1252 bytes; the five bytes the code page leaves undefined
// map to the C1 controls of the same number.
std::string Windows1252ToUtf8(std::string_view bytes);
void AppendWindows1252AsUtf8(std::string& out, std::string_view bytes);

// Something in UTF-8 text that Windows-1252 cannot hold as it is.
struct Utf8Problem {
  enum Kind { kUnmappable, kInvalid } kind;
  std::size_t offset;   // of the character or bad byte in the text given
  char32_t code_point;  // kUnmappable: the character
};

// Windows-1252 bytes for UTF-8 text: the inverse of Windows1252ToUtf8. A
// character the code page has no byte for becomes '?', and so does each byte
// of an invalid sequence; problem (when given) is told of each.
template <typename OnProblem>
void AppendUtf8AsWindows1252(std::string& out, std::string_view text, OnProblem&& problem);

// The Windows-1252 byte of a code point, or -1 when it has none.
int Windows1252ByteOf(char32_t code_point);

// The next character of UTF-8 text at offset, which is advanced past it; -1
// for an invalid sequence, of which one byte is consumed. Overlong forms,
// surrogates and values beyond U+10FFFF are invalid.
long DecodeUtf8(std::string_view text, std::size_t& offset);

// Whether text holds a byte above 0x7F and is valid UTF-8 throughout.
bool IsMultibyteUtf8(std::string_view text);

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

template <typename OnProblem>
void AppendUtf8AsWindows1252(std::string& out, std::string_view text, OnProblem&& problem) {
  std::size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      out += static_cast<char>(byte);
      ++at;
      continue;
    }
    const std::size_t start = at;
    const long code_point = DecodeUtf8(text, at);
    if (code_point < 0) {
      out += '?';
      problem(Utf8Problem{Utf8Problem::kInvalid, start, 0});
      continue;
    }
    const int mapped = Windows1252ByteOf(static_cast<char32_t>(code_point));
    if (mapped < 0) {
      out += '?';
      problem(Utf8Problem{Utf8Problem::kUnmappable, start, static_cast<char32_t>(code_point)});
      continue;
    }
    out += static_cast<char>(mapped);
  }
}
