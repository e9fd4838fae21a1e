/*
 * Turns Windows-1252 bytes into XML text or attribute values, and offers a percent form for the
 * control bytes that XML 1.0 cannot hold. Two tables built at compile time give each byte's need,
 * and AppendEscaped walks the bytes by one of them. HoldsBytesXmlCannotCarry tells whether a text
 * would lose bytes that way; AppendPercentEscaped keeps them as digits, which PercentUnescaped
 * reads back.
 */
#include "formats/xml_writing.h"

#include <array>

#include "record/windows1252.h"

namespace {

// What a byte needs in element content or in an attribute value.
enum class ByteNeed : unsigned char {
  kNothing,    // written as it is
  kReference,  // written as an entity or character reference
  kHigh,       // 0x80 and above: two or three bytes of UTF-8
  kForbidden,  // no way to write it in XML 1.0: U+FFFD
};

// Tab, LF and CR are the only characters below 0x20 that XML 1.0 allows, even as a reference.
constexpr bool CannotCarry(unsigned byte) {
  return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
}

// A parser turns a bare CR into LF, and a bare tab or LF in an attribute into a space. Written as
// references they come back unchanged.
constexpr std::array<ByteNeed, 256> NeedsOf(bool attribute) {
  std::array<ByteNeed, 256> needs{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    if (byte >= 0x80) {
      needs[byte] = ByteNeed::kHigh;
    } else if (CannotCarry(byte)) {
      needs[byte] = ByteNeed::kForbidden;
    } else if (byte == '&' || byte == '<' || byte == '>' || byte == '"' || byte == '\r' ||
               (attribute && (byte == '\'' || byte == '\t' || byte == '\n'))) {
      needs[byte] = ByteNeed::kReference;
    }
  }
  return needs;
}

constexpr auto kTextNeeds = NeedsOf(false);
constexpr auto kAttributeNeeds = NeedsOf(true);

std::string_view ReferenceOf(char byte) {
  switch (byte) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&apos;";
    case '\t':
      return "&#9;";
    case '\n':
      return "&#10;";
    // Only bytes marked kReference get here, so what remains is CR. A byte newly marked in NeedsOf
    // needs its own case, or it would be written as a CR.
    default:
      return "&#13;";
  }
}

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

void AppendEscaped(std::string& out, std::string_view bytes,
                   const std::array<ByteNeed, 256>& needs) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    // Runs of bytes that need nothing, the common case, go in one append.
    std::size_t run = at;
    while (run < bytes.size() &&
           needs[static_cast<unsigned char>(bytes[run])] == ByteNeed::kNothing) {
      ++run;
    }
    out.append(bytes.substr(at, run - at));
    if (run == bytes.size()) return;
    const char byte = bytes[run];
    switch (needs[static_cast<unsigned char>(byte)]) {
      case ByteNeed::kReference:
        out.append(ReferenceOf(byte));
        break;
      case ByteNeed::kHigh:
        // The need is known per byte, so one byte is converted at a time: 0xE9 becomes C3 A9, 0x80
        // the three bytes E2 82 AC.
        AppendWindows1252AsUtf8(out, bytes.substr(run, 1));
        break;
      default:
        out.append(kReplacementCharacter);
        break;
    }
    at = run + 1;
  }
}

int HexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  return -1;
}

}  // namespace

void AppendXmlText(std::string& out, std::string_view bytes) {
  AppendEscaped(out, bytes, kTextNeeds);
}

void AppendXmlAttribute(std::string& out, std::string_view bytes) {
  AppendEscaped(out, bytes, kAttributeNeeds);
}

bool HoldsBytesXmlCannotCarry(std::string_view bytes) {
  for (const char byte : bytes) {
    if (kTextNeeds[static_cast<unsigned char>(byte)] == ByteNeed::kForbidden) return true;
  }
  return false;
}

// The percent sign is escaped too, so that one in the text is not taken for an escape: "5%"
// becomes "5%25" and byte 0x01 "%01". Bytes from 0x80 up stay as they are, so the result still
// needs AppendXmlText or AppendXmlAttribute.
void AppendPercentEscaped(std::string& out, std::string_view bytes) {
  constexpr char kHexDigits[] = "0123456789ABCDEF";
  for (const char byte : bytes) {
    const auto code = static_cast<unsigned char>(byte);
    if (byte == '%' || CannotCarry(code)) {
      out += '%';
      out += kHexDigits[code >> 4];
      out += kHexDigits[code & 0xF];
    } else {
      out += byte;
    }
  }
}

// A percent sign without two hex digits behind it stays as it is, as in "5%" or "%zz". So does
// "%00", which keeps its three characters and yields no NUL byte.
std::string PercentUnescaped(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '%' && at + 2 < text.size()) {
      const int high = HexValue(text[at + 1]);
      const int low = HexValue(text[at + 2]);
      if (high >= 0 && low >= 0 && (high | low) != 0) {
        bytes += static_cast<char>(high * 16 + low);
        // With the loop's own step this passes all three characters, so a decoded percent sign
        // starts no new escape: "%2541" gives "%41".
        at += 2;
        continue;
      }
    }
    bytes += text[at];
  }
  return bytes;
}
