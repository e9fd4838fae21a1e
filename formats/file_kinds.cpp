#include "formats/file_kinds.h"

#include <algorithm>
#include <string>

#include "formats/device/asc_format.h"
#include "formats/device/csv_format.h"
#include "formats/device/dat_format.h"
#include "formats/exchange/xml/gpx_format.h"
#include "formats/exchange/xml/kml_format.h"
#include "formats/exchange/geojson/geojson_format.h"
#include "formats/device/text_lines.h"
#include "record/windows1252.h"

namespace {

// --- Text encodings of CSV and ASC -------------------------------------------

// UTF-8 lines into the 8-bit texts of the record; what the code page cannot
// hold becomes '?' and is told.
class Utf8Lines : public LineDecoder {
 public:
  explicit Utf8Lines(FormatNotes& notes) : notes_(notes) {}

  std::string_view Decode(std::string_view line, std::int64_t line_number) override {
    if (line_number == 1 && line.starts_with(kUtf8ByteOrderMark)) {
      line.remove_prefix(kUtf8ByteOrderMark.size());
    }
    decoded_.clear();
    AppendUtf8AsWindows1252(decoded_, line, [&](const Utf8Problem& problem) {
      notes_.Replaced(line_number, DescribeProblem(problem));
    });
    return decoded_;
  }

  static std::string DescribeProblem(const Utf8Problem& problem) {
    if (problem.kind == Utf8Problem::kInvalid) {
      return "invalid UTF-8 at byte " + std::to_string(problem.offset + 1) +
             " of the line, written as '?'";
    }
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(problem.code_point));
    return std::string(code) + " has no Windows-1252 character, written as '?'";
  }

 private:
  FormatNotes& notes_;
  std::string decoded_;
};

// Windows-1252 lines pass as they are; the first line with a high byte that
// reads as UTF-8 gets a hint, since a spreadsheet's export is often UTF-8.
class Windows1252Lines : public LineDecoder {
 public:
  explicit Windows1252Lines(FormatNotes& notes) : notes_(notes) {}

  std::string_view Decode(std::string_view line, std::int64_t line_number) override {
    if (decided_) return line;
    if (std::none_of(line.begin(), line.end(), [](char c) { return c & 0x80; })) return line;
    decided_ = true;
    if (IsMultibyteUtf8(line)) {
      notes_.Tell(line_number, "the text reads as UTF-8: --in-encoding utf-8 may be meant");
    }
    return line;
  }

 private:
  FormatNotes& notes_;
  bool decided_ = false;
};

std::unique_ptr<LineDecoder> DecoderFor(const ReaderSource& source) {
  if (source.encoding == TextEncoding::utf8) return std::make_unique<Utf8Lines>(source.notes);
  return std::make_unique<Windows1252Lines>(source.notes);
}

// --- Device kinds ------------------------------------------------------------

class DatReader : public RecordReader {
 public:
  explicit DatReader(ByteReader& input) : input_(input) {}
  ReadReport Read(TPoiRecord& record, const TRunSettings&) override {
    return ReadDatRecord(input_, record);
  }
  bool AtEnd() override { return input_.AtEnd(); }

 private:
  ByteReader& input_;
};

// CSV and ASC: lines, decoded from the file's encoding first.
template <ReadReport (*read_record)(TextLineReader&, TPoiRecord&, const TRunSettings&)>
class LineReader : public RecordReader {
 public:
  explicit LineReader(const ReaderSource& source)
      : lines_(source.input), decoder_(DecoderFor(source)) {
    lines_.SetDecoder(decoder_.get());
  }
  ReadReport Read(TPoiRecord& record, const TRunSettings& choices) override {
    ReadReport report = read_record(lines_, record, choices);
    report.line = lines_.LineNumber();
    return report;
  }
  bool AtEnd() override { return lines_.AtEnd(); }

 private:
  TextLineReader lines_;
  std::unique_ptr<LineDecoder> decoder_;
};

ReadReport ReadCsv(TextLineReader& lines, TPoiRecord& record, const TRunSettings&) {
  return ReadCsvRecord(lines, record);
}
ReadReport ReadAsc(TextLineReader& lines, TPoiRecord& record, const TRunSettings& choices) {
  return ReadAscRecord(lines, record, choices.Separator);
}

class DatWriter : public RecordWriter {
 public:
  explicit DatWriter(ByteWriter& output) : output_(output) {}
  void Write(const TPoiRecord& record, const TRunSettings&) override {
    WriteDatRecord(output_, record);
  }

 private:
  ByteWriter& output_;
};

// CSV and ASC: lines, encoded into the file's encoding last.
template <void (*write_record)(ByteWriter&, const TPoiRecord&, const TRunSettings&)>
class LineWriter : public RecordWriter {
 public:
  explicit LineWriter(const WriterTarget& target)
      : output_(target.output), utf8_(target.encoding == TextEncoding::utf8), line_(&bytes_) {}
  void Write(const TPoiRecord& record, const TRunSettings& choices) override {
    if (!utf8_) return write_record(output_, record, choices);
    // Each byte of the line as a character: the line is formed in 8 bits first.
    write_record(line_, record, choices);
    line_.Flush();
    encoded_.clear();
    AppendWindows1252AsUtf8(encoded_, bytes_);
    bytes_.clear();
    output_.Write(encoded_);
  }

