// What the GPX and KML readers share: an XML document parsed a chunk at a
// time with libxml2's push parser, so that memory stays flat, and the rules
// that keep a hostile document harmless; the records as they are gathered and
// wait; and the step from UTF-8 element text to the record's 8-bit texts.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/exchange/exchange_text.h"
#include "formats/exchange/xml/xml_writing.h"
#include "formats/record_io.h"
#include "io/byte_stream.h"
#include "record/ascii_text.h"
#include "record/poi_record.h"

// An element's name: its namespace URI (empty for none) and its local name.
// The parser keeps one copy of each distinct name and URI and hands that over
// every time, so equal names come in the same characters (XmlNameMemory).
struct XmlName {
  std::string_view space;
  std::string_view local;
};

// An element's attributes as the parser hands them over: for each, five
// pointers (local name, prefix, namespace URI, start and end of the value; the
// value is not terminated). Valid during the StartElement call only.
class XmlAttributes {
 public:
  XmlAttributes(const unsigned char* const* tuples, int count) : tuples_(tuples), count_(count) {}
  // The value of the attribute without a namespace named local, if any.
  std::optional<std::string_view> Value(std::string_view local) const;

 private:
  const unsigned char* const* tuples_;
  int count_;
};

// What a reader does with the parts of a document, in document order.
class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void StartElement(const XmlName& name, const XmlAttributes& attributes) = 0;
  virtual void EndElement() = 0;
  // Text of the innermost open element, in one or more pieces.
  virtual void Text(std::string_view text) = 0;
};

// Never loaded or expanded: external entities and DTDs. Refused, ending the
// parse: any entity declaration (no entity can be expanded, so no expansion
// bomb); a reference to an entity that is not defined; elements nested deeper
// than kDeepestNesting (the open elements are the memory that grows with
// nesting); a start tag longer than kLongestStartTag bytes (the parser takes
// time by the square of its attributes); a namespace prefix that is not
// declared. The document is read as UTF-8 whatever its declaration says; bytes
// that are not UTF-8 become '?' and are told (Utf8Input).
//
// The parser cannot be paused and resumed, so it is fed a chunk at a time: a
// reader holds what one chunk yields, which kChunkSize bounds, or the length of
// a comment, CDATA section or processing instruction longer than that.
class XmlStream {
 public:
  static constexpr std::size_t kDeepestNesting = 10000;
  static constexpr std::ptrdiff_t kLongestStartTag = 256 * 1024;
  static constexpr std::size_t kNameBytes = 200 * 1000;
  static constexpr std::size_t kChunkSize = 64 * 1024;

  XmlStream(ByteReader& input, FormatNotes& notes, XmlHandler& handler);
  ~XmlStream();
  XmlStream(const XmlStream&) = delete;
  XmlStream& operator=(const XmlStream&) = delete;

  // Parses the next chunk of the document: true while more may follow, false
  // at the end of the document or a failure.
  bool Parse();
  // From within a handler's call: ends the parse with this failure, at the
  // position of what is being parsed.
  void Refuse(const std::string& text);

  // The line of what is being parsed, counted from 1.
  std::int64_t Line() const;
  const std::optional<FormatError>& Failure() const { return failure_; }

 private:
  struct Callbacks;
  void Feed(std::string_view chunk, bool last);
  void TellDeclaredEncoding(std::string_view start);
  void Fail(std::int64_t line, std::int64_t column, std::string text);

  FormatNotes& notes_;
  XmlHandler& handler_;
  Utf8Input utf8_;
  std::string_view unfed_;            // the rest of utf8_'s last piece
  std::string long_chunk_;            // pieces joined, for a parser waiting on much
  void* parser_;                      // xmlParserCtxtPtr, kept out of this header
  const void* last_space_ = nullptr;  // the namespace URI of the last element begun
  std::string_view last_space_name_;
  bool finished_ = false;
  bool saw_any_byte_ = false;
  std::optional<FormatError> failure_;
};

// Appends UTF-8 element text as 8-bit record text: a character Windows-1252
// cannot hold becomes '?' and is told with the line; U+FFFD is only counted
// in held_replacement_characters when that is given.
void AppendUtf8Text(std::string& field, std::string_view utf8, const XmlStream& stream,
                    FormatNotes& notes, std::int64_t* held_replacement_characters = nullptr);
// Tells and counts U+FFFD held back count times, once the text it was in is taken.
void TellHeldReplacementCharacters(FormatNotes& notes, std::int64_t line, std::int64_t count);

