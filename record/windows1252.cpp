/*
 * Converts text between Windows-1252 and UTF-8 one character at a time, with one table serving
 * both directions. Bytes go through the table to a code point and then to UTF-8 bytes. The way
 * back decodes a sequence and searches the same table for its byte. No state is kept between
 * calls; the decoder's caller holds the offset.
 */
#include "record/windows1252.h"

#include <cstdint>

namespace {

// Code points of the bytes 0x80 to 0x9F; every other byte is its own code point.
constexpr std::uint16_t kHighControlRange[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Three bytes are the longest form needed, as the callers' code points stay below 0x10000. Byte
// 0x80 maps to 0x20AC and comes out as E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

void AppendWindows1252AsUtf8(std::string& out, std::string_view bytes) {
  for (const char byte : bytes) {
    const auto code = static_cast<unsigned char>(byte);
    AppendUtf8(out, code >= 0x80 && code < 0xA0 ? kHighControlRange[code - 0x80] : code);
  }
}

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  AppendWindows1252AsUtf8(text, bytes);
  return text;
}

int Windows1252ByteOf(char32_t code_point) {
  if (code_point < 0x80 || (code_point >= 0xA0 && code_point <= 0xFF)) {
    return static_cast<int>(code_point);
  }
  // U+0081 is in the table and gives 0x81; U+0080 is not and gives -1.
  for (int i = 0; i < 32; ++i) {
    if (kHighControlRange[i] == code_point) return 0x80 + i;
  }
  return -1;
}

long DecodeUtf8(std::string_view text, std::size_t& offset) {
  // The caller must keep offset below text.size(), since this read is unchecked.
  const auto lead = static_cast<unsigned char>(text[offset]);
  int length = 0;
  std::uint32_t code_point = 0;
  std::uint32_t least = 0;  // the smallest value that needs this length: shorter forms are overlong
  if (lead < 0x80) {
    ++offset;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code_point = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code_point = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code_point = lead & 0x07, least = 0x10000;
  } else {
    ++offset;
    return -1;
  }
  if (text.size() - offset < static_cast<std::size_t>(length)) {
    ++offset;
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[offset + static_cast<std::size_t>(i)]);
    // Only the lead is consumed, so in E2 41 42 the letters A and B are still read.
    if (!IsContinuation(byte)) {
      ++offset;
      return -1;
    }
    code_point = (code_point << 6) | (byte & 0x3F);
  }
  // E0 80 80 yields 0, below 0x800, and ED A0 80 yields the surrogate 0xD800.
  if (code_point < least || code_point > 0x10FFFF ||
      (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    ++offset;
    return -1;
  }
  offset += static_cast<std::size_t>(length);
  return static_cast<long>(code_point);
}

bool IsMultibyteUtf8(std::string_view text) {
  bool multibyte = false;
  std::size_t at = 0;
  while (at < text.size()) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    if (DecodeUtf8(text, at) < 0) return false;
    multibyte = true;
  }
  // Still false for empty or pure ASCII text.
  return multibyte;
}
