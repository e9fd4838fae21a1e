/*
 * Checks how selection expressions are compiled and matched against the tags of an OSM object.
 * Compile gives either a selection or a message, and the helper Compiled unwraps the first for
 * tests that expect success. Match then takes the object's kind as bits, together with its tags,
 * and returns the tag that selected it, or nothing. The last test covers the built-in selection
 * used without expressions.
 */
#include "formats/osm/osm_select.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The message after << is evaluated only when the expectation fails, so std::get for the string
// does not throw on success. After a failure the last line throws and ends the test.
OsmSelection Compiled(std::vector<std::string> expressions) {
  auto compiled = OsmSelection::Compile(expressions);
  EXPECT_TRUE(std::holds_alternative<OsmSelection>(compiled)) << std::get<std::string>(compiled);
  return std::get<OsmSelection>(std::move(compiled));
}

// The cases follow the expressions osmium tags-filter's manual explains.
TEST(OsmSelectTest, ExpressionsSelectAsTagsFilterDoes) {
  const std::vector<OsmTag> fuel = {{"name", "Esso"}, {"amenity", "fuel"}};
  const std::vector<OsmTag> camp = {{"tourism", "caravan_site"}};
  const std::vector<OsmTag> camera = {{"highway", "speed_camera"}};
  const std::vector<OsmTag> address = {{"addr:street", "Hauptstraße"}};
  const std::vector<OsmTag> paris = {{"name", "Gare de Paris-Est"}};
  // A closed way carries two bits, kOsmWay and kOsmArea, and matches if either fits the
  // expression. "amenity!=bench" still needs the key to be there. A leading '*' means "contains":
  // "*Paris" finds "Gare de Paris-Est", which does not end in Paris. A list may stand on both
  // sides of '='.
  struct Case {
    const char* expression;
    unsigned bits;
    const std::vector<OsmTag>& tags;
    const char* selecting;  // the key of the selecting tag; nullptr for none
  } cases[] = {
      {"amenity=fuel", kOsmNode, fuel, "amenity"},
      {"amenity", kOsmWay | kOsmArea, fuel, "amenity"},
      {"amenity=bench", kOsmNode, fuel, nullptr},
      {"amenity!=bench", kOsmNode, fuel, "amenity"},
      {"amenity!=fuel", kOsmNode, fuel, nullptr},
      {"tourism=camp_site,caravan_site", kOsmNode, camp, "tourism"},
      {"n/highway=speed_camera", kOsmNode, camera, "highway"},
      {"n/highway=speed_camera", kOsmWay, camera, nullptr},
      {"w/amenity", kOsmWay, fuel, "amenity"},
      {"a/amenity", kOsmWay, fuel, nullptr},  // an open way is no area
      {"a/amenity", kOsmRelation | kOsmArea, fuel, "amenity"},
      {"nwr/amenity", kOsmRelation, fuel, "amenity"},
      {"/amenity", kOsmRelation, fuel, "amenity"},
      {"addr:*", kOsmNode, address, "addr:street"},
      {"name=*Paris", kOsmNode, paris, "name"},
      {"name=Gare*", kOsmNode, paris, "name"},
      {"shop,amenity=fuel,bench", kOsmNode, fuel, "amenity"},
  };
  for (const Case& c : cases) {
    const std::optional<OsmTag> tag = Compiled({c.expression}).Match(c.bits, c.tags);
    EXPECT_EQ(tag.has_value(), c.selecting != nullptr) << c.expression;
    // Both are checked so that a wrong result is reported by the expectation above and not by
    // reading an empty optional.
    if (tag && c.selecting) {
      EXPECT_EQ(tag->key, c.selecting) << c.expression;
    }
  }
}

TEST(OsmSelectTest, SeveralExpressionsAreOredInTheirOrder) {
  const OsmSelection selection = Compiled({"shop", "amenity"});
  const std::vector<OsmTag> both = {{"amenity", "cafe"}, {"shop", "bakery"}};
  // The order of the expressions decides, not that of the tags: amenity comes first in the object,
  // yet "shop" was given first and its bakery wins.
  EXPECT_EQ(selection.Match(kOsmNode, both)->value, "bakery");
  EXPECT_TRUE(selection.MaySelect(kOsmRelation));
  // MaySelect answers from the kind alone, without tags. With n/ on every expression no way,
  // relation or area can match, while one without a prefix fits all kinds.
  EXPECT_FALSE(Compiled({"n/shop", "n/amenity"}).MaySelect(kOsmWay | kOsmRelation | kOsmArea));
}

TEST(OsmSelectTest, BadExpressionsAreTold) {
  const char* bad[] = {
      "",              // no key
      "=fuel",         // no key before '='
      "amenity=",      // no value after '='
      "x/amenity",     // no such object type
      "amenity=a,*b",  // ',' and '*' mixed
      "am*enity",      // '*' inside
      "amenity=,",     // empty values
  };
  for (const char* expression : bad) {
    const std::string expressions[] = {expression};
    auto compiled = OsmSelection::Compile(expressions);
    ASSERT_TRUE(std::holds_alternative<std::string>(compiled)) << expression;
    EXPECT_TRUE(std::get<std::string>(compiled).starts_with("bad selection '")) << expression;
  }
}

// A shop without a name is not selected, and neither is a named bus stop. For man_made the value
// counts too: a lighthouse passes, a pier does not.
TEST(OsmSelectTest, TheUsualKeysWantAName) {
  const OsmSelection usual = OsmSelection::Usual();
  EXPECT_TRUE(usual.Match(kOsmNode, std::vector<OsmTag>{{"shop", "bakery"}, {"name", "Kamps"}}));
  EXPECT_FALSE(usual.Match(kOsmNode, std::vector<OsmTag>{{"shop", "bakery"}}));
  EXPECT_FALSE(usual.Match(kOsmNode, std::vector<OsmTag>{{"highway", "bus_stop"}, {"name", "X"}}));
  EXPECT_TRUE(usual.Match(kOsmNode,
                          std::vector<OsmTag>{{"man_made", "lighthouse"}, {"name", "Roter Sand"}}));
  EXPECT_FALSE(usual.Match(kOsmNode, std::vector<OsmTag>{{"man_made", "pier"}, {"name", "Pier"}}));
}

}  // namespace
