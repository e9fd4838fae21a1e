/*
 * Checks the lookups between file kinds and the words and path ends that name them: a path is
 * judged by its last three characters, and the table has to agree in both directions.
 */
#include "run/file_kinds.h"

#include <gtest/gtest.h>

namespace {

TEST(FileKindsTest, LastThreeCharactersOfANameInAnyCase) {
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

TEST(FileKindsTest, WordsAndExtensionsAgree) {
  for (const FileKindName& entry : kFileKindNames) {
    EXPECT_EQ(KindFromWord(entry.extension), entry.kind);
    EXPECT_EQ(ExtensionOf(entry.kind), entry.extension);
  }
  // Case does not matter, but the whole word must match, so "csvx" names nothing.
  EXPECT_EQ(KindFromWord("CSV"), TFileKind::fkCsv);
  EXPECT_EQ(KindFromWord("csvx"), std::nullopt);
}

}  // namespace
