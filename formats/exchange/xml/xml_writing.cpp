/*
 * Turns a record's single-byte texts into XML, and percent-escaped copies back into bytes. Three
 * tables built at compile time say how a byte is written in element text, in an attribute and in
 * an escaped copy; one escaping loop serves them all. A control byte that XML cannot hold becomes
 * U+FFFD in the plain forms, so a mask of the fields holding such bytes is worked out per record,
 * and those fields are written a second time as escaped copies. The record writer settles
 * coordinates, notes and mask in that order, then hands them to WriteRecord.
 */
#include "formats/exchange/xml/xml_writing.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "formats/exchange/exchange_text.h"
#include "formats/exchange/osm_reference.h"
#include "record/windows1252.h"

namespace {

// What a byte needs in one of the forms the writers write.
enum class ByteNeed : unsigned char {
  kNothing,    // written as it is
  kReference,  // written as an entity or character reference
  kHigh,       // 0x80 and above: two or three bytes of UTF-8
  kForbidden,  // no way to write it in XML 1.0: U+FFFD
  kPercent,    // in an escaped copy: '%' and two hex digits
};

// Tab, line feed and carriage return are the only bytes below 0x20 that XML 1.0 admits, even as
// character references.
constexpr bool CannotCarry(unsigned byte) {
  return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
}

enum class Form { kText, kAttribute, kEscapedCopy };

// The order of the tests matters: kPercent comes before kForbidden, or an escaped copy would lose
// the very control bytes it is there to keep. Carriage return is a reference in each form, since a
// parser turns a bare one into a line feed; in attributes tab and line feed are too, since a
// parser would make them spaces.
constexpr std::array<ByteNeed, 256> NeedsOf(Form form) {
  std::array<ByteNeed, 256> needs{};
  const bool attribute = form == Form::kAttribute;
  for (unsigned byte = 0; byte < 256; ++byte) {
    if (byte >= 0x80) {
      needs[byte] = ByteNeed::kHigh;
    } else if (form == Form::kEscapedCopy && (byte == '%' || CannotCarry(byte))) {
      needs[byte] = ByteNeed::kPercent;
    } else if (CannotCarry(byte)) {
      needs[byte] = ByteNeed::kForbidden;
    } else if (byte == '&' || byte == '<' || byte == '>' || byte == '"' || byte == '\r' ||
               (attribute && (byte == '\'' || byte == '\t' || byte == '\n'))) {
      needs[byte] = ByteNeed::kReference;
    }
  }
  return needs;
}

constexpr auto kTextNeeds = NeedsOf(Form::kText);
constexpr auto kAttributeNeeds = NeedsOf(Form::kAttribute);
constexpr auto kEscapedCopyNeeds = NeedsOf(Form::kEscapedCopy);

// Called only for bytes marked kReference. The default stands for carriage return, so a byte newly
// marked in NeedsOf needs its own case here, or it is written as &#13;.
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
    default:
      return "&#13;";
  }
}

// The UTF-8 of each byte from 0x80 on: its length, then its bytes.
using HighUtf8 = std::array<std::array<char, 4>, 128>;
// For example 0x80, the euro sign, gives 3, E2, 82, AC, and 0xE9 gives 2, C3, A9 and an unused
// zero. It is filled when the program starts, not at compile time like the tables above.
const HighUtf8 kHighUtf8 = [] {
  HighUtf8 table{};
  for (int byte = 0x80; byte < 0x100; ++byte) {
    const std::string utf8 = Windows1252ToUtf8(std::string(1, static_cast<char>(byte)));
    table[byte - 0x80][0] = static_cast<char>(utf8.size());
    utf8.copy(&table[byte - 0x80][1], utf8.size());
  }
  return table;
}();

constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Writes the bytes in one form at at.
void Escape(char*& at, std::string_view bytes, const std::array<ByteNeed, 256>& needs) {
  for (const char byte : bytes) {
    const auto code = static_cast<unsigned char>(byte);
    const ByteNeed need = needs[code];
    if (need == ByteNeed::kNothing) {  // the common case, before the switch
      *at++ = byte;
      continue;
    }
    switch (need) {
      case ByteNeed::kNothing:
        *at++ = byte;
        break;
      case ByteNeed::kReference: {
        const std::string_view reference = ReferenceOf(byte);
        std::memcpy(at, reference.data(), reference.size());
        at += reference.size();
        break;
      }
      case ByteNeed::kHigh: {
        const auto& utf8 = kHighUtf8[code - 0x80];
        // Copies three bytes whatever the length, a fixed size being quicker; only the real length
        // is then stepped over, and the next byte's output covers the surplus. The room at at must
        // therefore hold three bytes even for a two-byte character.
        std::memcpy(at, &utf8[1], 3);
        at += utf8[0];
        break;
      }
      case ByteNeed::kForbidden:
        std::memcpy(at, kReplacementCharacter, 3);
        at += 3;
        break;
      case ByteNeed::kPercent:
        at[0] = '%';
        at[1] = kHexDigits[code >> 4];
        at[2] = kHexDigits[code & 0xF];
        at += 3;
        break;
    }
  }
}

// Takes both cases, though Escape writes capitals only; -1 marks a character that is no hex digit.
int HexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  return -1;
}

// Writes the bytes in one form, a slice at a time into the output's own buffer.
void WriteEscaped(ByteWriter& output, std::string_view bytes,
                  const std::array<ByteNeed, 256>& needs) {
  // Keeps each request for room within kRoomLimit, even if a whole slice grows to the most per
  // byte. The longest form written is six bytes, as in &quot;, so kMostPerByte must not be less. A
  // slice may end anywhere, since each input byte is a character of its own.
  constexpr std::size_t kSlice = ByteWriter::kRoomLimit / XmlOutput::kMostPerByte;
  while (!bytes.empty()) {
    const std::size_t size = std::min(bytes.size(), kSlice);
    char* const start = output.Room(size * XmlOutput::kMostPerByte);
    char* at = start;
    Escape(at, bytes.substr(0, size), needs);
    output.Advance(static_cast<std::size_t>(at - start));
    bytes.remove_prefix(size);
  }
}

}  // namespace

void XmlOutput::Text(std::string_view bytes) { WriteEscaped(output_, bytes, kTextNeeds); }

void XmlOutput::Attribute(std::string_view bytes) { WriteEscaped(output_, bytes, kAttributeNeeds); }

void XmlOutput::EscapedCopy(std::string_view bytes) {
  WriteEscaped(output_, bytes, kEscapedCopyNeeds);
}

// The number goes out without escaping.
void XmlOutput::Coordinate(double value) {
  std::array<char, 32> buffer;
  output_.Write(ShortestNumber(value, buffer));
}

bool HoldsBytesXmlCannotCarry(std::string_view bytes) {
  std::size_t at = 0;
  // Eight bytes at a time: the high bit of each byte below 0x20 is set in
  // below, and no other (a byte from 0x80 on has its own high bit cleared by
  // ~word). Only tab, LF and CR among those can be carried.
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + at, sizeof word);
    // A byte 0x01 less 0x20 gives 0xE1, whose high bit stays set; 'A' gives 0x21 and is not
    // flagged. A flagged word is only a candidate, as a line feed flags it too, so its bytes are
    // checked one by one.
    const std::uint64_t below = (word - 0x2020202020202020ULL) & ~word & 0x8080808080808080ULL;
    if (below == 0) continue;
    for (std::size_t i = at; i < at + 8; ++i) {
      if (CannotCarry(static_cast<unsigned char>(bytes[i]))) return true;
    }
  }
  for (; at < bytes.size(); ++at) {
    if (CannotCarry(static_cast<unsigned char>(bytes[at]))) return true;
  }
  return false;
}

