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
// point in it; other geometries are skipped and counted by their name. A KMZ
// (a zip archive) is read through its doc.kml, or else its first .kml entry,
// whatever the file's name says.
#include "formats/exchange/xml/kml_format.h"

#include <zip.h>

#include <vector>

#include "formats/exchange/exchange_text.h"
#include "formats/exchange/xml/xml_reading.h"
#include "formats/exchange/xml/xml_writing.h"
#include "io/shared_library.h"

namespace {

constexpr std::string_view kDocumentStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:poiconv=\"urn:poiconv:poi:1\">\n"
    "<Document>\n";
constexpr std::string_view kDocumentEnd = "</Document>\n</kml>\n";

// The Data names of the address, in any letter case, the fields they fill,
// and how the writer begins each.
constexpr struct {
  std::string_view name;
  XmlTextIndex field;
  std::string_view start;
} kDataFields[] = {
    {"street", kStreetText, "<Data name=\"street\"><value>"},
    {"housenumber", kHouseNumberText, "<Data name=\"housenumber\"><value>"},
    {"postcode", kPostCodeText, "<Data name=\"postcode\"><value>"},
    {"city", kCityText, "<Data name=\"city\"><value>"},
};

std::optional<XmlTextIndex> DataFieldNamed(std::optional<std::string_view> name) {
  if (!name) return std::nullopt;
  for (const auto& data : kDataFields) {
    if (EqualIgnoringAsciiCase(*name, data.name)) return data.field;
  }
  return std::nullopt;
}

// --- Reading the archive ------------------------------------------------------

bool IsZipArchive(ByteReader& input) {
  const std::string_view start = input.Buffered();
  return start.starts_with("PK\x03\x04") || start.starts_with("PK\x05\x06");
}

// The archive library's functions, found in it the first time a KMZ file is read.
struct LibZip {
  decltype(&zip_open) Open;
  decltype(&zip_discard) Discard;
  decltype(&zip_error_init_with_code) ErrorInitWithCode;
  decltype(&zip_error_strerror) ErrorStrerror;
  decltype(&zip_error_fini) ErrorFini;
  decltype(&zip_get_num_entries) GetNumEntries;
  decltype(&zip_get_name) GetName;
  decltype(&zip_fopen_index) FopenIndex;
  decltype(&zip_strerror) Strerror;
  decltype(&zip_fread) Fread;
  decltype(&zip_file_strerror) FileStrerror;
  decltype(&zip_fclose) Fclose;
  std::string error;  // why the library cannot be used; empty when it can
};

const LibZip& Zip() {
  static const LibZip functions = [] {
    static SharedLibrary library(POICONV_LIBZIP_SONAME);
    LibZip found;
    library.Find(found.Open, "zip_open");
    library.Find(found.Discard, "zip_discard");
    library.Find(found.ErrorInitWithCode, "zip_error_init_with_code");
    library.Find(found.ErrorStrerror, "zip_error_strerror");
    library.Find(found.ErrorFini, "zip_error_fini");
    library.Find(found.GetNumEntries, "zip_get_num_entries");
    library.Find(found.GetName, "zip_get_name");
    library.Find(found.FopenIndex, "zip_fopen_index");
    library.Find(found.Strerror, "zip_strerror");
    library.Find(found.Fread, "zip_fread");
    library.Find(found.FileStrerror, "zip_file_strerror");
    library.Find(found.Fclose, "zip_fclose");
    found.error = library.Error();
    return found;
  }();
  return functions;
}

struct CloseArchive {
  void operator()(zip_t* archive) const { Zip().Discard(archive); }
};
struct CloseEntry {
  void operator()(zip_file_t* entry) const { Zip().Fclose(entry); }
};

bool EndsWithKml(std::string_view name) {
  return name.size() > 4 && EqualIgnoringAsciiCase(name.substr(name.size() - 4), ".kml");
}

// The KML entry of a KMZ archive, opened for reading.
class KmzEntry {
 public:
  // On failure, error says why.
  bool Open(const std::string& path, std::string& error) {
    if (!Zip().error.empty()) {
      error = "the KMZ archive cannot be read: " + Zip().error;
      return false;
    }
    int code = 0;
    archive_.reset(Zip().Open(path.c_str(), ZIP_RDONLY, &code));
    if (!archive_) {
      zip_error_t zip_error;
      Zip().ErrorInitWithCode(&zip_error, code);
      error = std::string("the KMZ archive cannot be read: ") + Zip().ErrorStrerror(&zip_error);
      Zip().ErrorFini(&zip_error);
      return false;
    }
    std::optional<zip_uint64_t> chosen;
    const zip_int64_t entries = Zip().GetNumEntries(archive_.get(), 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
      const char* name = Zip().GetName(archive_.get(), static_cast<zip_uint64_t>(i), 0);
      if (name == nullptr || !EndsWithKml(name)) continue;
      if (std::string_view(name) == "doc.kml") {
        chosen = static_cast<zip_uint64_t>(i);
        break;
      }
      if (!chosen) chosen = static_cast<zip_uint64_t>(i);
    }
    if (!chosen) {
      error = "the KMZ archive holds no .kml file";
      return false;
    }
    entry_.reset(Zip().FopenIndex(archive_.get(), *chosen, 0));
    if (!entry_) {
      error = std::string("the KMZ archive cannot be read: ") + Zip().Strerror(archive_.get());
      return false;
    }
    return true;
  }

