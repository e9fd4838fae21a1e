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
#include "formats/gpx_format.h"

#include <vector>

#include "formats/exchange_text.h"
#include "formats/xml_reading.h"
#include "formats/xml_writing.h"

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

  ReadReport Read(TPoiRecord& record, const TRunSettings&) override {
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
  void StartElement(const XmlName& name, const char** attributes) override {
    const Element parent = open_.empty() ? kDocument : open_.back();
    if (parent == kDocument) {
      if (name.local != "gpx") {
        stream_.Refuse("not a GPX document: its root element is <" + std::string(name.local) + ">");
        return;
      }
      main_space_.assign(name.space);
    }
    const XmlSpace space = SpaceOf(name.space, main_space_);
    Element element = LookUpElement(kElements, space, name.local, parent, kOther);
    if (space == XmlSpace::kPoiconv && parent == kExtensions) element = kOurs;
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
    if (target_ != nullptr) target_->append(text);
  }

  void StartWaypoint(const char** attributes) {
    gathered_.Clear();
    comment_.clear();
    start_line_ = stream_.Line();
    const auto lat = XmlAttribute(attributes, "lat");
    const auto lon = XmlAttribute(attributes, "lon");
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
    if (queue_.Full()) stream_.Pause();
  }

  void Capture(XmlTextIndex field) { target_ = gathered_.Capture(field); }

  FormatNotes& notes_;
  XmlStream stream_;
  std::string main_space_;
  std::vector<Element> open_;      // the open elements, innermost last
  std::string* target_ = nullptr;  // where the text of the innermost element goes, if anywhere
  GatheredRecord gathered_;
  std::string comment_;
  std::optional<double> latitude_, longitude_;
  std::int64_t start_line_ = 0;
  RecordQueue queue_;
};

// --- Writing -----------------------------------------------------------------

// The most the tags and numbers of a waypoint take, besides our own elements.
constexpr std::size_t kWaypointRoom = 512;

class GpxWriter : public RecordWriter {
 public:
  explicit GpxWriter(const WriterTarget& target)
      : output_(target.output), coordinates_(target.notes) {}

  void Begin() override { output_.Write(kDocumentStart); }
  void End() override { output_.Write(kDocumentEnd); }

  void Write(const TPoiRecord& record, const TRunSettings&) override {
    const WrittenCoordinates coordinates = coordinates_.Take(record);
    XmlRecordRoom record_room(output_, spare_, record, kWaypointRoom + kOurElementsRoom);
    XmlRoom& room = record_room.Room();
    room.Literal("<wpt lat=\"");
    room.Coordinate(coordinates.y);
    room.Literal("\" lon=\"");
    room.Coordinate(coordinates.x);
    room.Literal("\">");
    unsigned escaped = 0;
    if (TextElement(room, "<name>", record.Name, "</name>")) escaped |= TextBit(kNameText);
    if (TextElement(room, "<desc>", record.Remark, "</desc>")) escaped |= TextBit(kRemarkText);

    // <extensions> only when something goes in it: its content is written
    // after it, and the tag taken back when that is nothing.
    room.Literal("<extensions>");
    char* const content = room.At();
    if (!record.Street.empty() || !record.City.empty() || !record.PostCode.empty()) {
      room.Literal("<gpxx:WaypointExtension><gpxx:Address>");
      if (TextElement(room, "<gpxx:StreetAddress>", record.Street, "</gpxx:StreetAddress>")) {
        escaped |= TextBit(kStreetText);
      }
      if (TextElement(room, "<gpxx:City>", record.City, "</gpxx:City>")) {
        escaped |= TextBit(kCityText);
      }
      if (TextElement(room, "<gpxx:PostalCode>", record.PostCode, "</gpxx:PostalCode>")) {
        escaped |= TextBit(kPostCodeText);
      }
      room.Literal("</gpxx:Address></gpxx:WaypointExtension>");
    }
    if (TextElement(room, "<poiconv:housenumber>", record.HouseNumber, "</poiconv:housenumber>")) {
      escaped |= TextBit(kHouseNumberText);
    }
    WriteOurElements(room, record, coordinates, escaped);
    if (room.At() == content) {
      room = XmlRoom(content - (sizeof "<extensions>" - 1));
    } else {
      room.Literal("</extensions>");
    }
    room.Literal("</wpt>\n");
    record_room.Finish();
  }

 private:
  ByteWriter& output_;
  CoordinateCheck coordinates_;
  std::string spare_;
};

}  // namespace

std::unique_ptr<RecordReader> OpenGpxReader(const ReaderSource& source) {
  return std::make_unique<GpxReader>(source);
}

std::unique_ptr<RecordWriter> CreateGpxWriter(const WriterTarget& target) {
  return std::make_unique<GpxWriter>(target);
}
