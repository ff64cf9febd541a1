// The transition filter: mask mode against mix(in, out, mask alpha), the
// transform mode's coverage, grey background and fill switch, and the
// mask and render-size bookkeeping with its log lines.
#include <gtest/gtest.h>

#include <algorithm>

#include "Filters/Composite/LottieFilter.h"
#include "Source/tests/log_lines.h"
#include "filter_test_kit.h"

namespace orxrender_test {
namespace {

using namespace orxrender;

// Both sizes divide by 4, so the borders of the half-size picture in the transform test fall on
// whole pixels, 16 and 12.
constexpr int kW = 64;
constexpr int kH = 48;

// Holds the two pictures both as images and as textures, so a test can draw with the textures and
// work out the expected pixels from the images.
class LottieFilterTest : public FilterTest {
 protected:
  void SetUp() override {
    FilterTest::SetUp();
    in = RampAndNoise(kW, kH, 1);
    out = SmoothImage(kW, kH, 2);
    inTex = MakeTexture(in);
    outTex = MakeTexture(out);
  }
  // Draws into a new target on each call, so nothing from an earlier draw can show through. The
  // render size is left to the test, which must set it first.
  cv::Mat render(LottieFilter& filter) {
    const Target target = MakeTarget(kW, kH);
    Oryol::PooledPass pass = PassOf(target);
    filter.SetAppContext(ctx);
    filter.UpdateTextures({inTex, outTex});
    filter.Render({0, 0, float(kW), float(kH)}, {&pass});
    return ReadTarget(gfx, target);
  }
  bool has(const std::vector<std::string>& lines, const std::string& prefix) {
    // Searching backwards from position 0 can match only at the start of the line, so "E " finds
    // any error line.
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }
  cv::Mat in, out;
  Oryol::Id inTex, outTex;
};

TEST_F(LottieFilterTest, MaskModeMixesByTheMaskAlphaUpsideDown) {
  LottieFilter filter;
  filter.SetAppContext(ctx);
  filter.SetRenderRect(kW, kH);
  // A mask of another size than the target, alpha a ramp over x and y.
  const int mw = 32, mh = 24;
  std::vector<uint8_t> mask(size_t(mw) * mh * 4);
  for (int y = 0; y < mh; y++) {
    for (int x = 0; x < mw; x++) {
      uint8_t* p = &mask[(size_t(y) * mw + x) * 4];
      // A constant colour that the expected picture ignores: only the mask's alpha may affect the
      // result.
      p[0] = p[1] = p[2] = 50;
      // Differs along both axes, so a flipped or swapped mask would show. The last pixel wraps: 31
      // * 7 + 23 * 3 = 286 becomes 30.
      p[3] = uint8_t((x * 7 + y * 3) % 256);
    }
  }
  filter.SetLottieRGBAData(mask.data(), mw, mh);
  EXPECT_TRUE(filter.HasMaskTexture());
  const cv::Mat gpu = render(filter);
  // The mask sampled at (x, 1 - y): its first row at the top of the output.
  cv::Mat maskImage(mh, mw, CV_8UC4, mask.data());
  // The clone has its own pixels, while maskImage only wraps the vector's memory.
  const Sampled sampled(maskImage.clone());
  cv::Mat expected(kH, kW, CV_8UC4);
  for (int y = 0; y < kH; y++) {
    for (int x = 0; x < kW; x++) {
      // Samples at pixel centres, as the rasteriser does: x = 0 gives 0.5 / 64.
      const double u = (x + 0.5) / kW, v = (y + 0.5) / kH;
      const double a = sampled.At(u, 1 - v)[3];
      for (int c = 0; c < 4; c++) {
        // The mix covers the alpha channel too. With a = 0.25, an in value of 100 and an out value
        // of 200 give 75 + 50 = 125.
        expected.at<cv::Vec4b>(y, x)[c] =
            uint8_t(std::lround(in.at<cv::Vec4b>(y, x)[c] * (1 - a) + out.at<cv::Vec4b>(y, x)[c] * a));
      }
    }
  }
  EXPECT_LE(MaxLevelDifference(gpu, expected, true), 1.0);
}

TEST_F(LottieFilterTest, TransformModeCoverageAndBackground) {
  // A new filter: the out picture.
  LottieFilter fresh;
  fresh.SetAppContext(ctx);
  fresh.SetRenderRect(kW, kH);
  EXPECT_EQ(MaxLevelDifference(render(fresh), out, true), 0.0);

  // In opacity 1, an unmoved transform: the in picture.
  LottieLayerTransform t;
  // The out opacity keeps its default of 0, so the in picture alone is drawn.
  t.inOpacity = 1.0f;
  LottieFilter filter;
  filter.SetAppContext(ctx);
  filter.SetRenderRect(kW, kH);
  filter.SetLayerTransform(t);
  EXPECT_EQ(filter.GetNeedMirror(0), 0.0f);
  EXPECT_EQ(MaxLevelDifference(render(filter), in, true), 0.0);

  // Half scale: the fill switch goes on and the in picture covers every
  // pixel (no grey anywhere).
  t.inScaleX = t.inScaleY = 0.5f;
  t.outPositionX = 5.0f;  // the out picture moved away entirely
  filter.SetLayerTransform(t);
  EXPECT_EQ(filter.GetNeedMirror(0), 1.0f);
  // The out picture has moved but keeps scale 1 and no rotation, and movement alone does not turn
  // its fill on.
  EXPECT_EQ(filter.GetNeedMirror(1), 0.0f);
  cv::Mat gpu = render(filter);
  // The background colour; the last step of this test expects it in every pixel, which gives the
  // count of zero here its meaning.
  const cv::Vec4b grey(198, 198, 198, 255);
  int greys = 0;
  for (int y = 0; y < kH; y++) {
    for (int x = 0; x < kW; x++) greys += gpu.at<cv::Vec4b>(y, x) == grey;
  }
  EXPECT_EQ(greys, 0);
  // Inside, the in picture at half size: coordinate 2 (t - 0.5) + 0.5.
  const Sampled sampledIn(in);
  double worst = 0;
  // The half-size picture spans x 16 to 48 and y 12 to 36. One pixel is left out on each side, so
  // x runs from 17 to 46 and y from 13 to 34, away from the edge.
  for (int y = kH / 4 + 1; y < 3 * kH / 4 - 1; y++) {
    for (int x = kW / 4 + 1; x < 3 * kW / 4 - 1; x++) {
      // For x = 17 this reads 2 * (17.5 / 64 - 0.5) + 0.5 = 0.046875, close to the picture's left
      // edge.
      const cv::Vec4d want = sampledIn.At(2 * ((x + 0.5) / kW - 0.5) + 0.5, 2 * ((y + 0.5) / kH - 0.5) + 0.5);
      for (int c = 0; c < 4; c++) worst = std::max(worst, std::abs(gpu.at<cv::Vec4b>(y, x)[c] - want[c] * 255));
    }
  }
  EXPECT_LE(worst, 2.0);

  // Both moved away without fill: the grey background everywhere.
  LottieLayerTransform away;
  away.inPositionX = 5.0f;
  away.outPositionX = -5.0f;
  // Full opacity on both sides, so the grey can come only from the missing coverage and not from
  // fading.
  away.inOpacity = away.outOpacity = 1.0f;
  filter.SetLayerTransform(away);
  EXPECT_EQ(MaxLevelDifference(render(filter), Constant(kW, kH, grey), true), 0.0);
}

TEST_F(LottieFilterTest, MaskSizeChangesAndFramesWithoutMask) {
  LottieFilter filter;
  filter.SetAppContext(ctx);
  filter.SetRenderRect(kW, kH);
  // Alpha 1 in the small mask and 0 in the big one, so the drawn picture tells which mask is in
  // use: out for small, in for big.
  std::vector<uint8_t> small(8 * 8 * 4, 255), big(16 * 8 * 4, 0);
  {
    LogLines log;
    filter.SetLottieRGBAData(small.data(), 8, 8);
    const auto lines = log.Take();
    EXPECT_FALSE(has(lines, "E ")) << "the first mask logs nothing about sizes";
  }
  {
    LogLines log;
    filter.SetLottieRGBAData(small.data(), 8, 8);  // same size: updated in place
    // Not even an info line is expected from an update in place.
    EXPECT_TRUE(log.Take().empty());
  }
  EXPECT_EQ(MaxLevelDifference(render(filter), out, true), 0.0) << "mask alpha 1: the out picture";
  {
    LogLines log;
    filter.SetLottieRGBAData(big.data(), 16, 8);
    const auto lines = log.Take();
    // The line gives the new width first, then the old. The height is 8 in both masks and must not
    // be reported.
    EXPECT_TRUE(has(lines, "E  width change (16,8"));
    EXPECT_FALSE(has(lines, "E  height change"));
  }
  EXPECT_TRUE(filter.HasMaskTexture());
  EXPECT_EQ(MaxLevelDifference(render(filter), in, true), 0.0) << "the new mask (alpha 0): the in picture";
  // A frame without a mask clears the switch; the next mask makes a new
  // texture without a size line.
  filter.SetLottieFrame(LottieFrame{});
  EXPECT_FALSE(filter.HasMaskTexture());
  EXPECT_EQ(filter.Params()[16 * 4 + 1], 0.0f);
  {
    LogLines log;
    LottieFrame withMask;
    // 8 by 8 follows 16 by 8 here, yet no error is expected because the empty frame reset the
    // stored sizes.
    withMask.mask = LottieMask{small, 8, 8};
    filter.SetLottieFrame(withMask);
    EXPECT_FALSE(has(log.Take(), "E "));
  }
  EXPECT_TRUE(filter.HasMaskTexture());
  EXPECT_EQ(filter.Params()[16 * 4 + 1], 1.0f);
  // A mask of no size from the producer: refused, the previous one stays.
  {
    LogLines log;
    filter.SetLottieRGBAData(small.data(), 0, 8);
    filter.SetLottieRGBAData(small.data(), 8, -1);
    const auto lines = log.Take();
    // One error line per call: the first is refused for its width of 0, the second for its height
    // of -1.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l[0] == 'E'; }), 2);
  }
  EXPECT_TRUE(filter.HasMaskTexture());
  // The small mask with alpha 1 must still be bound, since a refused call returns before it
  // changes any state.
  EXPECT_EQ(MaxLevelDifference(render(filter), out, true), 0.0);
}

// The in picture's Gaussian and radial blur against the same arithmetic
// here: taps beyond the content rectangle use the centre (Gaussian) or the
// pixel's own coordinate (radial).
TEST_F(LottieFilterTest, EffectsBlurTheInPicture) {
  const cv::Mat smooth = SmoothImage(kW, kH, 3, 0.9);
  const Sampled s(smooth);
  struct Case {
    const char* name;
    float blurriness, direction, amount, cx, cy, type;
  };
  // The Gaussian cases use 10 and 20 taps on each side and the zoom case 10 radial steps. The last
  // case combines 6 taps on each side with 8 rotation steps, which also tests the order of the two
  // blurs.
  const Case cases[] = {{"horizontal", 50, 2, 0, 0, 0, 0},
                        {"vertical", 100, 1, 0, 0, 0, 0},
                        {"zoom", 0, 2, 50, 0.3f, 0.6f, 0},
                        {"rotational", 30, 2, 40, 0.5f, 0.5f, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LottieFilter filter;
    filter.SetAppContext(ctx);
    filter.SetRenderRect(kW, kH);
    LottieLayerTransform t;
    // With the out opacity left at 0, only the blurred in picture reaches the target.
    t.inOpacity = 1.0f;
    filter.SetLayerTransform(t);
    LottieLayerEffects e;
    e.inBlurriness = c.blurriness;
    e.inBlurDirection = c.direction;
    e.inRadialAmount = c.amount;
    e.inRadialCenterX = c.cx;
    e.inRadialCenterY = c.cy;
    e.inRadialType = c.type;
    filter.SetLayerEffects(e);
    // Drawn here and not through render(), which would bind the fixture's own in picture instead
    // of the smooth one.
    const Target target = MakeTarget(kW, kH);
    Oryol::PooledPass pass = PassOf(target);
    filter.UpdateTextures({MakeTexture(smooth), outTex});
    filter.Render({0, 0, float(kW), float(kH)}, {&pass});
    const cv::Mat gpu = ReadTarget(gfx, target);
    const int n = int(20.0f * c.blurriness / 100.0f);
    const int count = int(c.amount / 100.0f * 20.0f);
    // At blurriness 0, n is 0 and sigma 0.5: the single tap has weight 2, which the division by
    // the weights removes, leaving the centre unchanged.
    const double sigma = (n + 1) / 2.0;
    double worst = 0;
    for (int y = 0; y < kH; y++) {
      for (int x = 0; x < kW; x++) {
        const double u = (x + 0.5) / kW, v = (y + 0.5) / kH;
        const cv::Vec4d centre = s.At(u, v);
        cv::Vec3d sum(0, 0, 0);
        double weights = 0, alpha = centre[3];
        for (int i = 0; i <= 2 * n; i++) {
          const double k = i - n;
          // Taps lie 3 pixels apart, along x for direction 2 and along y otherwise. With n = 10
          // the outermost is 30 pixels away.
          const double qu = u + (c.direction == 2 ? k * 3.0 / kW : 0), qv = v + (c.direction == 2 ? 0 : k * 3.0 / kH);
          const cv::Vec4d tap = (qu <= 0 || qu >= 1 || qv <= 0 || qv >= 1) ? centre : s.At(qu, qv);
          const double w = (1 / sigma) * std::exp(-k * k / (2 * sigma * sigma));
          sum += cv::Vec3d(tap[0], tap[1], tap[2]) * w;
          weights += w;
          // Alpha is not averaged: the value of the last tap stays.
          alpha = tap[3];
        }
        cv::Vec4d colour(sum[0] / weights, sum[1] / weights, sum[2] / weights, alpha);
        const double dx = u - c.cx, dy = v - c.cy, len = std::hypot(dx, dy);
        for (int j = 1; j <= count; j++) {
          double qu, qv;
          if (c.type == 1) {
            // Each step turns by 0.01 radian around the centre, so 8 steps reach 0.08.
            const double a = 0.01 * j;
            qu = c.cx + dx * std::cos(a) - dy * std::sin(a);
            qv = c.cy + dx * std::sin(a) + dy * std::cos(a);
          } else {
            // Each step moves 0.005 away from the centre, so 10 steps reach 0.05. The length test
            // avoids dividing by zero for a pixel exactly on the centre.
            qu = u + (len > 0 ? dx / len : 0) * j * 0.005;
            qv = v + (len > 0 ? dy / len : 0) * j * 0.005;
          }
          // Each coordinate falls back on its own, unlike the Gaussian taps, where one coordinate
          // outside replaces the whole tap.
          if (qu < 0 || qu > 1) qu = u;
          if (qv < 0 || qv > 1) qv = v;
          // Radial taps read the original picture; only the starting colour has been through the
          // Gaussian blur.
          colour += s.At(qu, qv);
        }
        // One more than the number of steps, because the starting colour counts as a sample. With
        // no steps it divides by 1.
        colour /= double(count + 1);
        for (int k = 0; k < 4; k++) {
          worst = std::max(worst, std::abs(gpu.at<cv::Vec4b>(y, x)[k] - std::min(1.0, std::max(0.0, colour[k])) * 255));
        }
      }
    }
    EXPECT_LE(worst, 2.0);
  }
}

TEST_F(LottieFilterTest, MirrorIndexAndRenderSizeLines) {
  LottieFilter filter;
  EXPECT_EQ(filter.GetTypeTag(), "AlphaBlend");
  {
    LogLines log;
    EXPECT_EQ(filter.GetNeedMirror(2), 0.0f);
    const auto lines = log.Take();
    // Must stop the test on failure, since the next line indexes the first entry.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "E  GetNeedMirror error index 2");
  }
  {
    LogLines log;
    filter.SetRenderRect(1920, 1080);
    // Logs the width mismatch but stores 1280, so the next call finds its width in agreement and
    // reports only the height, 720 against 1080.
    filter.SetRenderRect(1280, 1080);
    filter.SetRenderRect(1280, 720, 0, 1, 0, 1, 0.1f, 0.9f, 0, 1);
    const auto lines = log.Take();
    EXPECT_TRUE(has(lines, "I SetRenderRect screenRatio 1.77778 renderWidth 1920 renderHeight 1080"));
    EXPECT_TRUE(has(lines, "E  SetRenderRect render width mismatch( 1280,1920)"));
    EXPECT_FALSE(has(lines, "E  SetRenderRect render height mismatch"));
    EXPECT_TRUE(has(lines, "E  lottie render height mismatch( 720,1080)"));
    EXPECT_TRUE(has(lines, "I renderWidth 1280 renderHeight 720 contenteInMinX 0 contenteInMaxX 1"));
  }
  EXPECT_FLOAT_EQ(filter.Params()[1 * 4 + 2], 0.1f);
  // The new height is in the uniforms although it was reported as a mismatch.
  EXPECT_FLOAT_EQ(filter.Params()[1], 720.0f);
}

TEST(LottieFilterDeathTest, TheInputListHoldsTwoTextures) {
  // The threadsafe style runs the test binary again for the death statement instead of continuing
  // in a forked copy. No fixture is needed, as the check fails before any graphics call.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_DEATH(
      {
        LottieFilter filter;
        filter.UpdateTextures({Oryol::Id::InvalidId()});
      },
      "textures.size\\(\\) == 2.* lottie input texture size error 1");
}

}  // namespace
}  // namespace orxrender_test
