// GeoJSON, as written: a FeatureCollection with one Feature a line.
//
// clang-format off
//   {"type":"FeatureCollection","features":[
//   {"type":"Feature","geometry":{"type":"Point","coordinates":[13.40495,52.52001]},"properties":{"name":"Berlin","description":"Mitte","addr:street":"Unter den Linden","addr:housenumber":"1","addr:postcode":"10117","addr:city":"Berlin"}},
//   {"type":"Feature","geometry":{"type":"Point","coordinates":[6.95,50.94]},"properties":{"name":"Dom","poiconv:header":"Camping","poiconv:x2":6.9501,"poiconv:y2":50.9402}}
//   ]}
// clang-format on
//
// A GeoJSON text sequence holds the same Feature lines without the frame and
// the commas. Properties other than the record's are ignored on reading, and
// so are members such as "id", "bbox" and "crs", in any order.
#include "formats/exchange/geojson/geojson_format.h"

// RapidJSON scans strings and blanks in memory 16 bytes at a time with SSE2,
// which every x86-64 processor has.
#if defined(__SSE2__)
#define RAPIDJSON_SSE2
#endif
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "formats/exchange/exchange_text.h"
#include "formats/exchange/geojson/json_writing.h"
#include "record/windows1252.h"

namespace {

// --- The record's properties -------------------------------------------------

// Where a property goes. Our writer writes the texts in this order.
enum class Slot {
  kName,
  kRemark,
  kStreet,
  kHouseNumber,
  kPostCode,
  kCity,
  kHeader,
  kText7,
  kText9
};
constexpr std::size_t kTextSlots = 9;
constexpr std::array<std::string TPoiRecord::*, kTextSlots> kSlotFields = {
    &TPoiRecord::Name,        &TPoiRecord::Remark,   &TPoiRecord::Street,
    &TPoiRecord::HouseNumber, &TPoiRecord::PostCode, &TPoiRecord::City,
    &TPoiRecord::Header,      &TPoiRecord::Text7,    &TPoiRecord::Text9};

struct PropertyName {
  std::string_view key;
  Slot slot;
  bool alternate;  // read when the first key of the slot is missing; never written
};

constexpr PropertyName kTextProperties[] = {
    {"name", Slot::kName, false},
    {"description", Slot::kRemark, false},
    {"addr:street", Slot::kStreet, false},
    {"addr:housenumber", Slot::kHouseNumber, false},
    {"addr:postcode", Slot::kPostCode, false},
    {"addr:city", Slot::kCity, false},
    {"poiconv:header", Slot::kHeader, false},
    {"poiconv:text7", Slot::kText7, false},
    {"poiconv:text9", Slot::kText9, false},
    {"street", Slot::kStreet, true},
    {"housenumber", Slot::kHouseNumber, true},
    {"postcode", Slot::kPostCode, true},
    {"city", Slot::kCity, true},
};
// The writer writes the first key of each slot, in slot order.
static_assert([] {
  for (std::size_t at = 0; at < kTextSlots; ++at) {
    if (kTextProperties[at].slot != static_cast<Slot>(at) || kTextProperties[at].alternate) {
      return false;
    }
  }
  return true;
}());
constexpr std::string_view kX2Property = "poiconv:x2";
constexpr std::string_view kY2Property = "poiconv:y2";

// Whether text holds no byte above 0x7F: then it reads the same in UTF-8 and
// in Windows-1252. Without an early exit, so that the compiler vectorises it.
bool IsAscii(std::string_view text) {
  unsigned char any = 0;
  for (const char c : text) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

// --- Geometry types, and what a feature without a point counts as ----------

enum class Geometry {
  kNone,
  kPoint,
  kMultiPoint,
  kLineString,
  kMultiLineString,
  kPolygon,
  kMultiPolygon,
  kGeometryCollection,
  kUnknown
};
constexpr std::string_view kGeometryNames[] = {
    "",        "Point",        "MultiPoint",         "LineString",      "MultiLineString",
    "Polygon", "MultiPolygon", "GeometryCollection", "unknown geometry"};

Geometry GeometryOf(std::string_view type) {
  for (std::size_t at = 1; at + 1 < std::size(kGeometryNames); ++at) {
    if (type == kGeometryNames[at]) return static_cast<Geometry>(at);
  }
  return Geometry::kUnknown;
}

constexpr std::string_view kNoGeometry = "feature without geometry";
constexpr std::string_view kNoCoordinates = "point without coordinates";
constexpr std::string_view kNoFeature = "object that is no Feature";

// --- The input as RapidJSON reads it -----------------------------------------

// The checked UTF-8 of the input in a window that slides over it: the bytes
// not yet parsed, 0-terminated. A Feature is parsed from the window in memory
// and in place, where RapidJSON scans strings and blanks 16 bytes at a time and
// copies none; one that is cut by the window's end is parsed again once more is
// read in, from a copy of the window as it was, and one larger than
// kWholeValueLimit streams through Peek and Take, so that memory stays flat.
// Lines are counted, in the copy, when asked for.
class JsonInput {
 public:
  using Ch = char;
  static constexpr std::size_t kWholeValueLimit = std::size_t{4} << 20;

  JsonInput(ByteReader& input, FormatNotes& notes) : utf8_(input, notes) {
    window_.assign(kPadding, '\0');
  }

  // RapidJSON's stream. '\0' at the end, as RapidJSON expects; a 0 byte in
  // the input reads the same, and so stops the parser with an error there.
  Ch Peek() { return next_ < size_ || Slide() ? window_[next_] : '\0'; }
  Ch Take() { return next_ < size_ || Slide() ? window_[next_++] : '\0'; }
  std::size_t Tell() const { return before_window_ + Here(); }
  bool AtEnd() { return next_ == size_ && !Slide(); }
  // Parsing in place would write into the stream; this parser never does.
  Ch* PutBegin() { return nullptr; }
  void Put(Ch) {}
  void Flush() {}
  std::size_t PutEnd(Ch*) { return 0; }

  // Drops what was parsed and appends the next piece; false at the end of the input.
  bool Slide();
  // The bytes in the window not yet parsed.
  std::size_t Available() const { return size_ - next_; }
  // The window from the next character on, 0-terminated, for a parse from
  // memory, which tells its progress through the stream over it.
  char* Window() { return window_.data() + next_; }
  template <typename MemoryStream>
  void BeginInMemory(MemoryStream& stream) {
    in_memory_ = [](void* parsing) { return static_cast<MemoryStream*>(parsing)->Tell(); };
    parsing_ = &stream;
    lines_before_ = {counted_, line_, line_start_};
  }
  // After a parse from memory: the parsed bytes are done with.
  void EndInMemory(std::size_t parsed) {
    next_ += parsed;
    parsing_ = nullptr;
  }
  // After a parse from memory that is to be made again: the bytes it changed
  // in place are put back, and its lines are counted again.
  void UndoInMemory(std::size_t reached) {
    std::memcpy(window_.data() + next_, pristine_.data() + next_, reached);
    parsing_ = nullptr;
    std::tie(counted_, line_, line_start_) = lines_before_;
  }

  // The line of the next character, and its column in bytes, both from 1.
  std::int64_t Line() {
    CountLinesUpTo(Here());
    return line_;
  }
  std::int64_t Column() {
    CountLinesUpTo(Here());
    return static_cast<std::int64_t>(Tell() - line_start_) + 1;
  }

 private:
  // RapidJSON's SSE2 loops read aligned blocks of 16 that hold the terminator.
  static constexpr std::size_t kPadding = 16;

  // Where the parse is in the window, also during a parse from memory.
  std::size_t Here() const { return parsing_ ? next_ + in_memory_(parsing_) : next_; }

  void CountLinesUpTo(std::size_t at) {
    while (counted_ < at) {
      const void* found = std::memchr(pristine_.data() + counted_, '\n', at - counted_);
      if (found == nullptr) {
        counted_ = at;
        break;
      }
      counted_ = static_cast<const char*>(found) - pristine_.data() + 1;
      ++line_;
      line_start_ = before_window_ + counted_;
    }
  }

  Utf8Input utf8_;
  std::string window_;             // the bytes from the start of the window, then kPadding 0s
  std::string pristine_;           // the same bytes, unchanged by parsing in place
  std::size_t size_ = 0;           // of the bytes
  std::size_t next_ = 0;           // the next to parse
  std::size_t counted_ = 0;        // lines are counted up to here
  std::size_t before_window_ = 0;  // characters of the input before the window
  std::int64_t line_ = 1;
  std::size_t line_start_ = 0;  // Tell() of the first character of line_
  void* parsing_ = nullptr;     // the stream of a parse from memory
  std::size_t (*in_memory_)(void*) = nullptr;
  std::tuple<std::size_t, std::int64_t, std::size_t> lines_before_;  // the parse's
};

bool JsonInput::Slide() {
  const std::string_view piece = utf8_.Next();
  if (piece.empty()) return false;
  CountLinesUpTo(next_);
  window_.erase(0, next_);
  pristine_.erase(0, next_);
  before_window_ += next_;
  counted_ -= next_;
  size_ -= next_;
  next_ = 0;
  window_.resize(size_);
  window_.append(piece);
  window_.append(kPadding, '\0');
  pristine_.append(piece);
  size_ += piece.size();
  return true;
}

// Iterative: deep nesting costs heap, not stack. Stop when done: each call
// parses one value and leaves the stream just after it. Numbers as strings:
// coordinates are read with ParseDecimal, which gives every double back bit for
// bit, and a number in a property keeps the text it was written with.
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag |
                                 rapidjson::kParseStopWhenDoneFlag |
                                 rapidjson::kParseNumbersAsStringsFlag;
// From memory, the recursive parse is the faster; a Feature nested deeper than
// kRecursionLimit is parsed again through the stream, iteratively.
constexpr unsigned kParseInPlaceFlags = rapidjson::kParseStopWhenDoneFlag |
                                        rapidjson::kParseNumbersAsStringsFlag |
                                        rapidjson::kParseInsituFlag;
constexpr std::int64_t kRecursionLimit = 64;

// --- One Feature, from RapidJSON's events ------------------------------------

// A position of a Point or of a MultiPoint: its first two numbers.
struct Position {
  double x = 0;
  double y = 0;
  int numbers = 0;
  bool bad = false;  // a member that is no number, or a number that does not parse

  bool Valid() const { return numbers >= 2 && !bad; }
  void Add(std::string_view number) {
    const std::optional<double> value = ParseDecimal(number);
    if (numbers < 2 && !value) bad = true;  // a third number, the height, is not used
    if (numbers == 0) x = value.value_or(0);
    if (numbers == 1) y = value.value_or(0);
    ++numbers;
  }
};

// Builds the record of one Feature from the events of its object, whatever
// the order of its members: the record is complete only at the Feature's end.
// Everything but the Feature's type, geometry and properties is passed over.
class FeatureBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, FeatureBuilder> {
 public:
  FeatureBuilder(JsonInput& input, FormatNotes& notes) : input_(input), notes_(notes) {}

  // Starts a Feature afresh. A root object that may be a FeatureCollection
  // stops the parse at its "features", which are read one at a time.
  void Begin(bool stop_at_features = false, bool recursive = false) {
    stop_at_features_ = stop_at_features;
    recursive_ = recursive;
    too_deep_ = false;
    told_.clear();
    depth_ = 0;
    was_object_ = false;
    member_ = Member::kOther;
    type_.clear();
    geometry_member_seen_ = false;
    geometry_ = Geometry::kNone;
    geometry_member_ = GeometryMember::kOther;
    point_ = {};
    points_.clear();
    property_ = kNoProperty;
    ClearRecord(record_);
    seen_.fill(false);
    x2_.reset();
    y2_.reset();
  }

  // Whether the value parsed was an object at all.
  bool IsObject() const { return was_object_; }
  // Whether a recursive parse stopped for the depth.
  bool WasTooDeep() const { return too_deep_; }
  // Ends the Feature: tells and counts what it could not give, and hands over
  // its valid points (none for a collection); the record holds its texts.
  void Finish(std::vector<Position>& points, bool collection);
  TPoiRecord& Record() { return record_; }
  bool X2Given() const { return x2_.has_value(); }
  bool Y2Given() const { return y2_.has_value(); }
  double X2() const { return *x2_; }
  double Y2() const { return *y2_; }

  // RapidJSON's events. Those not here (the typed numbers, which the flags
  // never send) go to Default.
  bool Default() { return true; }
  bool Null() {
    if (depth_ == 1 && member_ == Member::kGeometry) geometry_member_seen_ = true;
    MarkBadCoordinate();
    return true;
  }
  bool Bool(bool value) {
    MarkBadCoordinate();
    if (InProperty()) SetProperty(value ? "true" : "false", false);
    return true;
  }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
    const std::string_view number(text, length);
    if (InCoordinates()) {
      if (depth_ == 3) point_.Add(number);
      if (depth_ == 4 && !points_.empty()) points_.back().Add(number);
    } else if (InProperty()) {
      SetProperty(number, true);
    }
    return true;
  }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    const std::string_view value(text, length);
    if (depth_ == 1 && member_ == Member::kType) {
      // Only a few types mean something; a long one is none of them.
      type_.assign(value.substr(0, 32));
    } else if (depth_ == 2 && member_ == Member::kGeometry &&
               geometry_member_ == GeometryMember::kType) {
      geometry_ = GeometryOf(value);
    } else if (InProperty()) {
      SetProperty(value, false);
    } else {
      MarkBadCoordinate();
    }
    return true;
  }
  bool StartObject() {
    if (TooDeep()) return false;
    if (depth_ == 0) was_object_ = true;
    if (depth_ == 1 && member_ == Member::kGeometry) geometry_member_seen_ = true;
    MarkBadCoordinate();
    ++depth_;
    return true;
  }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    const std::string_view key(text, length);
    if (depth_ == 1) {
      if (stop_at_features_ && key == "features") return false;
      member_ = key == "type"         ? Member::kType
                : key == "geometry"   ? Member::kGeometry
                : key == "properties" ? Member::kProperties
                                      : Member::kOther;
    } else if (depth_ == 2 && member_ == Member::kGeometry) {
      geometry_member_ = key == "type"          ? GeometryMember::kType
                         : key == "coordinates" ? GeometryMember::kCoordinates
                                                : GeometryMember::kOther;
    } else if (depth_ == 2 && member_ == Member::kProperties) {
      property_ = PropertyOf(key);
    }
    return true;
  }
  bool EndObject(rapidjson::SizeType) {
    --depth_;
    return true;
  }
  bool StartArray() {
    if (TooDeep()) return false;
    if (depth_ == 1 && member_ == Member::kGeometry) geometry_member_seen_ = true;
    // A MultiPoint's position, kept until the geometry's type is known.
    if (InCoordinates() && depth_ == 3 && KeepsPositions()) points_.emplace_back();
    if (InCoordinates() && depth_ == 3 && point_.numbers < 2) point_.bad = true;
    ++depth_;
    return true;
  }
  bool EndArray(rapidjson::SizeType) {
    --depth_;
    return true;
  }

  // Begins the root object by hand: its members come one at a time.
  void BeginRoot() {
    Begin();
    StartObject();
  }
  void RootKey(std::string_view key) {
    Key(key.data(), static_cast<rapidjson::SizeType>(key.size()), false);
  }
  void EndRoot() { EndObject(0); }

 private:
  enum class Member { kOther, kType, kGeometry, kProperties };
  enum class GeometryMember { kOther, kType, kCoordinates };
  static constexpr int kNoProperty = -1;
  static constexpr int kX2 = -2;
  static constexpr int kY2 = -3;

  bool TooDeep() {
    too_deep_ = recursive_ && depth_ >= kRecursionLimit;
    return too_deep_;
  }

  // Inside the coordinates of the geometry: depth 3 holds a Point's numbers,
  // depth 4 those of a MultiPoint's positions.
  bool InCoordinates() const {
    return depth_ >= 3 && member_ == Member::kGeometry &&
           geometry_member_ == GeometryMember::kCoordinates;
  }
  // Positions of a LineString or deeper are not kept once the type is known.
  bool KeepsPositions() const {
    return geometry_ == Geometry::kNone || geometry_ == Geometry::kMultiPoint;
  }
  void MarkBadCoordinate() {
    if (InCoordinates() && depth_ == 3) point_.bad = true;
    if (InCoordinates() && depth_ == 4 && !points_.empty()) points_.back().bad = true;
  }
  // A scalar right inside "properties"; nested objects and arrays are passed over.
  bool InProperty() const {
    return depth_ == 2 && member_ == Member::kProperties && property_ != kNoProperty;
  }

  static int PropertyOf(std::string_view key) {
    for (std::size_t at = 0; at < std::size(kTextProperties); ++at) {
      if (key == kTextProperties[at].key) return static_cast<int>(at);
    }
    if (key == kX2Property) return kX2;
    if (key == kY2Property) return kY2;
    return kNoProperty;
  }

  void SetProperty(std::string_view utf8, bool number) {
    if (property_ == kX2 || property_ == kY2) return SetSecondCoordinate(utf8, number);
    const PropertyName& name = kTextProperties[property_];
    const auto slot = static_cast<std::size_t>(name.slot);
    if (name.alternate && seen_[slot]) return;
    if (!name.alternate) seen_[slot] = true;
    // Straight into the field: a huge text is held once more, not twice.
    std::string& field = record_.*kSlotFields[slot];
    if (IsAscii(utf8)) {
      StoreText(field, utf8);
      return;
    }
    field.clear();
    AppendUtf8AsWindows1252(field, utf8, [&](const Utf8Problem& problem) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(problem.code_point));
      told_.push_back(
          {input_.Line(), std::string(code) + " has no Windows-1252 character, read as '?'", true});
    });
    field.resize(std::min(field.find('\0'), field.size()));  // what StoreText keeps
  }

  void SetSecondCoordinate(std::string_view text, bool number) {
    const std::optional<double> value = ParseDecimal(text);
    const bool is_x = property_ == kX2;
    if (!value) {
      told_.push_back({input_.Line(),
                       std::string(is_x ? kX2Property : kY2Property) + " is " +
                           (number ? "out of range" : "no number") + ", " + (is_x ? "X" : "Y") +
                           " taken for it",
                       false});
    }
    (is_x ? x2_ : y2_) = value;
  }

  // A note waits for the end of the Feature: a parse cut by the end of the
  // window is made again, and must not tell twice.
  struct Note {
    std::int64_t line;
    std::string text;
    bool replaced;
  };

  JsonInput& input_;
  FormatNotes& notes_;
  bool stop_at_features_ = false;
  bool recursive_ = false;
  bool too_deep_ = false;
  std::vector<Note> told_;
  std::int64_t depth_ = 0;
  bool was_object_ = false;
  Member member_ = Member::kOther;
  std::string type_;
  bool geometry_member_seen_ = false;
  Geometry geometry_ = Geometry::kNone;
  GeometryMember geometry_member_ = GeometryMember::kOther;
  Position point_;
  std::vector<Position> points_;
  int property_ = kNoProperty;
  TPoiRecord record_;
  std::array<bool, kTextSlots> seen_{};
  std::optional<double> x2_;
  std::optional<double> y2_;
};

