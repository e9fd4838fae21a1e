// Whole files through a pass: every expected output in golden/<kind>/ is
// named after its input beside it, <input>[.mercator].<extension>; the input
// is read as the folder's kind, converted by RunPass to the kind the extension
// names, in metres where the name says so, and must give the expected bytes.
// scripts/golden-expected-outputs.py writes the expected files: between the
// device kinds from a separate reading of the format rules, to and from the
// exchange kinds with the build that pinned them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "formats/file_kinds.h"
#include "run/pass.h"
#include "support/files.h"
#include "support/recording_host.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

struct GoldenPair {
  fs::path input;
  TFileKind input_kind;
  fs::path expected;
  TFileKind output_kind;
  TNumberForm output_numbers;
};

// Every expected output in the kinds' folders, with its input.
std::vector<GoldenPair> FindPairs() {
  std::vector<GoldenPair> pairs;
  for (const auto& folder : fs::directory_iterator(POICONV_GOLDEN_FOLDER)) {
    if (!folder.is_directory()) continue;
    const std::optional<TFileKind> input_kind = KindFromWord(folder.path().filename().string());
    if (!input_kind) throw std::runtime_error(folder.path().string() + " names no kind");
    for (const auto& file : fs::directory_iterator(folder)) {
      fs::path input = file.path().parent_path() / file.path().stem();
      TNumberForm output_numbers = TNumberForm::nfLongLat;
      if (input.extension() == ".mercator") {
        input.replace_extension();
        output_numbers = TNumberForm::nfMercator;
      }
      if (!fs::is_regular_file(input)) continue;  // the file is an input
      const std::optional<TFileKind> output_kind = KindFromName(file.path().string(), true);
      if (!output_kind) throw std::runtime_error(file.path().string() + " names no kind");
      pairs.push_back({input, *input_kind, file.path(), *output_kind, output_numbers});
    }
  }
  std::sort(pairs.begin(), pairs.end(),
            [](const GoldenPair& a, const GoldenPair& b) { return a.expected < b.expected; });
  return pairs;
}

class GoldenFiles : public TempFolderTest {};

TEST_F(GoldenFiles, EveryPairConvertsByteForByte) {
  std::set<TFileKind> read;
  std::set<TFileKind> written;
  for (const GoldenPair& pair : FindPairs()) {
    SCOPED_TRACE(pair.expected.lexically_relative(POICONV_GOLDEN_FOLDER).string());
    TRunSettings settings;
    settings.InputKind = pair.input_kind;
    settings.OutputKind = pair.output_kind;
    settings.OutputNumbers = pair.output_numbers;
    settings.InputPath = pair.input.string();
    settings.OutputPath = Path("out");
    // As the command line does: a .tsv table is written with tabs.
    if (pair.expected.extension() == ".tsv") settings.Table.output_delimiter = '\t';
    RecordingHost host(settings);
    TPoiRecord record;
    TPassCounters counters;
    EXPECT_EQ(RunPass(host, record, counters), PassOutcome::completed);
    EXPECT_TRUE(SameBytes(ReadWholeFile(pair.expected), Read(Path("out"))));
    read.insert(pair.input_kind);
    written.insert(pair.output_kind);
  }
  // Every kind that has golden files (OSM has its own tests) is read, and
  // every kind that can be written is written, so that a lost folder shows.
  const auto kinds = FileKinds();
  EXPECT_EQ(read.size(), kinds.size() - 1);
  EXPECT_EQ(written.size(), static_cast<std::size_t>(std::count_if(
                                kinds.begin(), kinds.end(),
                                [](const FileKindInfo& kind) { return kind.open_writer; })));
}

}  // namespace
