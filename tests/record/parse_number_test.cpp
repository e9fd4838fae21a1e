// ParseNumber: what it accepts, what it refuses, the range of a double, long
// digit strings and the exponent rule, and the round trip with FormatFixed.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "record/number_text.h"

namespace {

// Compared bit for bit, so that -0 and 0 differ.
std::optional<std::uint64_t> Bits(std::optional<double> value) {
  if (!value) return std::nullopt;
  return std::bit_cast<std::uint64_t>(*value);
}

struct ParseCase {
  std::string_view text;
  double value;
};

TEST(ParseNumber, Accepts) {
  const ParseCase cases[] = {
      {" 13.404954 ", 13.404954},  // worked example: blanks around it
      {"+6.0677", 6.0677},         // worked example
      {"5.", 5},                   // worked example
      {".5", 0.5},                 // worked example
      {".", 0},                    // worked example: a lone point is zero
      {"-.", -0.0},
      {"+.", 0},
      {"1E", 1},                    // worked example: no exponent digits
      {"1.5e3", 1500},              // worked example
      {"1E0000000000005", 100000},  // worked example
      {"-20037508.34", -20037508.34},
      {"-0", -0.0},
      {"007", 7},
      {"1e+2", 100},
      {"25E-1", 2.5},
      {"   1", 1},
  };
  for (const ParseCase& c : cases) {
    EXPECT_EQ(Bits(ParseNumber(c.text)), Bits(c.value)) << c.text;
  }
}

// The 80-bit steps round twice (to 64 bits, then to a double) and round while
// accumulating digits and scaling, so these texts give a double one step away
// from the one nearest their decimal value. Expected values come from an exact
// Python computation of the same 80-bit steps.
TEST(ParseNumber, FollowsTheExtendedArithmetic) {
  const ParseCase cases[] = {
      {"7.251776", 0x1.d01d19157abb8p+2},                    // nearest: ...abb9p+2
      {"49.550732", 0x1.8c67e62dc6e2ap+5},                   // nearest: ...6e2bp+5
      {"3650238553516759106783684", 0x1.827bea0bfb628p+81},  // nearest: ...629p+81
      {"49507116758551565959987", 0x1.4f79285cfe9acp+75},    // nearest: ...9adp+75
      {"3.11525E135", 0x1.124e41e63fc68p+450},               // nearest: ...c67p+450
      {"6.71613E219", 0x1.30698dc874ee8p+730},               // nearest: ...ee9p+730
      {"4.64811E-139", 0x1.6240f10bf6d04p-460},              // nearest: ...d05p-460
      {"5.91512E-245", 0x1.9d9498890ff86p-812},              // nearest: ...f87p-812
  };
  for (const ParseCase& c : cases) {
    EXPECT_EQ(Bits(ParseNumber(c.text)), Bits(c.value)) << c.text;
  }
}

TEST(ParseNumber, Refuses) {
  const std::string_view cases[] = {
      "",                        // nothing
      "   ",                     // only blanks
      "-",                       // a sign without digits
      "+-5",                     // two signs
      "E5",                      // an exponent without a number
      "13,404954",               // a comma is no decimal mark
      "1 234",                   // no digit groups
      "1,234.5",                 // no digit groups
      "5\t",                     // a tab is no blank
      "\t5",                     // a tab is no blank
      "5\r",                     // a carriage return is no blank
      "1.2.3",                   // a second point
      "0x10",                    // no hexadecimal
      "INF",                     // no words
      "NAN",                     // no words
      "-inf",                    // no words
      "1E5000",                  // the exponent stops at 500 and a 0 is left over
      "2E500",                   // beyond the range of a double
      "1E309",                   // beyond the range of a double
      "1.7976931348623159E308",  // rounds above the largest double
      "1E+-5",                   // two exponent signs
      "1 E5",                    // a blank inside
  };
  for (std::string_view text : cases) {
    EXPECT_EQ(ParseNumber(text), std::nullopt) << '"' << text << '"';
  }
}

TEST(ParseNumber, StopsAtTheFirstZeroByte) {
  using namespace std::string_view_literals;
  EXPECT_EQ(ParseNumber("12.5\0xyz"sv), 12.5);
  EXPECT_EQ(ParseNumber("1\0 garbage"sv), 1);
  EXPECT_EQ(ParseNumber(std::string(1, '\0') + "5"), std::nullopt);  // empty before the 0 byte
}

TEST(ParseNumber, RangeOfADouble) {
  const double denorm_min = std::numeric_limits<double>::denorm_min();
  const ParseCase cases[] = {
      {"1E308", 1E308},
      {"1.7976931348623158E308", std::numeric_limits<double>::max()},  // below the midpoint
      {"-1.7976931348623158E308", -std::numeric_limits<double>::max()},
      {"2.2250738585072012E-308", std::numeric_limits<double>::min()},
      {"2.2250738585072011E-308", 0x0.fffffffffffffp-1022},  // the largest subnormal
      {"1E-320", 0x0.00000000007e8p-1022},
      {"4.9406564584124654E-324", denorm_min},
      {"3E-324", denorm_min},
      {"2E-324", 0},  // below half the smallest subnormal
      {"-2E-324", -0.0},
      {"1E-400", 0},
      {"1E-500", 0},
  };
  for (const ParseCase& c : cases) {
    EXPECT_EQ(Bits(ParseNumber(c.text)), Bits(c.value)) << c.text;
  }
}

// Taking exponent digits stops right after the exponent reaches 500, so a
// digit left after that makes the text fail, whatever the mantissa.
TEST(ParseNumber, ExponentStopsAfterReachingFiveHundred) {
  const struct {
    std::string_view text;
    bool accepted;
  } cases[] = {
      {"0E499", true},
      {"0E500", true},     // 500 itself is taken
      {"0E4999", true},    // the digit that passes 500 is taken too
      {"0E49999", false},  // 4999 stopped the taking: a 9 is left over
      {"0E5000", false},
      {"1E-5000", false},
      {"1E-500", true},                             // zero: far below a double
      {"0E0000000000000000000000000000499", true},  // leading zeros keep it at 0
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseNumber(c.text).has_value(), c.accepted) << c.text;
  }
}

