// The coordinate rules the exchange kinds share: how a point read becomes a
// record's coordinates, what a point without usable coordinates counts as,
// and what a writer checks of the coordinates it writes. GPX, KML and GeoJSON
// still word their notes differently; the checks are these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/record_io.h"
#include "record/poi_record.h"

// Sets a record's coordinates from a point read: X2 and Y2 as the file gave
// them, else X and Y; and the shown values, as the DAT reader shows them.
void PlacePoint(TPoiRecord& record, double x, double y, std::optional<double> x2,
                std::optional<double> y2);

// A point whose coordinates are missing or do not parse: no record, but
// counted as skipped and told at its line, told in the kind's own words.
void SkipPointWithoutCoordinates(FormatNotes& notes, std::int64_t line, const std::string& told);

// X, Y, X2 and Y2, as bits of a set: 1u << kCoordinateX...
enum CoordinateIndex : unsigned { kCoordinateX, kCoordinateY, kCoordinateX2, kCoordinateY2 };
inline constexpr std::string_view kCoordinateNames[] = {"X", "Y", "X2", "Y2"};

// The coordinates a record is written with, in degrees, and what could not
// be written as it is.
struct WrittenCoordinates {
  double x = 0, y = 0;
  bool with_x2 = false, with_y2 = false;  // X2 or Y2 differs from X or Y in its bits: written
  double x2 = 0, y2 = 0;
  unsigned not_finite = 0;             // of the coordinates written: NaN or infinite, written as 0
  bool first_outside_degrees = false;  // the first record outside -180..180, -90..90
};

// Takes the coordinates of each record a writer writes. A coordinate that is
// not finite (only a DAT file holds one) is written as 0; coordinates outside
// the range of degrees are written as they are, since they are likely metres,
// and only the first record with them is marked. The writer tells both.
class CoordinateCheck {
 public:
  WrittenCoordinates Take(const TPoiRecord& record);

 private:
  bool found_outside_ = false;
};
