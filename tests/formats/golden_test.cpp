// Whole files through the readers and writers: each input in golden/ read
// record by record, converted as a pass would, and written; the result must
// match the expected file beside it byte for byte. The expected files come
// from golden/expected_outputs.py, a separate reading of the format rules.
#include <gtest/gtest.h>

#include <string>

#include "support/files.h"
#include "formats/asc_format.h"
#include "formats/byte_stream.h"
#include "formats/csv_format.h"
#include "formats/dat_format.h"
#include "formats/text_lines.h"
#include "record/mercator.h"
#include "record/poi_record.h"

namespace {

struct Conversion {
  const char* input;
  TFileKind input_kind;
  TNumberForm input_numbers;
  TFileKind output_kind;
  TNumberForm output_numbers;
  const char* expected;
};

std::string GoldenPath(const char* name) { return std::string(POICONV_GOLDEN_FOLDER "/") + name; }

// Reads until the input is at its end, at least one record, as a pass does.
std::string Convert(const Conversion& c) {
  constexpr char kSeparator = ';';
  ByteReader input;
  std::string error;
  if (!input.Open(GoldenPath(c.input), error)) throw std::runtime_error(c.input + (": " + error));
  TextLineReader lines(input);
  std::string written;
  ByteWriter output(&written);
  TPoiRecord record;
  do {
    ClearRecord(record);
    switch (c.input_kind) {
      case TFileKind::fkCsv:
        ReadCsvRecord(lines, record);
        break;
      case TFileKind::fkAsc:
        ReadAscRecord(lines, record, kSeparator);
        break;
      case TFileKind::fkDat:
        ReadDatRecord(input, record);
        break;
    }
    ConvertCoordinates(record, c.input_numbers, c.output_numbers);
    switch (c.output_kind) {
      case TFileKind::fkCsv:
        WriteCsvRecord(output, record, c.output_numbers);
        break;
      case TFileKind::fkAsc:
        WriteAscRecord(output, record, c.output_numbers, kSeparator);
        break;
      case TFileKind::fkDat:
        WriteDatRecord(output, record);
        break;
    }
  } while (!(c.input_kind == TFileKind::fkDat ? input.AtEnd() : lines.AtEnd()));
  output.Flush();
  return written;
}

TEST(GoldenFiles, ConvertByteForByte) {
  constexpr TNumberForm kDegrees = TNumberForm::nfLongLat;
  constexpr TNumberForm kMetres = TNumberForm::nfMercator;
  const Conversion cases[] = {
      {"pois.csv", TFileKind::fkCsv, kDegrees, TFileKind::fkDat, kDegrees, "pois.csv.dat"},
      {"pois.csv", TFileKind::fkCsv, kDegrees, TFileKind::fkAsc, kMetres, "pois.csv.mercator.asc"},
      {"pois.asc", TFileKind::fkAsc, kDegrees, TFileKind::fkCsv, kDegrees, "pois.asc.csv"},
      {"pois.dat", TFileKind::fkDat, kDegrees, TFileKind::fkCsv, kDegrees, "pois.dat.csv"},
      // Texts not empty, high bytes 0, blocks as written: a DAT file comes back unchanged.
      {"pois.dat", TFileKind::fkDat, kDegrees, TFileKind::fkDat, kDegrees, "pois.dat"},
  };
  for (const Conversion& c : cases) {
    EXPECT_TRUE(SameBytes(ReadWholeFile(GoldenPath(c.expected)), Convert(c))) << c.expected;
  }
}

}  // namespace
