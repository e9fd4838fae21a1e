// The OSM object a POI was made of, through the exchange kinds and back.
#include "formats/exchange/osm_reference.h"

#include <gtest/gtest.h>

#include "exchange_kinds_support.h"

namespace {

// Writes one record per kind and reads it back, with a node, a way, a relation and no object at
// all. The empty reference must come back empty and without a message, so a writer may not put out
// a half-filled one.
TEST(OsmReferenceTest, EveryExchangeKindCarriesItAndReadsItBack) {
  TPoiRecord record;
  ClearRecord(record);
  record.Header = std::string(kDynamicPoiHeader);
  record.Name =
      "Lyc\xE9"
      "e";
  // X2 and Y2 equal X and Y, which leaves the reference as the unusual part of the record.
  record.X = record.X2 = 7.4306527;
  record.Y = record.Y2 = 43.7434356;
  for (const OsmReference osm : {OsmReference{'n', 1}, OsmReference{'w', 104863462},
                                 OsmReference{'r', 9735937}, OsmReference{}}) {
    record.Osm = osm;
    for (const TFileKind kind :
         {TFileKind::fkGpx, TFileKind::fkKml, TFileKind::fkGeoJson, TFileKind::fkGeoJsonSeq}) {
      const Reading reading = ReadAll(kind, WriteAll(kind, {record}));
      ASSERT_EQ(reading.records.size(), 1u) << KindInfo(kind).name;
      EXPECT_EQ(reading.records[0].Osm.type, osm.type) << KindInfo(kind).name;
      EXPECT_EQ(reading.records[0].Osm.id, osm.id) << KindInfo(kind).name;
      EXPECT_TRUE(reading.told.empty()) << KindInfo(kind).name;
    }
  }
}

TEST(OsmReferenceTest, WhatIsNoObjectIsToldAndLeftOut) {
  // Each document has a valid point and a bad reference: a type that is none of the three with an
  // id that is no number, and a way without an id.
  const struct {
    TFileKind kind;
    const char* document;
  } cases[] = {
      {TFileKind::fkGeoJson, R"({"type":"Feature","geometry":{"type":"Point","coordinates":[1,2]},)"
                             R"("properties":{"osm_type":"area","osm_id":"x"}})"},
      {TFileKind::fkGpx,
       R"(<gpx xmlns:poiconv="urn:poiconv:poi:1"><wpt lat="2" lon="1"><extensions>)"
       R"(<poiconv:osm>way/</poiconv:osm></extensions></wpt></gpx>)"},
  };
  for (const auto& c : cases) {
    const Reading reading = ReadAll(c.kind, c.document);
    // The point survives; only the reference is dropped, and type 0 stands for none.
    ASSERT_EQ(reading.records.size(), 1u) << c.document;
    EXPECT_EQ(reading.records[0].Osm.type, 0) << c.document;
    EXPECT_FALSE(reading.told.empty()) << c.document;
  }
  EXPECT_EQ(ParseOsmReference("node/-5")->id, -5);  // hand-made files number down from -1
  // The whole text must parse: digits followed by a letter are refused, and so is a number without
  // a type.
  EXPECT_FALSE(ParseOsmReference("node/12x"));
  EXPECT_FALSE(ParseOsmReference("12"));
}

}  // namespace
