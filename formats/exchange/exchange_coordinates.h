// The coordinate rules the exchange kinds share: how a point read becomes a
// record's coordinates, what a point without usable coordinates counts as,
// and what a writer checks of the coordinates it writes, each worded once for
// GPX, KML and GeoJSON.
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
// counted as skipped and told at its line, "a point without valid coordinates
// is skipped", with why when it is known ("...: lat is missing").
void SkipPointWithoutCoordinates(FormatNotes& notes, std::int64_t line, std::string_view why = {});

// The same for a number that did not parse: why is DescribeBadNumber's.
void SkipPointWithBadNumber(FormatNotes& notes, std::int64_t line, std::string_view number);

// The note of a second coordinate (poiconv:x2 or poiconv:y2, named) whose
// text is no number: 'poiconv:x2 "abc" is no number; X stands in for it'.
std::string BadSecondCoordinateText(std::string_view name, std::string_view text, bool x);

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

// Tells what the check found of the record_number-th record written, without
// a line: "record 3: X is not a number, written as 0", "record 1: the
// coordinates 1490566, 6887001 lie outside -180..180, -90..90 degrees; written
// as they are (--in-numbers mercator may be meant)"; the hint only where the
// input's numbers were not read as metres already.
void TellWrittenCoordinates(FormatNotes& notes, std::int64_t record_number,
                            const TPoiRecord& record, const WrittenCoordinates& coordinates,
                            const RecordChoices& choices);
