#include "maps/direction_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "maps/bilinear_core.h"

namespace {

// The W × H matrix of the template's directions filled element by element:
// the values every reader of the grid is held to.
cv::Mat fullDirectionMatrix(int W, int H) {
  constexpr float kTwoPi = 6.2831855f;
  cv::Mat out(H, W, CV_32FC3);
  for (int i = 0; i < H; ++i) {
    const float theta = static_cast<float>(i * M_PI / (H - 1));
    const float st = std::sin(theta), ct = std::cos(theta);
    float* row = out.ptr<float>(i);
    for (int j = 0; j < W; ++j) {
      const float phi = kTwoPi - static_cast<float>(j) * kTwoPi / static_cast<float>(W);
      row[3 * j] = std::cos(phi) * st;
      row[3 * j + 1] = std::sin(phi) * st;
      row[3 * j + 2] = ct;
    }
  }
  return out;
}

bool sameBits(const float* a, const float* b, int n) { return std::memcmp(a, b, sizeof(float) * n) == 0; }

// Every way a reader takes the grid's directions (an entry, a row, a
// bilinear sample with wrapped columns and clamped rows, the whole matrix)
// gives the bits of the full matrix and of the template sampler reading it.
TEST(DirectionGrid, EveryReadGivesTheFullMatrixBits) {
  struct Size {
    int W, H;
  };
  for (const Size s : {Size{64, 33}, Size{97, 50}, Size{360, 181}}) {
    SCOPED_TRACE(testing::Message() << s.W << " x " << s.H);
    const cv::Mat full = fullDirectionMatrix(s.W, s.H);
    const cor::DirectionGrid grid(s.W, s.H);
    ASSERT_EQ(grid.cols(), s.W);
    ASSERT_EQ(grid.rows(), s.H);
    const cv::Mat whole = grid.toMat();
    ASSERT_EQ(whole.type(), CV_32FC3);
    std::vector<float> row(static_cast<size_t>(3 * s.W));
    cor::DirectionRows rows(grid);
    for (int i = 0; i < s.H; ++i) {
      grid.row(i, row.data());
      ASSERT_TRUE(sameBits(row.data(), full.ptr<float>(i), 3 * s.W)) << i;
      ASSERT_TRUE(sameBits(rows(i), full.ptr<float>(i), 3 * s.W)) << i;
      ASSERT_TRUE(sameBits(whole.ptr<float>(i), full.ptr<float>(i), 3 * s.W)) << i;
      for (int j = 0; j < s.W; ++j) {
        float d[3];
        grid.at(i, j, d);
        ASSERT_TRUE(sameBits(d, full.ptr<float>(i) + 3 * j, 3)) << i << ", " << j;
      }
    }
    // Points off the grid, past both sides and both poles, and not numbers.
    const auto view = cor::bilinear::viewOf<float>(full, 3);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<std::pair<float, float>> points{{nan, 3.5f}, {2.5f, nan}, {-0.25f, -2.0f},
                                                {static_cast<float>(s.W) - 1e-4f, s.H + 3.0f},
                                                {static_cast<float>(s.W), 0.5f}};
    for (float y = -1.0f; y <= s.H + 1.0f; y += 0.37f)
      for (float x = -2.0f * s.W; x <= 2.0f * s.W; x += 1.13f) points.emplace_back(x, y);
    for (const auto& [x, y] : points) {
      float fromGrid[3], fromMatrix[3];
      grid.sample(x, y, fromGrid);
      cor::bilinear::sample<float, float, cor::bilinear::Border::Wrap, cor::bilinear::Border::Clamp,
                            cor::bilinear::Coords::Pixel, cor::bilinear::Sum::TopRightFirst>(
          view, x, y, fromMatrix, 3);
      ASSERT_TRUE(sameBits(fromGrid, fromMatrix, 3)) << x << ", " << y;
    }
  }
}

// Copies share one set of tables; grids built apart are told apart.
TEST(DirectionGrid, CopiesShareTheirTables) {
  const cor::DirectionGrid a(16, 9), b(16, 9);
  const cor::DirectionGrid c = a;
  EXPECT_EQ(c.identity(), a.identity());
  EXPECT_NE(b.identity(), a.identity());
  EXPECT_TRUE(cor::DirectionGrid().empty());
  EXPECT_EQ(cor::DirectionGrid().identity(), nullptr);
}

}  // namespace
