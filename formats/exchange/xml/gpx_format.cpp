// GPX 1.1, one waypoint a POI, written one waypoint a line:
//
//   <wpt lat="52.520007" lon="13.404954"><name>Berlin</name><desc>Mitte</desc><extensions>
//   <gpxx:WaypointExtension><gpxx:Address><gpxx:StreetAddress>Unter den Linden</gpxx:StreetAddress>
//   <gpxx:City>Berlin</gpxx:City><gpxx:PostalCode>10117</gpxx:PostalCode></gpxx:Address>
//   </gpxx:WaypointExtension><poiconv:housenumber>1</poiconv:housenumber></extensions></wpt>
//
// Name is <name>, Remark <desc> (read: <desc>, else <cmt>), the address the
// Garmin extension's, and what GPX has no place for goes in our namespace
// (xml_writing.h): house number, header, Text7, Text9, X2, Y2, and the escaped
// copy of a text holding a control byte XML cannot carry. An empty text is
// left out. Routes and tracks hold no POI: they are skipped and counted.
#include "formats/exchange/xml/gpx_format.h"

#include <vector>

#include "formats/exchange/exchange_text.h"
#include "formats/exchange/xml/xml_reading.h"
#include "formats/exchange/xml/xml_writing.h"

namespace {

constexpr std::string_view kDocumentStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx version=\"1.1\" creator=\"poiconv\" xmlns=\"http://www.topografix.com/GPX/1/1\""
    " xmlns:gpxx=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\""
    " xmlns:poiconv=\"urn:poiconv:poi:1\">\n";
constexpr std::string_view kDocumentEnd = "</gpx>\n";

// --- Reading -----------------------------------------------------------------

enum Element : unsigned char {
  kDocument,  // above the root
  kGpx,
  kWaypoint,
  kRoute,
  kTrack,
  kName,
  kDescription,
  kComment,
  kExtensions,
  kWaypointExtension,
  kAddress,
  kStreetAddress,
  kCity,
  kPostalCode,
  kOurs,  // an element of our namespace in <extensions>
  kOther,
};

constexpr unsigned Inside(Element parent) { return 1u << parent; }

// GPX 1.0 and 1.1 share these; the root's namespace is taken as GPX's.
constexpr XmlElementRow<Element> kElements[] = {
    {XmlSpace::kMain, "gpx", Inside(kDocument), kGpx},
    {XmlSpace::kMain, "wpt", Inside(kGpx), kWaypoint},
    {XmlSpace::kMain, "rte", Inside(kGpx), kRoute},
    {XmlSpace::kMain, "trk", Inside(kGpx), kTrack},
    {XmlSpace::kMain, "name", Inside(kWaypoint), kName},
    {XmlSpace::kMain, "desc", Inside(kWaypoint), kDescription},
    {XmlSpace::kMain, "cmt", Inside(kWaypoint), kComment},
    {XmlSpace::kMain, "extensions", Inside(kWaypoint), kExtensions},
    {XmlSpace::kGarmin, "WaypointExtension", Inside(kExtensions), kWaypointExtension},
    {XmlSpace::kGarmin, "Address", Inside(kWaypointExtension), kAddress},
    {XmlSpace::kGarmin, "StreetAddress", Inside(kAddress), kStreetAddress},
    {XmlSpace::kGarmin, "City", Inside(kAddress), kCity},
    {XmlSpace::kGarmin, "PostalCode", Inside(kAddress), kPostalCode},
};

class GpxReader : public RecordReader, public XmlHandler {
 public:
  explicit GpxReader(const ReaderSource& source)
      : notes_(source.notes), stream_(source.input, source.notes, *this) {}

  ReadReport Read(TPoiRecord& record) override {
    if (AtEnd()) return {};
    return {false, queue_.Take(record)};
  }
  bool AtEnd() override {
    while (queue_.Empty() && stream_.Parse()) {
    }
    return queue_.Empty();
  }
  std::optional<FormatError> Failure() const override { return stream_.Failure(); }

 private:
  void StartElement(const XmlName& name, const XmlAttributes& attributes) override {
    const Element parent = open_.empty() ? kDocument : open_.back();
    if (parent == kDocument) {
      if (name.local != "gpx") {
        stream_.Refuse("not a GPX document: its root element is <" + std::string(name.local) + ">");
        return;
      }
      main_space_.assign(name.space);
    }
    const Element element = names_.Recall(name, parent, [&] {
      const XmlSpace space = SpaceOf(name.space, main_space_);
      if (space == XmlSpace::kPoiconv && parent == kExtensions) return kOurs;
      return LookUpElement(kElements, space, name.local, parent, kOther);
    });
    target_ = nullptr;
    switch (element) {
      case kWaypoint:
        StartWaypoint(attributes);
        break;
      case kRoute:
        notes_.Skipped("route");
        break;
      case kTrack:
        notes_.Skipped("track");
        break;
      case kName:
        Capture(kNameText);
        break;
      case kDescription:
        Capture(kRemarkText);
        break;
      case kComment:
        comment_.clear();
        target_ = &comment_;
        break;
      case kStreetAddress:
        // A second address line follows the first.
        target_ = &gathered_.Text(kStreetText);
        if (!target_->empty()) target_->append(", ");
        break;
      case kCity:
        Capture(kCityText);
        break;
      case kPostalCode:
        Capture(kPostCodeText);
        break;
      case kOurs:
        target_ = gathered_.CaptureOurs(name.local);
        break;
      default:
        break;
    }
    open_.push_back(element);
  }

