// The window's rules for file names and dialog filters, as pure functions of
// the names and kinds.
#pragma once

#include <QString>
#include <QStringList>
#include <array>

#include "record/poi_record.h"

// A kind the window offers: a file kind of a navigation device, with the
// filters its dialogs carry once it is chosen ("description|pattern|...").
struct DeviceKind {
  TFileKind kind;
  const char* open_filter;
  const char* save_filter;
};

inline constexpr DeviceKind kDatKind = {TFileKind::fkDat,
                                        ".DAT-Dateien (*.dat)|*.dat|alle Dateien|*.*",
                                        ".DAT-Dateien (*.dat)|*.dat|alle Dateien|*.*"};
inline constexpr DeviceKind kCsvKind = {
    TFileKind::fkCsv, ".CSV-Dateien (*.csv)|*.csv|alle Dateien|*.*", ".CSV-Dateien (*.CSV)|*.csv"};
inline constexpr DeviceKind kAscKind = {
    TFileKind::fkAsc, ".ASC-Dateien (*.asc)|*.asc|alle Dateien|*.*", ".ASC-Dateien (*.ASC)|*.asc"};
inline constexpr std::array<DeviceKind, 3> kDeviceKinds = {kDatKind, kCsvKind, kAscKind};

// The filters before a kind is chosen.
inline constexpr const char* kOpenFilterAtStart = "csv-Dateien|*.csv|alle Dateien|*.*";
inline constexpr const char* kSaveFilterAtStart = "DAT-Dateien (.dat)|*.dat|alle Dateien|*.*";

// The output name made from a chosen input name: the input without its last
// four characters when it holds a '.' anywhere, else the input itself.
QString OutputNameFromInput(const QString& input);

// The output name with the extension of a chosen output kind: an empty name
// stays empty, a name with a '.' anywhere has its last three characters
// replaced, any other name gets '.' and extension appended.
QString WithOutputExtension(const QString& name, const QString& extension);

// A saved name completed by the output kind: a non-empty name without a '.'
// gets '.' and the kind's extension; any other stays as it is.
QString CompletedOutputName(const QString& name, TFileKind output_kind);

// A "description|pattern|..." filter as Qt's name filters, which take the
// patterns from the parentheses at their end. Every description gets its
// pattern appended, so that the dialog, which hides the appended part, shows
// the description as written. "*.*" means every file, which here is "*".
QStringList NameFilters(const QString& filter);

// Which entry of filter a dialog had selected, given as the dialog names it:
// by its description, as shown, or by its name filter. 0 when none matches.
int FilterIndex(const QString& filter, const QString& selected);
