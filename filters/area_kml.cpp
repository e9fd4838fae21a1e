// The Polygons of a KML file, wherever they stand (a Placemark, a
// MultiGeometry): the LinearRing of <outerBoundaryIs> less those of
// <innerBoundaryIs>. <coordinates> holds "lon,lat[,alt]" tuples between
// blanks. libxml2 is opened here only when a KML file is given, through the
// stream the KML reader uses, with its limits.
#include <charconv>
#include <optional>
#include <vector>

#include "filters/area_file.h"
#include "formats/exchange/xml/xml_stream.h"

namespace {

// "8.67,47.69,0" or "8.67,47.69"; nullopt for anything else.
std::optional<GeoPoint> Tuple(std::string_view text) {
  double values[3] = {};
  std::size_t count = 0;
  for (;;) {
    // Checked before the next number is stored: values has room for three, so "1,2,3,4" is refused
    // on its fourth part.
    if (count == 3) return std::nullopt;
    const std::size_t comma = text.find(',');
    const std::string_view part = text.substr(0, comma);
    const auto [end, status] =
        std::from_chars(part.data(), part.data() + part.size(), values[count++]);
    // The number must fill its whole part. "8.67x" leaves an x over and "8.67," ends in an empty
    // part, so both give nullopt.
    if (status != std::errc() || end != part.data() + part.size()) return std::nullopt;
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  if (count < 2) return std::nullopt;
  return GeoPoint{values[0], values[1]};
}

// Keeps the open elements as a stack and gathers the rings of one Polygon until its end tag, when
// outlines and holes go to the AreaSet together.
class PolygonHandler : public XmlHandler {
 public:
  explicit PolygonHandler(AreaSet& areas) : areas_(areas) {}
  // The stream's constructor takes the handler, so the handler learns of the stream afterwards.
  // Call this before the first Parse: stream_ is used without a null check.
  void SetStream(XmlStream& stream) { stream_ = &stream; }

  void StartElement(const XmlName& name, const XmlAttributes&) override {
    open_.push_back(std::string(name.local));
    if (name.local == "Polygon") {
      outlines_.clear();
      holes_.clear();
    } else if (name.local == "coordinates" && InRing()) {
      text_.clear();
      // The line of the start tag, kept for error messages, which are made at the end tag.
      coordinates_line_ = stream_->Line();
    }
  }

  void EndElement() override {
    const std::string name = std::move(open_.back());
    open_.pop_back();
    // The element is already popped here, so InRing and EndRing see LinearRing on top of the
    // stack.
    if (name == "coordinates" && InRing()) {
      EndRing();
    } else if (name == "Polygon" && !outlines_.empty()) {
      // Without an outline a Polygon is neither added nor counted; the next start tag clears holes
      // it left.
      areas_.AddPolygon(std::move(outlines_), std::move(holes_));
      outlines_.clear();
      holes_.clear();
      ++polygons_;
    }
  }

  void Text(std::string_view text) override {
    // Appended, as a parser may hand over the text of one element in several pieces.
    if (!open_.empty() && open_.back() == "coordinates" && InRing()) text_.append(text);
  }

  std::size_t Polygons() const { return polygons_; }

 private:
  // Inside <Polygon><outerBoundaryIs|innerBoundaryIs><LinearRing>, up to <coordinates>.
  bool InRing() const {
    const std::size_t n = open_.size();
    if (n < 3) return false;
    // Called with <coordinates> still open (LinearRing is next to last) or just popped (LinearRing
    // is last). The ring >= 2 test below keeps ring - 2 from wrapping round.
    const std::size_t ring = open_.back() == "coordinates" ? n - 2 : n - 1;
    return ring >= 2 && open_[ring] == "LinearRing" && open_[ring - 2] == "Polygon" &&
           (open_[ring - 1] == "outerBoundaryIs" || open_[ring - 1] == "innerBoundaryIs");
  }

  void EndRing() {
    GeoRing ring;
    // A view into text_, which must stay unchanged while the loop eats it from the front.
    std::string_view rest = text_;
    for (;;) {
      const std::size_t start = rest.find_first_not_of(" \t\r\n");
      if (start == std::string_view::npos) break;
      rest.remove_prefix(start);
      const std::size_t end = rest.find_first_of(" \t\r\n");
      const std::optional<GeoPoint> point = Tuple(rest.substr(0, end));
      if (!point) {
        return stream_->Refuse("<coordinates> of line " + std::to_string(coordinates_line_) +
                               ": '" + std::string(rest.substr(0, end)) + "' is not lon,lat[,alt]");
      }
      ring.push_back(*point);
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    }
    if (std::string error = RingError(ring); !error.empty()) {
      return stream_->Refuse("<coordinates> of line " + std::to_string(coordinates_line_) + ": " +
                             error);
    }
    // LinearRing is last on the stack here, so the boundary element is the one before it.
    const bool outer = open_[open_.size() - 2] == "outerBoundaryIs";
    (outer ? outlines_ : holes_).push_back(std::move(ring));
  }

  AreaSet& areas_;
  XmlStream* stream_ = nullptr;
  std::vector<std::string> open_;
  std::vector<GeoRing> outlines_;
  std::vector<GeoRing> holes_;
  std::string text_;
  std::int64_t coordinates_line_ = 0;
  std::size_t polygons_ = 0;
};

}  // namespace

std::string ReadKmlAreas(std::string_view bytes, AreaSet& areas) {
  ByteReader input(bytes);
  FormatNotes notes;
  PolygonHandler handler(areas);
  XmlStream stream(input, notes, handler);
  handler.SetStream(stream);
  while (stream.Parse()) {
  }
  // Asked before the count, so that a broken file reports its own error rather than a lack of
  // Polygons. Polygons closed before the failure stay in areas.
  if (const std::optional<FormatError>& failure = stream.Failure()) {
    return std::to_string(failure->line) + ": " + failure->text;
  }
  if (handler.Polygons() == 0) return "1: no Polygon in it";
  return "";
}
