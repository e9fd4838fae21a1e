// One GeoJSON Feature gathered into a record from RapidJSON's events, whatever
// the order of its members, so that the parser need not keep the Feature.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/area_point.h"
#include "formats/exchange/exchange_fields.h"
#include "formats/exchange/exchange_text.h"
#include "formats/exchange/geojson/json_input.h"
#include "formats/record_io.h"
#include "record/poi_record.h"

// How deep a Feature the builder takes from a recursive parse (from memory);
// a deeper one is parsed again through the stream, iteratively.
inline constexpr std::int64_t kRecursionLimit = 64;

// A position of a Point or of a MultiPoint: its first two numbers.
struct GeoJsonPosition {
  double x = 0;
  double y = 0;
  int numbers = 0;
  bool bad = false;  // a member that is no number, or a number that does not parse
  // Of the first number that does not parse: 1 + its place in the builder's
  // list of them; 0 for none.
  std::uint32_t bad_number = 0;

  bool Valid() const { return numbers >= 2 && !bad; }
  // False for a number that makes the position bad.
  bool Add(std::string_view number) {
    const std::optional<double> value = ParseDecimal(number);
    if (numbers == 0) x = value.value_or(0);
    if (numbers == 1) y = value.value_or(0);
    // A third number, the height, is not used.
    const bool used = numbers++ < 2;
    if (used && !value) bad = true;
    return !used || value.has_value();
  }
};

// Builds the record of one Feature from the events of its object, whatever
// the order of its members: the record is complete only at the Feature's end.
// Everything but the Feature's type, geometry and properties is passed over.
// A bare geometry (RFC 7946 allows one as a GeoJSON text) is read as a Feature
// without properties. With areas, a Polygon or MultiPolygon gives one point on
// its area (PointOnArea); its rings are gathered as their numbers stream by.
class FeatureBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, FeatureBuilder> {
 public:
  FeatureBuilder(JsonInput& input, FormatNotes& notes, bool areas = false)
      : input_(input), notes_(notes), areas_(areas) {}

  // Starts a Feature afresh. A root object that may be a FeatureCollection
  // stops the parse at its "features", which are read one at a time.
  void Begin(bool stop_at_features = false, bool recursive = false);

  // Whether the value parsed was an object at all, or null.
  bool IsObject() const { return was_object_; }
  bool IsNull() const { return was_null_; }
  // Whether a recursive parse stopped for the depth.
  bool WasTooDeep() const { return too_deep_; }
  // Ends the Feature: tells and counts what it could not give, and hands over
  // its valid points (none for a collection); the record holds its texts.
  void Finish(std::vector<GeoJsonPosition>& points, bool collection);
  TPoiRecord& Record() { return record_; }
  // poiconv:x2 and poiconv:y2, when given.
  std::optional<double> X2() const { return x2_; }
  std::optional<double> Y2() const { return y2_; }

