// The seamless blender's samplers against closed-form values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SeamlessBlender/seamless_samplers.h"

namespace {

using cor::kSeamlessSamplerTable;

// A 4 × 5 ramp: value = 10·col + row.
cv::Mat ramp8() {
  cv::Mat m(4, 5, CV_8UC1);
  for (int r = 0; r < m.rows; ++r)
    for (int c = 0; c < m.cols; ++c) m.at<uint8_t>(r, c) = static_cast<uint8_t>(10 * c + r);
  return m;
}

int sample8(int entry, const cv::Mat& m, float x, float y) {
  uint8_t out = 0;
  kSeamlessSamplerTable[entry](m, {x, y}, &out, 1);
  return out;
}

TEST(SeamlessSamplers, EightBitCasesOfTheTable) {
  const cv::Mat m = ramp8();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    int entry;
    float x, y;
    int expected;
  } cases[] = {
      {"last column clamped", 0, 4.0f, 1.0f, 41},
      {"negative clamped", 0, -3.0f, -2.0f, 0},
      {"beyond the last column", 0, 9.0f, 0.0f, 40},
      {"NaN clamps to the last column", 0, nan, 0.0f, 40},
      {"NaN row clamps to the last row", 0, 1.0f, nan, 13},
      {"wrap x at C - 0.25", 2, 4.75f, 0.0f, 10},  // checked below
      {"wrap y at R - 0.25", 1, 0.0f, 3.75f, 0},   // 0.25·3 + 0.75·0 = 0.75, truncated
      {"normalised 1 clamps (by size)", 4, 1.0f, 1.0f, 43},
      {"normalised wrap x at 1 is the last column", 6, 1.0f, 0.0f, 40},
      {"normalised wrap both at 0.5", 7, 0.5f, 0.5f, 21},
      {"halfway between 10 and 11 truncates", 0, 1.0f, 0.5f, 10},
  };
  for (const auto& k : cases) {
    if (k.entry == 2) {
      // x = 4.75: column 4 (40) with weight 0.25, column 0 (0) with 0.75.
      EXPECT_EQ(sample8(2, m, 4.75f, 0.0f), 10) << k.what;
      EXPECT_EQ(sample8(2, m, -0.25f, 0.0f), sample8(2, m, 4.75f, 0.0f)) << k.what;
      continue;
    }
    EXPECT_EQ(sample8(k.entry, m, k.x, k.y), k.expected) << k.what;
  }
}

TEST(SeamlessSamplers, WrapAcrossTheLastCell) {
  // x = C − 0.25 lies a quarter cell before the wrap: column C − 1 weighs
  // 0.25, column 0 weighs 0.75 (x − x0 = 0.75 toward the next column).
  cv::Mat f(1, 4, CV_32FC1);
  f.at<float>(0, 0) = 100.f;
  f.at<float>(0, 1) = 0.f;
  f.at<float>(0, 2) = 0.f;
  f.at<float>(0, 3) = 20.f;
  cv::Mat two(1, 4, CV_32FC2);
  for (int c = 0; c < 4; ++c) two.at<cv::Vec2f>(0, c) = {f.at<float>(0, c), 1.f};
  float out[2];
  cor::bilinearSampleWrapX(two, {3.75f, 0.f}, out, 2);
  EXPECT_FLOAT_EQ(out[0], 0.25f * 20.f + 0.75f * 100.f);
  EXPECT_FLOAT_EQ(out[1], 1.f);
  float back[2];
  cor::bilinearSampleWrapX(two, {-0.25f, 0.f}, back, 2);
  EXPECT_EQ(back[0], out[0]);
  // A coordinate that rounds to the size or is not a number stays inside.
  for (float x : {-4.0f, -1e-9f, std::numeric_limits<float>::quiet_NaN(),
                  std::numeric_limits<float>::infinity()}) {
    cor::bilinearSampleWrapX(two, {x, 0.f}, back, 2);
    EXPECT_TRUE(std::isfinite(back[0])) << x;
  }
  // The one-float clamped sampler at the last column.
  cor::bilinearSampleF32Clamped(f, {3.f, 0.f}, out, 1);
  EXPECT_EQ(out[0], 20.f);
}

TEST(SeamlessSamplers, ValidSamplerIsPoisonedByAnEntryWithoutSource) {
  cv::Mat map(3, 3, CV_32FC2, cv::Scalar(5.f, 7.f));
  float out[2];
  cor::bilinearSampleValidClamped(map, {1.f, 1.f}, out, 2);
  EXPECT_FLOAT_EQ(out[0], 5.f);
  EXPECT_FLOAT_EQ(out[1], 7.f);
  map.at<cv::Vec2f>(1, 2) = {0.f, 0.f};
  // The point lies on (1, 1) with weight 1, but its right neighbour has no
  // source: every output is 0.
  cor::bilinearSampleValidClamped(map, {1.f, 1.f}, out, 2);
  EXPECT_EQ(out[0], 0.f);
  EXPECT_EQ(out[1], 0.f);
  // A NaN neighbour does not count as below the threshold.
  map.at<cv::Vec2f>(1, 2) = {std::numeric_limits<float>::quiet_NaN(), 1.f};
  cor::bilinearSampleValidClamped(map, {1.f, 1.f}, out, 2);
  EXPECT_FLOAT_EQ(out[1], 7.f);  // interpolated, not zeroed
}

TEST(SeamlessSamplers, EightBitSamplersReadOneBytePerNeighbour) {
  // A three-channel image: the 8-bit sampler reads consecutive bytes, as
  // callers of single-channel images expect.
  cv::Mat m(1, 4, CV_8UC3, cv::Scalar(1, 2, 3));
  uint8_t out = 0;
  cor::bilinearSampleU8Clamped(m, {1.f, 0.f}, &out, 1);
  EXPECT_EQ(out, 2);
}

}  // namespace
