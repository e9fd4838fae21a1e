// The messages a pass shows, in the 8-bit character set of the texts, and the
// one way an input failure becomes a message, for the pass, the command
// line's map and the map window alike.
#pragma once

#include <string>

#include "formats/read_loop.h"
#include "run/pass_host.h"

inline constexpr const char* kSameFileMessage = "Eingabefile darf nicht gleich Ausgabefile sein";
inline constexpr const char* kCoordinateMessage = "Fehler in Kordinate im Datensatz :";
inline constexpr const char* kInputOpenMessage =
    "Eingabefile kann nicht ge\xF6"
    "ffnet werden";
inline constexpr const char* kInputReadMessage = "Eingabefile kann nicht gelesen werden";
inline constexpr const char* kInputFormatMessage = "Eingabefile fehlerhaft";
inline constexpr const char* kOutputCreateMessage = "Ausgabefile kann nicht angelegt werden";
inline constexpr const char* kOutputWriteMessage = "Ausgabefile kann nicht geschrieben werden";
inline constexpr const char* kBadRecordStopMessage =
    "stopped at the first bad record (--bad-records stop): the output is not written";
inline constexpr const char* kAllFilteredMessage =
    "the filters dropped every POI: the output holds none";

// A UTF-8 text (a note, a parser's words) as the 8-bit text of a message.
std::string MessageText(const std::string& utf8);

// The message for an input that could not be read to its end.
PassMessage InputFailureMessage(const InputFailure& failure, const std::string& path);

// The message for the coordinate of the record read from source_line that did not parse.
PassMessage CoordinateMessage(const std::string& source_line, const std::string& path,
                              std::int64_t line);
