#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "maps/byte_remap.h"
#include "maps/map_apply.h"
#include "reference.h"

namespace {

using cor::test::gridMap;

struct Images {
  cv::Mat src;
  cv::Mat map;
};

Images make(int C, int Ws, int Hs, int Wd, int Hd, float x0, float x1, float y0, float y1,
            unsigned seed) {
  std::mt19937 rng(seed);
  cv::theRNG().state = seed;
  Images im;
  im.src.create(Hs, Ws, CV_8UC(C));
  cv::randu(im.src, 0, 256);
  im.map = gridMap(rng, Hd, Wd, x0, x1, y0, y1);
  return im;
}

class ByteRemapTest : public ::testing::TestWithParam<int> {};

TEST_P(ByteRemapTest, RemapBytesEqualsCvRemapWithWrap) {
  const int C = GetParam();
  const int Ws = 37, Hs = 23, Wd = 29, Hd = 13;
  const Images im = make(C, Ws, Hs, Wd, Hd, -Ws, 2.0f * Ws, -Hs, 2.0f * Hs, 11 + C);
  std::unique_ptr<uint8_t[]> out(
      cor::remapBytesNew(im.src.data, im.map.ptr<float>(), Ws, Hs, Wd, Hd, C, 0));
  const cv::Mat ref = cor::test::cvRemap(im.src, im.map, cv::BORDER_WRAP);
  ASSERT_EQ(0, std::memcmp(out.get(), ref.data, ref.total() * C));
}

TEST_P(ByteRemapTest, RemapBilinearEqualsCvRemapWithReplicate) {
  const int C = GetParam();
  const int Ws = 41, Hs = 19, Wd = 301, Hd = 37;  // more than one tile
  // Up to and past the last column and row: those read the last column (row).
  const Images im = make(C, Ws, Hs, Wd, Hd, 0, Ws + 2.0f, 0, Hs + 1.0f, 21 + C);
  std::unique_ptr<uint8_t[]> out(
      cor::createRemapped(im.src.data, im.map.ptr<float>(), Ws, Hs, Wd, Hd, C));
  const cv::Mat ref = cor::test::cvRemap(im.src, im.map, cv::BORDER_REPLICATE);
  ASSERT_EQ(0, std::memcmp(out.get(), ref.data, ref.total() * C));
}

INSTANTIATE_TEST_SUITE_P(Channels, ByteRemapTest, ::testing::Values(1, 2, 3, 4));

TEST(RemapBilinear, NormalisedMapsNegativeAndNonFiniteEntries) {
  const int Ws = 8, Hs = 4, C = 3;
  auto src = std::make_unique<uint8_t[]>(Ws * Hs * C);  // exact size, for ASan
  for (int i = 0; i < Ws * Hs * C; ++i) src[i] = static_cast<uint8_t>(i * 7 + 1);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // normalised: x = Ws·u, y = Hs·v.
  const float map[] = {0,   0,    0.25f, 0.5f, -0.1f, 0.5f, 0.5f, -1e-9f,
                       nan, 0.5f, 1.0f,  1.0f, inf,   inf,  0.5f, nan};
  const int Wd = 8, Hd = 1;
  uint8_t out[Wd * C];
  cor::remapBilinear(src.get(), out, map, Ws, Hs, Wd, Hd, C, 1);
  auto px = [&](int x, int y, int k) { return src[(y * Ws + x) * C + k]; };
  for (int k = 0; k < C; ++k) {
    EXPECT_EQ(out[0 * C + k], px(0, 0, k));  // (0, 0) is the first pixel here
    EXPECT_EQ(out[1 * C + k], px(2, 2, k));
    EXPECT_EQ(out[2 * C + k], 0);  // negative
    EXPECT_EQ(out[3 * C + k], 0);
    EXPECT_EQ(out[4 * C + k], 0);                      // NaN
    EXPECT_EQ(out[5 * C + k], px(Ws - 1, Hs - 1, k));  // past the last pixel
    EXPECT_EQ(out[6 * C + k], px(Ws - 1, Hs - 1, k));
    EXPECT_EQ(out[7 * C + k], 0);
  }
  // Four neighbours of 255 give 255.
  const uint8_t white[] = {255, 255, 255, 255};
  const float mid[] = {0.5f, 0.5f};
  uint8_t w = 0;
  cor::remapBilinear(white, &w, mid, 2, 2, 1, 1, 1, 0);
  EXPECT_EQ(w, 255);
}

TEST(RemapBytes, NormalisedCornerAndRounding) {
  // One row: values 254 and 255; x = 0.5 gives 254.5, stored as 255.
  const uint8_t src[] = {254, 255, 0, 9};
  const float map[] = {0.5f, 0.0f, 1.0f, 1.0f, -1.0f, 0.0f};
  uint8_t out[3] = {};
  cor::remapBytes(src, out, map, 2, 2, 3, 1, 1, 0);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[1], 9);    // pixel (1, 1)
  EXPECT_EQ(out[2], 255);  // x = −1 wraps to the last column
  const float norm[] = {1.0f, 1.0f};
  cor::remapBytes(src, out, norm, 2, 2, 1, 1, 1, 1);
  EXPECT_EQ(out[0], 9);
}

