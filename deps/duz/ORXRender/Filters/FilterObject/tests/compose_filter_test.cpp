// The blend and mask, shape, motion-blur and watermark filters against their
// formulas, OpenCV's warpAffine and resize, and closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <glm/gtc/matrix_transform.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "Filters/FilterObject/BlendFilters.h"
#include "Filters/FilterObject/LookFilters.h"
#include "Filters/FilterObject/MotionBlurFilters.h"
#include "Filters/FilterObject/ShapeFilters.h"
#include "Filters/FilterObject/WatermarkFilter.h"
#include "filter_test_kit.h"

namespace orxrender_test {
namespace {

using namespace orxrender;

constexpr int kW = 64;
constexpr int kH = 48;

// A photo asset of the RGBA image (a PNG in memory).
std::shared_ptr<ImageAsset> assetOf(const cv::Mat& rgba) {
  cv::Mat bgra;
  // imencode expects BGRA, so the channels are swapped for the encoded file to hold the colours of
  // the RGBA input.
  cv::cvtColor(rgba, bgra, cv::COLOR_RGBA2BGRA);
  std::vector<uint8_t> png;
  EXPECT_TRUE(cv::imencode(".png", bgra, png));
  return std::make_shared<ImageAsset>(png);
}

// a (1 - t) + b t per channel, rounded.
cv::Mat mixed(const cv::Mat& a, const cv::Mat& b, const cv::Mat& t) {
  // The weights must be CV_64F and at least as large as a, since at<double> reads them
  // unconverted. With a = 100, b = 200 and t = 0.25 the result is 125. Alpha is mixed like the
  // colours, so tests whose filter keeps the frame's alpha overwrite it afterwards.
  cv::Mat out(a.size(), CV_8UC4);
  for (int y = 0; y < a.rows; y++) {
    for (int x = 0; x < a.cols; x++) {
      for (int c = 0; c < 4; c++) {
        const double w = t.at<double>(y, x);
        out.at<cv::Vec4b>(y, x)[c] =
            uint8_t(std::lround(a.at<cv::Vec4b>(y, x)[c] * (1 - w) + b.at<cv::Vec4b>(y, x)[c] * w));
      }
    }
  }
  return out;
}

// Fixed to the 64 x 48 test size; a test with another size has to build its own weights.
cv::Mat constantWeight(double w) { return cv::Mat(kH, kW, CV_64F, cv::Scalar(w)); }

class ComposeTest : public FilterTest {
 protected:
  // Renders the filter into a fresh target of the size (cleared to opaque
  // black by the pass).
  cv::Mat render(FilterObject& filter, int w = kW, int h = kH) {
    // A new target for each call, so no result can depend on what an earlier draw left behind.
    const Target target = MakeTarget(w, h);
    Oryol::PooledPass pass = PassOf(target);
    filter.SetAppContext(ctx);
    // Render opens and closes the pass itself, unlike Draw, which drawOver has to wrap in a pass.
    filter.Render({0, 0, float(w), float(h)}, {&pass});
    return ReadTarget(gfx, target);
  }
  // Fills a target with a picture, then draws the filter into it (the pass
  // keeps its content).
  cv::Mat drawOver(FilterObject& filter, const cv::Mat& under, const FilterRect& rect) {
    const Target target = PictureTarget(under);
    filter.SetAppContext(ctx);
    // Load keeps the picture already in the target. With a clearing pass, the checks that pixels
    // stay untouched would compare against the wrong content.
    gfx->BeginPass(target.pass, Oryol::PassAction::Load());
    filter.Draw(rect);
    gfx->EndPass();
    return ReadTarget(gfx, target);
  }
};

TEST_F(ComposeTest, AlphaBlendMixesTheFrameOverTheBackground) {
  const cv::Mat frame = RampAndNoise(kW, kH, 1), background = SmoothImage(kW, kH, 2);
  const Oryol::Id f = MakeTexture(frame), b = MakeTexture(background);
  // No SetAlpha here: the check below pins the default, which must let the background through
  // unchanged.
  AlphaBlendFilter fresh;
  fresh.UpdateTextures({f, b});
  EXPECT_EQ(MaxLevelDifference(render(fresh), background, true), 0.0) << "a new filter shows the background";
  for (float a : {0.0f, 1.0f, 0.25f}) {
    AlphaBlendFilter filter;
    filter.SetAlpha(a);
    EXPECT_FLOAT_EQ(filter.GetAlpha(), a);
    // The third id is surplus for a filter with two inputs and must not alter the result.
    filter.UpdateTextures({f, b, f});
    // One level of tolerance covers the difference between the GPU's rounding and lround.
    EXPECT_LE(MaxLevelDifference(render(filter), mixed(background, frame, constantWeight(a)), true), 1.0) << a;
  }
}

TEST_F(ComposeTest, TextureIdsReplaceImagesAndTheirLabels) {
  const cv::Mat frame = RampAndNoise(kW, kH, 3), first = SmoothImage(kW, kH, 4), second = SmoothImage(kW, kH, 5);
  AlphaBlendFilter filter;
  filter.SetBackgroundImage(assetOf(first));
  // Without a context no texture can be made; render() supplies the context, and the label is set
  // after that.
  EXPECT_FALSE(filter.ImageLabel().IsSet()) << "made only with the context";
  filter.SetInputTexture(MakeTexture(frame));
  EXPECT_EQ(MaxLevelDifference(render(filter), first, true), 0.0);
  ASSERT_TRUE(filter.ImageLabel().IsSet());
  // Another image: the old texture goes before the new one is made.
  const Oryol::Id old = filter.GetDrawState().FSTexture[1];
  const Oryol::ResourceLabel oldLabel = filter.ImageLabel().Label();
  // The filter has its context now, so this call makes the new texture at once, and a new label
  // shows it.
  filter.SetBackgroundImage(assetOf(second));
  EXPECT_NE(filter.ImageLabel().Label(), oldLabel);
  // The state of the old texture is queried only after the frame is committed, which gives the
  // release its chance to take effect.
  gfx->CommitFrame(false);
  EXPECT_NE(gfx->QueryResourceInfo(old).State, Oryol::ResourceState::Valid);
  EXPECT_EQ(MaxLevelDifference(render(filter), second, true), 0.0);
  // Two ids: the second replaces the image, whose label goes.
  const Oryol::Id made = filter.GetDrawState().FSTexture[1];
  // Ids passed in belong to the caller, so the filter has no label of its own left for the
  // background.
  filter.UpdateTextures({MakeTexture(frame), MakeTexture(first)});
  EXPECT_FALSE(filter.ImageLabel().IsSet());
  gfx->CommitFrame(false);
  EXPECT_NE(gfx->QueryResourceInfo(made).State, Oryol::ResourceState::Valid);
  EXPECT_EQ(MaxLevelDifference(render(filter), first, true), 0.0);
}

TEST_F(ComposeTest, MaskBlendFollowsTheMaskAlpha) {
  const cv::Mat frame = RampAndNoise(kW, kH, 6), background = SmoothImage(kW, kH, 7);
  cv::Mat ramp(kH, kW, CV_8UC4);
  cv::Mat weights(kH, kW, CV_64F);
  for (int y = 0; y < kH; y++) {
    for (int x = 0; x < kW; x++) {
      // Alpha climbs from 0 at the left edge to 255 at x = 63; x = 1 gives 255 / 63 = 4.05, stored
      // as 4. The weight is taken from the stored byte, so the expected image carries the same
      // rounding as the mask.
      const uint8_t a = uint8_t(std::lround(255.0 * x / (kW - 1)));
      ramp.at<cv::Vec4b>(y, x) = cv::Vec4b(9, 9, 9, a);
      weights.at<double>(y, x) = a / 255.0;
    }
  }
  struct Case {
    const char* name;
    cv::Mat mask;
    cv::Mat weight;
  };
  // The colours contradict the alphas, white with alpha 0 and black with alpha 255, so a filter
  // that took its weight from the mask's colour would fail both cases.
  const Case cases[] = {{"alpha 0", Constant(kW, kH, cv::Vec4b(255, 255, 255, 0)), constantWeight(0)},
                        {"alpha 1", Constant(kW, kH, cv::Vec4b(0, 0, 0, 255)), constantWeight(1)},
                        {"ramp", ramp, weights}};
  for (const Case& c : cases) {
    AlphaMaskBlendFilter filter;
    filter.SetMaskImage(assetOf(c.mask));
    filter.SetBackgroundImage(assetOf(background));
    filter.SetInputTexture(MakeTexture(frame));
    // Weight 1 shows the frame and weight 0 the background.
    EXPECT_LE(MaxLevelDifference(render(filter), mixed(background, frame, c.weight), true), 1.0) << c.name;
    ASSERT_TRUE(filter.MaskLabel().IsSet());
    // Two ids: frame and background; the mask stays.
    filter.UpdateTextures({MakeTexture(background), MakeTexture(frame)});
    EXPECT_TRUE(filter.MaskLabel().IsSet());
    EXPECT_FALSE(filter.BackgroundLabel().IsSet());
    // The two pictures were handed over in swapped roles, so the expected mix is swapped too. Had
    // the call been ignored, the old picture would show.
    EXPECT_LE(MaxLevelDifference(render(filter), mixed(frame, background, c.weight), true), 1.0) << c.name;
    // A third id replaces the mask.
    filter.UpdateTextures({MakeTexture(frame), MakeTexture(background), MakeTexture(ramp)});
    EXPECT_FALSE(filter.MaskLabel().IsSet());
    EXPECT_LE(MaxLevelDifference(render(filter), mixed(background, frame, weights), true), 1.0) << c.name;
  }
}

TEST_F(ComposeTest, Transform3DCopiesWithTheIdentityAndFollowsWarpAffine) {
  const cv::Mat input = SmoothImage(kW, kH, 8, 0.8);
  Transform3DFilter filter;
  EXPECT_EQ(filter.GetTransform(), glm::mat4(1.0f));
  filter.SetInputTexture(MakeTexture(input));
  EXPECT_EQ(MaxLevelDifference(render(filter), input, true), 0.0);
  // Half size, moved right by 0.25 and down by 0.1 (clip units): in pixels
  // x' = x / 2 + 0.375 W, y' = y / 2 + 0.2 H (continuous coordinates).
  const glm::mat4 m = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(0.25f, -0.1f, 0.0f)),
                                 glm::vec3(0.5f, 0.5f, 1.0f));
  filter.SetTransform(m);
  EXPECT_EQ(filter.GetTransform(), m);
  const cv::Mat gpu = render(filter);
  // The shifts are those of continuous coordinates, 24 and 9.6, less 0.25: warpAffine puts whole
  // numbers at pixel centres, and halving moves that half pixel to a quarter. The result is 23.75
  // and 9.35.
  const cv::Mat affine = (cv::Mat_<double>(2, 3) << 0.5, 0, 0.375 * kW - 0.25, 0, 0.5, 0.2 * kH - 0.25);
  cv::Mat expected;
  cv::warpAffine(input, expected, affine, input.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                 cv::Scalar(0, 0, 0, 255));
  // The quad covers x 24..56, y 9.6..33.6; its inside, one pixel in.
  const cv::Rect inside(25, 11, 30, 22);
  // The clones make compact matrices of the two regions. The edge is left out because the quad
  // ends between pixels there, and two levels allow for warpAffine's coarser interpolation
  // positions.
  EXPECT_LE(MaxLevelDifference(gpu(inside).clone(), expected(inside).clone(), true), 2.0);
  EXPECT_EQ(gpu.at<cv::Vec4b>(2, 2), cv::Vec4b(0, 0, 0, 255)) << "outside the quad: the pass's clear";
}

