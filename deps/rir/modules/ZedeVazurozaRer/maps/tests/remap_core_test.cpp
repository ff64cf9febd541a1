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
