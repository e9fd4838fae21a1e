/*
 * Gathers the type, geometry and properties of one GeoJSON object as they are parsed, then decides
 * which points it gives. Begin empties the state, the setters and the area methods fill it, and
 * Finish judges it last, because members may come in any order and the type may follow the
 * geometry. Notes on property texts wait in told_ until Finish hands them on. Unreadable numbers
 * are kept in bad_numbers_ and referred to by their place plus one, so that 0 means none. Finish
 * returns the points through its parameter, while the texts stay in record_.
 */
#include "formats/exchange/geojson/feature_builder.h"

#include <algorithm>

#include "formats/exchange/exchange_coordinates.h"
#include "formats/exchange/osm_reference.h"

namespace {

// The names of FeatureBuilder::Geometry, and what a Feature of each counts as
// when it is skipped.
constexpr std::string_view kGeometryNames[] = {
    "",        "Point",        "MultiPoint",         "LineString",      "MultiLineString",
    "Polygon", "MultiPolygon", "GeometryCollection", "unknown geometry"};

constexpr std::string_view kNoGeometry = "feature without geometry";
constexpr std::string_view kNoFeature = "object that is no Feature";

}  // namespace

// One builder serves object after object, so a field that gathers data must be reset here, or its
// value leaks into the next object. areas_ is left as it is.
void FeatureBuilder::Begin(bool stop_at_features, bool recursive) {
  stop_at_features_ = stop_at_features;
  recursive_ = recursive;
  too_deep_ = false;
  told_.clear();
  depth_ = 0;
  was_object_ = false;
  was_null_ = false;
  member_ = Member::kOther;
  type_.clear();
  geometry_member_seen_ = false;
  geometry_ = Geometry::kNone;
  geometry_member_ = GeometryMember::kOther;
  point_depth_ = kNoPointDepth;
  point_ = {};
  points_.clear();
  bad_numbers_.clear();
  property_ = kNoProperty;
  ClearRecord(record_);
  seen_.fill(false);
  x2_.reset();
  y2_.reset();
  rings_.clear();
  ring_polygons_.clear();
  polygons_ = 0;
  area_points_ = 0;
  area_position_ = {};
  area_bad_ = false;
  area_bad_number_ = 0;
}

// What an opening bracket means follows from its depth alone: above the ring depth a polygon, at
// it a ring, one further in a position. Deeper nesting fits no area.
void FeatureBuilder::AreaArrayStart() {
  const std::int64_t ring_depth = AreaRingDepth();
  if (depth_ < ring_depth) {
    ++polygons_;  // a MultiPolygon's polygon
  } else if (depth_ == ring_depth) {
    // The first ring of a polygon is its outer one, the others its holes.
    const std::uint32_t polygon = polygons_ == 0 ? 0 : polygons_ - 1;
    // A ring is a hole when the ring before it has the same polygon. Two polygons with two rings
    // and one ring give ring_polygons_ 0, 0, 1 and the holes no, yes, no. Where no polygon level
    // was counted, the rings go to polygon 0.
    const bool hole = !ring_polygons_.empty() && ring_polygons_.back() == polygon;
    rings_.push_back(Ring{{}, hole});
    ring_polygons_.push_back(polygon);
  } else if (depth_ == ring_depth + 1) {
    area_position_ = {};
  } else {
    area_bad_ = true;
  }
}

void FeatureBuilder::AreaNumber(std::string_view number) {
  // A position's bracket opens at ring depth + 1, so the numbers inside it stand one deeper.
  if (depth_ == AreaRingDepth() + 2) {
    AddNumber(area_position_, number);
  } else {
    area_bad_ = true;  // a number where a ring or a position belongs
  }
}

void FeatureBuilder::AreaPositionEnd() {
  if (!area_position_.Valid()) {
    area_bad_ = true;
    // The first unreadable number is kept for the note. It stays 0 when a position is invalid for
    // another reason.
    if (area_bad_number_ == 0) area_bad_number_ = area_position_.bad_number;
    return;
  }
  // Beyond the bound the positions are counted, not kept: FinishArea tells.
  if (++area_points_ > kMaxAreaPoints || rings_.empty()) return;
  rings_.back().points.push_back({area_position_.x, area_position_.y});
}

