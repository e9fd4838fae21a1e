// Prints FormatFixed in both settings and ParseNumber for many generated
// inputs, one line each, so that two builds can be compared with cmp: an
// optimisation of the number text must leave every line the same.
//   number_text_dump [COUNT] > texts
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "record/number_text.h"

namespace {

void PrintFormats(double value) {
  std::printf("%a %s %s\n", value, FormatFixed(value, kDegreePrecision, kDegreeDecimals).c_str(),
              FormatFixed(value, kMetrePrecision, kMetreDecimals).c_str());
}

void PrintParse(const std::string& text) {
  const std::optional<double> value = ParseNumber(text);
  if (value) {
    std::printf("[%s] %a\n", text.c_str(), *value);
  } else {
    std::printf("[%s] fails\n", text.c_str());
  }
}

// A decimal text such as the formats hold: sign, digits, point, digits, maybe an exponent.
std::string DecimalText(std::mt19937_64& random) {
  std::string text;
  if (random() % 4 == 0) text += '-';
  const int integer_digits = static_cast<int>(random() % 12);
  const int fraction_digits = static_cast<int>(random() % 24);
  for (int i = 0; i < integer_digits; ++i) text += static_cast<char>('0' + random() % 10);
  if (fraction_digits > 0 || random() % 8 == 0) text += '.';
  for (int i = 0; i < fraction_digits; ++i) text += static_cast<char>('0' + random() % 10);
  if (random() % 16 == 0) text += "E" + std::to_string(static_cast<int>(random() % 700) - 350);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::atol(argv[1]) : 2000000;
  std::mt19937_64 random(20240601);
  std::uniform_real_distribution<double> degrees(-180, 180);
  std::uniform_real_distribution<double> metres(-2.1e7, 2.1e7);
  for (long i = 0; i < count; ++i) {
    // Any bit pattern: every exponent, subnormals, infinities and NaNs.
    PrintFormats(std::bit_cast<double>(random()));
    PrintFormats(degrees(random));
    PrintFormats(metres(random));
    // Degrees and metres as the files write them, and the ties between them.
    const double step = static_cast<double>(static_cast<std::int64_t>(random() % 36000001) - 18000000);
    PrintFormats(step / 100000);
    PrintFormats((step + 0.5) / 100000);
    PrintFormats(step + 0.5);
    PrintParse(DecimalText(random));
  }
  return 0;
}
