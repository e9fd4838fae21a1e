// The OSM reader through the read loop, on hand-made files: nodes, a U-shaped
// way, a multipolygon with a hole, and what an extract may lack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/read_loop.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace {

// Joined by the compiler from two adjacent literals, so the build must define POICONV_OSM_FIXTURES
// as a quoted string.
const std::string kEdgeCases = POICONV_OSM_FIXTURES "/edge_cases.osm";

// What one run leaves behind. When opening fails, failure is set and the records and counts stay
// empty; after a failure during reading they hold what came before it.
struct OsmReading {
  std::vector<TPoiRecord> records;
  std::vector<std::string> told;
  std::vector<std::pair<std::string, std::int64_t>> skipped;
  std::optional<InputFailure> failure;
};

// Copies each record, because the read loop is handed a single TPoiRecord to fill again and again.
// It keeps a reference to the caller's vector, which must outlive it, and never asks the loop to
// stop.
class Collect final : public RecordVisitor {
 public:
  explicit Collect(std::vector<TPoiRecord>& records) : records_(records) {}
  void Take(TPoiRecord& record, const ReadReport&) override { records_.push_back(record); }
  bool ReadOn(const ReadProgress&) override { return true; }

 private:
  std::vector<TPoiRecord>& records_;
};

OsmReading ReadOsm(const std::string& path, const ReadOptions& options = {}) {
  OsmReading reading;
  // The callback writes into reading, which is declared first and so outlives input. The line
  // number is dropped, since the tests compare texts alone.
  RecordInput input([&](std::int64_t, const std::string& text) { reading.told.push_back(text); },
                    &kDefaultRecordChoices);
  // The options go in before Open, so that the choice of objects and tags is known when reading
  // starts.
  input.SetReadOptions(options);
  reading.failure = input.Open(path, TFileKind::fkOsm, TextEncoding::utf8);
  if (reading.failure) return reading;
  Collect collect(reading.records);
  TPoiRecord record;
  reading.failure = input.ReadAll(record, collect);
  reading.skipped = input.Notes().SkippedCounts();
  return reading;
}

// The records come as node, way, relation, and the type letter and id in Osm tell which object
// each was made of.
TEST(OsmReaderTest, NodesWaysAndMultipolygonsBecomeOnePoiEach) {
  const OsmReading reading = ReadOsm(kEdgeCases);
  ASSERT_FALSE(reading.failure) << reading.failure->reason;
  ASSERT_EQ(reading.records.size(), 3u);
  const TPoiRecord& fuel = reading.records[0];
  // The literal is split because a hex escape takes every hex digit that follows, and the d would
  // become part of it.
  EXPECT_EQ(fuel.Header, "Dynamic POI");
  EXPECT_EQ(fuel.Name,
            "Tankstelle S\xFC"
            "d");  // Windows-1252
  EXPECT_EQ(fuel.Remark, "fuel");
  EXPECT_EQ(fuel.Street,
            "Hauptstra\xDF"
            "e");
  EXPECT_EQ(fuel.HouseNumber, "7a");
  EXPECT_EQ(fuel.PostCode, "12345");
  EXPECT_EQ(fuel.City, "K\xF6ln");
  EXPECT_EQ(fuel.X, 0.5);
  EXPECT_EQ(fuel.Y2, fuel.Y);
  EXPECT_EQ(fuel.Osm.type, 'n');
  EXPECT_EQ(fuel.Osm.id, 1);
  // The U's centroid lies in its notch, the park's in its hole: points inside instead.
  const TPoiRecord& u = reading.records[1];
  EXPECT_EQ(u.Osm.type, 'w');
  EXPECT_EQ(u.X, 10.5);
  // Y is held between bounds and not to one value: what matters is that the point lies in the U's
  // ground, below its notch.
  EXPECT_GT(u.Y, 11);
  EXPECT_LT(u.Y, 11.5);
  const TPoiRecord& park = reading.records[2];
  EXPECT_EQ(park.Osm.type, 'r');
  EXPECT_EQ(park.Osm.id, 1000);
  EXPECT_EQ(park.Name, "Ring park");
  EXPECT_EQ(park.X, 20.5);
  EXPECT_EQ(park.Y, 22);
}

