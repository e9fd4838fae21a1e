// Micro-benchmarks of the hot path of a conversion pass: the number text both
// ways, the Mercator conversion both ways, and each reader and writer on a
// buffer in memory. bench/run.sh times whole files; these show which part moved.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "formats/asc_format.h"
#include "formats/byte_stream.h"
#include "formats/csv_format.h"
#include "formats/dat_format.h"
#include "formats/text_lines.h"
#include "record/mercator.h"
#include "record/number_text.h"
#include "record/poi_record.h"

namespace {

constexpr int kRecords = 4096;

// Coordinates spread like the cities of the benchmark file: five decimals, the whole globe.
std::vector<double> Degrees(double limit) {
  std::mt19937_64 random(20240601);
  std::uniform_int_distribution<long> steps(static_cast<long>(-limit * 1e5),
                                            static_cast<long>(limit * 1e5));
  std::vector<double> values(kRecords);
  for (double& value : values) value = static_cast<double>(steps(random)) / 1e5;
  return values;
}

std::vector<TPoiRecord> Records() {
  const std::vector<double> longitudes = Degrees(180);
  const std::vector<double> latitudes = Degrees(80);
  std::vector<TPoiRecord> records(kRecords);
  for (int i = 0; i < kRecords; ++i) {
    TPoiRecord& record = records[i];
    record.Header = "Dynamic POI";
    record.Name = "M\xFCnchen-Schwabing " + std::to_string(i);
    record.Remark = "DE";
    record.X = record.X2 = longitudes[i];
    record.Y = record.Y2 = latitudes[i];
    record.PostCode = std::to_string(10000 + i);
    record.City = "Oberbayern";
    record.Street = "Hauptstra\xDF" "e";
    record.HouseNumber = std::to_string(1 + i % 299);
  }
  return records;
}

template <typename Write>
std::string WriteAll(Write write) {
  std::string bytes;
  {
    ByteWriter output(&bytes);
    for (const TPoiRecord& record : Records()) write(output, record);
  }
  return bytes;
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
  for (const double value : Degrees(180)) texts.push_back(FormatFixed(value, 9, 5));
  for (auto _ : state) {
    for (const std::string& text : texts) benchmark::DoNotOptimize(ParseNumber(text));
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(ParseDegrees);

void DegreesToMercator(benchmark::State& state) {
  const std::vector<TPoiRecord> records = Records();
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

// Readers: the whole buffer each iteration, into one record cleared as the pass clears it.
template <typename Read>
void ReadAll(benchmark::State& state, const std::string& bytes, Read read) {
  TPoiRecord record;
  for (auto _ : state) {
    ByteReader input(bytes);
    TextLineReader lines(input);
    for (int i = 0; i < kRecords; ++i) {
      ClearRecord(record);
      read(input, lines, record);
    }
    benchmark::DoNotOptimize(record.X);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

template <typename Write>
void WriteAllTimed(benchmark::State& state, Write write) {
  const std::vector<TPoiRecord> records = Records();
  std::string bytes;
  for (auto _ : state) {
    bytes.clear();
    {
      ByteWriter output(&bytes);
      for (const TPoiRecord& record : records) write(output, record);
    }
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

void WriteCsv(ByteWriter& output, const TPoiRecord& record) {
  WriteCsvRecord(output, record, TNumberForm::nfLongLat);
}
void WriteAsc(ByteWriter& output, const TPoiRecord& record) {
  WriteAscRecord(output, record, TNumberForm::nfLongLat, ';');
}

void ReadCsv(benchmark::State& state) {
  ReadAll(state, WriteAll(WriteCsv), [](ByteReader&, TextLineReader& lines, TPoiRecord& record) {
    ReadCsvRecord(lines, record);
  });
}
BENCHMARK(ReadCsv);

void ReadDat(benchmark::State& state) {
  ReadAll(state, WriteAll(WriteDatRecord),
          [](ByteReader& input, TextLineReader&, TPoiRecord& record) {
            ReadDatRecord(input, record);
          });
}
BENCHMARK(ReadDat);

void ReadAsc(benchmark::State& state) {
  ReadAll(state, WriteAll(WriteAsc), [](ByteReader&, TextLineReader& lines, TPoiRecord& record) {
    ReadAscRecord(lines, record, ';');
  });
}
BENCHMARK(ReadAsc);

void WriteCsvBench(benchmark::State& state) { WriteAllTimed(state, WriteCsv); }
BENCHMARK(WriteCsvBench)->Name("WriteCsv");

void WriteDatBench(benchmark::State& state) { WriteAllTimed(state, WriteDatRecord); }
BENCHMARK(WriteDatBench)->Name("WriteDat");

void WriteAscBench(benchmark::State& state) { WriteAllTimed(state, WriteAsc); }
BENCHMARK(WriteAscBench)->Name("WriteAsc");

}  // namespace

BENCHMARK_MAIN();
