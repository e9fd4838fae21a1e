// The inputs of 64 MiB, which show that a long text costs about its own size.
// Their tests form the suite BigInput, which CTest labels "big", so that
// `ctest -LE big` leaves them out.
#pragma once

#include <cstddef>
#include <string>

inline constexpr std::size_t kBigTextSize = std::size_t{64} << 20;

// kBigTextSize letters, made once however many tests of a program use them.
inline const std::string& BigText() {
  static const std::string text(kBigTextSize, 'n');
  return text;
}
