// Internals of the number text: the three power-of-ten tables and the order in
// which ScaleByPowerOfTen applies them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

#include "record/number_text.h"

namespace {

using number_text_internal::kLargePowers;
using number_text_internal::kLargePowerTable;
using number_text_internal::kMediumPowers;
using number_text_internal::kMediumPowerTable;
using number_text_internal::kSmallPowers;
using number_text_internal::kSmallPowerTable;
using number_text_internal::ScaleByPowerOfTen;

// A non-negative integer as little-endian 32-bit limbs, just enough to form
// exact powers of ten.
class BigInteger {
 public:
  explicit BigInteger(std::uint32_t value) : limbs_{value} {}

  void MultiplyByTen() {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * 10 + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }

  int BitLength() const {
    int length = static_cast<int>(limbs_.size() - 1) * 32;
    for (std::uint32_t top = limbs_.back(); top != 0; top >>= 1) ++length;
    return length;
  }

  bool Bit(int index) const {
    if (index < 0) return false;
    return (limbs_[static_cast<std::size_t>(index / 32)] >> (index % 32)) & 1;
  }

  bool AnyBitBelow(int index) const {
    for (int i = 0; i < index; ++i) {
      if (Bit(i)) return true;
    }
    return false;
  }

 private:
  std::vector<std::uint32_t> limbs_;
};

// An 80-bit value as significand times 2^exponent, the significand holding its
// explicit integer bit at bit 63.
struct ExtendedParts {
  std::uint64_t significand;
  int exponent;
  bool operator==(const ExtendedParts&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const ExtendedParts& parts) {
    return out << std::hex << std::uppercase << "0x" << parts.significand << std::dec << " * 2^"
               << parts.exponent;
  }
};

// The value read straight from the 10 bytes of the x87 format: 64-bit
// significand, then 15-bit biased exponent and the sign.
ExtendedParts PartsOf(long double value) {
  unsigned char bytes[10];
  std::memcpy(bytes, &value, sizeof bytes);
  ExtendedParts parts{};
  std::memcpy(&parts.significand, bytes, 8);
  const int sign_and_exponent = bytes[8] | (bytes[9] << 8);
  EXPECT_EQ(sign_and_exponent & 0x8000, 0);
  parts.exponent = (sign_and_exponent & 0x7FFF) - 16383 - 63;
  return parts;
}

// The nearest 80-bit value to an exact integer: its top 64 bits, rounded to
// nearest with ties to even.
ExtendedParts NearestExtended(const BigInteger& value) {
  const int length = value.BitLength();
  const int low = length - 64;  // index of the lowest kept bit
  std::uint64_t significand = 0;
  for (int i = length - 1; i >= low && i >= 0; --i) {
    significand = (significand << 1) | (value.Bit(i) ? 1 : 0);
  }
  if (low < 0) return {significand << -low, low};
  const bool half = value.Bit(low - 1);
  const bool above_half = value.AnyBitBelow(low - 1);
  if (half && (above_half || (significand & 1))) {
    ++significand;
    if (significand == 0) return {std::uint64_t{1} << 63, low + 1};  // carried into a 65th bit
  }
  return {significand, low};
}

TEST(PowerTables, EveryEntryIsTheNearestExtendedValue) {
  BigInteger power(1);
  for (int exponent = 0; exponent <= 512 * (kLargePowers - 1); ++exponent) {
    const ExtendedParts expected = NearestExtended(power);
    if (exponent < kSmallPowers) {
      EXPECT_EQ(PartsOf(kSmallPowerTable[exponent]), expected) << "10^" << exponent;
    }
    if (exponent % 32 == 0 && exponent / 32 >= 1 && exponent / 32 < kMediumPowers) {
      EXPECT_EQ(PartsOf(kMediumPowerTable[exponent / 32]), expected) << "10^" << exponent;
    }
    if (exponent % 512 == 0 && exponent / 512 >= 1) {
      EXPECT_EQ(PartsOf(kLargePowerTable[exponent / 512]), expected) << "10^" << exponent;
    }
    power.MultiplyByTen();
  }
}

TEST(PowerTables, PowersUpToTwentySevenAreExact) {
  BigInteger power(1);
  for (int exponent = 0; exponent <= 27; ++exponent) {
    const ExtendedParts parts = NearestExtended(power);
    EXPECT_FALSE(power.AnyBitBelow(parts.exponent)) << "10^" << exponent;
    power.MultiplyByTen();
  }
  // 10^28 needs 66 significant bits (5^28 has 66 bits), so it is rounded.
  EXPECT_TRUE(power.AnyBitBelow(NearestExtended(power).exponent));
}

// ScaleByPowerOfTen rounds after each of up to three factors, small first,
// then medium, then large. The value was found by a search so that, for the
// first three k, every other order of the factors gives another result.
TEST(ScaleByPowerOfTen, AppliesTheFactorsInOrderRoundingAfterEach) {
  struct Case {
    int k;
    int small;
    int medium;
    int large;
  };
  const Case cases[] = {
      {37, 5, 1, 0},     // 37 = 32 + 5
      {1000, 8, 15, 1},  // 1000 = 512 + 15 * 32 + 8
      {4900, 4, 9, 9},   // 4900 = 9 * 512 + 9 * 32 + 4
      {2560, 0, 0, 5},   // 2560 = 5 * 512: only the large factor
  };
  const long double value = 0xa.6065213829aa2cep+2L;  // about 41.506
  for (const Case& c : cases) {
    const long double small = kSmallPowerTable[c.small];
    const long double medium = c.medium != 0 ? kMediumPowerTable[c.medium] : 1.0L;
    const long double large = c.large != 0 ? kLargePowerTable[c.large] : 1.0L;
    volatile long double up = value * small;
    up = up * medium;
    up = up * large;
    volatile long double down = value / small;
    down = down / medium;
    down = down / large;
    EXPECT_EQ(ScaleByPowerOfTen(value, c.k), up) << c.k;
    EXPECT_EQ(ScaleByPowerOfTen(value, -c.k), down) << -c.k;
  }
}

TEST(ScaleByPowerOfTen, ZeroLeavesTheValue) {
  EXPECT_EQ(ScaleByPowerOfTen(1.2345678901234567891L, 0), 1.2345678901234567891L);
}

}  // namespace
