/*
 * Looks up file kinds by extension and extensions by kind, both by a linear search of one small
 * table.
 */
#include "run/file_kinds.h"

namespace {

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

// Kinds outside the table, such as fkGpx, are not found by any word.
std::optional<TFileKind> KindFromWord(std::string_view word) {
  for (const FileKindName& entry : kFileKindNames) {
    if (EqualIgnoringAsciiCase(word, entry.extension)) return entry.kind;
  }
  return std::nullopt;
}

std::optional<TFileKind> KindFromPathEnd(std::string_view path) {
  // Only the last three characters count, dot or not: "outASC" names ASC.
  if (path.size() > 3) path.remove_prefix(path.size() - 3);
  // "a.CSV" is cut to "CSV" and matches "csv".
  return KindFromWord(path);
}

std::string_view ExtensionOf(TFileKind kind) {
  for (const FileKindName& entry : kFileKindNames) {
    if (entry.kind == kind) return entry.extension;
  }
  // A kind without a table entry gives an empty view.
  return {};
}