void FeatureBuilder::Finish(std::vector<Position>& points, bool collection) {
  for (const Note& note : told_) {
    if (note.replaced) {
      notes_.Replaced(note.line, note.text);
    } else {
      notes_.Tell(note.line, note.text);
    }
  }
  points.clear();
  if (collection || type_ == "FeatureCollection") return;
  const bool feature = type_ == "Feature" || (type_.empty() && geometry_member_seen_);
  if (!feature) {
    notes_.Skipped(kNoFeature);
    return;
  }
  switch (geometry_) {
    case Geometry::kNone:
      notes_.Skipped(kNoGeometry);
      return;
    case Geometry::kPoint:
      points_.assign(1, point_);
      break;
    case Geometry::kMultiPoint:
      break;
    default:
      notes_.Skipped(kGeometryNames[static_cast<std::size_t>(geometry_)]);
      return;
  }
  if (points_.empty()) points_.emplace_back();  // an empty MultiPoint
  for (const Position& position : points_) {
    if (position.Valid()) {
      points.push_back(position);
    } else {
      notes_.Skipped(kNoCoordinates);
      notes_.Tell(input_.Line(), "a point without coordinates, skipped");
    }
  }
  if (!seen_[static_cast<std::size_t>(Slot::kHeader)]) record_.Header.assign(kDynamicPoiHeader);
}

