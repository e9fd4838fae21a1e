#include "map/map_pois.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "formats/file_kinds.h"
#include "io/byte_stream.h"
#include "record/mercator.h"
#include "record/region.h"

namespace {

constexpr std::int64_t kRecordsBetweenProgress = 16384;

// Where the places lie east and west, per degree of longitude, to find the
// shortest span that holds them all: the one that leaves out the widest gap,
// which may be anywhere, not only at 180 degrees.
class LongitudeSpread {
 public:
  LongitudeSpread() {
    west_.fill(std::numeric_limits<double>::infinity());
    east_.fill(-std::numeric_limits<double>::infinity());
  }

  void Add(double x) {
    const double share = (x + kHalfWorld) / kWorldWidth;
    const auto bin = static_cast<std::size_t>(std::clamp(share * kBins, 0.0, kBins - 1.0));
    west_[bin] = std::min(west_[bin], x);
    east_[bin] = std::max(east_[bin], x);
  }

  // box with its left and right set to the shortest span.
  void SetSpan(MapBox& box) const {
    std::vector<std::size_t> used;
    for (std::size_t bin = 0; bin < kBins; ++bin) {
      if (west_[bin] <= east_[bin]) used.push_back(bin);
    }
    if (used.size() < 2) return;
    // The gap across 180 degrees first: the usual span, kept when no gap is wider.
    double widest = west_[used.front()] + kWorldWidth - east_[used.back()];
    std::size_t after = 0;  // the gap's west side is bin used[after - 1]
    for (std::size_t i = 1; i < used.size(); ++i) {
      const double gap = west_[used[i]] - east_[used[i - 1]];
      if (gap > widest) {
        widest = gap;
        after = i;
      }
    }
    if (after == 0) return;
    box.left = west_[used[after]];
    box.right = east_[used[after - 1]] + kWorldWidth;
  }

 private:
  static constexpr std::size_t kBins = 360;
  std::array<double, kBins> west_;
  std::array<double, kBins> east_;
};

// Stores each record read, in the ways the map needs it.
class PoiCollector {
 public:
  PoiCollector(const MapPoiSource& source, bool keep_details, MapPois& pois)
      : source_(source), keep_details_(keep_details), pois_(pois) {
    pois_ = MapPois{};
  }

  // Room for as many records as a file of this size can hold, reserved but
  // not touched: memory is only taken as records fill it, and no array is
  // copied to a larger one on the way, which on a large file costs more
  // than reading it. Beyond the limits the arrays grow as they need.
  void ReserveFor(std::uint64_t file_size) {
    constexpr std::uint64_t kSmallestRecord = 16;  // bytes; "a,b,1,2,,,,\r\n" has 13
    constexpr std::uint64_t kMostRecords = std::uint64_t{1} << 26;
    constexpr std::uint64_t kMostTextBytes = std::uint64_t{1} << 30;
    const auto records =
        static_cast<std::size_t>(std::min(file_size / kSmallestRecord + 1, kMostRecords));
    pois_.places.reserve(records);
    if (source_.region != TRegion::rgAll) pois_.dropped.reserve(records);
    if (!keep_details_) return;
    pois_.texts.reserve(static_cast<std::size_t>(std::min(file_size, kMostTextBytes)));
    pois_.text_ends.reserve(records);
    pois_.read_as.reserve(records);
  }

  void Add(const TPoiRecord& record) {
    if (record.X == 0 && record.Y == 0) ++pois_.at_origin_count;
    if (source_.numbers == TNumberForm::nfLongLat &&
        (std::fabs(record.X) > 180 || std::fabs(record.Y) > 90)) {
      ++pois_.past_degrees_count;
    }
    MapPoint place = MetresOfRecord(record.X, record.Y, source_.numbers);
    // One rule for both poles: at or beyond about 85.05 degrees (the north
    // pole is finite in double, the south one infinite) is beyond the map.
    if (!std::isfinite(place.x) || std::isnan(place.y)) {
      ++pois_.unplaced_count;
    } else if (!(std::fabs(place.y) <= kHalfWorld)) {
      // Beyond the map's edge a place would pull any fit towards the pole.
      ++pois_.beyond_limit_count;
      place = {NAN, NAN};
    } else {
      pois_.box.Add(place);
      spread_.Add(place.x);
    }
    pois_.places.push_back({static_cast<float>(place.x), static_cast<float>(place.y)});
    if (source_.region != TRegion::rgAll) AddFilterResult(record);
    if (keep_details_) AddDetails(record);
  }

