// Places and distances on the sphere the filters measure on.
#pragma once

// The Earth's mean radius (IUGG), the sphere whose great-circle distances
// are nearest the ellipsoid's on average: within 0.5 % anywhere.
inline constexpr double kMeanEarthRadius = 6371008.8;
// Metres along a meridian per degree of latitude on that sphere.
inline constexpr double kMetresPerDegree = kMeanEarthRadius * 3.14159265358979323846 / 180;

struct GeoPoint {
  double lon = 0;
  double lat = 0;
};

// The great-circle distance in metres (haversine: exact near 0 and at the poles).
double DistanceMetres(GeoPoint a, GeoPoint b);

// Whether places are within a distance of a centre, as DistanceMetres
// measures, with the centre's share of the work done once.
class DistanceCircle {
 public:
  DistanceCircle(GeoPoint centre, double metres);
  bool Holds(GeoPoint point) const;

 private:
  GeoPoint centre_;
  double cos_lat_;
  double south_, north_;  // no place beyond these latitudes is within
  double most_;           // the haversine of the distance's angle
  // Every place within these of the centre, in latitude and in longitude, is within.
  double sure_lat_ = -1, sure_lon_ = -1;
};
