// The Polygons and MultiPolygons of a GeoJSON file, wherever they stand: as
// a Feature's geometry, in a FeatureCollection or a GeometryCollection, or
// alone. Other geometries are passed over. RapidJSON's SAX reader, iterative,
// so that deep nesting takes no stack; "type" may come after "coordinates".
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <map>
#include <vector>

#include "filters/area_file.h"

namespace {

// A geometry object's coordinates as read: its rings of positions, each
// with the array it stands in (a MultiPolygon's polygon) and its line.
struct ReadRing {
  // The id of the array around the ring's own, which tells a MultiPolygon's polygons apart; 0 when
  // there is none.
  std::size_t parent;
  std::size_t line;
  GeoRing points;
};

// One open JSON object. Each has its own type and key, so that an object nested in it, such as a
// Feature's geometry, leaves them as they were.
struct ObjectFrame {
  std::string type;
  std::string key;  // the last key read
  std::vector<ReadRing> rings;
  std::size_t position_depth = 0;  // arrays around a number; 0 before the first
  std::size_t line = 0;
};

// Takes the parser's events. Numbers gather in position_, a finished position joins a ring of the
// innermost object's frame, and only the end of that object decides by its type whether the rings
// are polygons. A handler that returns false stops the parse, with the reason in error_.
class AreaHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, AreaHandler> {
 public:
  AreaHandler(rapidjson::StringStream& stream, std::string_view bytes, AreaSet& areas)
      : stream_(stream), bytes_(bytes), areas_(areas) {}

