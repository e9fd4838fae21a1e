// The GPX or KML reader over any bytes (a KMZ archive when they start as one):
// no crash, and every record read, written in the same kind and read again,
// is the same record, texts and coordinates to the bit. The same bytes read
// from a file in segments of 64 bytes on worker threads fail where one reader
// fails, and otherwise give the same records, lines and notes.
#include <unistd.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/exchange/xml/xml_segments.h"
#include "formats/file_kinds.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/record_checks.h"

namespace {

constexpr TFileKind kKind = TFileKind::POICONV_FUZZ_KIND;

// What a reader gave and told.
struct Reading {
  std::vector<TPoiRecord> records;
  std::vector<std::int64_t> lines;
  std::optional<FormatError> failure;
  std::vector<std::string> told;  // line and text
  std::vector<std::pair<std::string, std::int64_t>> skipped, counts;
};

// Reads input as a pass would, on worker threads where threads allows.
Reading ReadAll(ByteReader& input, const std::string& path, AreaChoice areas = AreaChoice::skip,
                bool threads = false) {
  Reading reading;
  FormatNotes notes([&reading](std::int64_t line, const std::string& text) {
    reading.told.push_back(std::to_string(line) + " " + text);
  });
  ReadOptions options;
  options.areas = areas;
  ReaderSource source{input, path, TextEncoding::windows1252, notes};
  source.reading = &options;
  source.threads = threads;
  const auto reader = KindInfo(kKind).open_reader(source);
  while (!reader->AtEnd()) {
    TPoiRecord record;
    ClearRecord(record);
    reading.lines.push_back(reader->Read(record).line);
    notes.Flush();
    CheckStoredTexts(record);
    reading.records.push_back(std::move(record));
  }
  reading.failure = reader->Failure();
  reading.skipped = notes.SkippedCounts();
  reading.counts = notes.Counts();
  return reading;
}

void CheckRoundTrip(const std::vector<TPoiRecord>& records) {
  std::string bytes;
  {
    ByteWriter output(&bytes);
    FormatNotes notes;
    const auto writer = KindInfo(kKind).open_writer({output, TextEncoding::windows1252, notes});
    writer->Begin();
    for (const TPoiRecord& record : records) writer->Write(record);
    writer->End();
    output.Flush();
  }
  ByteReader input(bytes);
  const Reading read_again = ReadAll(input, "written");
  const std::vector<TPoiRecord>& again = read_again.records;
  FuzzCheck(!read_again.failure, "what the writer wrote reads without a failure");
  FuzzCheck(again.size() == records.size(), "every record written is read back");
  for (std::size_t i = 0; i < records.size(); ++i) {
    const TPoiRecord& a = records[i];
    const TPoiRecord& b = again[i];
    FuzzCheck(SameTexts(a, b), "the texts survive writing and reading");
    FuzzCheck(SameCoordinates(a, b), "the coordinates survive writing and reading bit for bit");
  }
}

Reading ReadFile(const std::string& path, bool threads, AreaChoice areas) {
  ByteReader input;
  std::string error;
  FuzzCheck(input.Open(path, error), "the input's copy opens");
  return ReadAll(input, path, areas, threads);
}

void CheckSegments(std::string_view bytes, AreaChoice areas) {
  static const bool sized = (SetXmlSegmentBytes(64), true);
  static_cast<void>(sized);
  static const std::string path = "/tmp/poiconv-fuzz-" + std::to_string(::getpid()) +
                                  (kKind == TFileKind::fkKml ? ".kml" : ".gpx");
  std::FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  const Reading one = ReadFile(path, false, areas);
  const Reading segments = ReadFile(path, true, areas);
  std::remove(path.c_str());
  FuzzCheck(segments.failure.has_value() == one.failure.has_value(),
            "segments fail where one reader does");
  // Where libxml2 tells that a malformed document fails, and so what was
  // read before, can depend on where its input was cut, in chunks or segments.
  if (one.failure) return;
  FuzzCheck(segments.records.size() == one.records.size(), "segments give as many records");
  for (std::size_t i = 0; i < one.records.size(); ++i) {
    FuzzCheck(SameTexts(segments.records[i], one.records[i]), "segments give the same texts");
    FuzzCheck(SameCoordinates(segments.records[i], one.records[i]),
              "segments give the same coordinates");
  }
  FuzzCheck(segments.lines == one.lines, "segments give the same lines");
  FuzzCheck(segments.told == one.told, "segments tell the same notes in the same order");
  FuzzCheck(segments.skipped == one.skipped && segments.counts == one.counts,
            "segments count the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // An archive is opened by its name, so it goes to a file first.
  static const std::string path = "/tmp/poiconv-fuzz-" + std::to_string(::getpid()) + ".kmz";
  const bool archive = kKind == TFileKind::fkKml && bytes.starts_with("PK");
  if (archive) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  ByteReader input(bytes);
  // KML polygons skipped, or gathered into a point on their area.
  const AreaChoice areas = size % 2 == 0 ? AreaChoice::point : AreaChoice::skip;
  CheckRoundTrip(ReadAll(input, path, areas).records);
  if (archive) {
    std::remove(path.c_str());
  } else {
    CheckSegments(bytes, areas);
  }
  return 0;
}
