/*
 * Gathers the texts of one XML feature in reused buffers, moves them into a record, and queues
 * records in a ring until they are taken. CaptureOurs or Capture picks the buffer that Append
 * fills. StoreTexts must run before PlaceAt, since it parses the second coordinates that PlaceAt
 * passes on, and Clear empties the buffers between features.
 */
#include "formats/exchange/xml/gathered_record.h"

#include <algorithm>
#include <functional>

#include "formats/exchange/exchange_coordinates.h"
#include "formats/exchange/exchange_text.h"
#include "formats/exchange/osm_reference.h"
#include "formats/exchange/xml/xml_writing.h"
#include "record/windows1252.h"

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

}  // namespace

// With a null counter every problem is told at once. Otherwise U+FFFD is only counted, because an
// escaped copy arriving later may replace the text and make the note needless.
void AppendUtf8Text(std::string& field, std::string_view utf8, std::int64_t line,
                    FormatNotes& notes, std::int64_t* held_replacement_characters) {
  AppendUtf8AsRecordText(field, utf8, [&](const Utf8Problem& problem) {
    if (held_replacement_characters != nullptr && problem.kind == Utf8Problem::kUnmappable &&
        problem.code_point == kReplacementCharacter) {
      ++*held_replacement_characters;
    } else {
      notes.Replaced(line, DescribeUtf8Problem(problem));
    }
  });
}

// Gives one note for each character held back, all with the line passed in, as the places where
// they stood were not kept.
void TellHeldReplacementCharacters(FormatNotes& notes, std::int64_t line, std::int64_t count) {
  for (std::int64_t held = 0; held < count; ++held) {
    notes.Replaced(line, DescribeUtf8Problem({Utf8Problem::kUnmappable, 0, kReplacementCharacter}));
  }
}