TEST_F(ComposeTest, CutShowsTheCentralQuarterEnlarged) {
  const cv::Mat input = SmoothImage(1920, 1080, 9, 0.8);
  CutFilter filter;
  // A cut of 960 x 540 around (960, 540) spans x 480 to 1440 and y 270 to 810, the region that is
  // resized below, enlarged twice in each direction.
  filter.SetCutSize(960, 540);
  filter.SetCutCenter(960, 540);
  filter.SetSourceSize(1920, 1080);
  filter.SetInputTexture(MakeTexture(input));
  const cv::Mat gpu = render(filter, 1920, 1080);
  cv::Mat expected;
  cv::resize(input(cv::Rect(480, 270, 960, 540)), expected, cv::Size(1920, 1080), 0, 0, cv::INTER_LINEAR);
  EXPECT_LE(MaxLevelDifference(gpu, expected, true), 2.0);
  EXPECT_FLOAT_EQ(filter.Params()[6], 1920.0f);
  EXPECT_FLOAT_EQ(filter.Params()[7], 1080.0f);
  // Without a source size (its default) the input is copied.
  const cv::Mat small = RampAndNoise(kW, kH, 10);
  CutFilter unset;
  // A cut size alone must not crop anything: as long as no source size is set, the filter has
  // nothing to relate it to.
  unset.SetCutSize(10, 10);
  unset.SetInputTexture(MakeTexture(small));
  EXPECT_EQ(MaxLevelDifference(render(unset), small, true), 0.0);
}