  bool StartObject() {
    objects_.push_back({});
    objects_.back().line = Line();
    return true;
  }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    objects_.back().key.assign(text, length);
    return true;
  }
  bool EndObject(rapidjson::SizeType) {
    const bool ok = Finish(objects_.back());
    objects_.pop_back();
    return ok;
  }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    if (arrays_.empty() && !objects_.empty() && objects_.back().key == "type") {
      objects_.back().type.assign(text, length);
    }
    return true;
  }
  bool StartArray() {
    // Only the arrays of coordinates are followed.
    if (!arrays_.empty() || (!objects_.empty() && objects_.back().key == "coordinates")) {
      // Ids are not reused, so two rings at the same depth still differ. They start at 1, which
      // leaves 0 to mean no array.
      arrays_.push_back(next_array_++);
    }
    return true;
  }
  bool EndArray(rapidjson::SizeType) {
    if (arrays_.empty()) return true;
    // Numbers waiting mean that the array now ending is a position; otherwise it is one further
    // out, or empty.
    if (!position_.empty()) return EndPosition();
    arrays_.pop_back();
    return true;
  }
  bool Double(double value) {
    if (arrays_.empty()) return true;
    // An object is open here, since StartArray begins to follow arrays only at an object's
    // "coordinates".
    ObjectFrame& frame = objects_.back();
    // The first number sets the depth for the whole geometry, and the later ones must match it.
    if (frame.position_depth == 0) frame.position_depth = arrays_.size();
    if (frame.position_depth != arrays_.size()) {
      return Fail("coordinates nested unevenly: a number beside arrays");
    }
    position_.push_back(value);
    return true;
  }
  // A position such as [8, 50] arrives as integers, which the base class would accept and drop, so
  // each integer event is handed on to Double.
  bool Int(int value) { return Double(value); }
  bool Uint(unsigned value) { return Double(value); }
  bool Int64(std::int64_t value) { return Double(static_cast<double>(value)); }
  bool Uint64(std::uint64_t value) { return Double(static_cast<double>(value)); }

  // Counts on from where the last call stopped, so the text is gone through once however often a
  // line is asked for.
  std::size_t Line() {
    const std::size_t offset = stream_.Tell();
    for (; counted_ < offset && counted_ < bytes_.size(); ++counted_) {
      if (bytes_[counted_] == '\n') ++line_;
    }
    return line_;
  }
  std::size_t Polygons() const { return polygons_; }
  const std::string& Error() const { return error_; }

 private:
  bool Fail(const std::string& text) {
    error_ = AtLine(Line(), text);
    return false;
  }
  static std::string AtLine(std::size_t line, const std::string& text) {
    return std::to_string(line) + ": " + text;
  }

  bool EndPosition() {
    if (position_.size() < 2) return Fail("a position of fewer than two numbers");
    ObjectFrame& frame = objects_.back();
    arrays_.pop_back();
    const std::size_t ring = arrays_.empty() ? 0 : arrays_.back();
    const std::size_t parent = arrays_.size() < 2 ? 0 : arrays_[arrays_.size() - 2];
    // A ring opens with its first position. If a Polygon's coordinates are array 1, its first ring
    // is 2 and the positions 3, 4 and on, so with the position popped, ring is 2 and parent 1.
    // ring_ids_ outlives the frames, so a frame still without rings is tested for first.
    if (frame.rings.empty() || ring_ids_.back() != ring) {
      frame.rings.push_back({parent, Line(), {}});
      ring_ids_.push_back(ring);
    }
    // Numbers after the second, such as a height, are not kept.
    frame.rings.back().points.push_back({position_[0], position_[1]});
    position_.clear();
    return true;
  }

  // A geometry object ends: its rings become polygons when it is one.
  bool Finish(ObjectFrame& frame) {
    const bool polygon = frame.type == "Polygon", multi = frame.type == "MultiPolygon";
    if (!polygon && !multi) return true;
    // This also lets pass an object that merely has such a "type", say among a Feature's
    // properties, and no coordinates.
    if (frame.rings.empty()) return true;  // an empty geometry
    // The arrays around a number are coordinates, ring and position, which makes 3; a MultiPolygon
    // has one more for each polygon.
    if (frame.position_depth != (polygon ? 3u : 4u)) {
      error_ = AtLine(frame.line, "the coordinates of a " + frame.type + " nested " +
                                      std::to_string(frame.position_depth) + " deep");
      return false;
    }
    std::map<std::size_t, std::vector<GeoRing>> by_polygon;
    std::vector<std::size_t> order;
    for (ReadRing& ring : frame.rings) {
      if (std::string error = RingError(ring.points); !error.empty()) {
        error_ = AtLine(ring.line, error);
        return false;
      }
      // A Polygon's rings all share the key 0, a MultiPolygon's are grouped by the array they
      // stand in. A group still empty is new, and order notes it once.
      std::vector<GeoRing>& rings = by_polygon[polygon ? 0 : ring.parent];
      if (rings.empty()) order.push_back(polygon ? 0 : ring.parent);
      rings.push_back(std::move(ring.points));
    }
    for (const std::size_t id : order) {
      std::vector<GeoRing>& rings = by_polygon[id];
      // GeoJSON puts the outline first and the holes after it, so the first ring is moved out and
      // the rest follow as holes.
      std::vector<GeoRing> outline(1, std::move(rings.front()));
      areas_.AddPolygon(std::move(outline), {std::make_move_iterator(rings.begin() + 1),
                                             std::make_move_iterator(rings.end())});
      ++polygons_;
    }
    return true;
  }

  rapidjson::StringStream& stream_;
  std::string_view bytes_;
  AreaSet& areas_;
  std::vector<ObjectFrame> objects_;
  std::vector<std::size_t> arrays_;  // the coordinates' open arrays, by id
  std::vector<std::size_t> ring_ids_;
  std::size_t next_array_ = 1;
  // The numbers of the position being read; EndArray relies on its being empty between positions.
  std::vector<double> position_;
  std::size_t polygons_ = 0;
  // How many bytes of the text line_ already accounts for.
  std::size_t counted_ = 0;
  std::size_t line_ = 1;
  std::string error_;
};

}  // namespace

// Polygons added before an error stay in areas, so the caller has to drop the set then, as
// ReadAreaFile does.
std::string ReadGeoJsonAreas(std::string_view bytes, AreaSet& areas) {
  const std::string text(bytes);  // 0-terminated for the stream
  rapidjson::StringStream stream(text.c_str());
  AreaHandler handler(stream, bytes, areas);
  rapidjson::Reader reader;
  // The parse stops after the first complete JSON value; what follows it is not looked at.
  const rapidjson::ParseResult result =
      reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag>(stream,
                                                                                       handler);
  // When the handler stops the parse, RapidJSON reports only a termination, so the handler's own
  // reason goes first.
  if (!handler.Error().empty()) return handler.Error();
  if (result.IsError()) {
    return std::to_string(handler.Line()) + ": " + rapidjson::GetParseError_En(result.Code());
  }
  if (handler.Polygons() == 0) return "1: no Polygon or MultiPolygon in it";
  return "";
}
