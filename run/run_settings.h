// The choices a pass runs with and the counters it keeps, both owned by its host.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "filters/filter_settings.h"
#include "formats/record_io.h"
#include "formats/table/table_choices.h"
#include "record/poi_record.h"

enum class TRunMode { rmView, rmConvert };

// What a pass does with a bad record: a coordinate that does not parse or is
// not a number. Every one is told, whatever the choice.
enum class BadRecordChoice {
  write,  // as read, with the coordinate 0, as the devices' converter always did
  skip,   // not written; counted as rejected
  stop,   // the pass ends at the first, and an existing output stays as it was
};

// An input read after the first into the same output, with its own kind.
struct TFurtherInput {
  std::string Path;
  TFileKind Kind = TFileKind::fkCsv;
};

struct TRunSettings {
  TFileKind InputKind = TFileKind::fkCsv;
  TFileKind OutputKind = TFileKind::fkDat;
  TRunMode Mode = TRunMode::rmConvert;
  TNumberForm InputNumbers = TNumberForm::nfLongLat;
  TNumberForm OutputNumbers = TNumberForm::nfLongLat;
  TRegion Region = TRegion::rgAll;
  char Separator = ';';
  TextEncoding InputEncoding = TextEncoding::windows1252;
  TextEncoding OutputEncoding = TextEncoding::windows1252;
  std::string InputPath;
  std::string OutputPath;
  BadRecordChoice BadRecords = BadRecordChoice::write;
  // Where the bad records' bytes are copied as they stood in the input; empty for nowhere.
  std::string RejectsPath;
  // The coordinate systems PROJ knows the input's and the output's numbers
  // in ("EPSG:25832"); empty for WGS 84 degrees or the number forms.
  std::string InputCrs;
  std::string OutputCrs;
  // Read after InputPath, in this order, into the same output (-o).
  std::vector<TFurtherInput> FurtherInputs;
  // How a table is read and written, when the input or the output is one.
  TableChoices Table;
  // --country, --bbox, --within, --near, --dedupe; the window has none.
  FilterSettings Filters;
  // How map data (OSM, and the polygons of GeoJSON and KML) becomes POIs.
  ReadOptions Reading;
  // Whether a convert pass may read on a thread of its own, ahead of the
  // rest: off where passes run side by side on every core already.
  bool ReadAhead = true;
};

// The counters are 64-bit so that a file of more than 2^31 records still counts right.
struct TPassCounters {
  std::int64_t RecordCount = 0;
  std::int64_t DeletedCount = 0;
  bool NextRequested = false;
  bool StopRequested = false;
  // What could not be carried over exactly: characters replaced, and features
  // without a point skipped, by what they were ("track": 2).
  std::int64_t ReplacedCount = 0;
  std::vector<std::pair<std::string, std::int64_t>> SkippedCounts;
  // Bad records not written, and records cut short by the end of the input.
  std::int64_t RejectedCount = 0;
  // What else was told and counted, by what it was ("empty lines": 3).
  std::vector<std::pair<std::string, std::int64_t>> NotedCounts;
};