// Hands the texts of a record on without copying them; the reader keeps the
// other's, emptied, to fill again.
void SwapTexts(TPoiRecord& a, TPoiRecord& b) {
  for (std::string TPoiRecord::*text : kSlotFields) (a.*text).swap(b.*text);
  a.SourceLine.swap(b.SourceLine);
}

// Catches an object's member name.
class KeyCatcher : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, KeyCatcher> {
 public:
  bool Default() { return false; }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    key.assign(text, length);
    return true;
  }
  std::string key;
};

// --- The reader ----------------------------------------------------------------

// Each text (the document, or each of a sequence) is first parsed whole, as a
// lone Feature. A root that turns out to hold "features" is walked by hand
// instead: its members one at a time, and its Features one per call to
// RapidJSON, so that a record is ready as soon as its Feature ends and nothing
// more of the file is held. RapidJSON parses every name and value.
class GeoJsonReader : public RecordReader {
 public:
  GeoJsonReader(const ReaderSource& source, bool sequence)
      : file_(source.input),
        sequence_(sequence),
        input_(source.input, source.notes),
        root_(input_, source.notes),
        feature_(input_, source.notes) {}

  ReadReport Read(TPoiRecord& record) override {
    if (AtEnd()) return {};
    const Position& point = points_[next_point_++];
    TPoiRecord& built = builder_->Record();
    if (next_point_ == points_.size()) {
      SwapTexts(record, built);
    } else {
      record = built;  // a MultiPoint: the same texts for each of its points
    }
    record.X = point.x;
    record.Y = point.y;
    record.X2 = builder_->X2Given() ? builder_->X2() : point.x;
    record.Y2 = builder_->Y2Given() ? builder_->Y2() : point.y;
    record.ShownX = {true, record.X};
    record.ShownY = {true, record.Y};
    record.ShownX2 = {true, record.X2};
    record.ShownY2 = {true, record.Y2};
    return {false, line_};
  }

