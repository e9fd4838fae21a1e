#include "map/map_pois.h"

#include <cmath>
#include <memory>

#include "formats/byte_stream.h"
#include "formats/file_kinds.h"
#include "record/mercator.h"
#include "record/region.h"

namespace {

constexpr std::int64_t kRecordsBetweenProgress = 16384;

// Stores each record read, in the ways the map needs it.
class PoiCollector {
 public:
  PoiCollector(const MapPoiSource& source, bool keep_details, MapPois& pois)
      : source_(source), keep_details_(keep_details), pois_(pois) {
    pois_ = MapPois{};
  }

  void Add(const TPoiRecord& record) {
    const MapPoint place = MetresOfRecord(record.X, record.Y, source_.numbers);
    if (std::isfinite(place.x) && std::isfinite(place.y)) {
      pois_.box.Add(place);
    } else {
      ++pois_.unplaced_count;
    }
    pois_.places.push_back({static_cast<float>(place.x), static_cast<float>(place.y)});
    if (source_.region != TRegion::rgAll) AddFilterResult(record);
    if (keep_details_) AddDetails(record);
  }

 private:
  void AddFilterResult(const TPoiRecord& record) {
    scratch_.X = record.X;
    scratch_.Y = record.Y;
    ConvertCoordinates(scratch_, source_.numbers, source_.filtered_numbers);
    TPassCounters counters;
    const bool kept = InRegion(scratch_.X, scratch_.Y, source_.region, counters);
    pois_.dropped.push_back(kept ? 0 : 1);
    pois_.dropped_count += kept ? 0 : 1;
  }

  void AddDetails(const TPoiRecord& record) {
    pois_.texts += record.Name;
    pois_.texts += '\0';
    pois_.texts += record.Remark;
    pois_.text_ends.push_back(pois_.texts.size());
    pois_.read_as.push_back({record.X, record.Y});
  }

  const MapPoiSource& source_;
  bool keep_details_;
  MapPois& pois_;
  TPoiRecord scratch_;
};

MapReadResult Failed(MapReadOutcome outcome, std::string reason, std::int64_t line = 0,
                     std::int64_t column = 0) {
  return {outcome, std::move(reason), line, column};
}

}  // namespace

std::string_view MapPois::Name(std::size_t index) const {
  const std::size_t start = index == 0 ? 0 : text_ends[index - 1];
  const std::string_view both(texts.data() + start, text_ends[index] - start);
  return both.substr(0, both.find('\0'));
}

std::string_view MapPois::Remark(std::size_t index) const {
  const std::size_t start = index == 0 ? 0 : text_ends[index - 1];
  const std::string_view both(texts.data() + start, text_ends[index] - start);
  return both.substr(both.find('\0') + 1);
}

MapPoint MetresOfRecord(double x, double y, TNumberForm numbers) {
  if (numbers == TNumberForm::nfMercator) return {x, y};
  return MetresOfDegrees(x, y);
}

MapReadResult ReadMapPois(const MapPoiSource& source, const MapReadHooks& hooks, MapPois& pois) {
  PoiCollector collector(source, hooks.keep_details, pois);
  ByteReader input;
  std::string error;
  if (!input.Open(source.path, error)) return Failed(MapReadOutcome::cannot_open, error);

  FormatNotes notes([&hooks](std::int64_t line, const std::string& text) {
    if (hooks.note) hooks.note({line, false, text});
  });
  const FileKindInfo& kind = KindInfo(source.kind);
  const std::unique_ptr<RecordReader> reader =
      kind.open_reader({input, source.path, source.encoding, notes});
  TRunSettings choices;
  choices.InputKind = source.kind;
  choices.InputNumbers = source.numbers;
  choices.InputEncoding = source.encoding;
  choices.Separator = source.separator;
  choices.Region = source.region;
  choices.InputPath = source.path;

  TPoiRecord record;
  std::int64_t count = 0;
  for (bool more = kind.device || !reader->AtEnd(); more; more = !reader->AtEnd()) {
    ClearRecord(record);
    const ReadReport report = reader->Read(record, choices);
    // As in a pass, a read error ends the reading and the record it cut short is dropped.
    if (!input.Error().empty() || reader->Failure()) break;
    if (report.x_unparsed && hooks.note) hooks.note({report.line, true, record.SourceLine});
    collector.Add(record);
    if (++count % kRecordsBetweenProgress != 0) continue;
    if (hooks.progress) hooks.progress(input.Position(), input.Size());
    if (hooks.cancelled && hooks.cancelled()) return Failed(MapReadOutcome::cancelled, "");
  }
  if (const std::optional<FormatError> failure = reader->Failure()) {
    return Failed(MapReadOutcome::malformed, failure->text, failure->line, failure->column);
  }
  if (!input.Error().empty()) return Failed(MapReadOutcome::cannot_read, input.Error());
  if (hooks.progress) hooks.progress(input.Position(), input.Size());
  return {};
}