std::optional<std::size_t> XmlTextFieldNamed(std::string_view name) {
  for (std::size_t i = 0; i < kExchangeFieldCount; ++i) {
    if (kExchangeFields[i].ours == name) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> XmlEscapedFieldNamed(std::string_view name) {
  if (!name.ends_with(kEscapedSuffix)) return std::nullopt;
  return XmlTextFieldNamed(name.substr(0, name.size() - kEscapedSuffix.size()));
}

std::string* GatheredRecord::Capture(std::size_t field) {
  // The bit is set when the element is met, so one without text still counts as present. A
  // repeated element starts again from empty, and the last one wins.
  present_ |= 1u << field;
  texts_[field].clear();
  return &texts_[field];
}

std::string* GatheredRecord::CaptureOurs(std::string_view local) {
  if (const auto field = XmlTextFieldNamed(local)) return Capture(*field);
  if (const auto field = XmlEscapedFieldNamed(local)) {
    escaped_present_ |= 1u << *field;
    escaped_[*field].clear();
    return &escaped_[*field];
  }
  if (local == kOurOsm) {
    osm_present_ = true;
    osm_text_.clear();
    return &osm_text_;
  }
  if (local == kOurX2 || local == kOurY2) {
    const bool x = local == kOurX2;
    (x ? second_x_present_ : second_y_present_) = true;
    std::string& text = x ? second_x_text_ : second_y_text_;
    text.clear();
    return &text;
  }
  return nullptr;
}

// The target must not be null, which CaptureOurs returns for a name it does not know. It may lie
// outside texts_, and std::less orders such unrelated pointers where a plain < promises no result;
// the index into held_ is taken only for a target inside the array.
void GatheredRecord::Append(std::string* target, std::string_view utf8, std::int64_t line,
                            FormatNotes& notes) {
  // U+FFFD is counted for the texts only, not their escaped copies.
  const bool text = std::less_equal<>()(texts_, target) && std::less<>()(target, texts_ + kFields);
  AppendUtf8Text(*target, utf8, line, notes, text ? &held_[target - texts_] : nullptr);
}

void GatheredRecord::Clear() {
  for (std::int64_t& held : held_) held = 0;
  for (std::string& text : texts_) text.clear();
  for (std::string& text : escaped_) text.clear();
  present_ = escaped_present_ = 0;
  second_x_text_.clear();
  second_y_text_.clear();
  second_x_present_ = second_y_present_ = false;
  osm_text_.clear();
  osm_present_ = false;
  second_x_.reset();
  second_y_.reset();
}

// Every text field of the record is overwritten, so a reused record keeps none of its old texts: a
// field that was not captured since Clear becomes empty.
void GatheredRecord::StoreTexts(TPoiRecord& record, std::int64_t line, FormatNotes& notes) {
  for (std::size_t i = 0; i < kFields; ++i) {
    std::string& field = record.*kExchangeFields[i].member;
    // The escaped copy wins over the plain text, and the replacement characters counted for the
    // plain text then go untold.
    if ((escaped_present_ >> i) & 1u) {
      field = PercentUnescaped(escaped_[i]);
    } else {
      if (held_[i] != 0) TellHeldReplacementCharacters(notes, line, held_[i]);
      // The record's old text, emptied, is kept for the next feature.
      field.swap(texts_[i]);
    }
  }
  // Only a header that was absent in both forms gets the default; one that was present but empty
  // stays empty.
  if (!Present(kHeaderText) && !((escaped_present_ >> kHeaderText) & 1u)) {
    record.Header.assign(kDynamicPoiHeader);
  }
  // An absent coordinate gives no value silently, while one that is present but no number gives no
  // value and a note.
  auto second = [&](bool present, const std::string& text, std::string_view name, char first) {
    std::optional<double> value;
    if (present) value = ParseDecimal(text);
    if (present && !value) {
      notes.Tell(line, BadSecondCoordinateText("poiconv:" + std::string(name),
                                               Windows1252ToUtf8(text), first == 'X'));
    }
    return value;
  };
  // Reset first, so that a reused record does not keep the reference of an earlier feature when
  // this one has none or a bad one.
  record.Osm = {};
  if (osm_present_) {
    if (const std::optional<OsmReference> osm = ParseOsmReference(osm_text_)) {
      record.Osm = *osm;
    } else {
      notes.Tell(line, "poiconv:osm \"" + Windows1252ToUtf8(osm_text_) +
                           "\" is no OpenStreetMap object such as node/123; left out");
    }
  }
  // Kept in the object rather than the record, so that PlaceAt can give the same second pair to
  // several points of one feature.
  second_x_ = second(second_x_present_, second_x_text_, kOurX2, 'X');
  second_y_ = second(second_y_present_, second_y_text_, kOurY2, 'Y');
}

void GatheredRecord::PlaceAt(TPoiRecord& record, double x, double y) const {
  PlacePoint(record, x, y, second_x_, second_y_);
}

// The returned reference holds only until the next Add, which may move the records. The slot's
// line and notes are set here, but its record is not cleared.
TPoiRecord& RecordQueue::Add(std::int64_t line) {
  if (count_ == records_.size()) {
    // Full, or more than full with the points of one placemark: one more slot,
    // after the last record.
    std::rotate(records_.begin(), records_.begin() + static_cast<std::ptrdiff_t>(first_),
                records_.end());
    std::rotate(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(first_), lines_.end());
    std::rotate(notes_.begin(), notes_.begin() + static_cast<std::ptrdiff_t>(first_), notes_.end());
    // The three vectors share slot numbers and so are turned alike. With three slots and first_ at
    // 2, the order 2, 0, 1 becomes 0, 1, 2, and the new slot at 3 follows the newest record.
    first_ = 0;
    records_.emplace_back();
    lines_.push_back(0);
    notes_.push_back(0);
  }
  std::size_t slot = first_ + count_;
  // With four slots, first_ at 3 and two records held, 5 wraps to slot 1. One subtraction is
  // enough, as first_ and count_ are both below the size here.
  if (slot >= records_.size()) slot -= records_.size();
  ++count_;
  lines_[slot] = line;
  notes_[slot] = 0;
  return records_[slot];
}

// Here from counts from the oldest record held, not from slot 0, so each position is turned into a
// slot, wrapping at the end.
void RecordQueue::MarkNotes(std::size_t from, std::size_t notes) {
  for (std::size_t i = from; i < count_; ++i) {
    const std::size_t slot = first_ + i;
    notes_[slot < records_.size() ? slot : slot - records_.size()] = notes;
  }
}

// The queue must hold a record, as count_ is not checked. Records leave in the order they were
// added, and the slot stays in place for a later Add to fill.
std::int64_t RecordQueue::Take(TPoiRecord& record, std::size_t* notes) {
  HandOverRecord(record, records_[first_]);
  const std::int64_t line = lines_[first_];
  if (notes != nullptr) *notes = notes_[first_];
  if (++first_ == records_.size()) first_ = 0;
  --count_;
  return line;
}
