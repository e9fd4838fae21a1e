// The names beside the dots: never over each other, nor over what is taken,
// and inside the image.
#include "map/layers/label_placer.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

TEST(LabelPlacer, LabelsNeverOverlapEachOtherNorWhatIsTaken) {
  constexpr double kWidth = 800;
  constexpr double kHeight = 500;
  LabelPlacer placer(kWidth, kHeight);
  const PixelRect title{8, 8, 200, 60};
  placer.Take(title);
  std::mt19937 random(18);
  std::uniform_real_distribution<double> across(0, kWidth);
  std::uniform_real_distribution<double> down(0, kHeight);
  std::uniform_real_distribution<double> length(20, 120);
  std::vector<PixelRect> placed;
  for (int i = 0; i < 2000; ++i) {
    if (const auto box = placer.Place(across(random), down(random), length(random), 14, 6)) {
      placed.push_back(*box);
    }
  }
  ASSERT_GT(placed.size(), 50u);  // many fit, not all
  ASSERT_LT(placed.size(), 2000u);
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const PixelRect& box = placed[i];
    EXPECT_FALSE(box.Overlaps(title));
    EXPECT_TRUE(box.left >= 0 && box.top >= 0 && box.right <= kWidth && box.bottom <= kHeight);
    for (std::size_t j = 0; j < i; ++j) ASSERT_FALSE(box.Overlaps(placed[j])) << i << " " << j;
  }
}

TEST(LabelPlacer, TriesRightThenLeftThenAboveThenBelow) {
  LabelPlacer placer(400, 400);
  const auto right = placer.Place(200, 200, 50, 10, 5);
  ASSERT_TRUE(right);
  EXPECT_EQ(right->left, 205);
  const auto left = placer.Place(200, 200, 50, 10, 5);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->right, 195);
  const auto above = placer.Place(200, 200, 50, 10, 5);
  ASSERT_TRUE(above);
  EXPECT_EQ(above->bottom, 195);
  const auto below = placer.Place(200, 200, 50, 10, 5);
  ASSERT_TRUE(below);
  EXPECT_EQ(below->top, 205);
  EXPECT_FALSE(placer.Place(200, 200, 50, 10, 5));  // no room left around it
  // At the image's right edge a label goes left.
  const auto at_edge = placer.Place(390, 50, 50, 10, 5);
  ASSERT_TRUE(at_edge);
  EXPECT_EQ(at_edge->right, 385);
}

}  // namespace