 private:
  ByteWriter& output_;
  bool utf8_;
  std::string bytes_;
  std::string encoded_;
  ByteWriter line_;
};

void WriteCsv(ByteWriter& output, const TPoiRecord& record, const TRunSettings& choices) {
  WriteCsvRecord(output, record, choices.OutputNumbers);
}
void WriteAsc(ByteWriter& output, const TPoiRecord& record, const TRunSettings& choices) {
  WriteAscRecord(output, record, choices.OutputNumbers, choices.Separator);
}

// --- The table ---------------------------------------------------------------

template <typename Reader>
std::unique_ptr<RecordReader> Open(const ReaderSource& source) {
  if constexpr (std::is_constructible_v<Reader, const ReaderSource&>) {
    return std::make_unique<Reader>(source);
  } else {
    return std::make_unique<Reader>(source.input);
  }
}

template <typename Writer>
std::unique_ptr<RecordWriter> Create(const WriterTarget& target) {
  if constexpr (std::is_constructible_v<Writer, const WriterTarget&>) {
    return std::make_unique<Writer>(target);
  } else {
    return std::make_unique<Writer>(target.output);
  }
}

const FileKindInfo kFileKinds[] = {
    {TFileKind::fkDat,
     "dat",
     {"dat"},
     "",
     "binary records: nine 16-bit texts, three fixed blocks, four doubles",
     true,
     false,
     false,
     Open<DatReader>,
     Create<DatWriter>},
    {TFileKind::fkCsv,
     "csv",
     {"csv"},
     "",
     "one POI a line: Name,Remark,X,Y,PostCode,City,Street,HouseNumber",
     true,
     true,
     false,
     Open<LineReader<ReadCsv>>,
     Create<LineWriter<WriteCsv>>},
    {TFileKind::fkAsc,
     "asc",
     {"asc"},
     "",
     "one POI a line: X  , Y  , \"Name;Remark\"",
     true,
     true,
     false,
     Open<LineReader<ReadAsc>>,
     Create<LineWriter<WriteAsc>>},
    {TFileKind::fkGpx,
     "gpx",
     {"gpx"},
     "",
     "GPX 1.1: a POI is a waypoint",
     false,
     false,
     true,
     OpenGpxReader,
     CreateGpxWriter},
    {TFileKind::fkKml,
     "kml",
     {"kml"},
     "kmz",
     "KML 2.2: a POI is a placemark with a point",
     false,
     false,
     true,
     OpenKmlReader,
     CreateKmlWriter},
    {TFileKind::fkGeoJson,
     "geojson",
     {"geojson", "json"},
     "",
     "GeoJSON: a FeatureCollection of Point Features, or a lone Feature",
     false,
     false,
     true,
     OpenGeoJsonReader,
     OpenGeoJsonWriter},
    {TFileKind::fkGeoJsonSeq,
     "geojsonseq",
     {"geojsons", "geojsonl"},
     "",
     "GeoJSON text sequence: one Point Feature a line, RS-led (RFC 8142) or not",
     false,
     false,
     true,
     OpenGeoJsonSeqReader,
     OpenGeoJsonSeqWriter},
};

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerAscii(x) == LowerAscii(y);
         });
}

// The text after the last '.' of a name; empty when there is none.
std::string_view ExtensionAfterLastDot(std::string_view path) {
  const auto dot = path.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
}

}  // namespace

std::span<const FileKindInfo> FileKinds() { return kFileKinds; }

const FileKindInfo& KindInfo(TFileKind kind) {
  for (const FileKindInfo& info : kFileKinds) {
    if (info.kind == kind) return info;
  }
  return kFileKinds[0];  // unreachable: every kind has its row
}

std::optional<TFileKind> KindFromWord(std::string_view word) {
  for (const FileKindInfo& info : kFileKinds) {
    if (EqualIgnoringAsciiCase(word, info.name)) return info.kind;
  }
  return std::nullopt;
}

std::optional<TFileKind> KindFromPathEnd(std::string_view path) {
  // Only the last three characters count, dot or not: "outASC" names ASC.
  if (path.size() > 3) path.remove_prefix(path.size() - 3);
  for (const FileKindInfo& info : kFileKinds) {
    if (info.device && EqualIgnoringAsciiCase(path, info.extensions[0])) return info.kind;
  }
  return std::nullopt;
}

std::optional<TFileKind> KindFromName(std::string_view path, bool for_writing) {
  const std::string_view extension = ExtensionAfterLastDot(path);
  for (const FileKindInfo& info : kFileKinds) {
    if (info.device || extension.empty()) continue;
    for (std::string_view named : info.extensions) {
      if (!named.empty() && EqualIgnoringAsciiCase(extension, named)) return info.kind;
    }
    if (!for_writing && !info.read_only_extension.empty() &&
        EqualIgnoringAsciiCase(extension, info.read_only_extension)) {
      return info.kind;
    }
  }
  if (IsReadOnlyName(path)) return std::nullopt;
  return KindFromPathEnd(path);
}

bool IsReadOnlyName(std::string_view path) {
  const std::string_view extension = ExtensionAfterLastDot(path);
  return std::any_of(std::begin(kFileKinds), std::end(kFileKinds), [&](const FileKindInfo& info) {
    return !info.read_only_extension.empty() &&
           EqualIgnoringAsciiCase(extension, info.read_only_extension);
  });
}

std::string_view ExtensionOf(TFileKind kind) { return KindInfo(kind).extensions[0]; }
