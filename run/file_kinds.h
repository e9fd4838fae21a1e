// The file kinds and how a name or a word names one.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "record/poi_record.h"

struct FileKindName {
  TFileKind kind;
  std::string_view extension;  // lower case, without the dot
};

inline constexpr std::array<FileKindName, 3> kFileKindNames = {{
    {TFileKind::fkDat, "dat"},
    {TFileKind::fkCsv, "csv"},
    {TFileKind::fkAsc, "asc"},
}};

// The kind named by the last three characters of a path, in any ASCII letter
// case. A name shorter than three characters is compared whole, so names none.
std::optional<TFileKind> KindFromPathEnd(std::string_view path);
// The kind named by a word such as "csv", in any ASCII letter case.
std::optional<TFileKind> KindFromWord(std::string_view word);
std::string_view ExtensionOf(TFileKind kind);