  // RapidJSON's events. Those not here (the typed numbers, which the flags
  // never send) go to Default.
  bool Default() { return true; }
  bool Null() {
    if (depth_ == 0) was_null_ = true;
    if (depth_ == 1 && member_ == Member::kGeometry) geometry_member_seen_ = true;
    MarkBadCoordinate();
    return true;
  }
  bool Bool(bool value) {
    MarkBadCoordinate();
    if (InProperty()) SetProperty(value ? "true" : "false");
    return true;
  }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool copy) {
    std::string_view number(text, length);
    // A number RapidJSON refused, read from memory again as its stand-in "0".
    if (length == 1 && *text == '0' && !copy) {
      if (const std::string* mended = input_.MendedNumber(text)) number = *mended;
    }
    if (InAreaCoordinates()) {
      AreaNumber(number);
    } else if (InCoordinates()) {
      if (depth_ == PointDepth()) AddNumber(point_, number);
      if (depth_ == PointDepth() + 1 && !points_.empty()) AddNumber(points_.back(), number);
    } else if (InProperty()) {
      SetProperty(number);
    }
    return true;
  }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    const std::string_view value(text, length);
    if (depth_ == 1 && member_ == Member::kType) {
      SetType(value);
    } else if (depth_ == 2 && member_ == Member::kGeometry &&
               geometry_member_ == GeometryMember::kType) {
      geometry_ = GeometryOf(value);
    } else if (InProperty()) {
      SetProperty(value);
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
      member_ = key == "type"          ? Member::kType
                : key == "geometry"    ? Member::kGeometry
                : key == "properties"  ? Member::kProperties
                : key == "coordinates" ? Member::kCoordinates
                                       : Member::kOther;
      point_depth_ = member_ == Member::kCoordinates ? 2 : kNoPointDepth;
    } else if (depth_ == 2 && member_ == Member::kGeometry) {
      geometry_member_ = key == "type"          ? GeometryMember::kType
                         : key == "coordinates" ? GeometryMember::kCoordinates
                                                : GeometryMember::kOther;
      point_depth_ = geometry_member_ == GeometryMember::kCoordinates ? 3 : kNoPointDepth;
    } else if (depth_ == 2 && member_ == Member::kProperties) {
      FindProperty(key);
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
    if (InCoordinates() && depth_ == PointDepth() && KeepsPositions()) points_.emplace_back();
    if (InCoordinates() && depth_ == PointDepth() && point_.numbers < 2) point_.bad = true;
    if (InAreaCoordinates()) AreaArrayStart();
    ++depth_;
    return true;
  }
  bool EndArray(rapidjson::SizeType) {
    --depth_;
    if (InAreaCoordinates() && depth_ == AreaRingDepth() + 1) AreaPositionEnd();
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
  // The geometry's type; kNone until it is known.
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
  // kCoordinates: those of a bare geometry.
  enum class Member { kOther, kType, kGeometry, kProperties, kCoordinates };
  enum class GeometryMember { kOther, kType, kCoordinates };
  // What property_ holds besides the index of a text in kExchangeFields.
  static constexpr int kNoProperty = -1;
  static constexpr int kX2 = -2;
  static constexpr int kY2 = -3;
  static constexpr int kOsmType = -4;
  static constexpr int kOsmId = -5;

  bool TooDeep() {
    too_deep_ = recursive_ && depth_ >= kRecursionLimit;
    return too_deep_;
  }

  // Inside the coordinates of the geometry, whose Point numbers lie at
  // PointDepth(), a MultiPoint's one deeper.
  bool InCoordinates() const { return depth_ >= point_depth_; }
  std::int64_t PointDepth() const { return point_depth_; }
  // Positions of a LineString or deeper are not kept once the type is known.
  bool KeepsPositions() const {
    return geometry_ == Geometry::kNone || geometry_ == Geometry::kMultiPoint;
  }
  void MarkBadCoordinate() {
    if (InAreaCoordinates()) area_bad_ = true;
    if (InCoordinates() && depth_ == PointDepth()) point_.bad = true;
    if (InCoordinates() && depth_ == PointDepth() + 1 && !points_.empty()) {
      points_.back().bad = true;
    }
  }
  // Inside the coordinates of a Polygon or MultiPolygon read as an area: its
  // rings' arrays start at AreaRingDepth(), their positions' one deeper.
  bool InAreaCoordinates() const {
    return areas_ && InCoordinates() &&
           (geometry_ == Geometry::kPolygon || geometry_ == Geometry::kMultiPolygon);
  }
  std::int64_t AreaRingDepth() const {
    return PointDepth() + (geometry_ == Geometry::kMultiPolygon ? 1 : 0);
  }
  void AreaArrayStart();
  void AreaNumber(std::string_view number);
  void AreaPositionEnd();
  // The point on the area gathered, into point_; false when told and skipped.
  bool FinishArea();

  // A scalar right inside "properties"; nested objects and arrays are passed over.
  bool InProperty() const {
    return depth_ == 2 && member_ == Member::kProperties && property_ != kNoProperty;
  }

  // Where the value of the property key goes, in property_.
  void FindProperty(std::string_view key);
  void SetType(std::string_view type);
  void SetProperty(std::string_view utf8);
  // utf8 with what a record's text cannot hold replaced by '?', and told: U+0000,
  // and a lone low surrogate, which RapidJSON encodes as it is.
  std::string_view WithoutUnholdable(std::string_view utf8);
  void AddNumber(GeoJsonPosition& position, std::string_view number) {
    if (!position.Add(number)) NoteBadNumber(position, number);
  }
  void NoteBadNumber(GeoJsonPosition& position, std::string_view number);
  void SetSecondCoordinate(std::string_view text);
  // osm_type or osm_id into the record's OSM reference.
  void SetOsmReference(std::string_view text);
  static Geometry GeometryOf(std::string_view type);

  // A note waits for the end of the Feature: a parse cut by the end of the
  // window is made again, and must not tell twice.
  struct Note {
    std::int64_t line;
    std::string text;
    bool replaced;
  };

  JsonInput& input_;
  FormatNotes& notes_;
  bool areas_;  // Polygons and MultiPolygons give a point on their area
  bool stop_at_features_ = false;
  bool recursive_ = false;
  bool too_deep_ = false;
  std::vector<Note> told_;
  std::int64_t depth_ = 0;
  bool was_object_ = false;
  bool was_null_ = false;
  Member member_ = Member::kOther;
  std::string type_;
  bool geometry_member_seen_ = false;
  Geometry geometry_ = Geometry::kNone;
  GeometryMember geometry_member_ = GeometryMember::kOther;
  // Where a Point's numbers lie: 3 in a Feature's geometry, 2 in a bare one;
  // kNoPointDepth outside coordinates.
  static constexpr std::int64_t kNoPointDepth = INT64_MAX / 2;
  std::int64_t point_depth_ = kNoPointDepth;
  GeoJsonPosition point_;
  std::vector<GeoJsonPosition> points_;
  int property_ = kNoProperty;
  bool plain_property_ = false;  // the property is named by the plain name of its text
  TPoiRecord record_;
  std::string mended_;                    // a text WithoutUnholdable
  std::vector<std::string> bad_numbers_;  // that made positions bad (GeoJsonPosition)
  std::array<bool, kExchangeFieldCount> seen_{};
  std::optional<double> x2_;
  std::optional<double> y2_;
  // The area's rings, each with its polygon's number (a MultiPolygon's), and
  // the position being read; area_bad_: coordinates not shaped as rings of
  // positions, or a position that is not one.
  std::vector<Ring> rings_;
  std::vector<std::uint32_t> ring_polygons_;
  std::uint32_t polygons_ = 0;
  std::size_t area_points_ = 0;
  GeoJsonPosition area_position_;
  bool area_bad_ = false;
  std::uint32_t area_bad_number_ = 0;  // as GeoJsonPosition::bad_number
};
