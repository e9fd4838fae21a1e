/*
 * Checks how a path, a file name or a word leads to a TFileKind, and then whether the table from
 * FileKinds() agrees with those lookups. The table test takes one entry at a time and asks each
 * lookup for that entry again, so a row that contradicts a lookup fails under its own name.
 */
#include "formats/file_kinds.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(FileKindsTest, LastThreeCharactersNameADeviceKindInAnyCase) {
  struct Case {
    const char* path;
    std::optional<TFileKind> kind;
  };
  const Case cases[] = {
      {"a.csv", TFileKind::fkCsv},
      {"C:\\poi\\B.DAT", TFileKind::fkDat},
      {"out.AsC", TFileKind::fkAsc},
      {"outASC", TFileKind::fkAsc},  // no dot needed
      {"dat", TFileKind::fkDat},
      {"a.txt", std::nullopt},
      {"at", std::nullopt},  // shorter than three: compared whole
      {"", std::nullopt},
      {"a.csv ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(KindFromPathEnd(c.path), c.kind) << c.path;
}

TEST(FileKindsTest, OsmNamesAreReadOnly) {
  for (const char* name : {"de.osm.pbf", "x.PBF", "a.osm", "a.OSM.BZ2", "a.osm.gz"}) {
    EXPECT_EQ(KindFromName(name, false), TFileKind::fkOsm) << name;
    // The second argument true asks for a kind to write, which OSM names never give, while the
    // same name with false is found.
    EXPECT_EQ(KindFromName(name, true), std::nullopt) << name;
    EXPECT_TRUE(IsReadOnlyName(name)) << name;
  }
  // A compression alone names no OSM data.
  EXPECT_EQ(KindFromName("a.csv.gz", false), std::nullopt);
  EXPECT_EQ(KindFromName("bz2", false), std::nullopt);
}

TEST(FileKindsTest, TheTableIsConsistent) {
  // The two sets live across the whole loop, because insert reports false for a name or extension
  // that an earlier entry already used.
  std::set<std::string_view> names;
  std::set<std::string_view> extensions;
  for (const FileKindInfo& info : FileKinds()) {
    EXPECT_TRUE(names.insert(info.name).second) << info.name;
    // Addresses are compared, not contents: KindInfo must hand out the row of the table itself, so
    // two rows with the same kind could not both pass.
    EXPECT_EQ(&KindInfo(info.kind), &info);
    EXPECT_EQ(KindFromWord(info.name), info.kind);
    // A kind without a writer is named for reading only.
    const bool read_only = info.open_writer == nullptr;
    EXPECT_EQ(ExtensionOf(info.kind), read_only ? info.read_only_endings[0] : info.extensions[0]);
    EXPECT_TRUE(info.open_reader != nullptr) << info.name;
    EXPECT_EQ(read_only, info.extensions[0].empty()) << info.name;
    for (std::string_view extension : info.extensions) {
      if (extension.empty()) continue;
      EXPECT_TRUE(extensions.insert(extension).second) << extension;
    }
    // Only the device kinds are named by their last three characters.
    EXPECT_EQ(KindFromPathEnd("x." + std::string(ExtensionOf(info.kind))),
              info.device ? std::optional(info.kind) : std::nullopt);
  }
  EXPECT_EQ(KindFromWord("CSV"), TFileKind::fkCsv);
  EXPECT_EQ(KindFromWord("csvx"), std::nullopt);
}

}  // namespace