TEST_F(ComposeTest, CircleDrawsItsDiscAndLeavesTheRest) {
  const int n = 480;
  const cv::Mat input = SmoothImage(n, n, 11, 0.8);
  // A colour and an alpha that differ from the pass's clear, so that a clear or a stray write
  // outside the disc would show.
  const cv::Mat under = Constant(n, n, cv::Vec4b(10, 200, 30, 77));
  CircleFilter filter;
  EXPECT_EQ(filter.GetRadius(), 240);
  EXPECT_EQ(filter.GetSourceRadius(), 240);
  filter.SetInputTexture(MakeTexture(input));
  const cv::Mat out = drawOver(filter, under, {0, 0, float(n), float(n)});
  // The rim: a 64-gon between radius 240 cos(pi / 64) and 240.
  const double inner = 240.0 * std::cos(M_PI / 64.0) - 1.0, outer = 240.0 + 1.0;
  double worstInside = 0, worstOutside = 0;
  int insideCount = 0;
  for (int y = 0; y < n; y++) {
    for (int x = 0; x < n; x++) {
      // The distance is taken from the corner (0, 0) to the pixel's centre, because the disc is
      // centred on that corner and only a quarter of it lies in the frame.
      const double r = std::hypot(x + 0.5, y + 0.5);
      const cv::Vec4b px = out.at<cv::Vec4b>(y, x);
      const cv::Vec4b want = r <= inner ? input.at<cv::Vec4b>(y, x) : under.at<cv::Vec4b>(y, x);
      // Pixels on the rim, between about 238.7 and 241, may fall on either side of the polygon's
      // edge and are not judged.
      if (r > inner && r < outer) continue;
      double d = 0;
      for (int c = 0; c < 4; c++) d = std::max(d, std::abs(double(px[c]) - double(want[c])));
      if (r <= inner) {
        worstInside = std::max(worstInside, d);
        insideCount++;
      } else {
        worstOutside = std::max(worstOutside, d);
      }
    }
  }
  // A quarter disc of radius 238.7 holds about 44750 pixels; the bound makes sure the inside check
  // did not pass for lack of pixels.
  EXPECT_GT(insideCount, 40000);
  EXPECT_LE(worstInside, 1.0) << "the disc shows the input around its own bottom-left corner";
  EXPECT_EQ(worstOutside, 0.0) << "outside the disc the pass keeps its content";
  filter.SetRadius(100);
  EXPECT_EQ(filter.GetRadius(), 100);
}