// A record's fields as a reader gathers them from one feature: each text as
// it arrives (in 8 bits: see AppendUtf8Text), then stored in the record at the end.
class GatheredRecord {
 public:
  // Where the characters of a text element go: the field's text, emptied and
  // marked as present (an empty header is a header).
  std::string* Capture(std::size_t field);
  // The same for an element of our namespace: a text, an escaped copy, x2 or
  // y2; nullptr for a name we do not know.
  std::string* CaptureOurs(std::string_view local);
  std::string& Text(std::size_t field) { return texts_[field]; }
  // Appends a piece of element text to target, one of the strings above or
  // another. U+FFFD in a text is told only when the text has no escaped copy:
  // our writer puts it where a control byte was.
  void Append(std::string* target, std::string_view utf8, const XmlStream& stream,
              FormatNotes& notes);
  bool Present(std::size_t field) const { return (present_ >> field) & 1u; }

  void Clear();
  // Stores the texts in record, a missing header as "Dynamic POI", and takes
  // X2 and Y2 when they were there.
  void StoreTexts(TPoiRecord& record, std::int64_t line, FormatNotes& notes);
  // Sets the coordinates of a point of the feature, with X2 and Y2 as stored
  // (PlacePoint).
  void PlaceAt(TPoiRecord& record, double x, double y) const;

 private:
  static constexpr std::size_t kFields = kExchangeFieldCount;
  std::string texts_[kFields];
  std::string escaped_[kFields];
  std::int64_t held_[kFields] = {};
  unsigned present_ = 0;
  unsigned escaped_present_ = 0;
  // poiconv:x2 and poiconv:y2 as read, and as numbers once stored.
  std::string second_x_text_, second_y_text_;
  bool second_x_present_ = false;
  bool second_y_present_ = false;
  std::optional<double> second_x_, second_y_;
};

// Records a reader has gathered and the pass has not taken yet, each with the
// line it ends on: those of one chunk of the document (XmlStream).
class RecordQueue {
 public:
  // A record to fill, at the end of the queue; it holds whatever it held before.
  TPoiRecord& Add(std::int64_t line);
  bool Empty() const { return count_ == 0; }
  // Hands the first record over into record, whose texts the queue keeps for reuse, and
  // returns its line.
  std::int64_t Take(TPoiRecord& record);

 private:
  std::vector<TPoiRecord> records_;  // a ring: count_ of them from first_ on
  std::vector<std::int64_t> lines_;
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};

// The index in kExchangeFields of a text field by its name, or of the field
// whose escaped copy an element such as "name-escaped" holds.
std::optional<std::size_t> XmlTextFieldNamed(std::string_view name);
std::optional<std::size_t> XmlEscapedFieldNamed(std::string_view name);

// Where an element's name belongs: the namespace of the document's root
// element, one of the extensions the readers know, or another.
enum class XmlSpace : unsigned char { kMain, kGarmin, kGoogle, kPoiconv, kOther };
XmlSpace SpaceOf(std::string_view uri, std::string_view main_uri);

// One row of a reader's table of the elements it knows: what a name means
// where the enclosing element is one of parents (a set of bits of Element).
template <typename Element>
struct XmlElementRow {
  XmlSpace space;
  std::string_view local;
  unsigned parents;
  Element element;
};

template <typename Element, std::size_t Rows>
Element LookUpElement(const XmlElementRow<Element> (&table)[Rows], XmlSpace space,
                      std::string_view local, Element parent, Element unknown) {
  for (const XmlElementRow<Element>& row : table) {
    if (((row.parents >> parent) & 1u) && row.space == space && row.local == local) {
      return row.element;
    }
  }
  return unknown;
}

// What a reader found element names to mean inside a parent, remembered by
// where the names' characters are (see XmlName): a name met again costs no
// comparison of text. A document uses few names; should it use many, the
// oldest meanings give way.
template <typename Element>
class XmlNameMemory {
 public:
  // What name means inside parent: remembered, or found by look_up() and remembered.
  template <typename LookUp>
  Element Recall(const XmlName& name, Element parent, LookUp look_up) {
    // The names lie close together, a few bytes apart: a multiplicative hash
    // spreads them over the slots.
    const std::uint64_t key = reinterpret_cast<std::uintptr_t>(name.local.data()) ^
                              (reinterpret_cast<std::uintptr_t>(name.space.data()) << 1) ^
                              (std::uint64_t{parent} << 48);
    const std::size_t home = (key * 0x9E3779B97F4A7C15ULL) >> (64 - kSlotBits);
    for (std::size_t probe = 0; probe < kProbes; ++probe) {
      Slot& slot = slots_[(home + probe) % slots_.size()];
      if (slot.local == name.local.data() && slot.space == name.space.data() &&
          slot.parent == parent) {
        return slot.element;
      }
      if (slot.local == nullptr)
        return (slot = {name.local.data(), name.space.data(), parent, look_up()}).element;
    }
    return (slots_[home] = {name.local.data(), name.space.data(), parent, look_up()}).element;
  }

 private:
  static constexpr int kSlotBits = 8;
  static constexpr std::size_t kProbes = 8;
  struct Slot {
    const char* local = nullptr;  // none: the slot is free
    const char* space = nullptr;
    Element parent{};
    Element element{};
  };
  std::array<Slot, std::size_t{1} << kSlotBits> slots_{};
};
