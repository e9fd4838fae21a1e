// KML 2.2, one placemark with a point a POI, written one placemark a line:
//
//   <Placemark><name>Berlin</name><address>Unter den Linden 1, 10117 Berlin</address>
//   <description>Mitte</description><ExtendedData><Data name="street"><value>Unter den Linden
//   </value></Data><Data name="housenumber"><value>1</value></Data><Data name="postcode"><value>
//   10117</value></Data><Data name="city"><value>Berlin</value></Data></ExtendedData><Point>
//   <coordinates>13.404954,52.520007</coordinates></Point></Placemark>
//
// Name is <name>, Remark <description>, the address four Data fields, and
// what KML has no place for goes in our namespace inside <ExtendedData>
// (xml_writing.h): header, Text7, Text9, X2, Y2, and the escaped copy of a text
// holding a control byte XML cannot carry. An empty text is left out. The
// <address> is for the programs that show one; our reader takes it for the
// street only when the placemark has no Data "street", so the writer gives
// every placemark with an address that Data, even empty.
//
// Read: SchemaData/SimpleData as Data; a MultiGeometry gives a record for each
// point in it; other geometries are skipped and counted by their name. With
// --areas point, a placemark's Polygons give one record more, at a point on
// the largest of them (outerBoundaryIs, innerBoundaryIs taken away). A KMZ
// (a zip archive) is read through its doc.kml, or else its first .kml entry,
// whatever the file's name says.
#include "formats/exchange/xml/kml_format.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/area_point.h"
#include "formats/exchange/exchange_coordinates.h"
#include "formats/exchange/exchange_fields.h"
#include "formats/exchange/exchange_text.h"
#include "formats/exchange/xml/kmz_archive.h"
#include "formats/exchange/xml/xml_poi_reader.h"
#include "formats/exchange/xml/xml_writing.h"
#include "record/ascii_text.h"

