// Coordinate text in both directions, always with '.' as the decimal mark and
// independent of the C locale. Both directions compute in the x87 80-bit
// extended type, rounding after every operation, so the text of a coordinate
// depends on that arithmetic and not only on the value's decimal expansion.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The two settings the formats use.
inline constexpr int kDegreePrecision = 9;
inline constexpr int kDegreeDecimals = 5;
inline constexpr int kMetrePrecision = 10;
inline constexpr int kMetreDecimals = 0;

// Fixed-point text of value, rounded half away from zero on its 18-digit form
// to at most `decimals` decimals and at most `precision` significant digits;
// scientific when the integer part needs more than `precision` digits.
// precision is held within 2 to 18.
std::string FormatFixed(double value, int precision, int decimals);

// Appends the same text to out, without allocating when out has room.
void AppendFixed(std::string& out, double value, int precision, int decimals);

// The most characters FormatFixed can give for these decimals: a sign, 18
// digits, the point and the decimals, or the scientific form, which is shorter.
constexpr std::size_t FixedTextBound(int decimals) {
  return 32 + static_cast<std::size_t>(decimals > 0 ? decimals : 0);
}

// Writes the same text at out, which has room for FixedTextBound(decimals)
// characters, and returns the end of what it wrote.
char* FormatFixedInto(char* out, double value, int precision, int decimals);

// The double a coordinate text stands for, or nothing when the text is not a
// number this system writes or accepts. Reads up to the first 0 byte.
std::optional<double> ParseNumber(std::string_view text);

namespace number_text_internal {
// 10^k applied to value (multiplied for k > 0, divided for k < 0) through the
// three power tables, rounding after each factor.
long double ScaleByPowerOfTen(long double value, int k);

inline constexpr int kSmallPowers = 32;   // P1: 10^0 .. 10^31
inline constexpr int kMediumPowers = 16;  // P2: 10^(32 i), i = 1 .. 15 (index 0 unused)
inline constexpr int kLargePowers = 10;   // P3: 10^(512 i), i = 1 .. 9 (index 0 unused)
extern const long double kSmallPowerTable[kSmallPowers];
extern const long double kMediumPowerTable[kMediumPowers];
extern const long double kLargePowerTable[kLargePowers];
}  // namespace number_text_internal
