// Whole files through a pass: each input in golden/ read, converted and
// written by RunPass; the result must match the expected file beside it byte
// for byte. The expected files come from scripts/golden-expected-outputs.py, a
// separate reading of the format rules.
#include <gtest/gtest.h>

#include <string>

#include "run/pass.h"
#include "support/files.h"
#include "support/recording_host.h"
#include "support/temp_folder.h"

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

class GoldenFiles : public TempFolderTest {};

TEST_F(GoldenFiles, ConvertByteForByte) {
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
    TRunSettings settings;
    settings.InputKind = c.input_kind;
    settings.OutputKind = c.output_kind;
    settings.InputNumbers = c.input_numbers;
    settings.OutputNumbers = c.output_numbers;
    settings.InputPath = GoldenPath(c.input);
    settings.OutputPath = Path("out");
    RecordingHost host(settings);
    TPoiRecord record;
    TPassCounters counters;
    ASSERT_EQ(RunPass(host, record, counters), PassOutcome::completed) << c.expected;
    EXPECT_TRUE(SameBytes(ReadWholeFile(GoldenPath(c.expected)), Read(Path("out")))) << c.expected;
  }
}

}  // namespace