namespace {

constexpr std::string_view kDocumentStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:poiconv=\"urn:poiconv:poi:1\">\n"
    "<Document>\n";
constexpr std::string_view kDocumentEnd = "</Document>\n</kml>\n";

// The field a Data or SimpleData name fills, in any letter case.
std::optional<ExchangeFieldIndex> DataFieldNamed(std::optional<std::string_view> name) {
  if (!name) return std::nullopt;
  for (unsigned field = 0; field < kExchangeFieldCount; ++field) {
    const std::string_view data = kExchangeFields[field].kml_data;
    if (!data.empty() && EqualIgnoringAsciiCase(*name, data)) {
      return static_cast<ExchangeFieldIndex>(field);
    }
  }
  return std::nullopt;
}

// --- Reading ------------------------------------------------------------------

bool EndsWithKmz(std::string_view path) {
  return path.size() > 4 && EqualIgnoringAsciiCase(path.substr(path.size() - 4), ".kmz");
}

// Whether the input begins as a KML document may: '<' after blanks and a
// byte-order mark, or UTF-16.
bool LooksLikeXml(ByteReader& input) {
  std::string_view start = input.Buffered();
  if (start.starts_with("\xFE\xFF") || start.starts_with("\xFF\xFE")) return true;
  if (start.starts_with("\xEF\xBB\xBF")) start.remove_prefix(3);
  while (!start.empty() && IsXmlBlank(start.front())) start.remove_prefix(1);
  return start.starts_with('<');
}

enum Element : unsigned char {
  kDocument,  // above the root
  kKml,
  kContainer,  // Document or Folder
  kPlacemark,
  kName,
  kDescription,
  kAddress,
  kExtendedData,
  kData,
  kValue,
  kSchemaData,
  kSimpleData,
  kMultiGeometry,
  kPoint,
  kCoordinates,
  kPolygon,  // skipped and counted unless --areas point
  kOuterBoundary,
  kInnerBoundary,
  kBoundaryRing,
  kRingCoordinates,
  kOtherGeometry,  // no point: skipped and counted
  kOurs,           // an element of our namespace in <ExtendedData>
  kOther,
};

constexpr unsigned Inside(Element parent) { return 1u << parent; }
constexpr unsigned kInContainers = Inside(kKml) | Inside(kContainer);
constexpr unsigned kInGeometries = Inside(kPlacemark) | Inside(kMultiGeometry);

// The root's namespace is taken as KML's, so that KML 2.0 and 2.1 read too.
constexpr XmlElementRow<Element> kElements[] = {
    {XmlSpace::kMain, "kml", Inside(kDocument), kKml},
    {XmlSpace::kMain, "Document", kInContainers, kContainer},
    {XmlSpace::kMain, "Folder", kInContainers, kContainer},
    {XmlSpace::kMain, "Placemark", kInContainers, kPlacemark},
    {XmlSpace::kMain, "name", Inside(kPlacemark), kName},
    {XmlSpace::kMain, "description", Inside(kPlacemark), kDescription},
    {XmlSpace::kMain, "address", Inside(kPlacemark), kAddress},
    {XmlSpace::kMain, "ExtendedData", Inside(kPlacemark), kExtendedData},
    {XmlSpace::kMain, "Data", Inside(kExtendedData), kData},
    {XmlSpace::kMain, "value", Inside(kData), kValue},
    {XmlSpace::kMain, "SchemaData", Inside(kExtendedData), kSchemaData},
    {XmlSpace::kMain, "SimpleData", Inside(kSchemaData), kSimpleData},
    {XmlSpace::kMain, "MultiGeometry", kInGeometries, kMultiGeometry},
    {XmlSpace::kMain, "Point", kInGeometries, kPoint},
    {XmlSpace::kMain, "coordinates", Inside(kPoint), kCoordinates},
    {XmlSpace::kMain, "LineString", kInGeometries, kOtherGeometry},
    {XmlSpace::kMain, "LinearRing", kInGeometries, kOtherGeometry},
    {XmlSpace::kMain, "Polygon", kInGeometries, kPolygon},
    {XmlSpace::kMain, "outerBoundaryIs", Inside(kPolygon), kOuterBoundary},
    {XmlSpace::kMain, "innerBoundaryIs", Inside(kPolygon), kInnerBoundary},
    {XmlSpace::kMain, "LinearRing", Inside(kOuterBoundary) | Inside(kInnerBoundary), kBoundaryRing},
    {XmlSpace::kMain, "coordinates", Inside(kBoundaryRing), kRingCoordinates},
    {XmlSpace::kMain, "Model", kInGeometries, kOtherGeometry},
    {XmlSpace::kGoogle, "Track", kInGeometries, kOtherGeometry},
    {XmlSpace::kGoogle, "MultiTrack", kInGeometries, kOtherGeometry},
};

struct PointCoordinates {
  double x, y;
  bool more_tuples;  // the text held more than the one tuple a point has
};

// "lon,lat[,alt]"; blanks around the commas are tolerated, as some writers
// put them there. Tuples are separated by blanks. For none, why says why;
// rest, if given, is left with the text after the first tuple.
std::optional<PointCoordinates> ParsePointCoordinates(std::string_view text, std::string& why,
                                                      std::string_view* rest = nullptr) {
  while (!text.empty() && IsXmlBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsXmlBlank(text.back())) text.remove_suffix(1);
  // The first tuple ends at a blank that has no comma on either side.
  std::size_t end = 0;
  for (; end < text.size(); ++end) {
    if (!IsXmlBlank(text[end])) continue;
    std::size_t before = end, after = end;
    while (before > 0 && IsXmlBlank(text[before - 1])) --before;
    while (after < text.size() && IsXmlBlank(text[after])) ++after;
    if ((before > 0 && text[before - 1] == ',') || (after < text.size() && text[after] == ',')) {
      end = after - 1;
      continue;
    }
    break;
  }
  const std::string_view tuple = text.substr(0, end);
  const auto first = tuple.find(',');
  if (first == std::string_view::npos) {
    if (tuple.empty()) {
      why = "the coordinates are empty";
    } else {
      why = '"';
      why += Windows1252ToUtf8(tuple);
      why += "\" is no longitude,latitude";
    }
    return std::nullopt;
  }
  const auto second = tuple.find(',', first + 1);
  const std::string_view x_text = tuple.substr(0, first);
  const std::string_view y_text = tuple.substr(
      first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
  const auto x = ParseDecimal(x_text);
  const auto y = ParseDecimal(y_text);
  if (!x || !y) {
    why = DescribeBadNumber(Windows1252ToUtf8(!x ? x_text : y_text));
    return std::nullopt;
  }
  if (rest != nullptr) *rest = text.substr(end);
  return PointCoordinates{*x, *y, end < text.size()};
}

// Every tuple of a LinearRing's coordinates into ring; false, with why, for a
// tuple that is none, a ring of fewer than 4 of them, or more than room.
bool ParseRing(std::string_view text, Ring& ring, std::string& why, std::size_t room) {
  while (!text.empty()) {
    const std::optional<PointCoordinates> point = ParsePointCoordinates(text, why, &text);
    if (!point) return false;
    if (ring.points.size() == room) {
      why = "an area of more than " + std::to_string(kMaxAreaPoints) + " positions is not read";
      return false;
    }
    ring.points.push_back({point->x, point->y});
    while (!text.empty() && IsXmlBlank(text.front())) text.remove_prefix(1);
  }
  if (ring.points.size() >= 4) return true;
  why = "a ring of fewer than 4 positions";
  return false;
}

constexpr XmlPoiKind<Element> kKmlKind{
    .name = "KML",
    .root = "kml",
    .elements = kElements,
    .extensions = kExtendedData,
    .record_parents = kInContainers,
    .no_record = "no placemark with a point in the document",
};

class KmlReader : public XmlPoiReader<Element> {
 public:
  explicit KmlReader(const ReaderSource& source)
      : XmlPoiReader(kKmlKind, source.notes), areas_(source.reading->areas == AreaChoice::point) {
    ByteReader* input = &source.input;
    if (!IsZipArchive(source.input) && EndsWithKmz(source.path) && !LooksLikeXml(source.input)) {
      opening_failure_ = FormatError{0, 0, "not a zip archive, as a .kmz file is"};
      return;
    }
    if (IsZipArchive(source.input)) {
      std::string error;
      if (!archive_.Open(source.path, error)) {
        opening_failure_ = FormatError{0, 0, error};
        return;
      }
      entry_input_.emplace(archive_.Source());
      input = &*entry_input_;
    }
    ReadFrom(*input);
  }
  KmlReader(ByteReader& input, FormatNotes& notes, bool areas, const XmlSegment& segment)
      : XmlPoiReader(kKmlKind, notes), areas_(areas) {
    ReadFrom(input, segment);
  }

  std::optional<FormatError> Failure() const override {
    if (opening_failure_) return opening_failure_;
    if (entry_input_ && !entry_input_->Error().empty()) {
      return FormatError{0, 0, entry_input_->Error()};
    }
    return XmlPoiReader::Failure();
  }

 private:
  void BeginElement(Element element, const XmlName& name,
                    const XmlAttributes& attributes) override {
    switch (element) {
      case kPlacemark:
        gathered_.Clear();
        address_.clear();
        address_replacements_ = 0;
        points_.clear();
        has_geometry_ = false;
        area_point_.reset();
        break;
      case kName:
        Capture(kNameText);
        break;
      case kDescription:
        Capture(kRemarkText);
        break;
      case kAddress:
        address_.clear();
        target_ = &address_;
        // Told only if the address is taken for the street.
        target_held_ = &address_replacements_;
        break;
      case kData:
        data_field_ = DataFieldNamed(attributes.Value("name"));
        if (data_field_) gathered_.Capture(*data_field_);
        break;
      case kValue:
        if (data_field_) Capture(*data_field_);
        break;
      case kSimpleData:
        if (const auto field = DataFieldNamed(attributes.Value("name"))) Capture(*field);
        break;
      case kPoint:
        has_geometry_ = true;
        coordinates_.clear();
        point_line_ = stream_->Line();
        break;
      case kCoordinates:
        coordinates_.clear();
        target_ = &coordinates_;
        break;
      case kPolygon:
        has_geometry_ = true;
        if (!areas_) {
          notes_.Skipped("Polygon");
          break;
        }
        rings_.clear();
        ring_why_.clear();
        polygon_line_ = stream_->Line();
        break;
      case kOuterBoundary:
      case kInnerBoundary:
        hole_ = element == kInnerBoundary;
        break;
      case kRingCoordinates:
        if (!areas_) break;
        coordinates_.clear();
        target_ = &coordinates_;
        break;
      case kOtherGeometry:
        has_geometry_ = true;
        notes_.Skipped(SpaceOf(name) == XmlSpace::kGoogle ? "gx:" + std::string(name.local)
                                                          : std::string(name.local));
        break;
      case kMultiGeometry:
        has_geometry_ = true;
        break;
      default:
        break;
    }
  }

  void FinishElement(Element element) override {
    if (element == kPoint) EndPoint();
    if (element == kRingCoordinates && areas_ && ring_why_.empty()) {
      std::size_t room = kMaxAreaPoints;
      for (const Ring& ring : rings_) room -= ring.points.size();
      rings_.push_back(Ring{{}, hole_});
      if (!ParseRing(coordinates_, rings_.back(), ring_why_, room)) rings_.pop_back();
    }
    if (element == kPolygon && areas_) EndPolygon();
    if (element == kPlacemark) EndPlacemark();
  }

  // Keeps the point on the polygon when it is the placemark's largest yet.
  void EndPolygon() {
    if (ring_why_.empty() && rings_.empty()) ring_why_ = "a polygon without rings";
    if (!ring_why_.empty()) {
      SkipPointWithoutCoordinates(notes_, polygon_line_, ring_why_);
      return;
    }
    const double area = AreaOf(rings_);
    if (area_point_ && area <= area_point_size_) return;
    if (const std::optional<PlanePoint> point = PointOnArea(rings_)) {
      area_point_ = PlacedPoint{point->x, point->y, stream_->Line()};
      area_point_size_ = area;
    }
  }

  void EndPoint() {
    std::string why;
    const std::optional<PointCoordinates> point = ParsePointCoordinates(coordinates_, why);
    if (!point) {
      SkipPointWithoutCoordinates(notes_, point_line_, why);
      return;
    }
    if (point->more_tuples) {
      notes_.Tell(point_line_, "a point holds more than one coordinate tuple; the first is read");
    }
    points_.push_back({point->x, point->y, stream_->Line()});
  }

  void EndPlacemark() {
    if (area_point_) points_.push_back(*area_point_);
    if (points_.empty()) {
      if (!has_geometry_) notes_.Skipped("placemark without geometry");
      return;
    }
    if (!gathered_.Present(kStreetText) && !address_.empty()) {
      gathered_.Text(kStreetText) = address_;
      TellHeldReplacementCharacters(notes_, stream_->Line(), address_replacements_);
    }
    if (points_.size() == 1) {
      TPoiRecord& record = queue_.Add(points_.front().line);
      gathered_.StoreTexts(record, stream_->Line(), notes_);
      gathered_.PlaceAt(record, points_.front().x, points_.front().y);
    } else {
      // A record for each point of a MultiGeometry, all with the same texts.
      gathered_.StoreTexts(texts_, stream_->Line(), notes_);
      for (const PlacedPoint& point : points_) {
        TPoiRecord& record = queue_.Add(point.line);
        record = texts_;
        gathered_.PlaceAt(record, point.x, point.y);
      }
    }
  }

  KmzEntry archive_;
  std::optional<ByteReader> entry_input_;
  std::optional<FormatError> opening_failure_;
  std::string address_;
  std::int64_t address_replacements_ = 0;
  std::string coordinates_;
  std::optional<ExchangeFieldIndex> data_field_;
  bool has_geometry_ = false;
  std::int64_t point_line_ = 0;
  struct PlacedPoint {
    double x, y;
    std::int64_t line;
  };
  std::vector<PlacedPoint> points_;  // of the open placemark
  // --areas point: the rings of the open Polygon, why they cannot make an
  // area, and the point on the placemark's largest Polygon so far.
  bool areas_;
  bool hole_ = false;
  std::vector<Ring> rings_;
  std::string ring_why_;
  std::int64_t polygon_line_ = 0;
  std::optional<PlacedPoint> area_point_;
  double area_point_size_ = 0;
  TPoiRecord texts_;  // of a placemark of several points
};

// --- Writing ------------------------------------------------------------------

// "Street HouseNumber, PostCode City", the empty parts left out.
void WriteAddress(XmlOutput& xml, const TPoiRecord& record) {
  auto line = [&xml](std::string_view first, std::string_view second) {
    xml.Text(first);
    if (!first.empty() && !second.empty()) xml.Literal(" ");
    xml.Text(second);
  };
  xml.Literal("<address>");
  line(record.Street, record.HouseNumber);
  const bool street_line = !record.Street.empty() || !record.HouseNumber.empty();
  const bool city_line = !record.PostCode.empty() || !record.City.empty();
  if (street_line && city_line) xml.Literal(", ");
  line(record.PostCode, record.City);
  xml.Literal("</address>");
}

class KmlWriter : public XmlRecordWriter {
 public:
  explicit KmlWriter(const WriterTarget& target)
      : XmlRecordWriter(target, kDocumentStart, kDocumentEnd) {
    for (unsigned field = 0; field < kExchangeFieldCount; ++field) {
      const std::string_view name = kExchangeFields[field].kml_data;
      if (!name.empty()) data_starts_[field] = "<Data name=\"" + std::string(name) + "\"><value>";
    }
  }

 private:
  void WriteRecord(const TPoiRecord& record, const WrittenCoordinates& coordinates,
                   unsigned escaped) override {
    xml_.Literal("<Placemark>");
    TextElement(xml_, "<name>", record.Name, "</name>");
    const bool with_address = !record.Street.empty() || !record.HouseNumber.empty() ||
                              !record.PostCode.empty() || !record.City.empty();
    if (with_address) WriteAddress(xml_, record);
    TextElement(xml_, "<description>", record.Remark, "</description>");
    if (with_address || HasOurElements(record, coordinates, escaped)) {
      xml_.Literal("<ExtendedData>");
      for (unsigned field = 0; field < kExchangeFieldCount; ++field) {
        const ExchangeField& data = kExchangeFields[field];
        if (data.kml_data.empty()) continue;
        const std::string& text = record.*data.member;
        // The street even empty, so that no reader takes the address for it.
        if (text.empty() && !(field == kStreetText && with_address)) continue;
        xml_.Bytes(data_starts_[field]);
        xml_.Text(text);
        xml_.Literal("</value></Data>");
      }
      WriteOurElements(xml_, record, coordinates, escaped);
      xml_.Literal("</ExtendedData>");
    }
    xml_.Literal("<Point><coordinates>");
    xml_.Coordinate(coordinates.x);
    xml_.Literal(",");
    xml_.Coordinate(coordinates.y);
    xml_.Literal("</coordinates></Point></Placemark>\n");
  }

  // Each Data element's start, made once rather than for every record.
  std::array<std::string, kExchangeFieldCount> data_starts_;
};

}  // namespace

std::unique_ptr<RecordReader> OpenKmlReader(const ReaderSource& source) {
  // A KMZ archive's document is read whole.
  if (!IsZipArchive(source.input) && !EndsWithKmz(source.path)) {
    const bool areas = source.reading->areas == AreaChoice::point;
    const XmlSegmentedKind segmented{
        "Placemark", kKmlKind.no_record,
        [areas](ByteReader& input, FormatNotes& notes,
                const XmlSegment& segment) -> std::unique_ptr<XmlSegmentReader> {
          return std::make_unique<KmlReader>(input, notes, areas, segment);
        }};
    if (std::unique_ptr<RecordReader> reader = OpenXmlSegmentedReader(source, segmented)) {
      return reader;
    }
  }
  return std::make_unique<KmlReader>(source);
}

std::unique_ptr<RecordWriter> CreateKmlWriter(const WriterTarget& target) {
  return std::make_unique<KmlWriter>(target);
}
