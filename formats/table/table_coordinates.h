// Coordinate texts as people type them into spreadsheets or copy them from a
// web map: decimal numbers (with a decimal comma where the field separator is
// no comma), hemisphere letters, degrees-minutes(-seconds), and one text
// holding both coordinates, latitude first.
//
//   52.52001   52,52001   -13.4   13.4 E   N 52.52   52°31'12.0"N   52° 31.2' N   52 31 12 N
//   52.52, 13.40   52,52 13,40   52°31'12"N 13°24'18"E   N 52° 31.2' E 13° 24.3'
#pragma once

#include <optional>
#include <string_view>
#include <utility>

enum class CoordinateAxis { latitude, longitude };

// The value of a coordinate text, UTF-8 or Windows-1252; nothing when it is
// none. A plain decimal number is read as the device CSV reads it, so that
// both give the same double; it may be metres of any coordinate system. A
// text with a hemisphere letter or a degree mark is degrees, within the
// axis's range, and its letter must be the axis's (N or S, E, O or W).
std::optional<double> ParseCoordinateText(std::string_view text, CoordinateAxis axis,
                                          bool decimal_comma);

// Both coordinates of one text: latitude, then longitude. Where the text
// could be split in more than one way, the first split whose halves both read
// wins: at a ';', at the hemisphere letters, at a comma, then at blanks.
std::optional<std::pair<double, double>> ParseCoordinatePair(std::string_view text,
                                                             bool decimal_comma);
