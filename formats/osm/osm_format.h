// OpenStreetMap data as POIs, read only: PBF (.osm.pbf, .pbf) and XML (.osm,
// also bzip2- or gzip-compressed), read with libosmium. Selected nodes become
// POIs at their place; selected closed ways and multipolygon relations one
// POI each at a point on their area (formats/area_point.h).
#pragma once

#include <memory>

#include "formats/record_io.h"

std::unique_ptr<RecordReader> OpenOsmReader(const ReaderSource& source);
