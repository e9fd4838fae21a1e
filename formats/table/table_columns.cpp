#include "formats/table/table_columns.h"

#include <algorithm>

namespace {

struct PartNames {
  TablePart part;
  std::string_view written;  // the column's name in a table written
  // The header names read as it, lower case, Windows-1252 ("l\xE4nge" is Länge).
  std::array<std::string_view, 10> read;
};

// clang-format off
constexpr PartNames kPartNames[kTablePartCount] = {
    {TablePart::name, "name", {"name", "bezeichnung"}},
    {TablePart::remark, "description",
     {"description", "desc", "remark", "comment", "bemerkung", "beschreibung"}},
    {TablePart::lat, "lat", {"lat", "latitude", "y", "breite", "breitengrad"}},
    {TablePart::lon, "lon",
     {"lon", "lng", "long", "longitude", "x", "l\xE4nge", "laenge", "l\xE4ngengrad",
      "laengengrad"}},
    {TablePart::coordinates, "coordinates",
     {"coordinates", "coords", "koordinaten", "position", "latlon", "latlng", "lat/lon",
      "lat, lon", "lat lon", "gps"}},
    {TablePart::street, "street", {"street", "stra\xDF" "e", "strasse"}},
    {TablePart::house_number, "housenumber", {"housenumber", "house_number", "hausnummer", "nr"}},
    {TablePart::postcode, "postcode", {"postcode", "zip", "postal_code", "plz"}},
    {TablePart::city, "city", {"city", "town", "ort", "stadt"}},
    // The record's own parts, under the names the exchange kinds give them.
    {TablePart::header, "header", {"header"}},
    {TablePart::text7, "text7", {"text7"}},
    {TablePart::text9, "text9", {"text9"}},
    {TablePart::x2, "x2", {"x2"}},
    {TablePart::y2, "y2", {"y2"}},
};
// clang-format on

// A header name as the aliases are written: blanks around it dropped, lower
// case in Windows-1252 (ASCII and the accented capitals 0xC0 to 0xDE but 0xD7).
std::string Folded(std::string_view name) {
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  std::string folded(name);
  for (char& c : folded) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 0xC0 && byte <= 0xDE && byte != 0xD7)) {
      c = static_cast<char>(byte + 0x20);
    }
  }
  return folded;
}

bool HasCoordinates(const TableLayout& layout) {
  return (layout.Has(TablePart::lat) && layout.Has(TablePart::lon)) ||
         layout.Has(TablePart::coordinates);
}

std::string NoCoordinatesText(const TableLayout& layout) {
  if (layout.Has(TablePart::lat) != layout.Has(TablePart::lon)) {
    return std::string("the header names a column for ") +
           (layout.Has(TablePart::lat) ? "lat but none for lon" : "lon but none for lat") +
           ": name it with --columns";
  }
  return "the header names no coordinate columns (such as lat and lon, Breite and L\xC3\xA4nge, "
         "or one of both): name them with --columns lat=...,lon=...";
}

}  // namespace

std::string_view ColumnNameOf(TablePart part) {
  return kPartNames[static_cast<std::size_t>(part)].written;
}

std::optional<TablePart> PartOfName(std::string_view header) {
  std::string folded = Folded(header);
  if (folded.starts_with("addr:")) folded.erase(0, 5);
  for (const PartNames& names : kPartNames) {
    for (std::string_view alias : names.read) {
      if (!alias.empty() && alias == folded) return names.part;
    }
  }
  return std::nullopt;
}

std::pair<std::optional<TableLayout>, std::string> LayoutOf(
    std::span<const std::string> header,
    std::span<const std::pair<std::string, std::string>> chosen) {
  TableLayout layout;
  layout.column.fill(kNoColumn);
  layout.columns = header.size();
  std::vector<bool> taken(header.size(), false);
  // 1. The columns chosen by name: exactly as written, else in any letter case.
  for (const auto& choice : chosen) {
    // References, not a structured binding, which clang before 16 lets no lambda capture.
    const std::string& key = choice.first;
    const std::string& name = choice.second;
    const std::optional<TablePart> part = PartOfName(key);
    if (!part) return {std::nullopt, "--columns " + key + "=" + name + ": no such part"};
    auto found = std::find(header.begin(), header.end(), name);
    if (found == header.end()) {
      found = std::find_if(header.begin(), header.end(), [&](const std::string& column) {
        return Folded(column) == Folded(name);
      });
    }
    if (found == header.end()) {
      return {std::nullopt, "--columns " + key + "=" + name + ": the header has no such column"};
    }
    const auto at = static_cast<std::size_t>(found - header.begin());
    layout.column[static_cast<std::size_t>(*part)] = at;
    taken[at] = true;
  }
  // 2. The others by their names; the first column of a part wins.
  for (std::size_t at = 0; at < header.size(); ++at) {
    if (taken[at]) continue;
    const std::optional<TablePart> part = PartOfName(header[at]);
    if (part && !layout.Has(*part)) {
      layout.column[static_cast<std::size_t>(*part)] = at;
    } else if (!header[at].empty()) {
      layout.left_out.push_back(header[at]);
    }
  }
  // 3. Without both coordinates there is no point to place: never POIs at 0,0.
  if (!HasCoordinates(layout)) return {std::nullopt, NoCoordinatesText(layout)};
  return {layout, {}};
}

bool LooksLikeTableHeader(std::string_view line) {
  TableLayout layout;
  layout.column.fill(kNoColumn);
  std::size_t at = 0;
  while (!line.empty()) {
    const auto end = line.find_first_of(",;\t|");
    std::string_view name = line.substr(0, end);
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
      name = name.substr(1, name.size() - 2);
    }
    if (const std::optional<TablePart> part = PartOfName(name)) {
      layout.column[static_cast<std::size_t>(*part)] = at;
    }
    ++at;
    line = end == std::string_view::npos ? std::string_view{} : line.substr(end + 1);
  }
  return HasCoordinates(layout);
}