TEST(RemapBytesLimited, StepsThroughTheSourceByItsOwnChannelCount) {
  const int Ws = 6, Hs = 5, Wd = 7, Hd = 9;
  const Images im = make(4, Ws, Hs, Wd, Hd, -3, 9, -2, 7, 31);
  const cv::Mat ref = cor::test::cvRemap(im.src, im.map, cv::BORDER_WRAP);
  // More source channels than output channels: two of four, packed.
  std::unique_ptr<uint8_t[]> two(
      cor::remapBytesLimitedNew(im.src.data, im.map.ptr<float>(), Ws, Hs, Wd, Hd, 4, 2, 0));
  // Fewer: all three of a three-channel source into four-channel room, packed by three.
  cv::Mat src3;
  cv::cvtColor(im.src, src3, cv::COLOR_BGRA2BGR);
  const cv::Mat ref3 = cor::test::cvRemap(src3, im.map, cv::BORDER_WRAP);
  std::unique_ptr<uint8_t[]> three(
      cor::remapBytesLimitedNew(src3.data, im.map.ptr<float>(), Ws, Hs, Wd, Hd, 3, 4, 0));
  for (int i = 0; i < Wd * Hd; ++i) {
    for (int k = 0; k < 2; ++k) ASSERT_EQ(two[i * 2 + k], ref.data[i * 4 + k]) << i;
    for (int k = 0; k < 3; ++k) ASSERT_EQ(three[i * 3 + k], ref3.data[i * 3 + k]) << i;
  }
  for (int i = Wd * Hd * 3; i < Wd * Hd * 4; ++i) ASSERT_EQ(three[i], 0);
}

TEST(RemapResampled, TruncatesTheWrappedSample) {
  const int Ws = 9, Hs = 7, Wd = 11, Hd = 5;
  const Images im = make(3, Ws, Hs, Wd, Hd, -4, 12, -3, 9, 41);
  cv::Mat srcF;
  im.src.convertTo(srcF, CV_32F);
  const cv::Mat ref = cor::test::cvRemap(srcF, im.map, cv::BORDER_WRAP);
  std::unique_ptr<uint8_t[]> out(
      cor::createRemappedResampled(im.src.data, im.map.ptr<float>(), Ws, Hs, Wd, Hd, 3, 2, 0));
  for (int i = 0; i < Wd * Hd; ++i)
    for (int k = 0; k < 2; ++k)
      ASSERT_EQ(out[i * 2 + k], static_cast<int>(ref.ptr<float>()[i * 3 + k])) << i;
}

TEST(MapMask, MarksEntriesWithoutNegativeCoordinates) {
  const float map[] = {0, 0, -0.5f, 1, 2, -1e-6f, 3, 4, -0.0f, 0};
  std::unique_ptr<uint8_t[]> mask(cor::createMapMask(map, 5, 1));
  const uint8_t expected[] = {1, 0, 0, 1, 1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(mask[i], expected[i]) << i;
}

}  // namespace
