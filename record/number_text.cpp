#include "record/number_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

// Every rounding below is the x87 extended type's: 64-bit significand, round
// to nearest, ties to even. Another long double would change the texts.
static_assert(std::numeric_limits<long double>::digits == 64,
              "number text needs the 80-bit extended type");
static_assert(std::numeric_limits<long double>::round_style == std::round_to_nearest);

namespace number_text_internal {

// Each entry is the 64-bit significand of the power, rounded to nearest, ties
// to even, times a power of two; tests recompute every entry with big integers.
const long double kSmallPowerTable[kSmallPowers] = {
    0x8000000000000000p-63L,  // 10^0
    0xA000000000000000p-60L,  // 10^1
    0xC800000000000000p-57L,  // 10^2
    0xFA00000000000000p-54L,  // 10^3
    0x9C40000000000000p-50L,  // 10^4
    0xC350000000000000p-47L,  // 10^5
    0xF424000000000000p-44L,  // 10^6
    0x9896800000000000p-40L,  // 10^7
    0xBEBC200000000000p-37L,  // 10^8
    0xEE6B280000000000p-34L,  // 10^9
    0x9502F90000000000p-30L,  // 10^10
    0xBA43B74000000000p-27L,  // 10^11
    0xE8D4A51000000000p-24L,  // 10^12
    0x9184E72A00000000p-20L,  // 10^13
    0xB5E620F480000000p-17L,  // 10^14
    0xE35FA931A0000000p-14L,  // 10^15
    0x8E1BC9BF04000000p-10L,  // 10^16
    0xB1A2BC2EC5000000p-7L,   // 10^17
    0xDE0B6B3A76400000p-4L,   // 10^18
    0x8AC7230489E80000p+0L,   // 10^19
    0xAD78EBC5AC620000p+3L,   // 10^20
    0xD8D726B7177A8000p+6L,   // 10^21
    0x878678326EAC9000p+10L,  // 10^22
    0xA968163F0A57B400p+13L,  // 10^23
    0xD3C21BCECCEDA100p+16L,  // 10^24
    0x84595161401484A0p+20L,  // 10^25
    0xA56FA5B99019A5C8p+23L,  // 10^26
    0xCECB8F27F4200F3Ap+26L,  // 10^27
    0x813F3978F8940984p+30L,  // 10^28
    0xA18F07D736B90BE5p+33L,  // 10^29
    0xC9F2C9CD04674EDFp+36L,  // 10^30
    0xFC6F7C4045812296p+39L,  // 10^31
};

const long double kMediumPowerTable[kMediumPowers] = {
    0,                          // unused: a factor of 10^0 is skipped
    0x9DC5ADA82B70B59Ep+43L,    // 10^32
    0xC2781F49FFCFA6D5p+149L,   // 10^64
    0xEFB3AB16C59B14A3p+255L,   // 10^96
    0x93BA47C980E98CE0p+362L,   // 10^128
    0xB616A12B7FE617AAp+468L,   // 10^160
    0xE070F78D3927556Bp+574L,   // 10^192
    0x8A5296FFE33CC930p+681L,   // 10^224
    0xAA7EEBFB9DF9DE8Ep+787L,   // 10^256
    0xD226FC195C6A2F8Cp+893L,   // 10^288
    0x81842F29F2CCE376p+1000L,  // 10^320
    0x9FA42700DB900AD2p+1106L,  // 10^352
    0xC4C5E310AEF8AA17p+1212L,  // 10^384
    0xF28A9C07E9B09C59p+1318L,  // 10^416
    0x957A4AE1EBF7F3D4p+1425L,  // 10^448
    0xB83ED8DC0795A262p+1531L,  // 10^480
};

const long double kLargePowerTable[kLargePowers] = {
    0,                           // unused
    0xE319A0AEA60E91C7p+1637L,   // 10^512
    0xC976758681750C17p+3338L,   // 10^1024
    0xB2B8353B3993A7E4p+5039L,   // 10^1536
    0x9E8B3B5DC53D5DE5p+6740L,   // 10^2048
    0x8CA554C020A1F0A6p+8441L,   // 10^2560
    0xF9895D25D88B5A8Bp+10141L,  // 10^3072
    0xDD5DC8A2BF27F3F8p+11842L,  // 10^3584
    0xC46052028A20979Bp+13543L,  // 10^4096
    0xAE3511626ED559F0p+15244L,  // 10^4608
};

long double ScaleByPowerOfTen(long double value, int k) {
  // The tables reach 10^5119; callers keep k inside.
  assert(k > -5120 && k < 5120);
  if (k == 0) return value;
  const int magnitude = k < 0 ? -k : k;
  const int medium = (magnitude / 32) % 16;
  const int large = magnitude / 512;
  if (k > 0) {
    value *= kSmallPowerTable[magnitude % 32];
    if (medium != 0) value *= kMediumPowerTable[medium];
    if (large != 0) value *= kLargePowerTable[large];
  } else {
    value /= kSmallPowerTable[magnitude % 32];
    if (medium != 0) value /= kMediumPowerTable[medium];
    if (large != 0) value /= kLargePowerTable[large];
  }
  return value;
}

}  // namespace number_text_internal

