// Spherical Mercator on a sphere of radius 6371014 m, in place on X and Y.
// X2 and Y2 are never converted.
#pragma once

#include "record/poi_record.h"

inline constexpr double EarthRadius = 6371014;

// Degrees to metres.
void LongLatToMercator(TPoiRecord& record);
// Metres to degrees.
void MercatorToLongLat(TPoiRecord& record);
// The conversion the two number forms call for, if any.
void ConvertCoordinates(TPoiRecord& record, TNumberForm input, TNumberForm output);