  // Its bytes, decompressed as they are read.
  ByteReader::Source Source() {
    return [this](char* out, std::size_t size, std::string& error) -> std::ptrdiff_t {
      const zip_int64_t count = Zip().Fread(entry_.get(), out, size);
      if (count < 0) {
        error = std::string("the KMZ archive is damaged: ") + Zip().FileStrerror(entry_.get());
        return -1;
      }
      return static_cast<std::ptrdiff_t>(count);
    };
  }

 private:
  std::unique_ptr<zip_t, CloseArchive> archive_;
  std::unique_ptr<zip_file_t, CloseEntry> entry_;  // closed before the archive
};

// --- Reading ------------------------------------------------------------------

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
    {XmlSpace::kMain, "Polygon", kInGeometries, kOtherGeometry},
    {XmlSpace::kMain, "Model", kInGeometries, kOtherGeometry},
    {XmlSpace::kGoogle, "Track", kInGeometries, kOtherGeometry},
    {XmlSpace::kGoogle, "MultiTrack", kInGeometries, kOtherGeometry},
};

bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

struct PointCoordinates {
  double x, y;
  bool more_tuples;  // the text held more than the one tuple a point has
};

// "lon,lat[,alt]"; blanks around the commas are tolerated, as some writers
// put them there. Tuples are separated by blanks.
std::optional<PointCoordinates> ParsePointCoordinates(std::string_view text) {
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
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = tuple.find(',', first + 1);
  const auto x = ParseDecimal(tuple.substr(0, first));
  const auto y = ParseDecimal(tuple.substr(
      first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1));
  if (!x || !y) return std::nullopt;
  return PointCoordinates{*x, *y, end < text.size()};
}

class KmlReader : public RecordReader, public XmlHandler {
 public:
  explicit KmlReader(const ReaderSource& source) : notes_(source.notes) {
    ByteReader* input = &source.input;
    if (IsZipArchive(source.input)) {
      std::string error;
      if (!archive_.Open(source.path, error)) {
        opening_failure_ = FormatError{0, 0, error};
        return;
      }
      entry_input_.emplace(archive_.Source());
      input = &*entry_input_;
    }
    stream_.emplace(*input, source.notes, *this);
  }

  ReadReport Read(TPoiRecord& record) override {
    if (AtEnd()) return {};
    return {false, queue_.Take(record)};
  }

  bool AtEnd() override {
    while (queue_.Empty() && stream_ && stream_->Parse()) {
    }
    return queue_.Empty();
  }

  std::optional<FormatError> Failure() const override {
    if (opening_failure_) return opening_failure_;
    if (entry_input_ && !entry_input_->Error().empty()) {
      return FormatError{0, 0, entry_input_->Error()};
    }
    return stream_ ? stream_->Failure() : std::nullopt;
  }

