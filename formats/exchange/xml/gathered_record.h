// The record a GPX or KML reader gathers from one feature: its texts as the
// elements bring them, in 8 bits, and the records that wait for the pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/exchange/exchange_fields.h"
#include "formats/exchange/xml/xml_stream.h"
#include "formats/record_io.h"
#include "record/poi_record.h"

// Appends UTF-8 element text as 8-bit record text: a character Windows-1252
// cannot hold becomes '?' and is told with the line, that of its element's
// start tag (where the parser stands as it hands text over depends on where
// its input was cut); U+FFFD is only counted in held_replacement_characters
// when that is given.
void AppendUtf8Text(std::string& field, std::string_view utf8, std::int64_t line,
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
  void Append(std::string* target, std::string_view utf8, std::int64_t line, FormatNotes& notes);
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
  std::string osm_text_;  // poiconv:osm as read
  bool osm_present_ = false;
};

// Records a reader has gathered and the pass has not taken yet, each with the
// line it ends on: those of one chunk of the document (XmlStream).
class RecordQueue {
 public:
  // A record to fill, at the end of the queue; it holds whatever it held before.
  TPoiRecord& Add(std::int64_t line);
  bool Empty() const { return count_ == 0; }
  std::size_t Size() const { return count_; }
  // The records from the from-th on were complete when the notes had logged
  // notes calls (FormatNotes::LoggedCount).
  void MarkNotes(std::size_t from, std::size_t notes);
  // Hands the first record over into record, whose texts the queue keeps for reuse, and
  // returns its line; notes, if given, is set to its mark.
  std::int64_t Take(TPoiRecord& record, std::size_t* notes = nullptr);

 private:
  std::vector<TPoiRecord> records_;  // a ring: count_ of them from first_ on
  std::vector<std::int64_t> lines_;
  std::vector<std::size_t> notes_;
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};

// The index in kExchangeFields of a text field by its name, or of the field
// whose escaped copy an element such as "name-escaped" holds.
std::optional<std::size_t> XmlTextFieldNamed(std::string_view name);
std::optional<std::size_t> XmlEscapedFieldNamed(std::string_view name);
