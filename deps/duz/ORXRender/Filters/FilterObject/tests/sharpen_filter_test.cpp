// The neighbourhood filters against OpenCV: filter2D with the kernels the
// sharpness values make, and the Sobel magnitude of the filters' own grey
// image.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "Filters/FilterObject/SharpenFilters.h"
#include "Source/tests/log_lines.h"
#include "filter_test_kit.h"

namespace orxrender_test {
namespace {

using namespace orxrender;

constexpr int kW = 64;
constexpr int kH = 48;

// filter2D of the RGB channels (replicated border), the alpha kept.
cv::Mat filtered(const cv::Mat& rgba, const cv::Mat& kernel) {
  cv::Mat out;
  // Depth -1 keeps 8 bits, so results saturate like the render target. The replicated border
  // corresponds to clamp-to-edge sampling.
  cv::filter2D(rgba, out, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
  std::vector<cv::Mat> in, res;
  cv::split(rgba, in);
  cv::split(out, res);
  // filter2D has also filtered the alpha channel, so the original is put back before merging.
  res[3] = in[3];
  cv::merge(res, out);
  return out;
}

// All kernels built here are symmetric, so it makes no difference that filter2D correlates instead
// of convolving.
cv::Mat kernelOf(double centre, double side, double corner) {
  return (cv::Mat_<double>(3, 3) << corner, side, corner, side, centre, side, corner, side, corner);
}

using SharpenFilterTest = FilterTest;

TEST_F(SharpenFilterTest, SharpnessEqualsItsThreeByThreeKernel) {
  const cv::Mat input = RampAndNoise(kW, kH, 21);
  for (float sharpness : {0.0f, 5.0f / 18.0f, 0.5f, 2.0f}) {
    SCOPED_TRACE(sharpness);
    SharpnessFilter filter;
    filter.SetSharpness(sharpness);
    const cv::Mat gpu = RunFilter(filter, input);
    // The filter scales the sharpness by 0.2: 0.5 gives s = 0.1, a centre of 1.8 and eight
    // neighbours of -0.1. The sum is 1, so flat areas keep their level.
    const double s = 0.2 * sharpness;
    const cv::Mat expected = filtered(input, kernelOf(1 + 8 * s, -s, -s));
    // At zero the kernel is the identity, so the picture must match exactly rather than within a
    // level.
    if (sharpness == 0.0f) {
      EXPECT_EQ(MaxLevelDifference(gpu, input, true), 0.0);
    } else {
      EXPECT_LE(MaxLevelDifference(gpu, expected, true), 1.0);
    }
    // The first parameter holds the scaled value, not the sharpness that was set.
    EXPECT_FLOAT_EQ(filter.Params()[0], float(s));
  }
}

TEST_F(SharpenFilterTest, SharpnessStepsFollowTheInputSize) {
  SharpnessFilter filter;
  filter.SetAppContext(ctx);
  // This texture is never drawn; it only supplies a size that differs in width and height, so
  // swapped steps would be noticed.
  const Oryol::Id big = gfx->CreateResource(
      Oryol::TextureSetup::Empty2D(1920, 1080, 1, Oryol::PixelFormat::RGBA8, Oryol::Usage::Dynamic));
  ASSERT_TRUE(big.IsValid());
  filter.SetInputTexture(big);
  EXPECT_FLOAT_EQ(filter.Params()[1], 1.0f / 1920.0f);
  EXPECT_FLOAT_EQ(filter.Params()[2], 1.0f / 1080.0f);
  filter.SetInputTexture(Oryol::Id::InvalidId());
  EXPECT_FLOAT_EQ(filter.Params()[1], 1.0f / 1920.0f) << "an invalid input keeps the step";
  // A zero width is treated as 1, giving a step of 1.0 instead of a division by zero.
  filter.SetImageSize(0.0f, 540.0f);
  EXPECT_FLOAT_EQ(filter.Params()[1], 1.0f);
  EXPECT_FLOAT_EQ(filter.Params()[2], 1.0f / 540.0f);
}

TEST_F(SharpenFilterTest, SharpenEqualsItsFourNeighbourKernel) {
  const cv::Mat input = RampAndNoise(kW, kH, 22);
  for (float sharpness : {0.0f, 0.3f, 1.0f, 2.0f}) {
    SCOPED_TRACE(sharpness);
    SharpenFilter filter;
    // The setter is skipped for 1.0, so that round checks the filter's default value.
    if (sharpness != 1.0f) filter.SetSharpness(sharpness);
    EXPECT_FLOAT_EQ(filter.GetSharpness(), sharpness);
    const cv::Mat gpu = RunFilter(filter, input);
    if (sharpness == 0.0f) {
      EXPECT_EQ(MaxLevelDifference(gpu, input, true), 0.0);
    } else {
      // Corners take no part: sharpness 2 makes a centre of 9 and four sides of -2, again with sum
      // 1.
      EXPECT_LE(MaxLevelDifference(gpu, filtered(input, kernelOf(1 + 4 * sharpness, -sharpness, 0)), true), 1.0);
    }
    // RunFilter never sets a size itself, so these steps must have come from the input texture.
    EXPECT_FLOAT_EQ(filter.Params()[0], 1.0f / kW);
    EXPECT_FLOAT_EQ(filter.Params()[1], 1.0f / kH);
  }
}

// Runs filters that draw in two passes, which RunFilter cannot do with its single target.
class SobelTest : public FilterTest {
 protected:
  // Renders into an intermediate and an output target; returns the grey
  // image (red channel, 0..1) and the output.
  void run(SobelFilterBase& filter, const cv::Mat& input, cv::Mat& grey, cv::Mat& out) {
    const Target mid = MakeTarget(input.cols, input.rows);
    const Target last = MakeTarget(input.cols, input.rows);
    Oryol::PooledPass midPass = PassOf(mid), lastPass = PassOf(last);
    filter.SetAppContext(ctx);
    filter.UpdateTextures({MakeTexture(input)}, {});
    // The order of the passes is fixed: the grey image goes into the first, the result into the
    // second.
    filter.Render({0, 0, float(input.cols), float(input.rows)}, {&midPass, &lastPass});
    std::vector<cv::Mat> channels;
    cv::split(ReadTarget(gfx, mid), channels);
    // The reference starts from the grey image as read back, so its 8-bit rounding is in both
    // sides and the conversion to grey is not tested here.
    channels[0].convertTo(grey, CV_64F, 1.0 / 255.0);
    out = ReadTarget(gfx, last);
  }
};

// k x |Sobel| of the grey image, clamped, as 8-bit RGB with alpha 1.
cv::Mat sobelMagnitude(const cv::Mat& grey, double k, bool sketch) {
  cv::Mat dx, dy, mag;
  // The 3 x 3 kernel is not normalised: a sharp vertical edge from 0 to 1 gives dx = 4, which the
  // clamp below cuts to 1.
  cv::Sobel(grey, dx, CV_64F, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
  cv::Sobel(grey, dy, CV_64F, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
  cv::magnitude(dx, dy, mag);
  mag *= k;
  cv::Mat out(grey.size(), CV_8UC4);
  for (int y = 0; y < grey.rows; y++) {
    for (int x = 0; x < grey.cols; x++) {
      double e = std::min(1.0, std::max(0.0, mag.at<double>(y, x)));
      // Inverted after the clamp, so flat areas become white and strong edges black.
      if (sketch) e = 1.0 - e;
      const uint8_t v = cv::saturate_cast<uint8_t>(std::lround(e * 255.0));
      out.at<cv::Vec4b>(y, x) = cv::Vec4b(v, v, v, 255);
    }
  }
  return out;
}

TEST_F(SobelTest, EdgesAndSketchAreTheSobelMagnitudeOfTheirGreyImage) {
  // The large amplitude gives steep slopes, so the magnitudes are well above the tolerance of two
  // levels.
  const cv::Mat input = SmoothImage(kW, kH, 41, 0.9);
  SobelEdgeFilter edge;
  SketchFilter sketch;
  struct Case {
    SobelFilterBase* filter;
    bool sketch;
  };
  for (const Case& c : {Case{&edge, false}, Case{&sketch, true}}) {
    SCOPED_TRACE(c.filter->GetName());
    EXPECT_EQ(c.filter->GetRenderTargetCount(), 2);
    cv::Mat grey, out;
    run(*c.filter, input, grey, out);
    // The reference has alpha 255 everywhere, so the filters' output must be opaque as well.
    EXPECT_LE(MaxLevelDifference(out, sobelMagnitude(grey, 1.0, c.sketch), true), 2.0);
  }
}

TEST_F(SobelTest, UniformGreyGivesWhiteSketchAndBlackEdges) {
  // Every difference is zero, at the border too because the edge is repeated, so both results are
  // exact and need no tolerance.
  const cv::Mat input = Constant(kW, kH, cv::Vec4b(120, 120, 120, 255));
  SobelEdgeFilter edge;
  SketchFilter sketch;
  cv::Mat grey, out;
  run(edge, input, grey, out);
  EXPECT_EQ(MaxLevelDifference(out, Constant(kW, kH, cv::Vec4b(0, 0, 0, 255)), true), 0.0);
  run(sketch, input, grey, out);
  EXPECT_EQ(MaxLevelDifference(out, Constant(kW, kH, cv::Vec4b(255, 255, 255, 255)), true), 0.0);
}

TEST_F(SobelTest, AnEmptyPassListLogsAndDrawsNothing) {
  SobelEdgeFilter filter;
  filter.SetAppContext(ctx);
  filter.SetInputTexture(MakeTexture(Constant(8, 8, cv::Vec4b(1, 2, 3, 255))));
  // A list without entries and a list whose first entry is null must be handled alike.
  for (const std::vector<Oryol::PooledPass*>& passes :
       {std::vector<Oryol::PooledPass*>{}, std::vector<Oryol::PooledPass*>{nullptr}}) {
    // A new log per round keeps the line of the first case out of the count for the second.
    LogLines log;
    filter.Render({0, 0, 8, 8}, passes);
    const std::vector<std::string> lines = log.Take();
    // Stops here on a wrong count, since the next check reads the first line.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "E SobelEdgeFilter: no pass for the grey image, nothing drawn");
  }
}

}  // namespace
}  // namespace orxrender_test
