// The basemap's compact layout, as scripts/make-basemap.py writes it from
// world-atlas's countries-50m.json (Natural Earth 1:50m admin 0 countries, as
// TopoJSON). All integers are LEB128 varints: 7 bits a byte, low bits first,
// the top bit set on every byte but the last. A signed one is zigzag-coded
// first (0, -1, 1, -2 ... as 0, 1, 2, 3 ...).
//
//   "POIBASE1"                                   8 bytes
//   translate_x translate_y scale_x scale_y      4 little-endian doubles: the grid,
//                                                lon = translate_x + x * scale_x, lat likewise
//   arc count                                    varint
//   per arc:   point count, then per point x y   the first point absolute, each next
//                                                one the signed difference to the last
//   country count                                varint
//   per country:
//     name length, name                          UTF-8 bytes
//     ISO 3166-1 numeric code                    varint, 0 where there is none
//     ring count
//     per ring: arc count, then the arcs         signed: arc i forwards, ~i (= -i - 1)
//                                                arc i backwards
//
// A ring is its arcs end to end; each arc starts where the last one ended, so
// that shared point is taken once. An arc one ring uses is coast, an arc two
// rings use is a border between countries.
#include "map/basemap.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "io/layout_reader.h"

// The bytes of assets/basemap-50m.bin, compiled in by the build.
extern const unsigned char kBasemapBytes[];
extern const std::size_t kBasemapBytesSize;

namespace {

constexpr std::string_view kMagic = "POIBASE1";

struct Grid {
  double translate_x, translate_y, scale_x, scale_y;
};

using DegreeLine = std::vector<MapPoint>;  // x longitude, y latitude

BasemapLine Projected(const DegreeLine& line, double shift) {
  BasemapLine projected;
  projected.points.reserve(line.size());
  for (const MapPoint& point : line) {
    projected.points.push_back(MetresOfDegrees(point.x + shift, point.y));
    projected.box.Add(projected.points.back());
  }
  return projected;
}

// A step of more than half the world east or west crosses the antimeridian.
bool CrossesAntimeridian(const MapPoint& from, const MapPoint& to) {
  return std::fabs(to.x - from.x) > 180;
}

// A few rings cross the antimeridian (eastern Russia, Fiji) or go round the
// South Pole (Antarctica). Each is made continuous by moving longitudes a
// whole turn where it crosses; one that still ends a turn from its start goes
// round a pole and is closed over it. A ring that then reaches past +-180
// degrees is drawn once more a turn further, so that both sides show.
void AddRing(DegreeLine ring, std::vector<BasemapLine>& rings) {
  double turn = 0;
  double west = ring.empty() ? 0 : ring[0].x;
  double east = west;
  for (std::size_t i = 1; i < ring.size(); ++i) {
    const double step = ring[i].x + turn - ring[i - 1].x;
    if (step > 180) turn -= 360;
    if (step < -180) turn += 360;
    ring[i].x += turn;
    west = std::min(west, ring[i].x);
    east = std::max(east, ring[i].x);
  }
  if (turn != 0) {
    constexpr double kPoleLatitude = 89.999;  // the data's own; 90 has no Mercator y
    double pole = 0;
    for (const MapPoint& point : ring) pole += point.y;
    pole = pole < 0 ? -kPoleLatitude : kPoleLatitude;
    const MapPoint first = ring.front();
    ring.push_back({ring.back().x, pole});
    ring.push_back({first.x, pole});
  }
  rings.push_back(Projected(ring, 0));
  // A ring round a pole spans a whole turn: beyond it on either side is more of it.
  if (east > 180 || turn != 0) rings.push_back(Projected(ring, -360));
  if (west < -180 || turn != 0) rings.push_back(Projected(ring, 360));
}

// The stretches of an arc that show: split where it crosses the antimeridian,
// and without the cuts along it, which are no coast.
void AddStrokes(const DegreeLine& arc, std::vector<BasemapLine>& lines) {
  auto on_cut = [](const MapPoint& a, const MapPoint& b) {
    return std::fabs(a.x) >= 180 && std::fabs(b.x) >= 180;
  };
  DegreeLine piece;
  auto flush = [&] {
    if (piece.size() >= 2) lines.push_back(Projected(piece, 0));
    piece.clear();
  };
  for (std::size_t i = 0; i < arc.size(); ++i) {
    if (i > 0 && (CrossesAntimeridian(arc[i - 1], arc[i]) || on_cut(arc[i - 1], arc[i]))) {
      flush();
    }
    piece.push_back(arc[i]);
  }
  flush();
}

}  // namespace

std::optional<Basemap> ReadBasemap(std::string_view bytes, std::string& error) {
  LayoutReader reader(bytes);
  reader.Magic(kMagic, "a basemap");
  Grid grid{};
  grid.translate_x = reader.Double();
  grid.translate_y = reader.Double();
  grid.scale_x = reader.Double();
  grid.scale_y = reader.Double();

  // The arcs, in degrees.
  std::vector<DegreeLine> arcs(reader.Count());
  for (DegreeLine& arc : arcs) {
    const std::size_t count = reader.Count();
    std::int64_t x = 0;
    std::int64_t y = 0;
    for (std::size_t i = 0; i < count && !reader.Failed(); ++i) {
      x += reader.Signed();
      y += reader.Signed();
      arc.push_back({grid.translate_x + double(x) * grid.scale_x,
                     grid.translate_y + double(y) * grid.scale_y});
    }
    if (count < 2) reader.Fail("an arc of fewer than two points");
  }

  // The countries, their rings joined from the arcs.
  Basemap basemap;
  std::vector<int> uses(arcs.size(), 0);
  basemap.countries.resize(reader.Count());
  for (BasemapCountry& country : basemap.countries) {
    country.name = reader.Text();
    country.iso_number = static_cast<int>(reader.Unsigned());
    country.ring_count = reader.Count();
    for (std::size_t ring = 0; ring < country.ring_count && !reader.Failed(); ++ring) {
      std::vector<std::int64_t> refs(reader.Count());
      for (std::int64_t& ref : refs) {
        ref = reader.Signed();
        const std::int64_t arc = ref < 0 ? ~ref : ref;
        if (arc >= static_cast<std::int64_t>(arcs.size())) {
          reader.Fail("a ring names arc " + std::to_string(arc) + " of " +
                      std::to_string(arcs.size()));
          break;
        }
        ++uses[static_cast<std::size_t>(arc)];
      }
      if (reader.Failed()) break;
      AddRing(JoinedArcs(arcs, refs), basemap.rings);
    }
  }
  if (!reader.Failed() && !reader.AtEnd()) reader.Fail("bytes left over after the last country");
  if (reader.Failed()) {
    error = reader.Error();
    return std::nullopt;
  }
  for (std::size_t i = 0; i < arcs.size(); ++i) {
    if (uses[i] == 0) continue;
    AddStrokes(arcs[i], uses[i] == 1 ? basemap.coasts : basemap.borders);
  }
  return basemap;
}

const Basemap& BuiltInBasemap() {
  static const Basemap basemap = [] {
    std::string error;
    std::optional<Basemap> read =
        ReadBasemap({reinterpret_cast<const char*>(kBasemapBytes), kBasemapBytesSize}, error);
    // The bytes are part of the program and checked by its tests.
    if (!read) std::abort();
    return std::move(*read);
  }();
  return basemap;
}
