// The generic remap row loop as the blenders instantiate it: one-channel 8-bit
// source, corners summed top-right first, a fill byte where there is no source.
#include "maps/remap_core.h"

#include <gtest/gtest.h>

#include "maps/row_bands.h"
#include "reference.h"

namespace {

using namespace cor;

TEST(RemapCore, FillPolicyAndTableSamplerMatchCvRemap) {
  std::mt19937 rng(3);
  cv::theRNG().state = 3;
  cv::Mat src(21, 34, CV_8UC1);
  cv::randu(src, 0, 256);
  cv::Mat map = test::gridMap(rng, 19, 23, 0, 33, 0, 20);
  map.at<cv::Vec2f>(4, 5) = {0, 0};
  map.at<cv::Vec2f>(7, 0) = {-0.0f, 0};
  cv::Mat srcF;
  src.convertTo(srcF, CV_32F);
  const cv::Mat ref = test::cvRemap(srcF, map, cv::BORDER_REPLICATE);  // truncated below
  cv::Mat dst(map.size(), CV_8UC1, cv::Scalar(1));
  constexpr auto S = bilinear::Sum::TopRightFirst;
  const remapcore::MapReader<S> reader(map, dst.rows, dst.cols);
  const auto view = bilinear::viewOf<uint8_t>(src, 1);
  const uint8_t fill = 77;
  const bool known = bilinear::dispatchSamplerMode<uint8_t, uint8_t, S>(0, [&](auto sampler) {
    runRowBands(RowBandWay::Pool, RowSplit::Ceiling, 6, dst.rows, [&](int first, int end) {
      remapcore::remapRows<decltype(sampler), S, 1>(view, dst, reader, first, end, 1, 1,
                                                    remapcore::FillPixel<uint8_t>{fill});
    });
  });
  ASSERT_TRUE(known);
  for (int i = 0; i < dst.rows; ++i)
    for (int j = 0; j < dst.cols; ++j) {
      const bool empty = map.at<cv::Vec2f>(i, j) == cv::Vec2f(0, 0);
      ASSERT_EQ(int(dst.at<uchar>(i, j)), empty ? fill : static_cast<int>(ref.at<float>(i, j)))
          << i << "," << j;
    }
  EXPECT_FALSE((bilinear::dispatchSamplerMode<uint8_t, uint8_t, S>(8, [](auto) {})));
}

}  // namespace

namespace {

// Three float channels sampled from 8-bit pixels and read back at once, as
// the blenders' per-pixel kernels do: every channel is the scalar formula's.
__attribute__((noinline)) float sampledSum(const cor::bilinear::ImageView<uint8_t>& view, float x, float y,
                                           float out[3]) {
  using namespace cor::bilinear;
  float px[3];
  sample<uint8_t, float, Border::Clamp, Border::Clamp, Coords::Pixel, Sum::TopLeftFirst>(view, x, y, px, 3);
  out[0] = px[0];
  out[1] = px[1];
  out[2] = px[2];
  return px[0] + px[1] + px[2];
}

TEST(BilinearCore, ThreeFloatChannelsFromBytesAreTheScalarFormulas) {
  using namespace cor::bilinear;
  cv::Mat image(9, 11, CV_8UC3);
  std::mt19937 rng(7);
  for (int i = 0; i < image.rows; ++i)
    for (int j = 0; j < image.cols; ++j)
      for (int k = 0; k < 3; ++k) image.at<cv::Vec3b>(i, j)[k] = uint8_t(rng() % 256);
  const ImageView<uint8_t> view = viewOf<uint8_t>(image);
  for (float y = 0.25f; y < 7.5f; y += 1.3f)
    for (float x = 0.4f; x < 9.5f; x += 1.7f) {
      float got[3];
      const float sum = sampledSum(view, x, y, got);
      const Corners<uint8_t> c = locate<Border::Clamp, Border::Clamp, Coords::Pixel>(view, x, y);
      float expectSum = 0;
      for (int k = 0; k < 3; ++k) {
        const float expect = combine<Sum::TopLeftFirst>(c.tl[k], c.tr[k], c.bl[k], c.br[k], c.w);
        EXPECT_FLOAT_EQ(got[k], expect) << "channel " << k << " at " << x << ", " << y;
        expectSum += expect;
      }
      EXPECT_NEAR(sum, expectSum, 1e-3f) << x << ", " << y;
    }
}

}  // namespace
