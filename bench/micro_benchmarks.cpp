// Micro-benchmarks of the hot path of a conversion pass: the number text both
// ways, the Mercator conversion both ways, and each reader and writer on a
// buffer in memory. bench/run.sh times whole files; these show which part moved.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "formats/file_kinds.h"
#include "io/byte_stream.h"
#include "record/mercator.h"
#include "record/number_text.h"
#include "record/poi_record.h"

namespace {

// Size of every generated batch and also the factor in each SetItemsProcessed call, so an inner
// loop must handle exactly this many values per iteration or the reported rate is off.
constexpr int kRecords = 4096;

// Coordinates spread like the cities of the benchmark file: five decimals, the whole globe.
std::vector<double> Degrees(double limit) {
  // The fixed seed restarts the same sequence on every call, so benchmarks that ask for the same
  // limit work on the same values.
  std::mt19937_64 random(20240601);
  // Draws whole steps of 1e-5 degrees, both ends included: a limit of 180 gives -18000000 to
  // 18000000, and a draw of 1234567 becomes 12.34567.
  std::uniform_int_distribution<long> steps(static_cast<long>(-limit * 1e5),
                                            static_cast<long>(limit * 1e5));
  std::vector<double> values(kRecords);
  for (double& value : values) value = static_cast<double>(steps(random)) / 1e5;
  return values;
}

std::vector<TPoiRecord> Records() {
  const std::vector<double> longitudes = Degrees(180);
  // Latitudes stop at 80 because the Mercator y grows without bound towards the poles.
  const std::vector<double> latitudes = Degrees(80);
  std::vector<TPoiRecord> records(kRecords);
  for (int i = 0; i < kRecords; ++i) {
    TPoiRecord& record = records[i];
    record.Header = "Dynamic POI";
    // \xFC is one Windows-1252 byte, matching the encoding that WriteKind and ReadKind pass on.
    record.Name = "M\xFCnchen-Schwabing " + std::to_string(i);
    record.Remark = "DE";
    record.X = record.X2 = longitudes[i];
    record.Y = record.Y2 = latitudes[i];
    record.PostCode = std::to_string(10000 + i);
    record.City = "Oberbayern";
    // The literal is split because a hex escape takes in every hex digit that follows: in one
    // piece, the e would become part of \xDF.
    record.Street =
        "Hauptstra\xDF"
        "e";
    record.HouseNumber = std::to_string(1 + i % 299);
  }
  return records;
}

void FormatDegrees(benchmark::State& state) {
  const std::vector<double> values = Degrees(180);
  char text[64];
  for (auto _ : state) {
    for (const double value : values) {
      benchmark::DoNotOptimize(FormatFixedInto(text, value, kDegreePrecision, kDegreeDecimals));
    }
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(FormatDegrees);

void FormatMetres(benchmark::State& state) {
  std::vector<double> values = Degrees(180);
  // Brings the degrees to the size of metre values: 180 becomes about 20037508, so the texts have
  // up to eight digits before the point.
  for (double& value : values) value *= 111319.49;
  char text[64];
  for (auto _ : state) {
    for (const double value : values) {
      benchmark::DoNotOptimize(FormatFixedInto(text, value, kMetrePrecision, kMetreDecimals));
    }
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(FormatMetres);

void ParseDegrees(benchmark::State& state) {
  std::vector<std::string> texts;
  // The texts are made before the timed loop, so only the parsing is measured.
  for (const double value : Degrees(180)) texts.push_back(FormatFixed(value, 9, 5));
  for (auto _ : state) {
    for (const std::string& text : texts) benchmark::DoNotOptimize(ParseNumber(text));
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(ParseDegrees);

void DegreesToMercator(benchmark::State& state) {
  const std::vector<TPoiRecord> records = Records();
  // The conversion overwrites X and Y, so this scratch record gets fresh coordinates before each
  // call; copying just those two keeps the string fields out of the time.
  TPoiRecord record;
  for (auto _ : state) {
    for (const TPoiRecord& source : records) {
      record.X = source.X;
      record.Y = source.Y;
      LongLatToMercator(record);
      benchmark::DoNotOptimize(record.Y);
    }
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(DegreesToMercator);

void MercatorToDegrees(benchmark::State& state) {
  std::vector<TPoiRecord> records = Records();
  // Puts the inputs into metres in place, outside the timed loop.
  for (TPoiRecord& record : records) LongLatToMercator(record);
  TPoiRecord record;
  for (auto _ : state) {
    for (const TPoiRecord& source : records) {
      record.X = source.X;
      record.Y = source.Y;
      MercatorToLongLat(record);
      benchmark::DoNotOptimize(record.Y);
    }
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(MercatorToDegrees);

// Every kind of the table, read and written through the same reader and writer
// a pass uses, on a buffer in memory.
std::string WriteKind(const FileKindInfo& kind, const std::vector<TPoiRecord>& records) {
  std::string bytes;
  {
    // The inner block destroys the writer first, then the notes and output it was given, all
    // before bytes is returned, so anything held back until destruction still reaches the string.
    ByteWriter output(&bytes);
    FormatNotes notes;
    const std::unique_ptr<RecordWriter> writer =
        kind.open_writer({output, TextEncoding::windows1252, notes});
    writer->Begin();
    for (const TPoiRecord& record : records) writer->Write(record);
    writer->End();
  }
  return bytes;
}

void ReadKind(benchmark::State& state, const FileKindInfo& kind) {
  const std::string bytes = WriteKind(kind, Records());
  const std::string path;
  TPoiRecord record;
  for (auto _ : state) {
    // A reader runs through its input once, so each iteration opens a new one, and that cost is
    // part of the time.
    ByteReader input(bytes);
    FormatNotes notes;
    const std::unique_ptr<RecordReader> reader =
        kind.open_reader({input, path, TextEncoding::windows1252, notes});
    while (!reader->AtEnd()) {
      // The record is reused, so it is cleared to keep fields of the previous one from lingering;
      // the clearing is timed too.
      ClearRecord(record);
      reader->Read(record);
    }
    benchmark::DoNotOptimize(record.X);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

void WriteKindTimed(benchmark::State& state, const FileKindInfo& kind) {
  const std::vector<TPoiRecord> records = Records();
  // Known only after a write, so it is set inside the loop; the last size stands for all
  // iterations in the byte rate.
  std::size_t size = 0;
  for (auto _ : state) {
    const std::string bytes = WriteKind(kind, records);
    size = bytes.size();
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

}  // namespace

int main(int argc, char** argv) {
  for (const FileKindInfo& kind : FileKinds()) {
    // Such a kind gets no read benchmark either, since ReadKind makes its input with WriteKind.
    if (!kind.open_writer) continue;  // read only: bench/osm_bench.sh times OSM
    const std::string name(kind.name);
    benchmark::RegisterBenchmark(("Read/" + name).c_str(), ReadKind, kind);
    benchmark::RegisterBenchmark(("Write/" + name).c_str(), WriteKindTimed, kind);
  }
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows, so whatever is left is reported and ends the
  // program before anything runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
