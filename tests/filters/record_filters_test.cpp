// The filters of a pass as the command line sets them: their option values,
// AND, the counts, degrees from Mercator, the coast.
#include "filters/record_filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "record/mercator.h"

namespace {

// Runs one option parser on default settings and hands them back, so filters built from the result
// have just that one option set. The parsers share a signature, which lets the tests pass them as
// plain function pointers.
FilterSettings Parsed(FilterError (*parse)(std::string_view, FilterSettings&),
                      std::string_view text) {
  FilterSettings settings;
  const FilterError error = parse(text, settings);
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value: after a
  // failure the caller goes on with whatever settings there are. The streamed text, and with it
  // *error, is evaluated only on failure, when there is an error to read.
  EXPECT_FALSE(error) << text << ": " << *error;
  return settings;
}

TEST(FilterOptions, RefuseWrongValues) {
  struct Case {
    FilterError (*parse)(std::string_view, FilterSettings&);
    const char* text;
    // Only the start of the message. Several rows stop at "the distance", so the rest of the
    // wording may change without touching them.
    const char* error;
  };
  const Case cases[] = {
      {ParseBox, "1,2,3", "--bbox 1,2,3: give W,S,E,N in degrees"},
      {ParseBox, "1,2,3,4,5", "--bbox 1,2,3,4,5: give W,S,E,N"},
      {ParseBox, "1,2,x,4", "--bbox 1,2,x,4: 'x' is not a number"},
      {ParseBox, "1,2,,4", "--bbox 1,2,,4: '' is not a number"},
      {ParseBox, "1,2,3,4 ", "--bbox 1,2,3,4 : '4 ' is not a number"},
      {ParseBox, "1,2,3,nan", "--bbox 1,2,3,nan: 'nan' is not a number"},
      {ParseBox, "-181,2,3,4", "--bbox -181,2,3,4: longitudes are from -180 to 180"},
      {ParseBox, "1,-91,3,4", "--bbox 1,-91,3,4: latitudes are from -90 to 90"},
      {ParseBox, "1,5,3,4", "--bbox 1,5,3,4: the south bound is north of the north bound"},
      {ParseNear, "13.4,52.5", "--near 13.4,52.5: give LON,LAT,DISTANCE"},
      {ParseNear, "200,52.5,1km", "--near 200,52.5,1km: the longitude is a number from -180"},
      {ParseNear, "13.4,95,1km", "--near 13.4,95,1km: the latitude is a number from -90"},
      {ParseNear, "13.4,52.5,0", "--near 13.4,52.5,0: the distance is a number above 0"},
      {ParseNear, "13.4,52.5,12 km", "--near 13.4,52.5,12 km: the distance"},
      {ParseNear, "13.4,52.5,12mi", "--near 13.4,52.5,12mi: the distance"},
      {ParseNear, "13.4,52.5,-1m", "--near 13.4,52.5,-1m: the distance"},
      {ParseDedupe, "abc", "--dedupe abc: the distance is a number above 0 and up to 100km"},
      {ParseDedupe, "101km", "--dedupe 101km: the distance"},
      {ParseCountries, "DE,Germny", "unknown country 'Germny': did you mean Germany (DE)?"},
      {ParseCountries, "DE,", "unknown country '': use an ISO 3166 code"},
  };
  for (const Case& c : cases) {
    // Fresh settings for each row, so nothing a refused value may have left behind reaches the
    // next one.
    FilterSettings settings;
    const FilterError error = c.parse(c.text, settings);
    // Must be an ASSERT: the next line dereferences the error, which is empty if the parser took
    // the value.
    ASSERT_TRUE(error) << c.text;
    EXPECT_TRUE(error->starts_with(c.error)) << *error;
  }
}

TEST(FilterOptions, ReadDistancesInMetres) {
  struct Case {
    const char* text;
    double metres;
  };
  // A bare number is in metres and km multiplies by 1000, so 0.5km gives 500. The results are
  // compared exactly, with no tolerance.
  const Case cases[] = {
      {"500", 500}, {"500m", 500}, {"12km", 12000}, {"0.5km", 500}, {"1e3", 1000}};
  for (const Case& c : cases) EXPECT_EQ(ParseDistance(c.text), c.metres) << c.text;
}

// One row for ExpectKept: a position in degrees and whether the filters should keep it. The name
// serves both as the record's name and as the message on failure.
struct Place {
  const char* name;
  double lon, lat;
  bool kept;
};

// One RecordFilters sees all the places in order. With a dedupe distance in the settings a row
// could therefore be dropped because of an earlier one.
void ExpectKept(const FilterSettings& settings, std::initializer_list<Place> places) {
  RecordFilters filters(settings);
  for (const Place& place : places) {
    EXPECT_EQ(filters.Keep({place.lon, place.lat}, place.name), place.kept) << place.name;
  }
}

// Comparisons with NaN are false, so a filter that only asked whether a value is beyond a bound
// would keep it. The rows that use it expect it to be dropped.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(RecordFilters, KeepWhatTheBoxHolds) {
  // The bounds belong to the box: 5.8 is kept as its west bound, 5.79 is not. In the second box
  // west (170) is greater than east (-170), so a longitude is inside from 170 up or from -170
  // down: 175 and -175 are kept, 0 is neither. Both 180 and -180 name the same meridian and must
  // be kept.
  ExpectKept(Parsed(ParseBox, "5.8,47.2,15.1,55.1"), {{"inside", 10, 50, true},
                                                      {"on the west bound", 5.8, 50, true},
                                                      {"on the north bound", 10, 55.1, true},
                                                      {"west of it", 5.79, 50, false},
                                                      {"not a number", kNaN, 50, false}});
  // From 170 E across the antimeridian to 170 W.
  ExpectKept(Parsed(ParseBox, "170,-10,-170,10"), {{"east of 170", 175, 0, true},
                                                   {"on 180", 180, 0, true},
                                                   {"on -180", -180, 0, true},
                                                   {"west of -170", -175, 5, true},
                                                   {"Greenwich", 0, 0, false},
                                                   {"too far south", 175, -11, false}});
}

