#include "filters/sphere.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kRadians = std::numbers::pi / 180;

// The haversine of the angle between two places, given the cosines of their latitudes.
double Haversine(GeoPoint a, double cos_a, GeoPoint b, double cos_b) {
  const double sin_lat = std::sin((b.lat - a.lat) * kRadians / 2);
  const double sin_lon = std::sin((b.lon - a.lon) * kRadians / 2);
  return std::min(1.0, sin_lat * sin_lat + cos_a * cos_b * sin_lon * sin_lon);
}

}  // namespace

double DistanceMetres(GeoPoint a, GeoPoint b) {
  const double h = Haversine(a, std::cos(a.lat * kRadians), b, std::cos(b.lat * kRadians));
  return 2 * kMeanEarthRadius * std::asin(std::sqrt(h));
}

DistanceCircle::DistanceCircle(GeoPoint centre, double metres)
    : centre_(centre), cos_lat_(std::cos(centre.lat * kRadians)) {
  const double angle = std::min(metres / kMeanEarthRadius, std::numbers::pi);
  const double reach = angle / kRadians;
  // A little wider than the angle, so that rounding never drops a place the test keeps.
  south_ = centre.lat - reach * 1.000001 - 1e-9;
  north_ = centre.lat + reach * 1.000001 + 1e-9;
  const double half = std::sin(angle / 2);
  most_ = half * half;
  // Half the angle in latitude leaves three quarters of the haversine to the
  // longitude, where cos(lat) is at most that of the band's latitude nearest the equator.
  if (metres > 0 && reach < 45) {
    sure_lat_ = reach / 2;
    const double nearest_equator = std::max(0.0, std::abs(centre.lat) - sure_lat_);
    const double room = most_ - std::pow(std::sin(sure_lat_ * kRadians / 2), 2);
    const double share = room / (cos_lat_ * std::cos(nearest_equator * kRadians));
    if (share > 0 && share < 1) sure_lon_ = 2 * std::asin(std::sqrt(share)) / kRadians * 0.999999;
  }
}

bool DistanceCircle::Holds(GeoPoint point) const {
  if (!(point.lat >= south_ && point.lat <= north_)) return false;
  if (std::abs(point.lat - centre_.lat) <= sure_lat_ &&
      std::abs(std::remainder(point.lon - centre_.lon, 360.0)) <= sure_lon_) {
    return true;
  }
  return Haversine(centre_, cos_lat_, point, std::cos(point.lat * kRadians)) <= most_;
}