TEST_F(ComposeTest, RoundedRectangleCutsCornersAndMargins) {
  const cv::Mat input = RampAndNoise(100, 100, 12);
  const Oryol::Id tex = MakeTexture(input);
  RoundedRectangleFilter none(0.0f);
  none.SetInputTexture(tex);
  // With radius 0 nothing is cut, so the copy must be exact.
  EXPECT_EQ(MaxLevelDifference(render(none, 100, 100), input, true), 0.0);

  RoundedRectangleFilter filter;
  EXPECT_FLOAT_EQ(filter.GetCornerRadius(), 10.0f);
  filter.SetInputTexture(tex);
  cv::Mat out = render(filter, 100, 100);
  // With the default radius of 10 the arc's centre is 9.5 pixels away from this pixel in both
  // directions, 13.4 in all, so it is cut. Cut pixels become white with alpha 0.
  EXPECT_EQ(out.at<cv::Vec4b>(0, 0), cv::Vec4b(255, 255, 255, 0));
  EXPECT_EQ(out.at<cv::Vec4b>(50, 50), input.at<cv::Vec4b>(50, 50));

  // Each corner's cut-away pixels against the area outside the quarter
  // circle, r^2 (1 - pi / 4), within the pixels its arc crosses.
  const float r = 20.0f;
  filter.SetCornerRadius(r);
  out = render(filter, 200, 200);
  // For r = 20 the area is 400 * 0.2146 = 85.8 pixels. The slack is half the arc's length of 31.4
  // plus 2, about 17.7, since a pixel crossed by the arc may count either way.
  const double area = r * r * (1.0 - M_PI / 4.0), slack = M_PI * r / 2.0 / 2.0 + 2.0;
  // Each box is as large as the radius and sits in a corner of the 200 x 200 target, so it holds
  // the whole cut of that corner and nothing of another.
  const cv::Rect corners[] = {{0, 0, 20, 20}, {180, 0, 20, 20}, {0, 180, 20, 20}, {180, 180, 20, 20}};
  for (const cv::Rect& corner : corners) {
    int clear = 0;
    for (int y = corner.y; y < corner.y + corner.height; y++) {
      for (int x = corner.x; x < corner.x + corner.width; x++) clear += out.at<cv::Vec4b>(y, x)[3] == 0;
    }
    EXPECT_NEAR(clear, area, slack) << corner;
  }
  // The margin insets the frame.
  RoundedRectangleFilter margin(0.0f);
  // A margin of 5 in 100 pixels keeps 5 to 94 in both directions; the points below test the last
  // cleared and the first kept pixel of each side.
  margin.SetMargin(5.0f);
  EXPECT_FLOAT_EQ(margin.GetMargin(), 5.0f);
  margin.SetInputTexture(tex);
  out = render(margin, 100, 100);
  for (const cv::Point p : {cv::Point(4, 50), cv::Point(50, 4), cv::Point(95, 50), cv::Point(50, 95)}) {
    EXPECT_EQ(out.at<cv::Vec4b>(p), cv::Vec4b(255, 255, 255, 0)) << p;
  }
  // (5, 94) is a corner of the inset frame, kept because the radius is 0.
  for (const cv::Point p : {cv::Point(5, 50), cv::Point(50, 5), cv::Point(94, 50), cv::Point(5, 94)}) {
    EXPECT_EQ(out.at<cv::Vec4b>(p), input.at<cv::Vec4b>(p)) << p;
  }
}