  bool AtEnd() override {
    while (next_point_ == points_.size() && place_ != Place::kEnd) Step();
    return next_point_ == points_.size();
  }

  std::optional<FormatError> Failure() const override { return failure_; }

 private:
  enum class Place { kBeforeText, kRootMember, kAfterRootMember, kFeature, kAfterFeature, kEnd };

  void Step() {
    SkipWhitespace();
    switch (place_) {
      case Place::kBeforeText:
        return BeginText();
      case Place::kRootMember:
        return RootMember();
      case Place::kAfterRootMember:
        return AfterRootMember();
      case Place::kFeature:
        return Feature();
      case Place::kAfterFeature:
        return AfterFeature();
      case Place::kEnd:
        return;
    }
  }

  void SkipWhitespace() {
    for (;;) {
      const char c = input_.Peek();
      // RFC 8142 leads each text of a sequence with RS.
      if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || (sequence_ && c == '\x1E')) {
        input_.Take();
      } else {
        return;
      }
    }
  }

  void BeginText() {
    if (input_.AtEnd()) {
      place_ = Place::kEnd;
      return;
    }
    if (texts_ > 0 && !sequence_) {
      if (input_.Peek() != '{') return Fail(rapidjson::kParseErrorDocumentRootNotSingular);
      return Fail("a second JSON text after the first: --from geojsonseq may be meant");
    }
    if (input_.Peek() != '{') return Fail("a GeoJSON text is an object");
    ++texts_;
    // A lone Feature, or each of a sequence, is read whole; a FeatureCollection
    // member by member, and its Features one at a time.
    switch (ParseInMemory(root_, true)) {
      case Parsed::kWhole:
        place_ = Place::kBeforeText;
        return Finish(root_, false);
      case Parsed::kStopped:
      case Parsed::kTooLarge:
        break;
      case Parsed::kFailed:
        return;
    }
    input_.Take();
    root_.BeginRoot();
    collection_ = false;
    first_ = true;
    place_ = Place::kRootMember;
  }

  void RootMember() {
    if (first_ && input_.Peek() == '}') {
      input_.Take();
      return EndRoot();
    }
    if (input_.Peek() != '"') return Fail(rapidjson::kParseErrorObjectMissName);
    if (!ParseStreaming(key_)) return;
    SkipWhitespace();
    if (input_.Peek() != ':') return Fail(rapidjson::kParseErrorObjectMissColon);
    input_.Take();
    SkipWhitespace();
    if (key_.key == "features" && input_.Peek() == '[') {
      input_.Take();
      collection_ = true;
      first_ = true;
      place_ = Place::kFeature;
      return;
    }
    root_.RootKey(key_.key);
    if (ParseStreaming(root_)) place_ = Place::kAfterRootMember;
  }

  void AfterRootMember() {
    const char c = input_.Peek();
    if (c != ',' && c != '}') return Fail(rapidjson::kParseErrorObjectMissCommaOrCurlyBracket);
    input_.Take();
    if (c == '}') return EndRoot();
    first_ = false;
    place_ = Place::kRootMember;
  }

  void EndRoot() {
    root_.EndRoot();
    place_ = Place::kBeforeText;
    Finish(root_, collection_);
  }

  void Feature() {
    if (first_ && input_.Peek() == ']') {
      input_.Take();
      place_ = Place::kAfterRootMember;
      return;
    }
    switch (ParseInMemory(feature_, false)) {
      case Parsed::kWhole:
        break;
      case Parsed::kStopped:
      case Parsed::kFailed:
        return;
      case Parsed::kTooLarge:
        feature_.Begin();
        if (!ParseStreaming(feature_)) return;
        break;
    }
    if (!feature_.IsObject()) return Fail("a Feature is an object");
    place_ = Place::kAfterFeature;
    Finish(feature_, false);
  }

  void AfterFeature() {
    const char c = input_.Peek();
    if (c != ',' && c != ']') return Fail(rapidjson::kParseErrorArrayMissCommaOrSquareBracket);
    input_.Take();
    first_ = false;
    place_ = c == ',' ? Place::kFeature : Place::kAfterRootMember;
  }

  void Finish(FeatureBuilder& builder, bool collection) {
    builder.Finish(points_, collection);
    next_point_ = 0;
    builder_ = &builder;
    line_ = input_.Line();
  }

  // A value parsed whole; stopped at the "features" of a root object; to be
  // parsed through the stream (too large or too deep for memory); malformed.
  enum class Parsed { kWhole, kStopped, kTooLarge, kFailed };

  // Parses the next value into builder from the window in memory; when the
  // window's end cuts it, reads on and parses it again, up to kWholeValueLimit.
  Parsed ParseInMemory(FeatureBuilder& builder, bool root) {
    bool input_ended = false;
    for (;;) {
      builder.Begin(root, true);
      const std::size_t start = input_.Tell();
      rapidjson::InsituStringStream stream(input_.Window());
      input_.BeginInMemory(stream);
      const rapidjson::ParseResult result = parser_.Parse<kParseInPlaceFlags>(stream, builder);
      if (!result.IsError()) {
        input_.EndInMemory(stream.Tell());
        return Parsed::kWhole;
      }
      if (result.Code() == rapidjson::kParseErrorTermination) {
        input_.UndoInMemory(stream.Tell());
        return builder.WasTooDeep() ? Parsed::kTooLarge : Parsed::kStopped;
      }
      // Stopped by the 0 after the window: the value goes on, unless the input ends.
      if (stream.Tell() >= input_.Available() && !input_ended) {
        input_.UndoInMemory(stream.Tell());
        if (input_.Available() >= JsonInput::kWholeValueLimit) return Parsed::kTooLarge;
        input_ended = !input_.Slide();
        continue;
      }
      input_.EndInMemory(stream.Tell());
      Fail(result.Code(), start + result.Offset());
      return Parsed::kFailed;
    }
  }

  // Parses the next value through the stream, a character at a time.
  template <typename Handler>
  bool ParseStreaming(Handler& handler) {
    const rapidjson::ParseResult result = parser_.Parse<kParseFlags>(input_, handler);
    if (!result.IsError()) return true;
    Fail(result.Code(), result.Offset());
    return false;
  }

  void Fail(rapidjson::ParseErrorCode code, std::size_t offset = SIZE_MAX) {
    // RapidJSON calls a value that is not there an empty document.
    if (code == rapidjson::kParseErrorDocumentEmpty) {
      if (input_.AtEnd()) return Fail("the document ends before it is complete");
      code = rapidjson::kParseErrorValueInvalid;
    }
    std::string text = rapidjson::GetParseError_En(code);
    if (text.ends_with('.')) text.pop_back();
    // RapidJSON tells where it was when it stopped; a few of its errors lie
    // a little before that, on the same line.
    const std::size_t back = offset <= input_.Tell() ? input_.Tell() - offset : 0;
    Fail(text, static_cast<std::int64_t>(back));
  }

  void Fail(const std::string& text, std::int64_t back = 0) {
    place_ = Place::kEnd;
    points_.clear();
    next_point_ = 0;
    // A read error of the file ends its text too; the pass tells that one.
    if (!file_.Error().empty()) return;
    const std::int64_t column = input_.Column();
    failure_ = FormatError{input_.Line(), column - back >= 1 ? column - back : column, text};
  }

  ByteReader& file_;
  bool sequence_;
  JsonInput input_;
  rapidjson::Reader parser_;
  KeyCatcher key_;
  FeatureBuilder root_;     // the root object: a Feature itself, or the frame of the collection
  FeatureBuilder feature_;  // a Feature of the collection
  FeatureBuilder* builder_ = nullptr;  // the one whose points are ready
  Place place_ = Place::kBeforeText;
  bool collection_ = false;  // the root has a "features" array
  bool first_ = true;        // no member or Feature yet in the object or array
  std::int64_t texts_ = 0;
  std::vector<Position> points_;  // ready to be read, valid ones only
  std::size_t next_point_ = 0;
  std::int64_t line_ = 0;  // where the ready Feature ends
  std::optional<FormatError> failure_;
};