namespace {

using number_text_internal::kSmallPowers;
using number_text_internal::kSmallPowerTable;
using number_text_internal::ScaleByPowerOfTen;

constexpr int kDigitCount = 18;
constexpr long double kDigitLimit = 1e18L;  // exact: 10^18 < 2^64

// 10^0 .. 10^18 as integers.
constexpr auto kPowersOfTen = [] {
  std::array<std::uint64_t, kDigitCount + 1> powers{};
  powers[0] = 1;
  for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
  return powers;
}();

// number / 10^k for k = 0 .. 18, each divisor a constant so that no division
// instruction is needed; k is nearly always the same from one call to the next.
template <std::size_t... k>
std::uint64_t DivideByPowerOfTen(std::uint64_t number, int power, std::index_sequence<k...>) {
  std::uint64_t quotient = number;
  static_cast<void>((
      (static_cast<int>(k) == power ? (quotient = number / kPowersOfTen[k], true) : false) || ...));
  return quotient;
}

std::uint64_t DivideByPowerOfTen(std::uint64_t number, int power) {
  // Precondition: power is 0 to 18.
  assert(power >= 0 && power <= kDigitCount);
  return DivideByPowerOfTen(number, power, std::make_index_sequence<kDigitCount + 1>{});
}

// The same factors as ScaleByPowerOfTen, with the one-factor case inline: a
// coordinate needs no more than 10^31.
long double Scale(long double value, int k) {
  if (k > 0 && k < kSmallPowers) return value * kSmallPowerTable[k];
  if (k < 0 && k > -kSmallPowers) return value / kSmallPowerTable[-k];
  return ScaleByPowerOfTen(value, k);
}

// Adding 2^63 to a value in [0, 2^63) leaves no fraction bits: the sum is
// the value rounded to an integer, ties to even, as nearbyintl rounds it in the
// default mode, without its saving and restoring of the FPU environment.
constexpr long double kNoFractionBits = 0x1p63L;

// Rounds to an integer, ties to even. From 2^63 on every extended value is one already.
long double RoundToInteger(long double value) {
  // Precondition: value is not negative.
  assert(value >= 0);
  if (value >= kNoFractionBits) return value;
  return (value + kNoFractionBits) - kNoFractionBits;
}

// The same rounding of a value below 2^63, as an integer: the low 63 bits of
// the sum's significand. Converting the extended value to an integer instead
// would switch the x87 rounding mode twice.
std::uint64_t RoundToUnsigned(long double value) {
  // Precondition: value is in [0, 2^63).
  assert(value >= 0 && value < kNoFractionBits);
  static_assert(std::endian::native == std::endian::little,
                "the significand leads the extended type");
  const long double sum = value + kNoFractionBits;
  std::uint64_t significand;
  std::memcpy(&significand, &sum, sizeof significand);
  return significand & ~(std::uint64_t{1} << 63);
}

// floor(log2 |value|) of a finite double other than zero, from its bits.
int BinaryExponent(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const int field = static_cast<int>((bits >> 52) & 0x7FF);
  if (field != 0) return field - 1023;
  // Subnormal: the value is its 52-bit fraction times 2^-1074.
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  return 63 - std::countl_zero(fraction) - 1074;
}

int FloorDivide(int numerator, int denominator) {
  int quotient = numerator / denominator;
  if ((numerator % denominator != 0) && ((numerator < 0) != (denominator < 0))) --quotient;
  return quotient;
}

char* WriteZero(char* out, int decimals) {
  *out++ = '0';
  if (decimals > 0) {
    *out++ = '.';
    out = std::fill_n(out, decimals, '0');
  }
  return out;
}

char* WriteDecimal(char* out, int number) {
  if (number < 0) {
    *out++ = '-';
    number = -number;
  }
  char text[12];
  int length = 0;
  do {
    text[length++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  while (length > 0) *out++ = text[--length];
  return out;
}

char* WriteText(char* out, std::string_view text) {
  return std::copy(text.begin(), text.end(), out);
}

// The value's 18 significant decimal digits as one integer and its decimal
// exponent E, read as 0.D0D1...D17 x 10^E.
struct DecimalForm {
  std::uint64_t digits;
  int exponent;
};

DecimalForm ToDecimalForm(double value) {
  // Precondition: value is finite and not zero.
  assert(std::isfinite(value) && value != 0);
  DecimalForm form;
  // 1. Estimate E from the binary exponent b: 19728 / 65536 is log10(2) cut
  //    to 16 bits, so E is at most one too low for b >= 0 (fixed in step 3)
  //    and may be one too high for b < 0 (then D0 is 0).
  form.exponent = FloorDivide(BinaryExponent(value) * 19728, 65536) + 1;
  // 2. Scale to an integer of 18 digits, rounding ties to even.
  const long double magnitude = std::fabs(static_cast<long double>(value));
  long double scaled = RoundToInteger(Scale(magnitude, kDigitCount - form.exponent));
  // 3. An estimate one too low leaves 19 digits: drop one.
  if (scaled >= kDigitLimit) {
    scaled /= 10;
    ++form.exponent;
  }
  form.digits = RoundToUnsigned(scaled);
  // A double's 53 bits keep its 18-digit form away from 10^18 - 1/2, so the
  // second rounding cannot carry into a 19th digit.
  assert(form.digits < kPowersOfTen[kDigitCount]);
  return form;
}

// The leading `count` digits of a number below 10^count, leading zeros included.
void SpellDigits(std::uint64_t number, int count, char* digits) {
  for (int i = count - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + number % 10);
    number /= 10;
  }
}

// The scientific form: the first digit, the others after a point, then E and
// the exponent. Trailing zeros of the kept digits are dropped.
char* WriteScientific(char* out, std::uint64_t remaining, int kept, int exponent) {
  while (remaining % 10 == 0) {
    remaining /= 10;
    --kept;
  }
  char digits[kDigitCount] = {};
  SpellDigits(remaining, kept, digits);
  *out++ = digits[0];
  if (kept > 1) {
    *out++ = '.';
    out = std::copy(digits + 1, digits + kept, out);
  }
  *out++ = 'E';
  return WriteDecimal(out, exponent - 1);
}

// The fixed form digit by digit: the integer part, 0 when the exponent is not
// above 0, else `exponent` characters from the digits and then zeros; then the
// point and `decimals` characters: zeros for a negative exponent, the digits
// not yet used, zeros.
char* WriteFixed(char* out, std::uint64_t remaining, int kept, int exponent, int decimals) {
  char digits[kDigitCount] = {};
  SpellDigits(remaining, kept, digits);
  int used = 0;
  if (exponent <= 0) {
    *out++ = '0';
  } else {
    for (int i = 0; i < exponent; ++i) *out++ = used < kept ? digits[used++] : '0';
  }
  if (decimals > 0) {
    *out++ = '.';
    int written = 0;
    if (exponent < 0) {
      written = std::min(-exponent, decimals);
      out = std::fill_n(out, written, '0');
    }
    for (; written < decimals; ++written) *out++ = used < kept ? digits[used++] : '0';
  }
  return out;
}

// "00" to "99".
constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The same fixed form from the value in units of the last decimal: its
// digits, at least one before the point, the point before the last `decimals`.
char* WriteScaled(char* out, std::uint64_t units, int decimals) {
  // Precondition: decimals is 0 to 18, so that 20 digits and the padding fit.
  assert(decimals >= 0 && decimals <= kDigitCount);
  char text[24];
  char* const end = text + sizeof text;
  char* first = end;
  for (; units >= 100; units /= 100) {
    first -= 2;
    std::memcpy(first, &kDigitPairs[2 * (units % 100)], 2);
  }
  if (units >= 10) {
    first -= 2;
    std::memcpy(first, &kDigitPairs[2 * units], 2);
  } else {
    *--first = static_cast<char>('0' + units);
  }
  while (end - first < decimals + 1) *--first = '0';
  out = std::copy(first, end - decimals, out);
  if (decimals == 0) return out;
  *out++ = '.';
  return std::copy(end - decimals, end, out);
}

}  // namespace

char* FormatFixedInto(char* out, double value, int precision, int decimals) {
  precision = std::clamp(precision, 2, 18);
  if (std::isnan(value)) return WriteText(out, "NAN");
  if (std::isinf(value)) return WriteText(out, value < 0 ? "-INF" : "INF");
  if (value == 0) return WriteZero(out, decimals);
  // Where the value is not near a half of its last decimal, the 18-digit
  // form, a few units in its last digit off at most, rounds as the value
  // itself does: the digits come from the exact product of value and 10^decimals.
  if (decimals <= 9 && precision >= 9) {
    const double scale = static_cast<double>(kPowersOfTen[decimals]);
    const double magnitude = std::fabs(value);
    const double product = magnitude * scale;
    if (product >= 1 && product < 1e9) {
      const double whole = std::floor(product);
      const double fraction = (product - whole) + std::fma(magnitude, scale, -product);
      if (std::fabs(fraction - 0.5) > 1e-6) {
        if (value < 0) *out++ = '-';
        return WriteScaled(out, static_cast<std::uint64_t>(whole) + (fraction > 0.5), decimals);
      }
    }
  }
  DecimalForm form = ToDecimalForm(value);

  // Round half away from zero on the 18-digit form, to at most `decimals`
  // decimals and at most `precision` significant digits: the first `kept`
  // digits stay, and the digit after them decides.
  int kept = form.exponent + decimals;
  if (kept < 0) return WriteZero(out, decimals);
  kept = std::min(kept, precision);
  std::uint64_t remaining = form.digits;
  if (kept < kDigitCount) {
    const std::uint64_t through_next = DivideByPowerOfTen(form.digits, kDigitCount - 1 - kept);
    remaining = through_next / 10;
    if (through_next % 10 >= 5 && ++remaining == kPowersOfTen[kept]) {
      // The carry ran out of D0: the digits become a single 1.
      remaining = 1;
      kept = 1;
      ++form.exponent;
    }
  }
  // All digits gone: the result is zero.
  if (remaining == 0) return WriteZero(out, decimals);

  if (value < 0) *out++ = '-';
  if (form.exponent > precision) return WriteScientific(out, remaining, kept, form.exponent);
  // The kept digits, counted in units of the last decimal, are one integer
  // while they fit: its digits, with the point before the last `decimals`.
  const int places = form.exponent + decimals;
  if (places <= kDigitCount + 1 && decimals <= kDigitCount) {
    return WriteScaled(out, remaining * kPowersOfTen[places - kept], decimals);
  }
  return WriteFixed(out, remaining, kept, form.exponent, decimals);
}

void AppendFixed(std::string& out, double value, int precision, int decimals) {
  const std::size_t start = out.size();
  out.resize(start + FixedTextBound(decimals));
  char* const end = FormatFixedInto(out.data() + start, value, precision, decimals);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

std::string FormatFixed(double value, int precision, int decimals) {
  std::string text;
  AppendFixed(text, value, precision, decimals);
  return text;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Scales by 10^k for any k. The tables end at 10^5119: beyond them a value
// overflows upwards and vanishes downwards, as the extended range would; an
// already overflowed value stays infinite.
long double ScaleAnyPower(long double value, std::int64_t k) {
  if (k >= 5120) return value == 0 ? value : std::numeric_limits<long double>::infinity();
  if (k <= -5120) return std::isinf(value) ? value : 0;
  return Scale(value, static_cast<int>(k));
}

// Takes the digits at next into the accumulator, each as acc := acc x 10 + digit
// rounded to 64 bits, and returns where they end. The first 19 digits go into
// an integer: below 10^19 < 2^64 every such step is exact in the extended type
// too, so the result is the same, only without a rounding per step.
class Accumulator {
 public:
  const char* TakeDigits(const char* next, const char* end, std::int64_t& taken) {
    for (; next != end && IsDigit(*next); ++next, ++taken) {
      const int digit = *next - '0';
      if (count_ < kExactDigits) {
        exact_ = exact_ * 10 + static_cast<std::uint64_t>(digit);
        if (++count_ == kExactDigits) extended_ = static_cast<long double>(exact_);
      } else {
        extended_ = extended_ * 10;
        extended_ = extended_ + digit;
      }
    }
    return next;
  }
  long double Value() const {
    return count_ < kExactDigits ? static_cast<long double>(exact_) : extended_;
  }

 private:
  static constexpr int kExactDigits = 19;
  std::uint64_t exact_ = 0;
  long double extended_ = 0;
  int count_ = 0;
};

}  // namespace

std::optional<double> ParseNumber(std::string_view text) {
  // A 0 byte ends the text. No step below takes one, so each stops there as
  // it would at the end; step 7 then treats it as the end.
  const char* next = text.data();
  const char* const end = next + text.size();

  // 1. Blanks: only the space.
  while (next != end && *next == ' ') ++next;
  // 2. One optional sign.
  bool negative = false;
  if (next != end && (*next == '+' || *next == '-')) {
    negative = *next == '-';
    ++next;
  }
  // 3. Integer digits, each step rounded to 64 bits.
  Accumulator accumulator;
  std::int64_t integer_digits = 0;
  next = accumulator.TakeDigits(next, end, integer_digits);
  bool has_mantissa = integer_digits > 0;
  std::int64_t exponent = 0;
  // 4. Fraction digits, taken the same way.
  if (next != end && *next == '.') {
    ++next;
    has_mantissa = true;  // a lone point is zero
    std::int64_t fraction_digits = 0;
    next = accumulator.TakeDigits(next, end, fraction_digits);
    exponent = -fraction_digits;
  }
  // 5. A sign alone, or nothing, is no number.
  if (!has_mantissa) return std::nullopt;
  // 6. The exponent: taking digits stops once its value reaches 500, so that
  //    an endless digit string cannot overflow it; a digit left over fails below.
  if (next != end && (*next == 'E' || *next == 'e')) {
    ++next;
    bool negative_exponent = false;
    if (next != end && (*next == '+' || *next == '-')) {
      negative_exponent = *next == '-';
      ++next;
    }
    int written_exponent = 0;
    while (next != end && IsDigit(*next) && written_exponent < 500) {
      written_exponent = written_exponent * 10 + (*next - '0');
      ++next;
    }
    exponent += negative_exponent ? -written_exponent : written_exponent;
  }
  // 7. Trailing blanks; anything else fails.
  while (next != end && *next == ' ') ++next;
  if (next != end && *next != '\0') return std::nullopt;
  // 8. Scale; overflowing the extended range fails.
  long double value = ScaleAnyPower(accumulator.Value(), exponent);
  if (negative) value = -value;
  if (std::isinf(value)) return std::nullopt;
  // 9. Round to double; beyond its range fails, below it goes subnormal or zero.
  const auto result = static_cast<double>(value);
  if (std::isinf(result)) return std::nullopt;
  return result;
}
