// Coordinates between a coordinate reference system that PROJ knows
// ("EPSG:25832", a PROJ string) and the record's WGS 84 degrees. Both sides
// are in the order files hold them, longitude or easting first, whatever
// order the CRS defines. libproj is opened when the first transform is made,
// so that a run without a CRS never loads it and what it loads in turn.
#pragma once

#include <memory>
#include <string>

#include "formats/record_io.h"
#include "record/poi_record.h"

class CrsTransform {
 public:
  enum class Direction { to_degrees, from_degrees };

  // The transform from crs to degrees or back, or null with error saying why
  // PROJ cannot make it: an unknown CRS, one that places no points on a
  // map (geocentric, vertical), libproj missing.
  static std::unique_ptr<CrsTransform> Create(const std::string& crs, Direction direction,
                                              std::string& error);
  CrsTransform(const CrsTransform&) = delete;
  CrsTransform& operator=(const CrsTransform&) = delete;
  ~CrsTransform();

  // X, Y and, where they differ from them, X2, Y2 in place. False when PROJ
  // cannot transform a pair (outside the projection's domain, not finite):
  // the record is then left as it was and Reason() says why.
  bool Transform(TPoiRecord& record);
  const std::string& Reason() const { return reason_; }

  // The digits the CRS's own coordinates are written with: about a millimetre.
  CoordinateDigits Digits() const;

 private:
  struct Objects;
  explicit CrsTransform(std::unique_ptr<Objects> objects);
  bool TransformPair(double& x, double& y);

  std::unique_ptr<Objects> objects_;
  bool to_degrees_ = false;
  std::string reason_;
};