// A rectangle of no width or height draws nothing (nothing divides by it).
TEST_F(ComposeTest, AZeroSizedRectangleDrawsNothing) {
  const cv::Mat under = SmoothImage(kW, kH, 13);
  const Oryol::Id input = MakeTexture(RampAndNoise(kW, kH, 14));
  AlphaBlendFilter blend;
  // A new blend filter shows its background; with alpha 1 a draw that should not happen would put
  // the input on the target.
  blend.SetAlpha(1.0f);
  AlphaMaskBlendFilter mask;
  Transform3DFilter transform;
  CutFilter cut;
  cut.SetSourceSize(kW, kH);
  cut.SetCutSize(10, 10);
  CircleFilter circle;
  RoundedRectangleFilter rounded;
  MotionBlurFilter blur;
  blur.SetWeight(1.0f);
  MotionBlurProFilter pro;
  WatermarkFilter watermark;
  // The placement is turned into fractions of the drawn rectangle, so an empty rectangle is where
  // a division by zero could arise.
  watermark.SetWatermarkImage(assetOf(Constant(4, 4, cv::Vec4b(255, 0, 0, 255))), {1, 1, 10, 10});
  FilterObject* filters[] = {&blend, &mask, &transform, &cut, &circle, &rounded, &blur, &pro, &watermark};
  for (FilterObject* f : filters) {
    f->SetAppContext(ctx);
    f->UpdateTextures({input}, {});
    // One rectangle has no width. The other has a height of 0.4, which is not zero but less than a
    // pixel, and must draw nothing either.
    for (const FilterRect& rect : {FilterRect{0, 0, 0, float(kH)}, FilterRect{0, 0, float(kW), 0.4f}}) {
      EXPECT_EQ(MaxLevelDifference(drawOver(*f, under, rect), under, true), 0.0) << f->GetName();
    }
  }
}

