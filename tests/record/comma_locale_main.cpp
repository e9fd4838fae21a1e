// Runs the number tests under a locale whose decimal mark is a comma. Without
// such a locale on the machine every test asked for runs as
// CommaLocale.Available instead, which is skipped, so that CTest reports each
// of them as skipped rather than passed.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <locale>
#include <string>

namespace {

bool UseCommaLocale() {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"}) {
    if (std::setlocale(LC_ALL, name) != nullptr &&
        std::localeconv()->decimal_point == std::string(",")) {
      std::locale::global(std::locale(name));
      return true;
    }
  }
  std::setlocale(LC_ALL, "C");
  return false;
}

bool comma_locale_in_use = false;

TEST(CommaLocale, Available) {
  if (!comma_locale_in_use) GTEST_SKIP() << "no locale with a comma as decimal mark";
  char text[8];
  std::snprintf(text, sizeof text, "%.1f", 1.5);
  EXPECT_STREQ(text, "1,5");  // the C library itself writes a comma now
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  comma_locale_in_use = UseCommaLocale();
  if (!comma_locale_in_use && !GTEST_FLAG_GET(list_tests)) {
    GTEST_FLAG_SET(filter, "CommaLocale.*");
  }
  return RUN_ALL_TESTS();
}
