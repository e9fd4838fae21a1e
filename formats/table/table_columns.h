// Which column of a table holds which part of the record: the header's names
// matched through one table of aliases (English, German, with or without
// "addr:", in any letter case), or named with --columns.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/record_io.h"

// The parts of a record a column can hold. A table holds its coordinates
// either as lat and lon or in one column of both.
enum class TablePart {
  name,
  remark,
  lat,
  lon,
  coordinates,
  street,
  house_number,
  postcode,
  city,
  header,
  text7,
  text9,
  x2,
  y2,
};
inline constexpr std::size_t kTablePartCount = 14;

// The record's own parts that a device CSV has no place for, each with its
// FilledPart bit (record_io.h), in the order a writer writes their columns.
struct OwnColumn {
  TablePart part;
  unsigned filled;
};
inline constexpr OwnColumn kOwnColumns[] = {
    {TablePart::header, kFilledHeader}, {TablePart::text7, kFilledText7},
    {TablePart::text9, kFilledText9},   {TablePart::x2, kFilledX2},
    {TablePart::y2, kFilledY2},
};

// The name a writer gives the part's column, also its key in --columns.
std::string_view ColumnNameOf(TablePart part);

// The part a header name stands for, in any letter case, "addr:" or not;
// header holds Windows-1252 bytes. Also what a --columns key names.
std::optional<TablePart> PartOfName(std::string_view header);

inline constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);

// Where each part stands in a table's rows.
struct TableLayout {
  std::array<std::size_t, kTablePartCount> column;  // kNoColumn for a part not there
  std::vector<std::string> left_out;                // header names of the columns without a part
  std::size_t columns = 0;                          // in the header

  std::size_t Of(TablePart part) const { return column[static_cast<std::size_t>(part)]; }
  bool Has(TablePart part) const { return Of(part) != kNoColumn; }
};

// The layout of a header (its names as Windows-1252 bytes) with the columns
// chosen; or why the table cannot be read: a chosen column that is not
// there, or no coordinate columns.
std::pair<std::optional<TableLayout>, std::string> LayoutOf(
    std::span<const std::string> header,
    std::span<const std::pair<std::string, std::string>> chosen);

// Whether a device CSV's first line looks like the header of a table: a
// column for each coordinate, or one of both.
bool LooksLikeTableHeader(std::string_view line);
