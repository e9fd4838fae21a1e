// The compiled-in borders: codes and names, and real places in and out.
#include "filters/country_borders.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The single country a code stands for, by its alpha-3 code.
std::string Alpha3Of(std::string_view code) {
  const CountryBorders& borders = BuiltInCountryBorders();
  const std::vector<std::size_t> found = borders.Find(code);
  if (found.size() != 1) return std::to_string(found.size()) + " countries";
  return borders.Countries()[found[0]].alpha3;
}

TEST(CountryBorders, FindsCountriesByCodeAndName) {
  struct Case {
    std::string_view code, alpha3;
  };
  const Case cases[] = {
      {"DE", "DEU"},
      {"de", "DEU"},
      {"DEU", "DEU"},
      {"germany", "DEU"},
      {"GERMANY", "DEU"},
      {"FR", "FRA"},
      {"NO", "NOR"},  // -99 in Natural Earth's ISO_A2
      {"CH", "CHE"},
      {"Switzerland", "CHE"},
      {"Bosnia and Herzegovina", "BIH"},  // the long name, beside "Bosnia and Herz."
      {"XX", "0 countries"},
      {"", "0 countries"},
  };
  for (const Case& c : cases) EXPECT_EQ(Alpha3Of(c.code), c.alpha3) << c.code;
}

TEST(CountryBorders, SuggestsNearNames) {
  const CountryBorders& borders = BuiltInCountryBorders();
  const std::vector<std::string> near = borders.Suggestions("Germny");
  ASSERT_FALSE(near.empty());
  EXPECT_EQ(near.front(), "Germany (DE)");
  EXPECT_TRUE(borders.Suggestions("Qwertzuiop").empty());
}

// The country an AreaSet of each candidate holds the place in.
std::string CountryAt(double lon, double lat) {
  const CountryBorders& borders = BuiltInCountryBorders();
  std::string in;
  for (const std::string_view code : {"DE", "AT", "CH", "FR", "NL", "BE", "DK", "RU", "FJ"}) {
    AreaSet areas;
    for (const std::size_t country : borders.Find(code)) borders.AddTo(country, areas);
    if (areas.Contains(lon, lat)) in += (in.empty() ? "" : "+") + std::string(code);
  }
  return in.empty() ? "none" : in;
}

TEST(CountryBorders, HoldsRealPlaces) {
  struct Case {
    const char* place;
    double lon, lat;
    const char* country;
  };
  // Places as the map services give them; the borders are 1:10m, good to about 2 km.
  const Case cases[] = {
      {"Zugspitze", 10.98528, 47.42111, "DE"},  // on the border, as the data has it in Germany
      {"Oberstdorf", 10.2797, 47.4099, "DE"},
      {"Lindau", 9.6826, 47.5453, "DE"},
      {"Kiel", 10.1228, 54.3233, "DE"},
      {"Basel", 7.5886, 47.5596, "CH"},
      {"Salzburg", 13.0550, 47.8095, "AT"},
      {"Strasbourg", 7.7521, 48.5734, "FR"},
      {"North Sea", 3.0, 54.5, "none"},
      {"Vladivostok", 131.8855, 43.1155, "RU"},
      {"Chukotka, east of 180", -175.0, 66.0, "RU"},  // Russia's ring across the antimeridian
      {"Taveuni, Fiji, east of 180", -179.95, -16.80, "FJ"},
      // List on Sylt lies 390 m out at sea by the 1:10m coast: --country keeps it by the
      // coast reach (record_filters_test), the borders alone do not.
      {"List on Sylt", 8.4333, 55.0167, "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(CountryAt(c.lon, c.lat), c.country) << c.place;
}

TEST(CountryBorders, GivesAPointOnABorderToOneSide) {
  // Every point of the data's own grid (lon = -180 + x * scale, lat likewise,
  // as world-atlas quantised it) along the German-Austrian border: each
  // corner of the border is among them, and none may be in both countries.
  constexpr double kScaleX = 0.0036000360003600037, kScaleY = 0.0016885772698826986;
  constexpr double kSouth = -85.22193775799991;
  const CountryBorders& borders = BuiltInCountryBorders();
  AreaSet germany, austria;
  borders.AddTo(borders.Find("DE")[0], germany);
  borders.AddTo(borders.Find("AT")[0], austria);
  int in_both = 0, in_either = 0;
  for (int x = 52630; x <= 53630; ++x) {    // 9.47 to 13.07 E
    for (int y = 78420; y <= 79370; ++y) {  // 47.2 to 48.8 N
      const double lon = -180 + x * kScaleX, lat = kSouth + y * kScaleY;
      const bool de = germany.Contains(lon, lat), at = austria.Contains(lon, lat);
      in_both += de && at;
      in_either += de || at;
    }
  }
  EXPECT_EQ(in_both, 0);
  EXPECT_GT(in_either, 500000);
}

}  // namespace