// Bit n of the result stands for kExchangeFields[n], so a control byte in field 2 alone gives 4.
// The mask is an unsigned, which bounds the number of fields to its bits.
unsigned TextsNeedingEscapedCopies(const TPoiRecord& record) {
  unsigned escaped = 0;
  for (unsigned field = 0; field < kExchangeFieldCount; ++field) {
    if (HoldsBytesXmlCannotCarry(record.*kExchangeFields[field].member)) escaped |= 1u << field;
  }
  return escaped;
}

// Undoes the percent form of EscapedCopy once the XML references are resolved: "50%25%01" becomes
// "50%" and the byte 0x01. Escaping '%' itself is what keeps a literal "%01" in a text apart from
// an escaped byte.
std::string PercentUnescaped(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '%' && at + 2 < text.size()) {
      const int high = HexValue(text[at + 1]);
      const int low = HexValue(text[at + 2]);
      // A '%' without two hex digits after it stays as it is, and so does "%00": no zero byte is
      // ever produced from an escape.
      if (high >= 0 && low >= 0 && (high | low) != 0) {
        bytes += static_cast<char>(high * 16 + low);
        at += 2;
        continue;
      }
    }
    bytes += text[at];
  }
  return bytes;
}

// The conditions mirror what WriteOurElements writes; an element added there needs its test here
// too. The same coordinates and mask must go to both.
bool HasOurElements(const TPoiRecord& record, const WrittenCoordinates& coordinates,
                    unsigned escaped) {
  return record.Header != kDynamicPoiHeader || !record.Text7.empty() || !record.Text9.empty() ||
         coordinates.with_x2 || coordinates.with_y2 || escaped != 0 || record.Osm.type != 0;
}

void WriteOurElements(XmlOutput& xml, const TPoiRecord& record,
                      const WrittenCoordinates& coordinates, unsigned escaped) {
  if (record.Header != kDynamicPoiHeader) {
    xml.Literal("<poiconv:header>");
    xml.Text(record.Header);
    xml.Literal("</poiconv:header>");
  }
  TextElement(xml, "<poiconv:text7>", record.Text7, "</poiconv:text7>");
  TextElement(xml, "<poiconv:text9>", record.Text9, "</poiconv:text9>");
  if (coordinates.with_x2) {
    xml.Literal("<poiconv:x2>");
    xml.Coordinate(coordinates.x2);
    xml.Literal("</poiconv:x2>");
  }
  if (coordinates.with_y2) {
    xml.Literal("<poiconv:y2>");
    xml.Coordinate(coordinates.y2);
    xml.Literal("</poiconv:y2>");
  }
  if (record.Osm.type != 0) {
    xml.Literal("<poiconv:osm>");
    xml.Bytes(OsmReferenceText(record.Osm));
    xml.Literal("</poiconv:osm>");
  }
  // The mask is shifted down as field counts up, so the loop ends after the highest set bit: 5
  // writes fields 0 and 2 and skips 1. The suffix on the element's name tells the copy from the
  // plain text.
  for (unsigned field = 0; escaped != 0; ++field, escaped >>= 1) {
    if ((escaped & 1u) == 0) continue;
    const std::string_view name = kExchangeFields[field].ours;
    xml.Literal("<poiconv:");
    xml.Bytes(name);
    xml.Bytes(kEscapedSuffix);
    xml.Literal(">");
    xml.EscapedCopy(record.*kExchangeFields[field].member);
    xml.Literal("</poiconv:");
    xml.Bytes(name);
    xml.Bytes(kEscapedSuffix);
    xml.Literal(">");
  }
}

// The count goes up first, so the notes carry this record's own number. Take is called once and
// its result shared, so that the coordinates told in the notes are those passed on to be written.
void XmlRecordWriter::Write(const TPoiRecord& record) {
  ++records_;
  const WrittenCoordinates coordinates = coordinates_.Take(record);
  TellWrittenCoordinates(notes_, records_, record, coordinates, choices_);
  WriteRecord(record, coordinates, TextsNeedingEscapedCopies(record));
}
