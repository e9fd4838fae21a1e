// The current record, its nine texts, and the kinds and forms of its files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class TFileKind { fkDat, fkCsv, fkAsc, fkGpx, fkKml, fkGeoJson, fkGeoJsonSeq, fkTable, fkOsm };
enum class TNumberForm { nfLongLat, nfMercator };
enum class TRegion { rgAll, rgGermany };
// The character set of a CSV or ASC file; the other kinds fix their own.
enum class TextEncoding { windows1252, utf8 };

// A coordinate as the panel shows it: the value a reader stored, formatted
// only when it is displayed, so that a convert pass need not format it.
struct ShownCoordinate {
  bool shown = false;  // false: the field is empty
  double value = 0;
};

// The OpenStreetMap object a POI was made of: 'n', 'w' or 'r' and its id;
// type 0 for none. The exchange kinds carry it, the device kinds do not.
struct OsmReference {
  char type = 0;
  std::int64_t id = 0;
};

struct TPoiRecord {
  // Texts are 8-bit bytes without a 0 byte; store them through StoreText.
  std::string Header;
  std::string Name;
  std::string Remark;
  std::string HouseNumber;
  std::string Street;
  std::string City;
  std::string Text7;
  std::string PostCode;
  std::string Text9;
  std::string SourceLine;

  double X = 0;
  double Y = 0;
  double X2 = 0;
  double Y2 = 0;

  // What the fields of X, Y, X2 and Y2 show: the values as read, before any conversion.
  ShownCoordinate ShownX;
  ShownCoordinate ShownY;
  ShownCoordinate ShownX2;
  ShownCoordinate ShownY2;

  OsmReference Osm;
};

// The nine texts a record carries from file to file, in the order DAT stores
// them; SourceLine is only where a text record came from.
struct RecordText {
  std::string TPoiRecord::*member;
  std::string_view name;  // as a reader of the code knows it
};
inline constexpr std::array<RecordText, 9> kRecordTexts = {{
    {&TPoiRecord::Header, "Header"},
    {&TPoiRecord::Name, "Name"},
    {&TPoiRecord::Remark, "Remark"},
    {&TPoiRecord::HouseNumber, "HouseNumber"},
    {&TPoiRecord::Street, "Street"},
    {&TPoiRecord::City, "City"},
    {&TPoiRecord::Text7, "Text7"},
    {&TPoiRecord::PostCode, "PostCode"},
    {&TPoiRecord::Text9, "Text9"},
}};

// Keeps the bytes of text before its first 0 byte.
void StoreText(std::string& field, std::string_view text);

void ClearRecord(TPoiRecord& record);

// The text a shown coordinate field holds: empty, or FormatFixed(value, 9, 5).
std::string ShownText(const ShownCoordinate& coordinate);

inline constexpr std::string_view kDynamicPoiHeader = "Dynamic POI";
