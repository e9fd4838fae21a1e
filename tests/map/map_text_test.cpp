// The texts a map writes: grouped counts, degree labels, the scale bar's
// length and the title's lines of counts.
#include "map/map_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

// The sign is no digit for the grouping: -999 keeps its three digits without a comma, and -1234
// gets one only before its last three. The largest 64-bit number has 19 digits, so its first group
// is a single 9.
TEST(MapText, GroupedDigitsPutACommaBetweenThousands) {
  const struct {
    std::int64_t number;
    const char* text;
  } cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {12345, "12,345"},
      {100000, "100,000"},
      {1234567, "1,234,567"},
      {-1234, "-1,234"},
      {-999, "-999"},
      {std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807"},
  };
  for (const auto& c : cases) EXPECT_EQ(GroupedDigits(c.number), c.text) << c.number;
}

// The sign of the degrees turns into a letter, so no label carries a minus. Rounding comes before
// the side is chosen: -0.00004 at 4 decimals is nought and loses its letter, while -0.0002 stays
// "W". A nought also drops its decimals, as 0 at 1 decimal gives "0" and not "0.0".
TEST(MapText, DegreeLabelsNameTheirSide) {
  // Kept as a string of its own: in one literal, a following "E" would be read as a further hex
  // digit of the escape.
  const std::string degree = "\xC2\xB0";  // UTF-8
  const struct {
    double degrees;
    int decimals;
    bool longitude;
    std::string text;
  } cases[] = {
      {10, 0, true, "10" + degree + "E"},
      {-10, 0, true, "10" + degree + "W"},
      {52.5, 1, false, "52.5" + degree + "N"},
      {-25, 0, false, "25" + degree + "S"},
      {0.0001, 4, false, "0.0001" + degree + "N"},
      {-0.0002, 4, true, "0.0002" + degree + "W"},
      // Nought is on no side, nor is what rounds to it at the step's decimals.
      {0, 0, true, "0" + degree},
      {0, 1, false, "0" + degree},
      {-0.00004, 4, false, "0" + degree},
      {-1e-13, 0, true, "0" + degree},
      // The date line is both east and west.
      {180, 0, true, "180" + degree},
      {-180, 0, true, "180" + degree},
      {-60, 0, false, "60" + degree + "S"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DegreeLabel(c.degrees, c.decimals, c.longitude), c.text)
        << c.degrees << " " << c.decimals << " " << c.longitude;
  }
}

// The unit changes at 1000 metres, and below one metre two decimals are written, so 0.5 reads
// "0.50 m".
TEST(MapText, DistancesInKilometresFromOneUp) {
  const struct {
    double metres;
    const char* text;
  } cases[] = {
      {500000, "500 km"}, {1000, "1 km"},  {500, "500 m"},
      {1, "1 m"},         {0.5, "0.50 m"}, {0.05, "0.05 m"},
  };
  for (const auto& c : cases) EXPECT_EQ(DistanceLabel(c.metres), c.text) << c.metres;
}

// The short form needs visible to equal total less unplaced: 10 - 3 = 7 gives it, while 12000 -
// 2000 = 10000 against 5000 in view gives "of". The singular belongs to the short form alone,
// hence "0 of 1 POIs".
TEST(MapText, TheTitleCountsWhatIsInView) {
  const struct {
    std::int64_t total, unplaced, visible;
    const char* line;
  } cases[] = {
      {1, 0, 1, "1 POI"},
      {3, 0, 3, "3 POIs"},
      {0, 0, 0, "0 POIs"},
      {1234567, 0, 1234567, "1,234,567 POIs"},
      {40, 0, 12, "12 of 40 POIs in view"},
      {40, 0, 0, "0 of 40 POIs in view"},
      {1, 0, 0, "0 of 1 POIs in view"},
      // Every placed POI in view counts as all of them.
      {10, 3, 7, "10 POIs, 3 without a place"},
      {1, 1, 0, "1 POI, 1 without a place"},
      {12000, 2000, 5000, "5,000 of 12,000 POIs in view, 2,000 without a place"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PoiCountLine(c.total, c.unplaced, c.visible), c.line)
        << c.total << " " << c.unplaced << " " << c.visible;
  }
  // The arguments are the total and the dropped, and the kept are their difference: 5 - 2 = 3. A
  // count of 0 dropped is still written.
  EXPECT_EQ(RegionCountLine(5, 2), "Germany filter: 3 kept, 2 dropped (grey)");
  EXPECT_EQ(RegionCountLine(1000000, 0), "Germany filter: 1,000,000 kept, 0 dropped (grey)");
}

// Point and comma swap their roles, and east becomes "O" while west stays "W".
TEST(MapText, TheWindowWritesGermanWithADecimalComma) {
  constexpr MapLanguage kGerman = MapLanguage::german;
  const std::string degree = "\xC2\xB0";
  EXPECT_EQ(GroupedDigits(1234567, kGerman), "1.234.567");
  EXPECT_EQ(DegreeLabel(52.5, 1, false, kGerman), "52,5" + degree + "N");
  EXPECT_EQ(DegreeLabel(10, 0, true, kGerman), "10" + degree + "O");
  EXPECT_EQ(DegreeLabel(-10, 0, true, kGerman), "10" + degree + "W");
  EXPECT_EQ(DistanceLabel(0.05, kGerman), "0,05 m");
  EXPECT_EQ(DistanceLabel(5000, kGerman), "5 km");
  EXPECT_EQ(PoiCountLine(12000, 2000, 5000, kGerman),
            "5.000 von 12.000 POIs im Bild, 2.000 ohne Ort");
  EXPECT_EQ(RegionCountLine(5, 2, kGerman),
            "Deutschland-Filter: 3 behalten, 2 gel\xC3\xB6scht (grau)");
  // POIs beyond the map's limit are never in view: the rest in view is all.
  EXPECT_EQ(PoiCountLine(10, 1, 7, kGerman, 2), "10 POIs, 1 ohne Ort");
  EXPECT_EQ(BeyondLimitLine(2, kGerman), "2 POIs jenseits des Kartenrands (Pol)");
  // Without a language the text is English, and a count of one takes the singular.
  EXPECT_EQ(BeyondLimitLine(1), "1 POI beyond the map's limit (pole)");
}

}  // namespace