bool FeatureBuilder::FinishArea() {
  const std::int64_t line = input_.Line();
  // Asked first, because positions beyond the bound were dropped: the rings are incomplete and
  // could be misreported as too short.
  if (area_points_ > kMaxAreaPoints) {
    SkipPointWithoutCoordinates(
        notes_, line,
        "an area of more than " + std::to_string(kMaxAreaPoints) + " positions is not read");
    return false;
  }
  if (area_bad_number_ != 0) {
    SkipPointWithBadNumber(notes_, line, bad_numbers_[area_bad_number_ - 1]);
    return false;
  }
  // A ring repeats its first position at its end, so even a triangle has 4.
  const bool short_ring = std::any_of(rings_.begin(), rings_.end(),
                                      [](const Ring& ring) { return ring.points.size() < 4; });
  if (area_bad_ || rings_.empty() || short_ring) {
    SkipPointWithoutCoordinates(notes_, line,
                                rings_.empty() ? "an area without rings"
                                : area_bad_    ? "an area whose rings are not arrays of positions"
                                               : "a ring of fewer than 4 positions");
    return false;
  }
  // A MultiPolygon's point lies on its largest polygon, holes taken away.
  std::vector<double> areas(std::max<std::uint32_t>(polygons_, 1), 0.0);
  for (std::size_t at = 0; at < rings_.size(); ++at) {
    areas[ring_polygons_[at]] += AreaOf(std::span(&rings_[at], 1));
  }
  // Of equal areas the first wins. The vector has at least one element, so the index is valid.
  const auto largest =
      static_cast<std::uint32_t>(std::max_element(areas.begin(), areas.end()) - areas.begin());
  std::vector<Ring> rings;
  for (std::size_t at = 0; at < rings_.size(); ++at) {
    // This empties the chosen rings in rings_, so FinishArea can run once per object.
    if (ring_polygons_[at] == largest) rings.push_back(std::move(rings_[at]));
  }
  const std::optional<PlanePoint> point = PointOnArea(rings);
  if (!point) {
    SkipPointWithoutCoordinates(notes_, line, "an area without points");
    return false;
  }
  // The result takes the form of a Point that was read, with two numbers and no bad one, so Finish
  // treats both alike.
  point_ = {};
  point_.x = point->x;
  point_.y = point->y;
  point_.numbers = 2;
  return true;
}

// The whole type is compared, not the cut copy. The cut cannot create a known name, as the longest
// has 18 characters.
void FeatureBuilder::SetType(std::string_view type) {
  // Only a few types mean something; a long one is none of them.
  type_.assign(type.substr(0, 32));
  // A bare geometry's type is its geometry's.
  if (type != "Feature" && GeometryOf(type) != Geometry::kUnknown) geometry_ = GeometryOf(type);
}

// The text is copied for the note made later. The first one stored gets 1 and is read back as
// bad_numbers_[0]; further bad numbers of the same position are ignored.
void FeatureBuilder::NoteBadNumber(GeoJsonPosition& position, std::string_view number) {
  if (position.bad_number != 0) return;
  bad_numbers_.emplace_back(number);
  position.bad_number = static_cast<std::uint32_t>(bad_numbers_.size());
}

FeatureBuilder::Geometry FeatureBuilder::GeometryOf(std::string_view type) {
  // The first and last names are left out, since they are labels and not types a file may give.
  // The others must stand in the order of Geometry, as the index becomes the value.
  for (std::size_t at = 1; at + 1 < std::size(kGeometryNames); ++at) {
    if (type == kGeometryNames[at]) return static_cast<Geometry>(at);
  }
  return Geometry::kUnknown;
}

void FeatureBuilder::FindProperty(std::string_view key) {
  plain_property_ = false;
  for (std::size_t at = 0; at < kExchangeFieldCount; ++at) {
    if (key == kExchangeFields[at].geojson) {
      property_ = static_cast<int>(at);
      return;
    }
  }
  // Fields without a plain name are passed over, or an empty key would match the first of them.
  for (std::size_t at = 0; at < kExchangeFieldCount; ++at) {
    const std::string_view plain = kExchangeFields[at].geojson_plain;
    if (!plain.empty() && key == plain) {
      property_ = static_cast<int>(at);
      plain_property_ = true;
      return;
    }
  }
  property_ = key == kGeoJsonX2        ? kX2
              : key == kGeoJsonY2      ? kY2
              : key == kGeoJsonOsmType ? kOsmType
              : key == kGeoJsonOsmId   ? kOsmId
                                       : kNoProperty;
}

// Needs a property found by FindProperty: property_ serves as an index once the second coordinates
// and OSM keys are dealt with.
void FeatureBuilder::SetProperty(std::string_view utf8) {
  if (property_ == kX2 || property_ == kY2) return SetSecondCoordinate(utf8);
  if (property_ == kOsmType || property_ == kOsmId) return SetOsmReference(utf8);
  const auto slot = static_cast<std::size_t>(property_);
  // The written name beats the plain one in either order: "city" after "addr:city" is ignored, and
  // "addr:city" after "city" replaces it.
  if (plain_property_ && seen_[slot]) return;
  if (!plain_property_) seen_[slot] = true;
  // Straight into the field: a huge text is held once more, not twice.
  std::string& field = record_.*kExchangeFields[slot].member;
  field.clear();
  // The input is valid UTF-8: an invalid sequence in a text is a lone low
  // surrogate escape, which RapidJSON encodes as it is. Both it and U+0000,
  // which a record's text cannot hold, make the text again, told as what they are.
  std::string_view text = utf8;
  for (bool mended = false;; mended = true) {
    const std::size_t told_before = told_.size();
    bool invalid = false;
    AppendUtf8AsRecordText(field, text, [&](const Utf8Problem& problem) {
      invalid |= problem.kind == Utf8Problem::kInvalid;
      told_.push_back({input_.Line(), DescribeUtf8Problem(problem), true});
    });
    if (mended || (!invalid && field.find('\0') == std::string::npos)) return;
    // The notes of the first attempt are withdrawn before WithoutUnholdable adds its own, or the
    // same character would be told twice. The second round is always the last.
    told_.resize(told_before);
    field.clear();
    text = WithoutUnholdable(utf8);
  }
}