TEST_F(ComposeTest, MotionBlurMixesCurrentAndAccumulated) {
  const cv::Mat current = RampAndNoise(kW, kH, 15), accumulated = RampAndNoise(kW, kH, 16);
  MotionBlurFilter filter;
  // The type tag is the one of the alpha blend, although the class is another.
  EXPECT_EQ(filter.GetTypeTag(), "AlphaBlend");
  filter.UpdateTextures({MakeTexture(current), MakeTexture(accumulated)});
  filter.SetBackgroundTexture(MakeTexture(accumulated));
  filter.SetWeight(1.0f);
  EXPECT_EQ(MaxLevelDifference(render(filter), current, true), 0.0);
  filter.SetWeight(0.0f);
  EXPECT_EQ(MaxLevelDifference(render(filter), accumulated, true), 0.0);
  filter.SetWeight(0.5f);
  cv::Mat expected = mixed(accumulated, current, constantWeight(0.5));
  // Only the colours are expected to be mixed; the alpha stays that of the current frame, so it is
  // put back into the expected image.
  for (int y = 0; y < kH; y++) {
    for (int x = 0; x < kW; x++) expected.at<cv::Vec4b>(y, x)[3] = current.at<cv::Vec4b>(y, x)[3];
  }
  EXPECT_LE(MaxLevelDifference(render(filter), expected, true), 1.0);
}

class MotionBlurProTest : public ComposeTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, as MakeTarget needs what it prepares.
    ComposeTest::SetUp();
    target = MakeTarget(kW, kH);
    pass = PassOf(target);
  }
  // Draws each frame into the same target with the same filter, so the history lives on from call
  // to call; render() would use a new target each time.
  cv::Mat frame(MotionBlurProFilter& filter, const cv::Mat& input) {
    filter.SetAppContext(ctx);
    filter.UpdateTextures({MakeTexture(input)}, {});
    filter.Render({0, 0, float(input.cols), float(input.rows)}, {&pass});
    return ReadTarget(gfx, target);
  }
  Target target;
  Oryol::PooledPass pass;
};

