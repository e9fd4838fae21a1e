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

#include <optional>
#include <string>

#include "formats/exchange/exchange_coordinates.h"
#include "formats/exchange/exchange_text.h"
#include "formats/exchange/xml/xml_poi_reader.h"
#include "formats/exchange/xml/xml_writing.h"

namespace {

// The root declares the gpxx and poiconv prefixes once, so WriteRecord can use them in each
// waypoint without declaring them again. A prefix used there but not declared here would make the
// document invalid for a namespace-aware parser.
constexpr std::string_view kDocumentStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx version=\"1.1\" creator=\"poiconv\" xmlns=\"http://www.topografix.com/GPX/1/1\""
    " xmlns:gpxx=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\""
    " xmlns:poiconv=\"urn:poiconv:poi:1\">\n";
constexpr std::string_view kDocumentEnd = "</gpx>\n";

// --- Reading -----------------------------------------------------------------

enum Element : unsigned char {
  // The values serve as bit numbers in Inside, so they must stay below the width of unsigned.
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

// A set of allowed parents with one bit each: Inside(kGpx) is 1 << 1, that is 2. Sets for several
// parents can be joined with |.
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

// Our own elements need no rows in kElements: .extensions names the element they are looked for
// in.
constexpr XmlPoiKind<Element> kGpxKind{
    .name = "GPX",
    .root = "gpx",
    .elements = kElements,
    .extensions = kExtensions,
    .record_parents = Inside(kGpx),
    .no_record = "no waypoint in the document",
};

// Gathers one waypoint at a time in members that are reused for the next. The start tag resets
// them and reads the coordinates, child elements direct their text into them, and the end tag
// queues the record or skips the waypoint.
class GpxReader : public XmlPoiReader<Element> {
 public:
  explicit GpxReader(const ReaderSource& source) : XmlPoiReader(kGpxKind, source.notes) {
    // Called from the body, when the members below are constructed and virtual calls reach this
    // class's overrides.
    ReadFrom(source.input);
  }
  GpxReader(ByteReader& input, FormatNotes& notes, const XmlSegment& segment)
      : XmlPoiReader(kGpxKind, notes) {
    ReadFrom(input, segment);
  }

 private:
  // Chooses where the text that follows goes. Elements that only hold others, such as kAddress,
  // need no action and fall to the default.
  void BeginElement(Element element, const XmlName&, const XmlAttributes& attributes) override {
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
        // Kept apart from the remark until the waypoint ends, so that <desc> wins whichever of the
        // two comes first.
        comment_.clear();
        target_ = &comment_;
        break;
      case kStreetAddress:
        // A second address line follows the first.
        target_ = &gathered_.Text(kStreetText);
        // Text is used because Capture would empty the field. "Unter den Linden" followed by "Hof
        // 2" becomes "Unter den Linden, Hof 2"; the first line gets no separator.
        if (!target_->empty()) target_->append(", ");
        break;
      case kCity:
        Capture(kCityText);
        break;
      case kPostalCode:
        Capture(kPostCodeText);
        break;
      default:
        break;
    }
  }

  void FinishElement(Element element) override {
    if (element == kWaypoint) EndWaypoint();
  }

  // Everything kept per waypoint is reset here; otherwise a waypoint without a <name> would take
  // over the previous one's.
  void StartWaypoint(const XmlAttributes& attributes) {
    gathered_.Clear();
    comment_.clear();
    why_no_coordinates_.clear();
    // Kept for the note on a skipped waypoint, since the stream has moved on by the end tag.
    start_line_ = stream_->Line();
    latitude_ = Coordinate(attributes, "lat");
    longitude_ = Coordinate(attributes, "lon");
  }

  // The number of the attribute; for none, why_no_coordinates_ says why.
  std::optional<double> Coordinate(const XmlAttributes& attributes, std::string_view name) {
    const auto text = attributes.Value(name);
    const std::optional<double> value = text ? ParseDecimal(*text) : std::nullopt;
    // Only the first reason is kept. With lat missing and lon unreadable, the note says "lat is
    // missing", because lat is read first.
    if (!value && why_no_coordinates_.empty()) {
      why_no_coordinates_ = text ? std::string(name) + " " + DescribeBadNumber(*text)
                                 : std::string(name) + " is missing";
    }
    return value;
  }

  void EndWaypoint() {
    // Tests whether a number was read, not its value, so a waypoint at 0, 0 is kept. Returning
    // before queue_.Add leaves no half-filled record in the queue.
    if (!latitude_ || !longitude_) {
      SkipPointWithoutCoordinates(notes_, start_line_, why_no_coordinates_);
      return;
    }
    std::string& remark = gathered_.Text(kRemarkText);
    // An empty <desc> counts as none here, so <cmt> replaces it too. This has to come before
    // StoreTexts, which takes the texts as they then stand.
    if (remark.empty()) remark = comment_;
    const std::int64_t line = stream_->Line();
    // The slot may still hold an earlier record's values, so texts and coordinates must both be
    // set. The reference is used up before another Add, which could move the records.
    TPoiRecord& record = queue_.Add(line);
    gathered_.StoreTexts(record, line, notes_);
    // Longitude is x and goes first, the reverse of the order in <wpt>. StoreTexts must run before
    // this, as it turns X2 and Y2 into the numbers used here.
    gathered_.PlaceAt(record, *longitude_, *latitude_);
  }

  std::string comment_;
  std::optional<double> latitude_, longitude_;
  std::string why_no_coordinates_;
  std::int64_t start_line_ = 0;
};

// --- Writing -----------------------------------------------------------------

class GpxWriter : public XmlRecordWriter {
 public:
  explicit GpxWriter(const WriterTarget& target)
      : XmlRecordWriter(target, kDocumentStart, kDocumentEnd) {}

 private:
  void WriteRecord(const TPoiRecord& record, const WrittenCoordinates& coordinates,
                   unsigned escaped) override {
    xml_.Literal("<wpt lat=\"");
    // Latitude is y: for the Berlin example y is 52.520007 and x is 13.404954.
    xml_.Coordinate(coordinates.y);
    xml_.Literal("\" lon=\"");
    xml_.Coordinate(coordinates.x);
    xml_.Literal("\">");
    TextElement(xml_, "<name>", record.Name, "</name>");
    TextElement(xml_, "<desc>", record.Remark, "</desc>");
    // The house number is left out of this test because it is written outside the Garmin address.
    // A record with only a house number gets <extensions> but no empty gpxx:Address.
    const bool with_address =
        !record.Street.empty() || !record.City.empty() || !record.PostCode.empty();
    // Must cover whatever is written inside the block: a text missing from this test would be lost
    // when it is the only one present.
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
};

}  // namespace

std::unique_ptr<RecordReader> OpenGpxReader(const ReaderSource& source) {
  // One static instance serves every call, as the lambda captures nothing and takes all it needs
  // as arguments.
  static const XmlSegmentedKind segmented{
      "wpt", kGpxKind.no_record,
      [](ByteReader& input, FormatNotes& notes,
         const XmlSegment& segment) -> std::unique_ptr<XmlSegmentReader> {
        return std::make_unique<GpxReader>(input, notes, segment);
      }};
  // A null result means the input is not read in segments; one GpxReader then reads it from
  // source. Both ways use the same class, so elements are treated alike.
  if (std::unique_ptr<RecordReader> reader = OpenXmlSegmentedReader(source, segmented)) {
    return reader;
  }
  return std::make_unique<GpxReader>(source);
}

std::unique_ptr<RecordWriter> CreateGpxWriter(const WriterTarget& target) {
  return std::make_unique<GpxWriter>(target);
}
