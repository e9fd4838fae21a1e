// The choices a pass runs with and the counters it keeps, both owned by its host.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "record/poi_record.h"

enum class TRunMode { rmView, rmConvert };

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
};
