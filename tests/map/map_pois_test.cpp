// Reading a file's POIs for the map: through the table of kinds, in either
// number form, with the region filter's verdict, and what a pass would say.
#include "map/map_pois.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_folder.h"

namespace {

const std::string kBerlin = "Berlin,Mitte,13.404954,52.520007,10117,Berlin,Unter den Linden,1\r\n";
const std::string kMunich = "M\xFCnchen,Marienplatz,11.575448,48.137393,80331,M\xFCnchen,,8\r\n";
const std::string kParis = "Paris,Tour Eiffel,2.294481,48.858370,75007,Paris,Champ de Mars,5\r\n";

class MapPoisTest : public TempFolderTest {
 protected:
  MapReadResult ReadCsv(const std::string& bytes, MapPoiSource source = {},
                        MapReadHooks hooks = {}) {
    source.path = Write("pois.csv", bytes);
    source.kind = TFileKind::fkCsv;
    return ReadMapPois(source, hooks, pois_);
  }

  MapPois pois_;
};

void ExpectPlace(const MapPlace& place, MapPoint metres) {
  EXPECT_EQ(place.x, static_cast<float>(metres.x));
  EXPECT_EQ(place.y, static_cast<float>(metres.y));
}

TEST_F(MapPoisTest, DegreesAreProjected) {
  ASSERT_EQ(ReadCsv(kBerlin + kMunich + kParis).outcome, MapReadOutcome::read);
  ASSERT_EQ(pois_.Count(), 3);
  ExpectPlace(pois_.places[0], MetresOfDegrees(13.404954, 52.520007));
  ExpectPlace(pois_.places[2], MetresOfDegrees(2.294481, 48.858370));
  EXPECT_DOUBLE_EQ(pois_.box.left, MetresOfDegrees(2.294481, 0).x);
  EXPECT_DOUBLE_EQ(pois_.box.top, MetresOfDegrees(0, 52.520007).y);
  EXPECT_TRUE(pois_.dropped.empty());
  EXPECT_FALSE(pois_.HasDetails());
}

TEST_F(MapPoisTest, MercatorMetresAreTakenAsTheyAre) {
  MapPoiSource source;
  source.numbers = TNumberForm::nfMercator;
  ASSERT_EQ(ReadCsv("Berlin,Mitte,1490566,6887001,,,,\r\n", source).outcome, MapReadOutcome::read);
  ExpectPlace(pois_.places[0], {1490566, 6887001});
}

TEST_F(MapPoisTest, TheRegionFilterDropsWhatAPassWouldDrop) {
  MapPoiSource source;
  source.region = TRegion::rgGermany;
  ASSERT_EQ(ReadCsv(kBerlin + kMunich + kParis, source).outcome, MapReadOutcome::read);
  EXPECT_EQ(pois_.dropped, (std::vector<std::uint8_t>{0, 0, 1}));
  EXPECT_EQ(pois_.dropped_count, 1);

  // A pass tests the coordinates in the output's form: metres are never inside.
  source.filtered_numbers = TNumberForm::nfMercator;
  ASSERT_EQ(ReadCsv(kBerlin + kMunich + kParis, source).outcome, MapReadOutcome::read);
  EXPECT_EQ(pois_.dropped_count, 3);

  // Metres read, degrees tested: converted first, as a pass converts.
  source.numbers = TNumberForm::nfMercator;
  source.filtered_numbers = TNumberForm::nfLongLat;
  ASSERT_EQ(ReadCsv("Berlin,Mitte,1490566,6887001,,,,\r\n", source).outcome, MapReadOutcome::read);
  EXPECT_EQ(pois_.dropped_count, 0);
}

TEST_F(MapPoisTest, DetailsKeepTheTextsAndTheCoordinatesAsRead) {
  MapReadHooks hooks;
  hooks.keep_details = true;
  ASSERT_EQ(ReadCsv(kBerlin + kMunich, {}, hooks).outcome, MapReadOutcome::read);
  ASSERT_TRUE(pois_.HasDetails());
  EXPECT_EQ(pois_.Name(0), "Berlin");
  EXPECT_EQ(pois_.Remark(0), "Mitte");
  EXPECT_EQ(pois_.Name(1),
            "M\xFC"
            "nchen");  // the 8-bit bytes, undecoded
  EXPECT_EQ(pois_.Remark(1), "Marienplatz");
  EXPECT_DOUBLE_EQ(pois_.read_as[1].x, 11.575448);
  EXPECT_DOUBLE_EQ(pois_.read_as[1].y, 48.137393);
}

TEST_F(MapPoisTest, ABadCoordinateIsToldAndTheRecordKept) {
  std::vector<MapReadNote> notes;
  MapReadHooks hooks;
  hooks.note = [&notes](const MapReadNote& note) { notes.push_back(note); };
  ASSERT_EQ(ReadCsv(kBerlin + "Bad,Row,east,52,,,,\r\n", {}, hooks).outcome, MapReadOutcome::read);
  EXPECT_EQ(pois_.Count(), 2);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_TRUE(notes[0].coordinate);
  EXPECT_EQ(notes[0].line, 2);
  EXPECT_EQ(notes[0].text, "Bad,Row,east,52,,,,");
}

TEST_F(MapPoisTest, PolesAreBeyondTheMapAndWhatIsNoPlaceHasNone) {
  // Mercator reaches about 85.05 degrees. Nearer either pole a POI is told as
  // beyond the map's limit, whether its y is finite (90 N in double
  // arithmetic), infinite (90 S) or just past the edge (89.9 N); beyond
  // either pole the tangent is negative and its logarithm not a number: no place.
  ASSERT_TRUE(std::isinf(MetresOfDegrees(0, -90).y));
  ASSERT_TRUE(std::isfinite(MetresOfDegrees(0, 90).y));
  ASSERT_EQ(ReadCsv(kBerlin + "South pole,,0,-90,,,,\r\n" + "North pole,,0,90,,,,\r\n" +
                    "Near,,0,89.9,,,,\r\n" + "Beyond,,0,91,,,,\r\n" + "Below,,0,-91,,,,\r\n" +
                    kMunich + "Edge,,0,85.05,,,,\r\n")
                .outcome,
            MapReadOutcome::read);
  EXPECT_EQ(pois_.Count(), 8);
  EXPECT_EQ(pois_.beyond_limit_count, 3);
  EXPECT_EQ(pois_.unplaced_count, 2);
  for (const int off_map : {1, 2, 3, 4, 5}) EXPECT_FALSE(std::isfinite(pois_.places[off_map].y));
  // The box holds the POIs on the map only: 85.05 N is just inside.
  EXPECT_DOUBLE_EQ(pois_.box.bottom, MetresOfDegrees(0, 48.137393).y);
  EXPECT_DOUBLE_EQ(pois_.box.top, MetresOfDegrees(0, 85.05).y);
}

TEST_F(MapPoisTest, PointsAtNoughtAndMetresReadAsDegreesAreCounted) {
  ASSERT_EQ(ReadCsv(kBerlin + "Zero,,0,0,,,,\r\n" + "Zero too,,0.0,0.00,,,,\r\n" +
                    "Metres,,1490566,6887001,,,,\r\n" + "Lat,,10,95,,,,\r\n")
                .outcome,
            MapReadOutcome::read);
  EXPECT_EQ(pois_.at_origin_count, 2);
  EXPECT_EQ(pois_.past_degrees_count, 2);
  // Read as metres, the same numbers are no sign of anything.
  MapPoiSource metres;
  metres.numbers = TNumberForm::nfMercator;
  ASSERT_EQ(ReadCsv("Metres,,1490566,6887001,,,,\r\n", metres).outcome, MapReadOutcome::read);
  EXPECT_EQ(pois_.past_degrees_count, 0);
}

TEST_F(MapPoisTest, ARecordIsReadAgainWholeByItsNumber) {
  MapPoiSource source;
  source.path = Write("pois.csv", kBerlin + kMunich + kParis);
  const std::optional<TPoiRecord> munich = ReadMapRecord(source, 1, nullptr);
  ASSERT_TRUE(munich);
  EXPECT_EQ(std::string(munich->Name), "M\xFCnchen");
  EXPECT_EQ(std::string(munich->PostCode), "80331");
  EXPECT_DOUBLE_EQ(munich->Y, 48.137393);
  EXPECT_FALSE(ReadMapRecord(source, 3, nullptr));  // the file has only three
  source.path = Path("gone.csv");
  EXPECT_FALSE(ReadMapRecord(source, 0, nullptr));
}

TEST_F(MapPoisTest, TheBoxTakesTheShortWayAcross180Degrees) {
  const struct {
    std::string rows;
    double west, east;  // the box's edges in degrees; east may pass 180
  } cases[] = {
      // Fiji and Samoa: 10 degrees across the date line, not 350 round the world.
      {"Suva,,178.44,-18.14,,,,\r\nApia,,-171.76,-13.83,,,,\r\n", 178.44, 188.24},
      {"A,,179.9,0,,,,\r\nB,,-179.9,0,,,,\r\nC,,170,0,,,,\r\n", 170, 180.1},
      // Berlin and Tokyo: the short way is within the world.
      {kBerlin + "Tokyo,,139.69,35.69,,,,\r\n", 13.404954, 139.69},
      // Spread round the world: the widest gap (between 60 W and 60 E) is left out.
      {"A,,-170,0,,,,\r\nB,,-60,0,,,,\r\nC,,60,0,,,,\r\nD,,170,0,,,,\r\n", 60, 300},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(ReadCsv(c.rows).outcome, MapReadOutcome::read);
    EXPECT_NEAR(pois_.box.left, MetresOfDegrees(c.west, 0).x, 0.01) << c.rows;
    EXPECT_NEAR(pois_.box.right, MetresOfDegrees(c.east, 0).x, 0.01) << c.rows;
  }
}

TEST_F(MapPoisTest, AnEmptyFileHoldsNoPoiAsInAPass) {
  MapPoiSource source;
  source.path = Write("empty.dat", "");
  source.kind = TFileKind::fkDat;
  ASSERT_EQ(ReadMapPois(source, {}, pois_).outcome, MapReadOutcome::read);
  EXPECT_EQ(pois_.Count(), 0);
}

TEST_F(MapPoisTest, AFileThatCannotBeReadSaysWhy) {
  MapPoiSource source;
  source.path = Path("missing.csv");
  MapReadResult result = ReadMapPois(source, {}, pois_);
  EXPECT_EQ(result.outcome, MapReadOutcome::failed);
  EXPECT_EQ(result.failure.kind, InputFailure::Kind::cannot_open);
  EXPECT_NE(result.failure.reason, "");

  source.path = folder_.Path().string();  // a folder
  result = ReadMapPois(source, {}, pois_);
  EXPECT_EQ(result.outcome, MapReadOutcome::failed);
  EXPECT_NE(result.failure.reason, "");
}

TEST_F(MapPoisTest, ProgressIsToldAndReadingCanBeCancelled) {
  std::string many;
  for (int i = 0; i < 40000; ++i) many += kBerlin;
  int told = 0;
  MapReadHooks hooks;
  hooks.progress = [&told](std::uint64_t read, std::uint64_t total) {
    EXPECT_LE(read, total);
    ++told;
  };
  ASSERT_EQ(ReadCsv(many, {}, hooks).outcome, MapReadOutcome::read);
  EXPECT_EQ(pois_.Count(), 40000);
  EXPECT_GE(told, 2);

  hooks.cancelled = [] { return true; };
  EXPECT_EQ(ReadCsv(many, {}, hooks).outcome, MapReadOutcome::cancelled);
}

}  // namespace

