// The progress line fits the terminal, however narrow, so that it never wraps.
#include "cli/progress_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The bar is sized for the longest percentage, so it doesn't shrink when 9% becomes 10%. It stops
// growing at 40 cells, and text that still doesn't fit is cut to one column less than the width:
// "70%" at width 3 gives "70".
TEST(ProgressLineTest, BarFitsTheWidthAndKeepsItsLength) {
  const struct {
    std::uint64_t read;
    std::uint64_t total;
    int width;
    std::string text;
  } cases[] = {
      {0, 100, 80, "[........................................] 0%"},
      {100, 100, 80, "[########################################] 100%"},
      {50, 100, 20, "[######......] 50%"},  // 12 columns of bar: 19 with " 100%"
      {100, 100, 20, "[############] 100%"},
      {7, 10, 12, "70%"},  // no room for a bar of 5
      {7, 10, 3, "70"},
      {7, 10, 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(BarText(c.read, c.total, c.width), c.text) << c.width;
}

// The bar follows finished files, not bytes, and rounds down: 12 of 300 over 20 cells is 0.8, so
// no cell is filled. A byte total of 0 drops the byte part.
TEST(ProgressLineTest, BatchTellsFilesAndBytesUnderWayWithinTheWidth) {
  const struct {
    std::size_t done;
    std::size_t files;
    std::uint64_t read;
    std::uint64_t total;
    int width;
    std::string text;
  } cases[] = {
      {12, 300, 1258291, 3670016, 80, "[....................] files 12 of 300, 1.2 MiB of 3.5 MiB"},
      {300, 300, 0, 0, 80, "[####################] files 300 of 300"},
      {1, 2, 812, 2048, 60, "[##########..........] files 1 of 2, 812 B of 2.0 KiB"},
      {1, 4, 5ull << 30, 6ull << 30, 40,
       "files 1 of 4, 5.0 GiB of 6.0 GiB"},  // no room for the bar
      {1, 4, 5ull << 30, 6ull << 30, 20, "files 1 of 4, 5.0 G"},
  };
  for (const auto& c : cases) {
    const std::string text = BatchText(c.done, c.files, c.read, c.total, c.width);
    EXPECT_EQ(text, c.text);
    // Strictly less, because filling the last column can already make a terminal wrap.
    EXPECT_LT(static_cast<int>(text.size()), c.width);
  }
}

}  // namespace