  // Once every record is in: the box across 180 degrees when that is shorter.
  void Finish() { spread_.SetSpan(pois_.box); }

 private:
  void AddFilterResult(const TPoiRecord& record) {
    scratch_.X = record.X;
    scratch_.Y = record.Y;
    ConvertCoordinates(scratch_, source_.numbers, source_.filtered_numbers);
    const bool kept = InRegion(scratch_.X, scratch_.Y, source_.region);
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
  LongitudeSpread spread_;
};

}  // namespace

std::string_view MapPois::Name(std::size_t record) const {
  const std::size_t start = record == 0 ? 0 : text_ends[record - 1];
  const std::string_view both(texts.data() + start, text_ends[record] - start);
  return both.substr(0, both.find('\0'));
}

std::string_view MapPois::Remark(std::size_t record) const {
  const std::size_t start = record == 0 ? 0 : text_ends[record - 1];
  const std::string_view both(texts.data() + start, text_ends[record] - start);
  return both.substr(both.find('\0') + 1);
}

namespace {

// The bits of value spread to the even bit positions of the result.
std::uint32_t Spread(std::uint32_t value) {
  value = (value | (value << 8)) & 0x00FF00FFu;
  value = (value | (value << 4)) & 0x0F0F0F0Fu;
  value = (value | (value << 2)) & 0x33333333u;
  value = (value | (value << 1)) & 0x55555555u;
  return value;
}

// The place's position on a Z curve over a 65536 x 65536 grid of the world;
// a place outside the world or without one goes to a corner.
std::uint32_t ZOrder(const MapPlace& place) {
  auto cell = [](double metres) {
    const double share = (metres + kHalfWorld) / (2 * kHalfWorld);
    return share > 0 ? static_cast<std::uint32_t>(std::min(share, 1.0) * 65535) : 0u;
  };
  return Spread(cell(place.x)) | (Spread(cell(-place.y)) << 1);
}

}  // namespace

MapDrawingOrder DrawingOrderOf(const MapPois& pois) {
  MapDrawingOrder order;
  const std::size_t count = pois.places.size();
  if (count > std::numeric_limits<std::uint32_t>::max() || !pois.records.empty()) return order;
  // Radix sort on the Z order, 16 bits at a time, low half first: stable, so
  // the second pass keeps the first's order within equal high halves.
  std::vector<std::uint32_t> keys(count);
  for (std::size_t i = 0; i < count; ++i) keys[i] = ZOrder(pois.places[i]);
  std::vector<std::uint32_t> records(count);
  std::vector<std::uint32_t> sorted(count);
  for (std::size_t i = 0; i < count; ++i) records[i] = static_cast<std::uint32_t>(i);
  for (const int shift : {0, 16}) {
    std::vector<std::size_t> starts(65537, 0);
    for (const std::uint32_t record : records) ++starts[((keys[record] >> shift) & 0xFFFF) + 1];
    for (std::size_t digit = 1; digit < starts.size(); ++digit) starts[digit] += starts[digit - 1];
    for (const std::uint32_t record : records) {
      sorted[starts[(keys[record] >> shift) & 0xFFFF]++] = record;
    }
    records.swap(sorted);
  }
  order.places.resize(count);
  order.dropped.resize(pois.dropped.empty() ? 0 : count);
  for (std::size_t i = 0; i < count; ++i) {
    order.places[i] = pois.places[records[i]];
    if (!order.dropped.empty()) order.dropped[i] = pois.dropped[records[i]];
  }
  order.records = std::move(records);
  return order;
}

void UseDrawingOrder(MapPois& pois, MapDrawingOrder order) {
  if (order.records.size() != pois.places.size() || !pois.records.empty()) return;
  pois.places = std::move(order.places);
  pois.dropped = std::move(order.dropped);
  pois.records = std::move(order.records);
}

void SortForDrawing(MapPois& pois) { UseDrawingOrder(pois, DrawingOrderOf(pois)); }

MapPoint MetresOfRecord(double x, double y, TNumberForm numbers) {
  if (numbers == TNumberForm::nfMercator) return {x, y};
  return MetresOfDegrees(x, y);
}

MapPoiSource MapSourceOf(const TRunSettings& settings) {
  return {settings.InputPath,     settings.InputKind, settings.InputNumbers,
          settings.InputEncoding, settings.Separator, settings.Region,
          settings.OutputNumbers, settings.Table,     settings.Reading};
}

namespace {

// Hands each record read to the collector, and tells of progress now and then.
class MapReading final : public RecordVisitor {
 public:
  MapReading(const MapReadHooks& hooks, PoiCollector& collector)
      : hooks_(hooks), collector_(collector) {}

