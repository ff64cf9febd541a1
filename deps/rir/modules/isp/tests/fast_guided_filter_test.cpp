// The fast guided filter against cv::ximgproc::guidedFilter (full
// resolution, same r and eps), its working scales and its refusals.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc.hpp>
#include <tbb/global_control.h>

#include "isp/guided_filter.h"

namespace {

// Noise drawn at one eighth of the size and enlarged with cubic interpolation gives blobs about 8
// pixels wide, so the filter has edges and flat parts to work on. The same seed gives the same
// picture. Both sides must be at least 8, or the small image is empty and the resize throws.
cv::Mat Texture(cv::Size size, int seed, int type) {
  cv::Mat noise(size.height / 8, size.width / 8, type), big;
  cv::RNG rng(seed);
  rng.fill(noise, cv::RNG::UNIFORM, 0, CV_MAT_DEPTH(type) == CV_32F ? 1.0 : 256.0);
  cv::resize(noise, big, size, 0, 0, cv::INTER_CUBIC);
  return big;
}

// Both crops go to double first because cv::norm needs equal types, and callers compare a float
// result with an 8-bit one. A margin of 0 compares the whole image.
double MaxInside(const cv::Mat& a, const cv::Mat& b, int margin) {
  const cv::Rect inner(margin, margin, a.cols - 2 * margin, a.rows - 2 * margin);
  cv::Mat fa, fb;
  a(inner).convertTo(fa, CV_64F);
  b(inner).convertTo(fb, CV_64F);
  return cv::norm(fa, fb, cv::NORM_INF);
}

TEST(FastGuidedFilter, NoSubsamplingEqualsOpenCV) {
  // Float 0..1 image, self-guided and guided by another image: OpenCV's
  // border repeats the edge, so compare 2r + 1 pixels in.
  const cv::Mat img = Texture({240, 160}, 1, CV_32FC1), other = Texture({240, 160}, 2, CV_32FC1);
  // The filter averages twice over windows of radius r, so a border pixel reaches 2r = 12 pixels
  // inwards. The margin of 13 leaves 214 x 134 pixels that the border handling cannot touch.
  const int r = 6;
  const double eps = 0.01;
  cv::Mat ours, theirs;
  ASSERT_EQ(rir::isp::GuidedFilter(img, img, ours, r, eps, 1, 0).code, 0);
  cv::ximgproc::guidedFilter(img, img, theirs, r, eps, CV_32F);
  EXPECT_LT(MaxInside(ours, theirs, 2 * r + 1), 1e-4);
  ASSERT_EQ(rir::isp::GuidedFilter(img, other, ours, r, eps, 1, 0).code, 0);
  cv::ximgproc::guidedFilter(img, other, theirs, r, eps, CV_32F);
  EXPECT_LT(MaxInside(ours, theirs, 2 * r + 1), 1e-4);
}

TEST(FastGuidedFilter, SubsamplingKeepsCloseToFullResolution) {
  const cv::Mat img = Texture({600, 400}, 3, CV_8UC1);
  const int r = 40;
  const double eps = 0.05;
  cv::Mat scaled, theirs, t8;
  // OpenCV applies eps in the units of its input, so the 8-bit image is scaled to 0..1 here and
  // the result is scaled back by 255 for the comparison.
  img.convertTo(scaled, CV_32F, 1.0 / 255);
  cv::ximgproc::guidedFilter(scaled, scaled, theirs, r, eps, CV_32F);
  theirs.convertTo(t8, CV_8U, 255.0);
  for (int s : {4, 5}) {
    cv::Mat ours;
    ASSERT_EQ(rir::isp::GuidedFilter(img, img, ours, r, eps, s, 0).code, 0);
    const cv::Rect inner(2 * r + 1, 2 * r + 1, img.cols - 4 * r - 2, img.rows - 4 * r - 2);
    // 35 dB on 8-bit data is a root mean square error of about 4.5 levels, the price allowed for
    // computing the model on a reduced image.
    EXPECT_GT(cv::PSNR(ours(inner), t8(inner)), 35.0) << s;
  }
}

TEST(FastGuidedFilter, WorkingScalesAndWindow) {
  // eps' = eps · 255² = 3251.25 for eps 0.05: a flat patch plus a weak step
  // of 10 levels (variance 25 ≪ eps') is smoothed almost flat, a step of
  // 200 levels (variance 10000 ≫ eps') is kept.
  cv::Mat weak(200, 200, CV_8UC1, cv::Scalar(100)), strong(200, 200, CV_8UC1, cv::Scalar(20));
  weak(cv::Rect(100, 0, 100, 200)) = 110;
  strong(cv::Rect(100, 0, 100, 200)) = 220;
  cv::Mat out;
  ASSERT_EQ(rir::isp::GuidedFilter(weak, weak, out, 20, 0.05, 5, 0).code, 0);
  // The slope kept at the step is variance / (variance + eps') = 25 / 3276.25, about 0.0076. Of
  // the 10 levels less than 0.1 remains, and the extra 2 covers rounding.
  const double a = 25.0 / (25.0 + 3251.25);
  EXPECT_LT(std::abs(out.at<uint8_t>(100, 99) - out.at<uint8_t>(100, 100)), 10 * a + 2);
  ASSERT_EQ(rir::isp::GuidedFilter(strong, strong, out, 20, 0.05, 5, 0).code, 0);
  // Columns 80 and 120 lie one radius to either side of the step at 100. Bytes are promoted to
  // int, so the difference cannot wrap.
  EXPECT_GT(out.at<uint8_t>(100, 120) - out.at<uint8_t>(100, 80), 180);

  // The float path: 0..1 in and out, the same as the 8-bit image / 255.
  cv::Mat f, fo, o8;
  const cv::Mat img = Texture({320, 240}, 4, CV_8UC1);
  img.convertTo(f, CV_32F, 1.0 / 255);
  ASSERT_EQ(rir::isp::GuidedFilter(f, f, fo, 8, 0.0005, 4, 65535).code, 0);
  ASSERT_EQ(rir::isp::GuidedFilter(img, img, o8, 8, 0.0005, 4, 65535).code, 0);
  ASSERT_EQ(fo.type(), CV_32FC1);
  cv::Mat f255;
  fo.convertTo(f255, CV_32F, 255.0);
  // The 8-bit path rounds the offsets and the result: at most 1.5 apart.
  EXPECT_LT(MaxInside(f255, o8, 0), 1.5);

  // 16 bits with maximum 4095: the same as the 8-bit image times 4095/255.
  cv::Mat w16, o16, e16;
  img.convertTo(w16, CV_16U, 4095.0 / 255);
  cv::Mat back;
  // Going to 12 bits and back loses nothing: 100 becomes 1605.9, stored as 1606, which returns as
  // 100.007 and rounds to 100.
  w16.convertTo(back, CV_8U, 255.0 / 4095);
  ASSERT_EQ(rir::isp::GuidedFilter(back, back, o8, 8, 0.0005, 4, 0).code, 0);
  ASSERT_EQ(rir::isp::GuidedFilter(w16, w16, o16, 8, 0.0005, 4, 4095).code, 0);
  ASSERT_EQ(o16.type(), CV_16UC1);
  o8.convertTo(e16, CV_16U, 4095.0 / 255);
  // The tolerance is the same 1.5 levels of 8 bits, about 24 levels at this scale.
  EXPECT_LT(MaxInside(o16, e16, 0), 4095.0 / 255 * 1.5);

  // In place, and three channels with their own models.
  cv::Mat inplace = img.clone();
  ASSERT_EQ(rir::isp::GuidedFilter(inplace, inplace, inplace, 8, 0.0005, 4, 0).code, 0);
  cv::Mat ref;
  ASSERT_EQ(rir::isp::GuidedFilter(img, img, ref, 8, 0.0005, 4, 0).code, 0);
  EXPECT_EQ(cv::norm(inplace, ref, cv::NORM_INF), 0.0);
  cv::Mat colour, co;
  cv::merge(std::vector<cv::Mat>{img, 255 - img, img / 2}, colour);
  // A deep copy gives the guide its own buffer with equal pixels. Plane 1 must then match a
  // one-channel run on 255 - img exactly, which fails if channels leak into each other.
  const cv::Mat guide = colour.clone();
  ASSERT_EQ(rir::isp::GuidedFilter(guide, colour, co, 8, 0.0005, 4, 0).code, 0);
  std::vector<cv::Mat> planes;
  cv::split(co, planes);
  cv::Mat one;
  ASSERT_EQ(rir::isp::GuidedFilter(255 - img, 255 - img, one, 8, 0.0005, 4, 0).code, 0);
  EXPECT_EQ(cv::norm(planes[1], one, cv::NORM_INF), 0.0);
}

TEST(FastGuidedFilter, Refusals) {
  const cv::Mat g8(40, 40, CV_8UC1, cv::Scalar(5)), g16(40, 40, CV_16UC1), g8c3(40, 40, CV_8UC3),
      small(30, 40, CV_8UC1), s8(40, 40, CV_8SC1);
  const cv::UMat u(40, 40, CV_8UC1);
  // The guide wraps a pointer and the input is a reference, so the images must outlive the table.
  // The temporary s8.clone() lives as long as cases because brace initialization extends it.
  struct Case {
    cv::_InputArray guide;
    const cv::Mat& input;
    int s, code;
  };
  cv::Mat other8(40, 40, CV_8UC1, cv::Scalar(1));
  const Case cases[] = {
      {cv::_InputArray(u), g8, 1, -2},     {cv::_InputArray(g8), g16, 1, -10}, {cv::_InputArray(g8), small, 1, -10},
      {cv::_InputArray(s8), s8.clone(), 1, -3}, {cv::_InputArray(g8c3), other8, 1, -2},
      {cv::_InputArray(g8), g8c3, 1, -3}, {cv::_InputArray(g8), other8, 0, -10},
      {cv::_InputArray(g8), other8, 41, -10},
  };
  for (const Case& c : cases) {
    // The output already has the input's shape and is filled with 9, so a refusal that reallocates
    // shows in the pointer and one that writes shows in the values.
    cv::Mat out(40, 40, c.input.type(), cv::Scalar::all(9));
    const uchar* data = out.data;
    EXPECT_EQ(rir::isp::GuidedFilter(c.guide, c.input, out, 4, 0.05, c.s, 255).code, c.code);
    EXPECT_EQ(out.data, data);
    EXPECT_EQ(cv::norm(out, cv::Mat(40, 40, c.input.type(), cv::Scalar::all(9)), cv::NORM_INF), 0.0);
  }
  cv::Mat out;
  EXPECT_EQ(rir::isp::guided::GuidedFilterColor(g8c3, other8, out, 4, 0.05, 2).code, -2);
  EXPECT_TRUE(out.empty());
}

TEST(FastGuidedFilter, SameResultOnOneAndManyThreads) {
  const cv::Mat img = Texture({640, 480}, 6, CV_16UC3);
  cv::Mat one, many;
  {
    // The limit holds while this object lives. Without the separate scopes both limits would be
    // active together and the smaller one, 1, would govern the second run too.
    tbb::global_control c(tbb::global_control::max_allowed_parallelism, 1);
    ASSERT_EQ(rir::isp::GuidedFilter(img, img, one, 16, 0.01, 2, 65535).code, 0);
  }
  {
    tbb::global_control c(tbb::global_control::max_allowed_parallelism, 15);
    ASSERT_EQ(rir::isp::GuidedFilter(img, img, many, 16, 0.01, 2, 65535).code, 0);
  }
  // An exact match is required, so the sums must not depend on how the rows are shared among
  // threads.
  EXPECT_EQ(cv::norm(one, many, cv::NORM_INF), 0.0);
}

}  // namespace