TEST(OsmReaderTest, WhatTheExtractLacksIsToldAndCounted) {
  const OsmReading reading = ReadOsm(kEdgeCases);
  // The counts name only the reason, while the messages below also name the object's id and, for
  // the way, the missing node.
  const std::vector<std::pair<std::string, std::int64_t>> skipped = {
      {"way with nodes missing from the extract", 1},
      {"way that is no area", 1},
      {"multipolygon with ways missing from the extract", 1}};
  EXPECT_EQ(reading.skipped, skipped);
  const std::vector<std::string> told = {"way 300 has node 999, which the extract lacks: skipped",
                                         "way 400 is not a closed area: skipped",
                                         "relation 1001 has ways the extract lacks: skipped"};
  EXPECT_EQ(reading.told, told);
}

TEST(OsmReaderTest, OptionsChooseObjectsAndTexts) {
  // Options not named in a case keep their defaults. The remark is the value of the tag that
  // selected the object, so "a/leisure,amenity" gives "parking" for the U and "park" for the park;
  // osm_remark_tag replaces it, and the first tag of osm_name_tags wins, "Star" over the name. The
  // fuel node has an amenity too but is no area.
  struct Case {
    const char* what;
    ReadOptions options;
    std::vector<std::string> names;
    std::vector<std::string> remarks;
  } cases[] = {
      {"areas skipped",
       {.areas = AreaChoice::skip},
       {"Tankstelle S\xFC"
        "d"},
       {"fuel"}},
      {"nodes only",
       {.osm_select = {"n/amenity"}},
       {"Tankstelle S\xFC"
        "d"},
       {"fuel"}},
      {"ways only", {.osm_select = {"w/amenity=parking"}}, {"U"}, {"parking"}},
      {"areas only",
       {.osm_select = {"a/leisure,amenity"}},
       {"U", "Ring park"},
       {"parking", "park"}},
      {"the brand first, a remark tag",
       {.osm_select = {"amenity=fuel"},
        .osm_name_tags = {"brand", "name"},
        .osm_remark_tag = "addr:city"},
       {"Star"},
       {"K\xF6ln"}},
  };
  for (const Case& c : cases) {
    const OsmReading reading = ReadOsm(kEdgeCases, c.options);
    std::vector<std::string> names, remarks;
    for (const TPoiRecord& record : reading.records) {
      names.push_back(record.Name);
      remarks.push_back(record.Remark);
    }
    EXPECT_EQ(names, c.names) << c.what;
    EXPECT_EQ(remarks, c.remarks) << c.what;
  }
}

class OsmReaderFileTest : public TempFolderTest {};

TEST_F(OsmReaderFileTest, BrokenInputEndsWithAClearMessage) {
  // The length is given because the bytes begin with NUL; without it the string would be empty.
  const std::string pbf_start("\0\0\0\x0d\x0a\x09OSMHeader\x18\x7f", 18);
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason_start;
  } cases[] = {
      {"XML cut short", "<osm version=\"0.6\"><node id=\"1\" lat=\"1\" lon=\"1\">",
       "malformed OSM XML"},
      {"a PBF header block cut short", pbf_start, "damaged OSM data"},
      {"a PBF block of garbage", pbf_start + std::string(200, '\x55'), "damaged OSM data"},
  };
  for (const Case& c : cases) {
    // Every case uses the name in.osm, also for PBF bytes, so the expected messages need the
    // content and not the extension to decide how a file is read.
    const OsmReading reading = ReadOsm(Write("in.osm", c.bytes));
    ASSERT_TRUE(reading.failure) << c.what;
    // Broken content has to be reported as malformed, whatever the wording after the expected
    // start.
    EXPECT_EQ(reading.failure->kind, InputFailure::Kind::malformed) << c.what;
    EXPECT_TRUE(reading.failure->reason.starts_with(c.reason_start)) << reading.failure->reason;
  }
}

}  // namespace
