#include "record/mercator.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

namespace {

using Extended = long double;

constexpr Extended kPi = std::numbers::pi_v<Extended>;
constexpr Extended kQuarterPi = kPi / 4;  // exact: a power of two apart
// Half the circumference, pi times the radius, as the literal the inverse has
// always used; computing it afresh would move the last bits of the degrees.
constexpr Extended kHalfCircumference = 20015130.77831772298L;

constexpr Extended kHalfPi = kPi / 2;                              // exact, as kQuarterPi
constexpr Extended kHalfPiShortfall = -0x1.d9cceba3f91f1976p-66L;  // pi/2 - kHalfPi

// Each named intermediate is a double before it is used further.
double ToDouble(Extended value) { return static_cast<double>(value); }

// log(tan(angle)) as a double, for angles between pi/4 and pi/2: the north,
// where the library's tan reduces its argument by a slow exact method. Here
// the reduction is exact by itself (the angle lies within a factor of two of
// kHalfPi) and kHalfPi's rounding is added back to first order, which leaves
// both this and the library's result within a few units of the last place of
// the true value. The double is taken only where a bound well above those
// errors cannot move its rounding; near a rounding boundary, nothing.
std::optional<double> NorthernStretch(Extended angle) {
  if (!(angle >= kQuarterPi && angle < kHalfPi)) return std::nullopt;
  const Extended reduced = kHalfPi - angle;
  const Extended tan_reduced = std::tan(reduced);
  const Extended stretched =
      -std::log(tan_reduced + kHalfPiShortfall * (1 + tan_reduced * tan_reduced));
  const double rounded = ToDouble(stretched);
  const Extended bound = 0x1p-59L * (1 + std::fabs(stretched));
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  const Extended below = (Extended{rounded} + std::nextafter(rounded, -kInfinity)) / 2;
  const Extended above = (Extended{rounded} + std::nextafter(rounded, kInfinity)) / 2;
  if (stretched - below <= bound || above - stretched <= bound) return std::nullopt;
  return rounded;
}

}  // namespace

void LongLatToMercator(TPoiRecord& record) {
  const double scaled_longitude = ToDouble(Extended{record.X} * EarthRadius * kPi);
  record.X = ToDouble(Extended{scaled_longitude} / 180);
  const double angle = ToDouble(kPi * record.Y / 360 + kQuarterPi);
  const std::optional<double> northern = NorthernStretch(angle);
  const double stretched = northern ? *northern : ToDouble(std::log(std::tan(Extended{angle})));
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
