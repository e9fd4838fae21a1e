#include "formats/exchange/exchange_coordinates.h"

#include <bit>
#include <cmath>

void PlacePoint(TPoiRecord& record, double x, double y, std::optional<double> x2,
                std::optional<double> y2) {
  record.X = x;
  record.Y = y;
  record.X2 = x2.value_or(x);
  record.Y2 = y2.value_or(y);
  record.ShownX = {true, record.X};
  record.ShownY = {true, record.Y};
  record.ShownX2 = {true, record.X2};
  record.ShownY2 = {true, record.Y2};
}

void SkipPointWithoutCoordinates(FormatNotes& notes, std::int64_t line, const std::string& told) {
  notes.Skipped("point without coordinates");
  notes.Tell(line, told);
}

WrittenCoordinates CoordinateCheck::Take(const TPoiRecord& record) {
  WrittenCoordinates written;
  const auto finite = [&written](double value, CoordinateIndex index) {
    if (std::isfinite(value)) return value;
    written.not_finite |= 1u << index;
    return 0.0;
  };
  written.x = finite(record.X, kCoordinateX);
  written.y = finite(record.Y, kCoordinateY);
  written.with_x2 =
      std::bit_cast<std::uint64_t>(record.X2) != std::bit_cast<std::uint64_t>(record.X);
  written.with_y2 =
      std::bit_cast<std::uint64_t>(record.Y2) != std::bit_cast<std::uint64_t>(record.Y);
  if (written.with_x2) written.x2 = finite(record.X2, kCoordinateX2);
  if (written.with_y2) written.y2 = finite(record.Y2, kCoordinateY2);
  if (!found_outside_ && (std::fabs(written.x) > 180 || std::fabs(written.y) > 90)) {
    found_outside_ = written.first_outside_degrees = true;
  }
  return written;
}