  void Take(TPoiRecord& record, const ReadReport& report) override {
    if (report.coordinate_unparsed && hooks_.note)
      hooks_.note({report.line, true, record.SourceLine});
    collector_.Add(record);
  }

  bool ReadOn(const ReadProgress& input) override {
    if (++count_ % kRecordsBetweenProgress != 0) return true;
    if (hooks_.progress) hooks_.progress(input.Position(), input.Size());
    cancelled_ = hooks_.cancelled && hooks_.cancelled();
    return !cancelled_;
  }

  bool Cancelled() const { return cancelled_; }

 private:
  const MapReadHooks& hooks_;
  PoiCollector& collector_;
  std::int64_t count_ = 0;
  bool cancelled_ = false;
};

}  // namespace

MapReadResult ReadMapPois(const MapPoiSource& source, const MapReadHooks& hooks, MapPois& pois) {
  PoiCollector collector(source, hooks.keep_details, pois);
  const RecordChoices choices{TNumberForm::nfLongLat, source.separator};
  RecordInput input(
      [&hooks](std::int64_t line, const std::string& text) {
        if (hooks.note) hooks.note({line, false, text});
      },
      &choices);
  input.SetReadOptions(source.reading);
  if (std::optional<InputFailure> failure =
          input.Open(source.path, source.kind, source.encoding, source.table)) {
    return {MapReadOutcome::failed, std::move(*failure)};
  }
  collector.ReserveFor(input.Bytes().Size());
  MapReading reading(hooks, collector);
  TPoiRecord record;
  if (std::optional<InputFailure> failure = input.ReadAll(record, reading)) {
    return {MapReadOutcome::failed, std::move(*failure)};
  }
  if (reading.Cancelled()) return {MapReadOutcome::cancelled, {}};
  collector.Finish();
  if (hooks.progress) hooks.progress(input.Bytes().Position(), input.Bytes().Size());
  return {};
}

namespace {

// Stops at the record wanted, and keeps it.
class RecordPicking final : public RecordVisitor {
 public:
  RecordPicking(std::size_t index, const std::function<bool()>& cancelled)
      : index_(index), cancelled_(cancelled) {}

  void Take(TPoiRecord& record, const ReadReport&) override {
    if (count_ == index_) picked_ = record;
    ++count_;
  }

  bool ReadOn(const ReadProgress&) override {
    if (picked_) return false;
    return count_ % kRecordsBetweenProgress != 0 || !cancelled_ || !cancelled_();
  }

  std::optional<TPoiRecord> picked_;

 private:
  std::size_t index_;
  const std::function<bool()>& cancelled_;
  std::size_t count_ = 0;
};

}  // namespace

std::optional<TPoiRecord> ReadMapRecord(const MapPoiSource& source, std::size_t index,
                                        const std::function<bool()>& cancelled) {
  const RecordChoices choices{TNumberForm::nfLongLat, source.separator};
  RecordInput input([](std::int64_t, const std::string&) {}, &choices);
  if (input.Open(source.path, source.kind, source.encoding)) return std::nullopt;
  RecordPicking picking(index, cancelled);
  TPoiRecord record;
  if (input.ReadAll(record, picking)) return std::nullopt;
  return std::move(picking.picked_);
}
