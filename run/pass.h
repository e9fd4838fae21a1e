// One conversion or view pass over an input file.
#pragma once

#include "record/poi_record.h"
#include "run/pass_host.h"

enum class PassOutcome {
  completed,      // the pass ran to its end (coordinate messages included)
  refused,        // input and output are the same file: nothing was opened
  input_failed,   // the input could not be opened or read
  output_failed,  // the output could not be created or written: it is not replaced
};

// Texts of the messages a pass shows, in the 8-bit character set of the texts.
inline constexpr const char* kSameFileMessage = "Eingabefile darf nicht gleich Ausgabefile sein";
inline constexpr const char* kCoordinateMessage = "Fehler in Kordinate im Datensatz :";
inline constexpr const char* kInputOpenMessage =
    "Eingabefile kann nicht ge\xF6"
    "ffnet werden";
inline constexpr const char* kInputReadMessage = "Eingabefile kann nicht gelesen werden";
inline constexpr const char* kInputFormatMessage = "Eingabefile fehlerhaft";
inline constexpr const char* kOutputCreateMessage = "Ausgabefile kann nicht angelegt werden";
inline constexpr const char* kOutputWriteMessage = "Ausgabefile kann nicht geschrieben werden";

// Runs one pass with the host's settings over record and counters, which the
// host owns and shows.
PassOutcome RunPass(PassHost& host, TPoiRecord& record, TPassCounters& counters);
