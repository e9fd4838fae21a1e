#include "record/number_text.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>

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

using number_text_internal::ScaleByPowerOfTen;

constexpr int kDigitCount = 18;
constexpr long double kDigitLimit = 1e18L;  // exact: 10^18 < 2^64

int FloorDivide(int numerator, int denominator) {
  int quotient = numerator / denominator;
  if ((numerator % denominator != 0) && ((numerator < 0) != (denominator < 0))) --quotient;
  return quotient;
}

void AppendZero(std::string& out, int decimals) {
  out += '0';
  if (decimals > 0) {
    out += '.';
    out.append(static_cast<std::size_t>(decimals), '0');
  }
}

void AppendDecimal(std::string& out, int number) {
  if (number < 0) {
    out += '-';
    number = -number;
  }
  char text[12];
  int length = 0;
  do {
    text[length++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  while (length > 0) out += text[--length];
}

// The value's 18 significant decimal digits and its decimal exponent E, read
// as 0.D0D1...D17 x 10^E.
struct DecimalForm {
  char digits[kDigitCount];
  int exponent;
};

DecimalForm ToDecimalForm(long double magnitude) {
  // Precondition: magnitude is finite and above zero.
  assert(std::isfinite(magnitude) && magnitude > 0);
  DecimalForm form;
  // 1. Estimate E from the binary exponent b: 19728 / 65536 is log10(2) cut
  //    to 16 bits, so E is at most one too low for b >= 0 (fixed in step 3)
  //    and may be one too high for b < 0 (then D0 is 0).
  const int binary_exponent = std::ilogb(magnitude);
  form.exponent = FloorDivide(binary_exponent * 19728, 65536) + 1;
  // 2. Scale to an integer of 18 digits, rounding ties to even.
  long double scaled = std::nearbyint(ScaleByPowerOfTen(magnitude, kDigitCount - form.exponent));
  // 3. An estimate one too low leaves 19 digits: drop one.
  if (scaled >= kDigitLimit) {
    scaled /= 10;
    ++form.exponent;
  }
  scaled = std::nearbyint(scaled);
  auto integer = static_cast<std::uint64_t>(scaled);
  // A double's 53 bits keep its 18-digit form away from 10^18 - 1/2, so the
  // second rounding cannot carry into a 19th digit.
  assert(integer < 1000000000000000000ULL);
  // 4. Write it as exactly 18 digits, leading zeros included.
  for (int i = kDigitCount - 1; i >= 0; --i) {
    form.digits[i] = static_cast<char>('0' + integer % 10);
    integer /= 10;
  }
  return form;
}

}  // namespace

void AppendFixed(std::string& out, double value, int precision, int decimals) {
  precision = std::clamp(precision, 2, 18);
  if (std::isnan(value)) {
    out += "NAN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-INF" : "INF";
    return;
  }
  if (value == 0) {
    AppendZero(out, decimals);
    return;
  }
  DecimalForm form = ToDecimalForm(std::fabs(static_cast<long double>(value)));

  // Round half away from zero on the 18-digit form, to at most `decimals`
  // decimals and at most `precision` significant digits.
  int kept = form.exponent + decimals;
  if (kept < 0) {
    AppendZero(out, decimals);
    return;
  }
  kept = std::min(kept, precision);
  if (kept < kDigitCount && form.digits[kept] >= '5') {
    int position = kept - 1;
    while (position >= 0 && form.digits[position] == '9') --position;
    if (position < 0) {
      // The carry ran out of D0: the digits become a single 1.
      form.digits[0] = '1';
      kept = 1;
      ++form.exponent;
    } else {
      ++form.digits[position];
      kept = position + 1;  // the nines after it became zeros
    }
  }
  while (kept > 0 && form.digits[kept - 1] == '0') --kept;
  if (kept == 0) {
    AppendZero(out, decimals);
    return;
  }

  if (value < 0) out += '-';
  if (form.exponent > precision) {
    out += form.digits[0];
    if (kept > 1) {
      out += '.';
      out.append(form.digits + 1, static_cast<std::size_t>(kept - 1));
    }
    out += 'E';
    AppendDecimal(out, form.exponent - 1);
    return;
  }

  int used = 0;
  if (form.exponent <= 0) {
    out += '0';
  } else {
    for (int i = 0; i < form.exponent; ++i) out += used < kept ? form.digits[used++] : '0';
  }
  if (decimals > 0) {
    out += '.';
    int written = 0;
    if (form.exponent < 0) {
      const int zeros = std::min(-form.exponent, decimals);
      out.append(static_cast<std::size_t>(zeros), '0');
      written = zeros;
    }
    for (; written < decimals; ++written) out += used < kept ? form.digits[used++] : '0';
  }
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
  return ScaleByPowerOfTen(value, static_cast<int>(k));
}

}  // namespace

std::optional<double> ParseNumber(std::string_view text) {
  text = text.substr(0, text.find('\0'));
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
  long double accumulator = 0;
  bool has_mantissa = false;
  std::int64_t exponent = 0;
  for (; next != end && IsDigit(*next); ++next) {
    accumulator = accumulator * 10;
    accumulator = accumulator + (*next - '0');
    has_mantissa = true;
  }
  // 4. Fraction digits, taken the same way.
  if (next != end && *next == '.') {
    ++next;
    has_mantissa = true;  // a lone point is zero
    for (; next != end && IsDigit(*next); ++next) {
      accumulator = accumulator * 10;
      accumulator = accumulator + (*next - '0');
      --exponent;
    }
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
  if (next != end) return std::nullopt;
  // 8. Scale; overflowing the extended range fails.
  accumulator = ScaleAnyPower(accumulator, exponent);
  if (negative) accumulator = -accumulator;
  if (std::isinf(accumulator)) return std::nullopt;
  // 9. Round to double; beyond its range fails, below it goes subnormal or zero.
  const auto result = static_cast<double>(accumulator);
  if (std::isinf(result)) return std::nullopt;
  return result;
}
