// FormatFixed in the two settings the formats use: degrees (precision 9, 5
// decimals) and metres (precision 10, no decimals). Expected texts marked
// "worked example" come from the worked examples of the number text rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "record/number_text.h"

namespace {

struct FormatCase {
  double value;
  int precision;
  int decimals;
  const char* text;
};

template <std::size_t N>
void ExpectTexts(const FormatCase (&cases)[N]) {
  for (const FormatCase& c : cases) {
    EXPECT_EQ(FormatFixed(c.value, c.precision, c.decimals), c.text) << c.value;
  }
}

TEST(FormatFixed, PlainValues) {
  const FormatCase cases[] = {
      {13.404954, 9, 5, "13.40495"},  // worked example
      {-0.1278, 9, 5, "-0.12780"},    // worked example
      {6.0677, 9, 5, "6.06770"},      // worked example
      {0.015625, 9, 5, "0.01563"},    // worked example
      {1490566.4, 10, 0, "1490566"},  // metres
      {0.5, 9, 5, "0.50000"},         // trailing zeros up to the decimals
      {123, 10, 0, "123"},            // an integer, no point
  };
  ExpectTexts(cases);
}

TEST(FormatFixed, TiesRoundHalfAwayFromZero) {
  const FormatCase cases[] = {
      {2.5, 10, 0, "3"},                // worked example
      {-1234.5, 10, 0, "-1235"},        // worked example
      {20037508.5, 10, 0, "20037509"},  // worked example
      {3.5, 10, 0, "4"},                // not to even
      {0.5, 10, 0, "1"},
      {-0.5, 10, 0, "-1"},
      {0.000015, 9, 5, "0.00002"},
  };
  ExpectTexts(cases);
}

// The exact binary values of these doubles lie just below the tie, but their
// 18-digit forms end in ...5000, so they round up (worked example).
TEST(FormatFixed, EighteenDigitFormDecidesTies) {
  const struct {
    const char* parsed;
    const char* text;
  } cases[] = {
      {"64.569305", "64.56931"},
      {"22.757555", "22.75756"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatFixed(ParseNumber(c.parsed).value(), 9, 5), c.text) << c.parsed;
  }
}

// Degrees and metres take a shorter way; precision 8 goes the general way to
// the same digits while they are fewer than 9, so the two must agree,
// halves of the last decimal included.
TEST(FormatFixed, TheShortWayAgreesWithTheGeneralWay) {
  std::mt19937_64 random(8);
  for (const int decimals : {0, 5}) {
    const double limit = 1e8 / std::pow(10.0, decimals);
    std::vector<double> values = {1, 1.5, 2.5, -2.5, 0.5000001, 1.4999999999, 0.00001, -0.000015};
    std::uniform_real_distribution<double> draw(-limit, limit);
    for (int i = 0; i < 100000; ++i) {
      const double value = draw(random);
      values.push_back(value);
      // Halves of the last decimal and their neighbours, where the 18-digit form decides.
      const double unit = std::pow(10.0, -decimals);
      const double half = (std::floor(value / unit) + 0.5) * unit;
      values.push_back(half);
      values.push_back(std::nextafter(half, 0.0));
      values.push_back(std::nextafter(half, 1e9));
      values.push_back(half + 1e-6 * unit * (i % 3 - 1));
    }
    for (const double value : values) {
      if (std::fabs(value) >= limit) continue;
      ASSERT_EQ(FormatFixed(value, 10, decimals), FormatFixed(value, 8, decimals))
          << std::hexfloat << value;
      ASSERT_EQ(FormatFixed(value, 9, decimals), FormatFixed(value, 8, decimals))
          << std::hexfloat << value;
    }
  }
}

TEST(FormatFixed, CarriesRunLeft) {
  const FormatCase cases[] = {
      {179.999995, 9, 5, "180.00000"},  // worked example
      {9.999995, 9, 5, "10.00000"},
      {-99.5, 10, 0, "-100"},
      {0.999996, 9, 5, "1.00000"},
      {0.6, 10, 0, "1"},  // the carry out of D0 when no digit is kept
  };
  ExpectTexts(cases);
}

TEST(FormatFixed, PrecisionLimitsTheSignificantDigits) {
  const FormatCase cases[] = {
      {1492232.36, 9, 5, "1492232.36000"},      // worked example
      {-20037508.34, 9, 5, "-20037508.30000"},  // worked example
      {999999999.4, 9, 5, "999999999.00000"},   // worked example
      {123456789.5, 9, 5, "123456790.00000"},   // the cut digit is a 5
      {9999999999.4, 10, 0, "9999999999"},
  };
  ExpectTexts(cases);
}

TEST(FormatFixed, ScientificWhenTheIntegerPartExceedsThePrecision) {
  const FormatCase cases[] = {
      {999999999.5, 9, 5, "1E9"},     // worked example: the carry adds a digit
      {9999999999.5, 10, 0, "1E10"},  // worked example
      {-1.5E12, 9, 5, "-1.5E12"},     // worked example
      {-1.5E12, 10, 0, "-1.5E12"},
      {1234567890, 9, 5, "1.23456789E9"},
      {12345678901, 10, 0, "1.23456789E10"},  // the tenth digit is a 0 and dropped
      {1E100, 10, 0, "1E100"},
  };
  ExpectTexts(cases);
}

TEST(FormatFixed, ZeroResultsHaveNoSign) {
  const FormatCase cases[] = {
      {0.0, 9, 5, "0.00000"},   // worked example
      {-0.0, 9, 5, "0.00000"},  // worked example
      {-0.0, 10, 0, "0"},
      {-0.000004, 9, 5, "0.00000"},   // worked example
      {-0.4, 10, 0, "0"},             // worked example
      {-0.000005, 9, 5, "-0.00001"},  // worked example: the tie rounds away
      {1E-7, 9, 5, "0.00000"},        // fewer than zero digits remain
  };
  ExpectTexts(cases);
}

TEST(FormatFixed, NonFiniteValues) {
  const double infinity = std::numeric_limits<double>::infinity();
  const FormatCase cases[] = {
      {infinity, 9, 5, "INF"},
      {-infinity, 10, 0, "-INF"},
      {std::numeric_limits<double>::quiet_NaN(), 9, 5, "NAN"},
      {-std::numeric_limits<double>::quiet_NaN(), 10, 0, "NAN"},
  };
  ExpectTexts(cases);
}

TEST(FormatFixed, ExtremeDoubles) {
  const FormatCase cases[] = {
      {std::numeric_limits<double>::denorm_min(), 9, 5, "0.00000"},
      {-std::numeric_limits<double>::denorm_min(), 10, 0, "0"},
      {std::numeric_limits<double>::min(), 9, 5, "0.00000"},
      // DBL_MAX is 1.7976931348623157E308.
      {std::numeric_limits<double>::max(), 9, 5, "1.79769313E308"},
      {-std::numeric_limits<double>::max(), 10, 0, "-1.797693135E308"},
  };
  ExpectTexts(cases);
  // All 18 digits of the smallest subnormal, 4.9406564584124654E-324, show
  // once enough decimals are asked for.
  const std::string tiny = FormatFixed(std::numeric_limits<double>::denorm_min(), 18, 400);
  EXPECT_EQ(tiny.substr(0, 2 + 323), "0." + std::string(323, '0'));
  EXPECT_EQ(tiny.substr(2 + 323, 17), "49406564584124654");
}

// 0.1 is 0.1000000000000000055511...; its 18-digit form is 100000000000000006.
TEST(FormatFixed, PrecisionIsHeldWithinTwoAndEighteen) {
  const FormatCase cases[] = {
      {0.1, 18, 20, "0.10000000000000000600"},
      {0.1, 30, 20, "0.10000000000000000600"},  // held at 18
      {0.1, 17, 20, "0.10000000000000001000"},
      {123.456, 2, 5, "1.2E2"},
      {123.456, 1, 5, "1.2E2"},   // held at 2
      {123.456, -7, 5, "1.2E2"},  // held at 2
  };
  ExpectTexts(cases);
}

TEST(AppendFixed, AppendsTheSameText) {
  std::string text = "x=";
  AppendFixed(text, 13.404954, 9, 5);
  EXPECT_EQ(text, "x=13.40495");
}

}  // namespace
