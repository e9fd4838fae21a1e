// --map: reads INPUT as a conversion would and draws its POIs into a picture.
#pragma once

#include "cli/console_host.h"
#include "cli/plan.h"

int RunMap(const MapPicture& picture, const TRunSettings& settings, const ConsoleOptions& options);