  void EndElement() override {
    const Element element = open_.back();
    open_.pop_back();
    target_ = nullptr;
    if (element == kWaypoint) EndWaypoint();
  }

  void Text(std::string_view text) override {
    if (target_ != nullptr) gathered_.Append(target_, text, stream_, notes_);
  }

  void StartWaypoint(const XmlAttributes& attributes) {
    gathered_.Clear();
    comment_.clear();
    start_line_ = stream_.Line();
    const auto lat = attributes.Value("lat");
    const auto lon = attributes.Value("lon");
    latitude_ = lat ? ParseDecimal(*lat) : std::nullopt;
    longitude_ = lon ? ParseDecimal(*lon) : std::nullopt;
  }

  void EndWaypoint() {
    if (!latitude_ || !longitude_) {
      notes_.Skipped("point without coordinates");
      notes_.Tell(start_line_, "a waypoint without a valid lat and lon is skipped");
      return;
    }
    std::string& remark = gathered_.Text(kRemarkText);
    if (remark.empty()) remark = comment_;
    const std::int64_t line = stream_.Line();
    TPoiRecord& record = queue_.Add(line);
    gathered_.StoreTexts(record, line, notes_);
    gathered_.PlaceAt(record, *longitude_, *latitude_);
  }

  void Capture(XmlTextIndex field) { target_ = gathered_.Capture(field); }

  FormatNotes& notes_;
  XmlStream stream_;
  std::string main_space_;
  XmlNameMemory<Element> names_;
  std::vector<Element> open_;      // the open elements, innermost last
  std::string* target_ = nullptr;  // where the text of the innermost element goes, if anywhere
  GatheredRecord gathered_;
  std::string comment_;
  std::optional<double> latitude_, longitude_;
  std::int64_t start_line_ = 0;
  RecordQueue queue_;
};

// --- Writing -----------------------------------------------------------------

class GpxWriter : public RecordWriter {
 public:
  explicit GpxWriter(const WriterTarget& target)
      : output_(target.output), xml_(target.output), coordinates_(target.notes, target.choices) {}

  void Begin() override { output_.Write(kDocumentStart); }
  void End() override { output_.Write(kDocumentEnd); }

  void Write(const TPoiRecord& record) override {
    const WrittenCoordinates coordinates = coordinates_.Take(record);
    const unsigned escaped = TextsNeedingEscapedCopies(record);
    xml_.Literal("<wpt lat=\"");
    xml_.Coordinate(coordinates.y);
    xml_.Literal("\" lon=\"");
    xml_.Coordinate(coordinates.x);
    xml_.Literal("\">");
    TextElement(xml_, "<name>", record.Name, "</name>");
    TextElement(xml_, "<desc>", record.Remark, "</desc>");
    const bool with_address =
        !record.Street.empty() || !record.City.empty() || !record.PostCode.empty();
    if (with_address || !record.HouseNumber.empty() ||
        HasOurElements(record, coordinates, escaped)) {
      xml_.Literal("<extensions>");
      if (with_address) {
        xml_.Literal("<gpxx:WaypointExtension><gpxx:Address>");
        TextElement(xml_, "<gpxx:StreetAddress>", record.Street, "</gpxx:StreetAddress>");
        TextElement(xml_, "<gpxx:City>", record.City, "</gpxx:City>");
        TextElement(xml_, "<gpxx:PostalCode>", record.PostCode, "</gpxx:PostalCode>");
        xml_.Literal("</gpxx:Address></gpxx:WaypointExtension>");
      }
      TextElement(xml_, "<poiconv:housenumber>", record.HouseNumber, "</poiconv:housenumber>");
      WriteOurElements(xml_, record, coordinates, escaped);
      xml_.Literal("</extensions>");
    }
    xml_.Literal("</wpt>\n");
  }

 private:
  ByteWriter& output_;
  XmlOutput xml_;
  CoordinateCheck coordinates_;
};

}  // namespace

std::unique_ptr<RecordReader> OpenGpxReader(const ReaderSource& source) {
  return std::make_unique<GpxReader>(source);
}

std::unique_ptr<RecordWriter> CreateGpxWriter(const WriterTarget& target) {
  return std::make_unique<GpxWriter>(target);
}