TEST(ParseNumber, VeryLongDigitStrings) {
  // 5000 integer digits overflow the 80-bit range while they are taken.
  EXPECT_EQ(ParseNumber(std::string(5000, '9')), std::nullopt);
  EXPECT_EQ(ParseNumber("1" + std::string(4999, '0') + "E-4990"), std::nullopt);
  // 6000 zeros after the point and then a 1 are far below a double.
  EXPECT_EQ(Bits(ParseNumber("0." + std::string(6000, '0') + "1")), Bits(0.0));
  // 400 digits that stay in range.
  EXPECT_EQ(ParseNumber("1" + std::string(399, '0') + "E-399"), 1.0);
  // Overflowed digits fail however far the point then moves them down.
  EXPECT_EQ(ParseNumber(std::string(5000, '9') + "." + std::string(6000, '0')), std::nullopt);
}

// A coordinate written in degrees and read back writes the same text again.
TEST(ParseNumber, ReadsBackWhatFormatFixedWrites) {
  std::mt19937_64 random(20261214);
  std::uniform_real_distribution<double> longitude(-180, 180);
  std::uniform_real_distribution<double> metres(-2.1E7, 2.1E7);
  for (int i = 0; i < 100000; ++i) {
    for (double value : {longitude(random), metres(random)}) {
      const std::string text = FormatFixed(value, 9, 5);
      const std::optional<double> read = ParseNumber(text);
      ASSERT_TRUE(read.has_value()) << text;
      ASSERT_EQ(FormatFixed(*read, 9, 5), text) << value;
    }
  }
}

}  // namespace