TEST_F(MotionBlurProTest, TheWeightScheduleGivesTheRunningMean) {
  MotionBlurProFilter filter;
  const double levels[] = {0.0, 0.4, 0.8, 0.4};
  // The means of the levels so far: 0, then 0.4 / 2 = 0.2, then 1.2 / 3 = 0.4, then 1.6 / 4 = 0.4.
  const double means[] = {0.0, 0.2, 0.4, 0.4};
  float w = 1.0f;
  for (int i = 0; i < 4; i++) {
    filter.SetWeight(w);
    const uint8_t v = uint8_t(std::lround(levels[i] * 255));
    const cv::Mat out = frame(filter, Constant(kW, kH, cv::Vec4b(v, v, v, 255)));
    const uint8_t m = uint8_t(std::lround(means[i] * 255));
    EXPECT_LE(MaxLevelDifference(out, Constant(kW, kH, cv::Vec4b(m, m, m, 255)), true), 1.0) << i;
    // Takes the weight through 1, 1/2, 1/3 and 1/4. Giving frame n the weight 1/n makes the blend
    // the plain mean of n frames.
    w = w / (w + 1.0f);
  }
}

TEST_F(MotionBlurProTest, OverRandomFramesItIsTheirMean) {
  MotionBlurProFilter filter;
  std::mt19937 rng(17);
  // Doubles, since sixteen frames can add up to 4080 in a channel, far beyond a byte.
  cv::Mat sum = cv::Mat::zeros(kH, kW, CV_64FC4);
  cv::Mat out;
  float w = 1.0f;
  for (int i = 0; i < 16; i++) {
    cv::Mat f = RampAndNoise(kW, kH, unsigned(rng()));
    std::vector<cv::Mat> ch;
    cv::split(f, ch);
    // Fills one channel with plain noise, so that its values are not tied to the ramp.
    cv::randu(ch[0], 0, 256);
    cv::merge(ch, f);
    cv::Mat fd;
    f.convertTo(fd, CV_64FC4);
    sum += fd;
    filter.SetWeight(w);
    out = frame(filter, f);
    w = w / (w + 1.0f);
  }
  double total = 0, worst = 0;
  for (int y = 0; y < kH; y++) {
    for (int x = 0; x < kW; x++) {
      for (int c = 0; c < 3; c++) {
        const double d = std::abs(out.at<cv::Vec4b>(y, x)[c] - sum.at<cv::Vec4d>(y, x)[c] / 16.0);
        total += d;
        worst = std::max(worst, d);
      }
    }
  }
  // The average error must stay below half a level, while a single pixel may be off by up to 4, as
  // rounding can add up over sixteen blends. Only the three colours are counted.
  EXPECT_LT(total / (kW * kH * 3), 0.5);
  EXPECT_LE(worst, 4.0);
}

TEST_F(MotionBlurProTest, TheFirstRenderShowsTheCurrentFrameAndASizeChangeKeepsTheHistoryGoing) {
  MotionBlurProFilter filter;
  EXPECT_TRUE(filter.NeedsFullFrame());
  // A weight of 0.25 would normally let three quarters of the history through. The exact match
  // below shows that the first render does not use it, and the weight set here is in use
  // afterwards.
  filter.SetWeight(0.25f);
  const cv::Mat first = RampAndNoise(kW, kH, 18);
  EXPECT_EQ(MaxLevelDifference(frame(filter, first), first, true), 0.0);
  EXPECT_FALSE(filter.IsReset());
  EXPECT_FLOAT_EQ(filter.WeightInUse(), 0.25f);
  const auto history = filter.History();
  ASSERT_TRUE(history);
  // Another size: a new buffer, the reset flag untouched.
  filter.SetAppContext(ctx);
  // No render follows: UpdateTextures alone must replace the history when the input's size
  // changes.
  filter.UpdateTextures({MakeTexture(RampAndNoise(32, 16, 19))}, {});
  EXPECT_NE(filter.History(), history);
  EXPECT_EQ(filter.History()->GetWidth(), 32);
  EXPECT_FALSE(filter.IsReset());
  filter.Reset();
  EXPECT_TRUE(filter.IsReset());
}