std::string_view FeatureBuilder::WithoutUnholdable(std::string_view utf8) {
  // An encoded surrogate (ED A0..BF xx) can only come from an escape.
  mended_.clear();
  for (std::size_t at = 0; at < utf8.size(); ++at) {
    const auto byte = static_cast<unsigned char>(utf8[at]);
    // The second byte sets surrogates apart: ED 80..9F starts ordinary characters, which are kept.
    const bool surrogate = byte == 0xED && at + 2 < utf8.size() &&
                           (static_cast<unsigned char>(utf8[at + 1]) & 0xE0) == 0xA0;
    if (byte != 0 && !surrogate) {
      mended_ += utf8[at];
      continue;
    }
    mended_ += '?';
    if (byte == 0) {
      told_.push_back({input_.Line(), "U+0000 cannot be held in a text, read as '?'", true});
      continue;
    }
    // ED A0 80 gives D000 + (20 << 6) + 0 = D800 in hexadecimal.
    const unsigned code = 0xD000u | ((static_cast<unsigned char>(utf8[at + 1]) & 0x3Fu) << 6) |
                          (static_cast<unsigned char>(utf8[at + 2]) & 0x3Fu);
    told_.push_back({input_.Line(), LoneSurrogateText(code), true});
    // With the loop's own step this passes all three bytes, so one surrogate becomes one '?'.
    at += 2;
  }
  return mended_;
}

void FeatureBuilder::SetSecondCoordinate(std::string_view text) {
  const std::optional<double> value = ParseDecimal(text);
  const bool is_x = property_ == kX2;
  // A failed parse still stores nothing below, which also clears the value of an earlier
  // duplicate.
  if (!value) {
    told_.push_back({input_.Line(),
                     BadSecondCoordinateText(is_x ? kGeoJsonX2 : kGeoJsonY2, text, is_x), false});
  }
  (is_x ? x2_ : y2_) = value;
}

void FeatureBuilder::SetOsmReference(std::string_view text) {
  OsmReference& osm = record_.Osm;
  if (property_ == kOsmType) {
    // An unknown word sets the type to 0 even over an earlier good one, whereas a bad id leaves
    // the id unchanged.
    osm.type = OsmTypeOfWord(text);
    if (osm.type == 0)
      told_.push_back(
          {input_.Line(),
           "osm_type '" + std::string(text.substr(0, 64)) + "' is no node, way or relation",
           false});
  } else if (const std::optional<std::int64_t> id = ParseOsmId(text)) {
    osm.id = *id;
  } else {
    told_.push_back({input_.Line(),
                     "osm_id '" + std::string(text.substr(0, 64)) + "' is no whole number", false});
  }
}

void FeatureBuilder::Finish(std::vector<GeoJsonPosition>& points, bool collection) {
  for (const Note& note : told_) {
    if (note.replaced) {
      notes_.Replaced(note.line, note.text);
    } else {
      notes_.Tell(note.line, note.text);
    }
  }
  points.clear();
  if (type_ == "FeatureCollection") return;
  if (collection) {
    if (type_ != "Feature") return;  // the frame of a collection
    notes_.Tell(input_.Line(),
                "a Feature holds a member \"features\": the Feature is read, and the features "
                "in it");
  }
  const bool bare_geometry = type_ != "Feature" && GeometryOf(type_) != Geometry::kUnknown;
  // An object without a type still counts as a Feature if it had a geometry member.
  const bool feature =
      type_ == "Feature" || bare_geometry || (type_.empty() && geometry_member_seen_);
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
    case Geometry::kPolygon:
    case Geometry::kMultiPolygon:
      if (!areas_) {
        notes_.Skipped(kGeometryNames[static_cast<std::size_t>(geometry_)]);
        return;
      }
      if (!FinishArea()) return;
      points_.assign(1, point_);
      break;
    default:
      notes_.Skipped(kGeometryNames[static_cast<std::size_t>(geometry_)]);
      return;
  }
  // The default position is not valid, so the loop counts the empty MultiPoint as one skipped
  // point. In a filled one, a bad position costs itself and not its neighbours.
  if (points_.empty()) points_.emplace_back();  // an empty MultiPoint
  for (const GeoJsonPosition& position : points_) {
    if (position.Valid()) {
      points.push_back(position);
    } else {
      if (position.bad_number == 0) {
        SkipPointWithoutCoordinates(notes_, input_.Line());
      } else {
        SkipPointWithBadNumber(notes_, input_.Line(), bad_numbers_[position.bad_number - 1]);
      }
    }
  }
  // Depends on the property having been seen, not on its text: a header given as empty stays
  // empty.
  if (!seen_[kHeaderText]) record_.Header.assign(kDynamicPoiHeader);
}