// --- The writer ----------------------------------------------------------------

class GeoJsonWriter : public RecordWriter {
 public:
  GeoJsonWriter(const WriterTarget& target, bool sequence)
      : output_(target.output),
        notes_(target.notes),
        choices_(*target.choices),
        sequence_(sequence) {}

  void Begin() override {
    if (!sequence_) output_.Write("{\"type\":\"FeatureCollection\",\"features\":[\n");
  }

  void Write(const TPoiRecord& record) override {
    ++written_;
    const double x = Finite(record.X, "X");
    const double y = Finite(record.Y, "Y");
    if ((std::fabs(x) > 180 || std::fabs(y) > 90) && !told_range_) {
      told_range_ = true;
      std::string text = "coordinates outside -180..180, -90..90 degrees, written as they are";
      if (choices_.input_numbers != TNumberForm::nfMercator) {
        text += ": --in-numbers mercator may be meant";
      }
      notes_.Tell(Line(), text);
    }
    numbers_.clear();
    AppendShortestNumber(numbers_, x);
    numbers_ += ',';
    AppendShortestNumber(numbers_, y);
    const std::size_t room = numbers_.size() + PrepareTexts(record) + kFrameSize;
    if (line_.size() < room) line_.resize(room);

    char* out = line_.data();
    if (!sequence_ && written_ > 1) out = Put(out, ",\n");
    out = Put(out, R"({"type":"Feature","geometry":{"type":"Point","coordinates":[)");
    out = Put(out, numbers_);
    out = Put(out, R"(]},"properties":{)");
    const char* const first_property = out;
    for (std::size_t at = 0; at < kTextSlots; ++at) {
      if (!written_texts_[at]) continue;
      if (out != first_property) *out++ = ',';
      out = WriteJsonString(PutKey(out, kTextProperties[at].key), texts_[at]);
    }
    for (const auto& [value, bits, key, name] :
         {std::tuple{record.X2, record.X, kX2Property, "X2"},
          std::tuple{record.Y2, record.Y, kY2Property, "Y2"}}) {
      if (std::bit_cast<std::uint64_t>(value) == std::bit_cast<std::uint64_t>(bits)) continue;
      numbers_.clear();
      AppendShortestNumber(numbers_, Finite(value, name));
      if (out != first_property) *out++ = ',';
      out = Put(PutKey(out, key), numbers_);
    }
    out = Put(out, "}}");
    if (sequence_) *out++ = '\n';
    output_.Write(line_.data(), out - line_.data());
  }

