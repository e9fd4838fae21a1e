/*
 * Derives output names from input names by cutting a fixed number of end characters, and
 * translates between the window's '|' filters and Qt's name filters, keeping no state.
 */
#include "window/file_naming.h"

#include <algorithm>

#include "formats/file_kinds.h"

namespace {

QString WithoutLast(const QString& text, qsizetype count) {
  // A negative length would make left return the whole text, so it is held at zero: "a.b" less 4
  // characters gives an empty name.
  return text.left(std::max<qsizetype>(0, text.size() - count));
}

}  // namespace

QString OutputNameFromInput(const QString& input) {
  return input.contains('.') ? WithoutLast(input, 4) : input;
}

QString WithOutputExtension(const QString& name, const QString& extension) {
  if (name.isEmpty()) return name;
  return name.contains('.') ? WithoutLast(name, 3) + extension : name + '.' + extension;
}

QString CompletedOutputName(const QString& name, TFileKind output_kind) {
  if (name.isEmpty() || name.contains('.')) return name;
  const std::string_view extension = ExtensionOf(output_kind);
  return name + '.' + QString::fromLatin1(extension.data(), extension.size());
}

QStringList NameFilters(const QString& filter) {
  const QStringList parts = filter.split('|');
  QStringList filters;
  // Entry i comes from parts 2i and 2i + 1, which FilterIndex relies on; a last description
  // without a pattern is dropped.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString pattern = parts[i + 1] == "*.*" ? QString("*") : parts[i + 1];
    filters << parts[i] + " (" + pattern + ")";
  }
  return filters;
}

int FilterIndex(const QString& filter, const QString& selected) {
  const QStringList parts = filter.split('|');
  const QStringList name_filters = NameFilters(filter);
  for (qsizetype i = 0; i < name_filters.size(); ++i) {
    if (parts[2 * i] == selected || name_filters[i] == selected) return static_cast<int>(i);
  }
  return 0;
}
