// The flow inversion against a literal reference (splat in raster order,
// searches pixel by pixel) on random flows, and small cases whose maps are
// worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>

#include "frame_interp/flow_inversion.h"

namespace {

bool ok(float v) { return v >= 0.0f; }

// Every step as written: one source pixel after another, each search walking
// pixel by pixel from the hole.
void referenceInvert(const cv::Mat& flow, double factor, cv::Mat& X, cv::Mat& Y) {
  const int R = flow.rows, C = flow.cols;
  X = cv::Mat(R, C, CV_32FC1, cv::Scalar(-1));
  Y = cv::Mat(R, C, CV_32FC1, cv::Scalar(-1));
  for (int o = 0; o < R; ++o) {
    for (int c = 0; c < C; ++c) {
      const cv::Vec2f f = flow.at<cv::Vec2f>(o, c);
      const float tx = c + static_cast<float>(f[0] * factor) + 0.5f;
      const float ty = o + static_cast<float>(f[1] * factor) + 0.5f;
      if (!(tx > -1.0f && ty > -1.0f)) continue;
      const int x = static_cast<int>(tx), y = static_cast<int>(ty);
      if (x < C && y < R) {
        X.at<float>(y, x) = static_cast<float>(c);
        Y.at<float>(y, x) = static_cast<float>(o);
      }
    }
  }
  for (int r = 0; r < R; ++r) {
    for (int c = 0; c < C; ++c) {
      if (ok(X.at<float>(r, c))) continue;
      int a = c, b = c, j = r, k = r;
      while (a > 0 && !ok(X.at<float>(r, a))) --a;
      while (b < C - 1 && !ok(X.at<float>(r, b))) ++b;
      while (j > 0 && !ok(X.at<float>(j, c))) --j;
      while (k < R - 1 && !ok(X.at<float>(k, c))) ++k;
      const bool rowPair = b != a, colPair = k != j;
      const float d = rowPair ? static_cast<float>(c - a) / static_cast<float>(b - a) : 0.0f;
      const float e = colPair ? static_cast<float>(r - j) / static_cast<float>(k - j) : 0.0f;
      for (int m = 0; m < 2; ++m) {
        cv::Mat& V = m == 0 ? X : Y;
        const float own = m == 0 ? static_cast<float>(c) : static_cast<float>(r);
        const float colEst = e * V.at<float>(k, c) + (1.0f - e) * V.at<float>(j, c);
        const float rowEst = d * V.at<float>(r, b) + (1.0f - d) * V.at<float>(r, a);
        float v = own;
        if (rowPair && colPair) {
          if (d + e > 0.0f) v = (colEst * d + rowEst * e) / (e + d);
        } else if (rowPair) {
          v = rowEst;
        } else if (colPair) {
          v = colEst;
        }
        V.at<float>(r, c) = v;
      }
    }
  }
}

bool sameBytes(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() &&
         std::memcmp(a.data, b.data, a.total() * a.elemSize()) == 0;
}

TEST(FlowInversion, MatchesLiteralReferenceOnRandomFlows) {
  struct Case {
    int rows, cols;
    float spread;  // flows uniform in ±spread: collisions and holes of every shape
    double factor;
  };
  const Case cases[] = {{1, 1, 3.0f, 1.0},     {1, 37, 4.0f, 0.5},      {29, 1, 4.0f, 1.0},
                        {2, 2, 1.5f, 1.0},     {40, 60, 6.0f, 1.0 / 3}, {97, 131, 12.0f, 1.0},
                        {64, 300, 40.0f, 0.75}};
  const int saved = cv::getNumThreads();
  cv::setNumThreads(8);
  cv::RNG rng(7);
  for (const Case& k : cases) {
    cv::Mat flow(k.rows, k.cols, CV_32FC2);
    rng.fill(flow, cv::RNG::UNIFORM, -k.spread, k.spread);
    // A band of outward motion leaves a wide hole in the middle.
    if (k.rows > 10) {
      for (int r = 0; r < k.rows; ++r)
        for (int c = 0; c < k.cols; ++c)
          flow.at<cv::Vec2f>(r, c)[0] += c < k.cols / 2 ? -k.spread : k.spread;
    }
    cv::Mat refX, refY, X, Y;
    referenceInvert(flow, k.factor, refX, refY);
    rir::FlowInverter inv;
    inv.invert(flow, k.factor, X, Y);
    EXPECT_TRUE(sameBytes(X, refX)) << k.rows << "x" << k.cols;
    EXPECT_TRUE(sameBytes(Y, refY)) << k.rows << "x" << k.cols;
    // The same object again (work images reused) gives the same maps.
    cv::Mat X2, Y2;
    inv.invert(flow, k.factor, X2, Y2);
    EXPECT_TRUE(sameBytes(X2, refX) && sameBytes(Y2, refY));
  }
  cv::setNumThreads(saved);
}

TEST(FlowInversion, SmallCasesByHand) {
  struct Case {
    const char* name;
    int rows, cols;
    std::vector<cv::Vec2f> flow;  // row by row
    std::vector<float> x, y;      // expected maps, row by row
  };
  const Case cases[] = {
      // Zero motion: the identity.
      {"still",
       2,
       3,
       {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
       {0, 1, 2, 0, 1, 2},
       {0, 0, 0, 1, 1, 1}},
      // One row: sources 2 and 3 move right by one (3 and 4 both land on 4,
      // the later wins); the hole at column 2 takes the row estimate alone,
      // halfway between columns 1 and 3.
      {"one row",
       1,
       5,
       {{0, 0}, {0, 0}, {1, 0}, {1, 0}, {0, 0}},
       {0, 1, 1.5f, 2, 4},
       {0, 0, 0, 0, 0}},
      // One column: the same downwards, the column estimate alone.
      {"one column",
       5,
       1,
       {{0, 0}, {0, 0}, {0, 1}, {0, 1}, {0, 0}},
       {0, 0, 0, 0, 0},
       {0, 1, 1.5f, 2, 4}},
      // A single pixel that moves out: its own position.
      {"single pixel", 1, 1, {{5, 0}}, {0}, {0}},
      // Everything moves right by one: column 0 is empty. The top-left hole
      // has both weights 0 and takes its own position; below it the row
      // weight is 0 and the formula keeps the border value −1.
      {"shift right",
       3,
       3,
       {{1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}},
       {0, 0, 1, -1, 0, 1, -1, 0, 1},
       {0, 0, 0, -1, 1, 1, -1, 2, 2}},
      // A hole inside: column estimate (rows 0 and 2, e = 0.5) and row
      // estimate (columns 0 and 2, d = 0.5) weighted equally.
      {"inner hole",
       3,
       3,
       {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {9, 9}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
       {0, 1, 2, 0, 1, 2, 0, 1, 2},
       {0, 0, 0, 1, 1, 1, 2, 2, 2}},
  };
  for (const Case& k : cases) {
    cv::Mat flow(k.rows, k.cols, CV_32FC2);
    for (int i = 0; i < k.rows * k.cols; ++i)
      flow.at<cv::Vec2f>(i / k.cols, i % k.cols) = k.flow[i];
    rir::FlowInverter inv;
    cv::Mat X, Y;
    inv.invert(flow, 1.0, X, Y);
    for (int i = 0; i < k.rows * k.cols; ++i) {
      EXPECT_FLOAT_EQ(X.at<float>(i / k.cols, i % k.cols), k.x[i]) << k.name << " pixel " << i;
      EXPECT_FLOAT_EQ(Y.at<float>(i / k.cols, i % k.cols), k.y[i]) << k.name << " pixel " << i;
    }
  }
}

}  // namespace
