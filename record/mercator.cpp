#include "record/mercator.h"

#include <cmath>
#include <numbers>

namespace {

using Extended = long double;

constexpr Extended kPi = std::numbers::pi_v<Extended>;
constexpr Extended kQuarterPi = kPi / 4;  // exact: a power of two apart
// Half the circumference, pi times the radius, as the literal the inverse has
// always used; computing it afresh would move the last bits of the degrees.
constexpr Extended kHalfCircumference = 20015130.77831772298L;

// Each named intermediate is a double before it is used further.
double ToDouble(Extended value) { return static_cast<double>(value); }

}  // namespace

void LongLatToMercator(TPoiRecord& record) {
  const double scaled_longitude = ToDouble(Extended{record.X} * EarthRadius * kPi);
  record.X = ToDouble(Extended{scaled_longitude} / 180);
  const double angle = ToDouble(kPi * record.Y / 360 + kQuarterPi);
  const double stretched = ToDouble(std::log(std::tan(Extended{angle})));
  record.Y = ToDouble(Extended{stretched} * EarthRadius);
}

void MercatorToLongLat(TPoiRecord& record) {
  record.X = ToDouble(Extended{record.X} * 180 / kHalfCircumference);
  const double ratio = ToDouble(Extended{record.Y} / EarthRadius);
  const double growth = ToDouble(std::exp(Extended{ratio}));
  const double half_angle = ToDouble(std::atan(Extended{growth}) - kQuarterPi);
  record.Y = ToDouble(360 * Extended{half_angle} / kPi);
}

void ConvertCoordinates(TPoiRecord& record, TNumberForm input, TNumberForm output) {
  if (input == TNumberForm::nfLongLat && output == TNumberForm::nfMercator) {
    LongLatToMercator(record);
  } else if (input == TNumberForm::nfMercator && output == TNumberForm::nfLongLat) {
    MercatorToLongLat(record);
  }
}
