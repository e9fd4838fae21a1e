// The record's nine texts and the names the exchange kinds give them, in the
// order the writers write them: GeoJSON's properties, the KML Data fields of
// the address, and the elements of our XML namespace (poiconv:text7, and the
// escaped copies poiconv:name-escaped...). GPX's own elements and their order
// are the GPX reader's and writer's.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

#include "record/poi_record.h"

struct ExchangeField {
  std::string TPoiRecord::*member;
  std::string_view ours;           // its element in our XML namespace
  std::string_view geojson;        // the property written, and read first
  std::string_view geojson_plain;  // read when the first is missing; never written
  std::string_view kml_data;       // its KML Data name, in any letter case; empty for none
};

inline constexpr ExchangeField kExchangeFields[] = {
    {&TPoiRecord::Name, "name", "name", "", ""},
    {&TPoiRecord::Remark, "remark", "description", "", ""},
    {&TPoiRecord::Street, "street", "addr:street", "street", "street"},
    {&TPoiRecord::HouseNumber, "housenumber", "addr:housenumber", "housenumber", "housenumber"},
    {&TPoiRecord::PostCode, "postcode", "addr:postcode", "postcode", "postcode"},
    {&TPoiRecord::City, "city", "addr:city", "city", "city"},
    {&TPoiRecord::Header, "header", "poiconv:header", "", ""},
    {&TPoiRecord::Text7, "text7", "poiconv:text7", "", ""},
    {&TPoiRecord::Text9, "text9", "poiconv:text9", "", ""},
};
inline constexpr std::size_t kExchangeFieldCount = std::size(kExchangeFields);

// Their places in kExchangeFields, and as bits of a set of fields.
enum ExchangeFieldIndex : unsigned {
  kNameText,
  kRemarkText,
  kStreetText,
  kHouseNumberText,
  kPostCodeText,
  kCityText,
  kHeaderText,
  kText7Text,
  kText9Text,
};
constexpr unsigned TextBit(ExchangeFieldIndex index) { return 1u << index; }

// Our XML namespace; the element that holds a text's escaped copy
// (xml_writing.h) is its name with this suffix: poiconv:name-escaped.
inline constexpr std::string_view kPoiconvNamespace = "urn:poiconv:poi:1";
inline constexpr std::string_view kEscapedSuffix = "-escaped";

// The second coordinates in our extension: the XML elements poiconv:x2 and
// poiconv:y2, and the GeoJSON properties of the same names.
inline constexpr std::string_view kOurX2 = "x2";
inline constexpr std::string_view kOurY2 = "y2";
inline constexpr std::string_view kGeoJsonX2 = "poiconv:x2";
inline constexpr std::string_view kGeoJsonY2 = "poiconv:y2";

// Hands the texts of a record over to another and takes its texts back, for a
// reader that fills the same strings again: neither side allocates.
inline void SwapTexts(TPoiRecord& a, TPoiRecord& b) {
  for (const ExchangeField& field : kExchangeFields) (a.*field.member).swap(b.*field.member);
  a.SourceLine.swap(b.SourceLine);
}

// Hands the record from over into record: the texts change places, which is
// cheaper than std::swap's three moves; the numbers are copied.
inline void HandOverRecord(TPoiRecord& record, TPoiRecord& from) {
  static_assert(sizeof(TPoiRecord) == 10 * sizeof(std::string) + 4 * sizeof(double) +
                                          4 * sizeof(ShownCoordinate) + sizeof(OsmReference),
                "every field of a record is handed on");
  SwapTexts(record, from);
  record.X = from.X;
  record.Y = from.Y;
  record.X2 = from.X2;
  record.Y2 = from.Y2;
  record.ShownX = from.ShownX;
  record.ShownY = from.ShownY;
  record.ShownX2 = from.ShownX2;
  record.ShownY2 = from.ShownY2;
  record.Osm = from.Osm;
}