  void End() override {
    if (sequence_) return;
    output_.Write(written_ > 0 ? "\n]}\n" : "]}\n");
  }

 private:
  // Room for all of a line but its numbers and texts: the frame, the keys and
  // two second coordinates.
  static constexpr std::size_t kFrameSize = 512;
  // Texts up to this size get room for the most their escapes can take;
  // longer ones are measured, so that a huge text costs about its own size.
  static constexpr std::size_t kBoundedText = 4096;

  // Which texts the record writes, in UTF-8, and the room they take.
  std::size_t PrepareTexts(const TPoiRecord& record) {
    std::size_t room = 0;
    for (std::size_t at = 0; at < kTextSlots; ++at) {
      const std::string& text = record.*kSlotFields[at];
      // An empty header differs from the default as much as any other does.
      written_texts_[at] =
          static_cast<Slot>(at) == Slot::kHeader ? text != kDynamicPoiHeader : !text.empty();
      if (!written_texts_[at]) continue;
      if (IsAscii(text)) {
        texts_[at] = text;
      } else {
        utf8_[at].clear();
        AppendWindows1252AsUtf8(utf8_[at], text);
        texts_[at] = utf8_[at];
      }
      room += texts_[at].size() <= kBoundedText ? JsonStringBound(texts_[at].size())
                                                : JsonStringSize(texts_[at]);
    }
    return room;
  }