TEST(RecordFilters, KeepWhatIsNear) {
  // Alexanderplatz is 0.0082 degrees east, about 0.55 km at this latitude, and 0.0019 degrees
  // north, about 0.21 km, so some 0.6 km away. In the antimeridian case the plain difference of
  // the longitudes would be 359.999 degrees, not the 0.001 that counts.
  ExpectKept(Parsed(ParseNear, "13.4050,52.5200,12km"),
             {{"Alexanderplatz", 13.4132, 52.5219, true},
              {"Potsdam, 27 km", 13.0645, 52.3906, false},
              {"not a number", 13.4, kNaN, false}});
  // At the North Pole every longitude is near.
  ExpectKept(Parsed(ParseNear, "0,90,1km"), {{"pole, other longitude", 123, 90, true},
                                             {"556 m from the pole", -77, 89.995, true},
                                             {"1.1 km from the pole", 45, 89.99, false}});
  // Across the antimeridian: 111 m apart.
  ExpectKept(Parsed(ParseNear, "179.9995,0,200m"), {{"across", -179.9995, 0, true}});
}

// The two Sylt rows bracket the allowance at the coast: 390 m out is kept, 5 km is not. Salzburg,
// 1 km beyond a land border, shows that the allowance does not reach into a neighbouring country.
TEST(RecordFilters, KeepTheCountriesWithTheirCoasts) {
  // Places as the map services give them.
  ExpectKept(Parsed(ParseCountries, "DE"),
             {{"Zugspitze", 10.98528, 47.42111, true},
              {"Oberstdorf", 10.2797, 47.4099, true},
              {"List on Sylt, 390 m out at sea by the 1:10m coast", 8.4333, 55.0167, true},
              {"Ellenbogen, Sylt's northern tip", 8.4153, 55.0586, true},
              {"a ship 5 km off Sylt", 8.25, 54.90, false},
              {"Basel", 7.5886, 47.5596, false},
              {"Salzburg, 1 km from the border", 13.0550, 47.8095, false},
              {"North Sea", 3.0, 54.5, false}});
  // Codes of two or three letters in either case may be mixed, and a place is kept if one of the
  // countries holds it. Basel and Salzburg, dropped for DE above, are kept here.
  ExpectKept(Parsed(ParseCountries, "ch,AUT"), {{"Basel", 7.5886, 47.5596, true},
                                                {"Salzburg", 13.0550, 47.8095, true},
                                                {"Munich", 11.5820, 48.1351, false}});
}

TEST(RecordFilters, CombineWithAndAndCountTheFirstThatDrops) {
  FilterSettings settings = Parsed(ParseBox, "5,45,16,56");
  // Each parser adds its option to the same settings. It returns an error or nothing, so false
  // means the value was taken.
  ASSERT_FALSE(ParseNear("13.4050,52.5200,100km", settings));
  ASSERT_FALSE(ParseDedupe("50", settings));
  RecordFilters filters(settings);
  EXPECT_TRUE(filters.Keep({13.4050, 52.5200}, "Rathaus"));
  // 0.0001 degrees of longitude is about 7 m here, within the 50 m, and the names differ only in
  // case.
  EXPECT_FALSE(filters.Keep({13.4051, 52.5200}, "rathaus"));  // a duplicate
  EXPECT_FALSE(filters.Keep({11.5820, 48.1351}, "Munich"));   // in the box, not near
  EXPECT_FALSE(filters.Keep({2.35, 48.85}, "Paris"));         // neither: the box counts it
  // The box drops this repeat before it can count as a duplicate, which makes the count of --bbox
  // 2.
  EXPECT_FALSE(filters.Keep({2.35, 48.85}, "Paris"));
  using Counts = std::vector<std::pair<std::string, std::int64_t>>;
  // The order of the entries is compared too. Each dropped record is counted once, under one
  // filter: 2 + 1 + 1 gives the 4 of Dropped, and with the one kept that makes the five calls
  // above.
  EXPECT_EQ(filters.Counts(), (Counts{{"--bbox", 2}, {"--near", 1}, {"duplicates", 1}}));
  EXPECT_EQ(filters.Kept(), 1);
  EXPECT_EQ(filters.Dropped(), 4);
}

TEST(RecordFilters, TestMercatorInDegrees) {
  TPoiRecord record;
  record.X = 13.4050;
  record.Y = 52.5200;
  // Converts in place: from here on X and Y are Mercator metres, no longer the degrees set above.
  LongLatToMercator(record);
  const GeoPoint degrees = RecordFilters::DegreesOf(record, TNumberForm::nfMercator);
  EXPECT_NEAR(degrees.lon, 13.4050, 1e-9);
  EXPECT_NEAR(degrees.lat, 52.5200, 1e-9);
  // The record still holds metres, but the form says degrees: the value must come back untouched,
  // so only the form decides whether anything is converted.
  EXPECT_EQ(RecordFilters::DegreesOf(record, TNumberForm::nfLongLat).lon, record.X);
}

}  // namespace