namespace {

TEST_F(MapPoisTest, SortingForDrawingKeepsEachPlaceWithItsRecord) {
  MapPoiSource source;
  source.region = TRegion::rgGermany;
  MapReadHooks hooks;
  hooks.keep_details = true;
  ASSERT_EQ(ReadCsv(kParis + kBerlin + kMunich + kParis + kBerlin, source, hooks).outcome,
            MapReadOutcome::read);
  const MapPois unsorted = pois_;
  SortForDrawing(pois_);
  ASSERT_EQ(pois_.records.size(), 5u);
  std::vector<bool> seen(5, false);
  for (std::size_t place = 0; place < 5; ++place) {
    const std::size_t record = pois_.Record(place);
    ASSERT_LT(record, 5u);
    seen[record] = true;
    EXPECT_EQ(pois_.places[place].x, unsorted.places[record].x);
    EXPECT_EQ(pois_.places[place].y, unsorted.places[record].y);
    EXPECT_EQ(pois_.Dropped(place), unsorted.Dropped(record));
  }
  EXPECT_EQ(seen, std::vector<bool>(5, true));
  // Like places together, in the Z curve's order and each pair in the file's:
  // the Berlins (north of the others at the first bit where their cells
  // differ), the Parises (west of Munich at theirs), then Munich.
  EXPECT_EQ(pois_.records, (std::vector<std::uint32_t>{1, 4, 0, 3, 2}));
  std::vector<std::string_view> names;
  for (std::size_t place = 0; place < 5; ++place) names.push_back(pois_.Name(pois_.Record(place)));
  EXPECT_EQ(names,
            (std::vector<std::string_view>{"Berlin", "Berlin", "Paris", "Paris", "M\xFCnchen"}));
}

}  // namespace