  static char* Put(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
  }
  static char* PutKey(char* out, std::string_view key) {
    *out++ = '"';
    out = Put(out, key);  // our keys need no escape
    *out++ = '"';
    *out++ = ':';
    return out;
  }

  // The line of the output the record is on.
  std::int64_t Line() const { return sequence_ ? written_ : written_ + 1; }

  double Finite(double value, const char* name) {
    if (std::isfinite(value)) return value;
    notes_.Tell(Line(), std::string(name) + " is not a finite number, written as 0");
    return 0;
  }

  ByteWriter& output_;
  FormatNotes& notes_;
  const RecordChoices& choices_;  // kept up to date by the pass
  bool sequence_;
  std::int64_t written_ = 0;
  bool told_range_ = false;
  std::string line_;  // room for the line, never shrunk
  std::string numbers_;
  std::array<bool, kTextSlots> written_texts_{};
  std::array<std::string_view, kTextSlots> texts_;
  std::array<std::string, kTextSlots> utf8_;
};

}  // namespace

std::unique_ptr<RecordReader> OpenGeoJsonReader(const ReaderSource& source) {
  return std::make_unique<GeoJsonReader>(source, false);
}

std::unique_ptr<RecordWriter> OpenGeoJsonWriter(const WriterTarget& target) {
  return std::make_unique<GeoJsonWriter>(target, false);
}

std::unique_ptr<RecordReader> OpenGeoJsonSeqReader(const ReaderSource& source) {
  return std::make_unique<GeoJsonReader>(source, true);
}

std::unique_ptr<RecordWriter> OpenGeoJsonSeqWriter(const WriterTarget& target) {
  return std::make_unique<GeoJsonWriter>(target, true);
}