TEST_F(ComposeTest, WatermarkPlacementSwitchAndMix) {
  const cv::Mat input = RampAndNoise(200, 100, 20);
  // Opaque red with a blue first row.
  cv::Mat mark = Constant(40, 20, cv::Vec4b(255, 0, 0, 255));
  // Marks the image's top edge, so that an upside-down watermark would be noticed.
  mark.row(0).setTo(cv::Scalar(0, 0, 255, 255));
  WatermarkFilter filter;
  EXPECT_TRUE(filter.NeedsFullFrame());
  EXPECT_FALSE(filter.IsDisabled());
  filter.SetWatermarkImage(assetOf(mark), {10, 20, 100, 50});
  filter.SetInputTexture(MakeTexture(input));
  cv::Mat out = render(filter, 200, 100);
  // Points into the filter's own array and is read after render(), because the placement is
  // written for the rectangle being drawn.
  const float* p = filter.Params();
  // For 200 x 100 pixels: top = (20 + 50) / 100, bottom = 20 / 100, left = 10 / 200 and right =
  // (10 + 100) / 200.
  EXPECT_FLOAT_EQ(p[0], 0.7f);
  EXPECT_FLOAT_EQ(p[1], 0.2f);
  EXPECT_FLOAT_EQ(p[2], 0.05f);
  EXPECT_FLOAT_EQ(p[3], 0.55f);
  for (int y = 0; y < 100; y++) {
    for (int x = 0; x < 200; x++) {
      // Rows are counted from the bottom here, so the placement's y is used directly and row 69 is
      // the watermark's top row.
      const bool inside = x >= 10 && x < 110 && y >= 20 && y < 70;
      const cv::Vec4b px = out.at<cv::Vec4b>(y, x);
      if (!inside) {
        ASSERT_EQ(px, input.at<cv::Vec4b>(y, x)) << x << "," << y;
      } else if (y == 69) {
        ASSERT_EQ(px[2], 255) << "the first row at the top, x " << x;
      } else if (y < 66) {
        ASSERT_EQ(cv::Vec3b(px[0], px[1], px[2]), cv::Vec3b(255, 0, 0)) << x << "," << y;
      }
      // The frame's alpha survives under the watermark. The braces keep the macro's own if and
      // else apart from this if.
      if (inside) { ASSERT_EQ(px[3], input.at<cv::Vec4b>(y, x)[3]); }
    }
  }
  // Set after a render: the switch must work on a filter whose image and placement are already in
  // use.
  filter.SetDisable(true);
  EXPECT_TRUE(filter.IsDisabled());
  EXPECT_EQ(MaxLevelDifference(render(filter, 200, 100), input, true), 0.0);
  filter.SetDisable(false);
  // Placement (0, 0, 0, 0): unchanged.
  WatermarkFilter empty;
  // An image is set but its rectangle is empty, so no pixel may change.
  empty.SetWatermarkImage(assetOf(mark), {0, 0, 0, 0});
  empty.SetInputTexture(MakeTexture(input));
  EXPECT_EQ(MaxLevelDifference(render(empty, 200, 100), input, true), 0.0);
  // The mix by the watermark's alpha.
  WatermarkFilter half;
  // An alpha of 102 is 102 / 255 = 0.4, and the placement covers the whole target, so one weight
  // holds for every pixel. An input red of 100 becomes 100 * 0.6 + 250 * 0.4 = 160.
  half.SetWatermarkImage(assetOf(Constant(8, 8, cv::Vec4b(250, 10, 120, 102))), {0, 0, 200, 100});
  half.SetInputTexture(MakeTexture(input));
  out = render(half, 200, 100);
  // Builds its own weights at 200 x 100, as constantWeight has the smaller size. The alpha of 0 in
  // the constant picture does not matter, because the loop below restores the input's alpha.
  cv::Mat expected = mixed(input, Constant(200, 100, cv::Vec4b(250, 10, 120, 0)), cv::Mat(100, 200, CV_64F, 0.4));
  for (int y = 0; y < 100; y++) {
    for (int x = 0; x < 200; x++) expected.at<cv::Vec4b>(y, x)[3] = input.at<cv::Vec4b>(y, x)[3];
  }
  EXPECT_LE(MaxLevelDifference(out, expected, true), 1.0);
}

}  // namespace
}  // namespace orxrender_test
