// The region filter: a fixed longitude/latitude box around Germany.
#pragma once

#include "record/poi_record.h"

// True when a record at (x, y) may be written. When it returns false it adds 1
// to counters.DeletedCount. A coordinate that is not a number is never inside.
bool InRegion(double x, double y, TRegion region, TPassCounters& counters);