 private:
  void StartElement(const XmlName& name, const XmlAttributes& attributes) override {
    const Element parent = open_.empty() ? kDocument : open_.back();
    if (parent == kDocument) {
      if (name.local != "kml") {
        stream_->Refuse("not a KML document: its root element is <" + std::string(name.local) +
                        ">");
        return;
      }
      main_space_.assign(name.space);
    }
    const Element element = names_.Recall(name, parent, [&] {
      const XmlSpace space = SpaceOf(name.space, main_space_);
      if (space == XmlSpace::kPoiconv && parent == kExtendedData) return kOurs;
      return LookUpElement(kElements, space, name.local, parent, kOther);
    });
    target_ = nullptr;
    switch (element) {
      case kPlacemark:
        gathered_.Clear();
        address_.clear();
        address_replacements_ = 0;
        points_.clear();
        has_geometry_ = false;
        break;
      case kName:
        target_ = gathered_.Capture(kNameText);
        break;
      case kDescription:
        target_ = gathered_.Capture(kRemarkText);
        break;
      case kAddress:
        address_.clear();
        target_ = &address_;
        break;
      case kData:
        data_field_ = DataFieldNamed(attributes.Value("name"));
        if (data_field_) gathered_.Capture(*data_field_);
        break;
      case kValue:
        if (data_field_) target_ = gathered_.Capture(*data_field_);
        break;
      case kSimpleData:
        if (const auto field = DataFieldNamed(attributes.Value("name"))) {
          target_ = gathered_.Capture(*field);
        }
        break;
      case kOurs:
        target_ = gathered_.CaptureOurs(name.local);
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
      case kOtherGeometry:
        has_geometry_ = true;
        notes_.Skipped(SpaceOf(name.space, main_space_) == XmlSpace::kGoogle
                           ? "gx:" + std::string(name.local)
                           : std::string(name.local));
        break;
      case kMultiGeometry:
        has_geometry_ = true;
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
    if (element == kPoint) EndPoint();
    if (element == kPlacemark) EndPlacemark();
  }

  void Text(std::string_view text) override {
    if (target_ == &address_) {
      // Told only if the address is taken for the street.
      AppendUtf8Text(address_, text, *stream_, notes_, &address_replacements_);
    } else if (target_ != nullptr) {
      gathered_.Append(target_, text, *stream_, notes_);
    }
  }

  void EndPoint() {
    const std::optional<PointCoordinates> point = ParsePointCoordinates(coordinates_);
    if (!point) {
      notes_.Skipped("point without coordinates");
      notes_.Tell(point_line_, "a point without valid coordinates is skipped");
      return;
    }
    if (point->more_tuples) {
      notes_.Tell(point_line_, "a point holds more than one coordinate tuple; the first is read");
    }
    points_.push_back({point->x, point->y, stream_->Line()});
  }

  void EndPlacemark() {
    if (points_.empty()) {
      if (!has_geometry_) notes_.Skipped("placemark without geometry");
      return;
    }
    if (!gathered_.Present(kStreetText) && !address_.empty()) {
      gathered_.Text(kStreetText) = address_;
      for (std::int64_t i = 0; i < address_replacements_; ++i) {
        notes_.Replaced(stream_->Line(), "U+FFFD has no Windows-1252 character, read as '?'");
      }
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

  FormatNotes& notes_;
  KmzEntry archive_;
  std::optional<ByteReader> entry_input_;
  std::optional<XmlStream> stream_;
  std::optional<FormatError> opening_failure_;
  std::string main_space_;
  XmlNameMemory<Element> names_;
  std::vector<Element> open_;      // the open elements, innermost last
  std::string* target_ = nullptr;  // where the text of the innermost element goes, if anywhere
  GatheredRecord gathered_;
  std::string address_;
  std::int64_t address_replacements_ = 0;
  std::string coordinates_;
  std::optional<XmlTextIndex> data_field_;
  bool has_geometry_ = false;
  std::int64_t point_line_ = 0;
  struct PlacedPoint {
    double x, y;
    std::int64_t line;
  };
  std::vector<PlacedPoint> points_;  // of the open placemark
  TPoiRecord texts_;                 // of a placemark of several points
  RecordQueue queue_;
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

class KmlWriter : public RecordWriter {
 public:
  explicit KmlWriter(const WriterTarget& target)
      : output_(target.output), xml_(target.output), coordinates_(target.notes, target.choices) {}

  void Begin() override { output_.Write(kDocumentStart); }
  void End() override { output_.Write(kDocumentEnd); }

  void Write(const TPoiRecord& record) override {
    const WrittenCoordinates coordinates = coordinates_.Take(record);
    const unsigned escaped = TextsNeedingEscapedCopies(record);
    xml_.Literal("<Placemark>");
    TextElement(xml_, "<name>", record.Name, "</name>");
    const bool with_address = !record.Street.empty() || !record.HouseNumber.empty() ||
                              !record.PostCode.empty() || !record.City.empty();
    if (with_address) WriteAddress(xml_, record);
    TextElement(xml_, "<description>", record.Remark, "</description>");
    if (with_address || HasOurElements(record, coordinates, escaped)) {
      xml_.Literal("<ExtendedData>");
      for (const auto& data : kDataFields) {
        const std::string& text = record.*kXmlTextFields[data.field].member;
        // The street even empty, so that no reader takes the address for it.
        if (text.empty() && !(data.field == kStreetText && with_address)) continue;
        xml_.Bytes(data.start);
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

 private:
  ByteWriter& output_;
  XmlOutput xml_;
  CoordinateCheck coordinates_;
};

}  // namespace

std::unique_ptr<RecordReader> OpenKmlReader(const ReaderSource& source) {
  return std::make_unique<KmlReader>(source);
}

std::unique_ptr<RecordWriter> CreateKmlWriter(const WriterTarget& target) {
  return std::make_unique<KmlWriter>(target);
}
