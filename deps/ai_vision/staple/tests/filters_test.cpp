// The tracker's models on their own: the translation filter, the scale
// filter, the colour histogram model and the colour check.
#include <gtest/gtest.h>

#include <cstdio>

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "bva/staple/colour_check.h"
#include "bva/staple/histogram_model.h"
#include "bva/staple/image_ops.h"
#include "bva/staple/scale_filter.h"
#include "bva/staple/staple_tracker.h"
#include "bva/staple/translation_filter.h"

namespace {

// Blurring makes neighbouring pixels alike, so the picture has structure wider than a pixel, but
// it also narrows the range of values; the normalisation stretches that back to 0 to 255. The
// generator is seeded, so equal arguments give equal pictures and the tests can ask for the same
// one twice.
cv::Mat Texture(int rows, int cols, unsigned seed) {
  cv::Mat img(rows, cols, CV_8UC3);
  cv::RNG rng(seed);
  rng.fill(img, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(256));
  cv::GaussianBlur(img, img, cv::Size(0, 0), 2.0);
  cv::normalize(img, img, 0, 255, cv::NORM_MINMAX);
  return img;
}

// The picture moved circularly by (dx, dy) pixels.
cv::Mat Roll(const cv::Mat& img, int dx, int dy) {
  cv::Mat out(img.size(), img.type());
  for (int y = 0; y < img.rows; y++) {
    for (int x = 0; x < img.cols; x++) {
      // Adding the size before the remainder keeps a negative shift from giving a negative index:
      // with 96 columns, x = 0 and dx = -8 land in column 88. This holds for shifts down to minus
      // the picture's size.
      out.at<cv::Vec3b>((y + dy + img.rows) % img.rows, (x + dx + img.cols) % img.cols) = img.at<cv::Vec3b>(y, x);
    }
  }
  return out;
}

// The point is (column, row), the reverse of the order Mat::at takes. minMaxLoc gives a position
// only for one-channel input.
cv::Point Peak(const cv::Mat& m) {
  cv::Point at;
  cv::minMaxLoc(m, nullptr, nullptr, nullptr, &at);
  return at;
}

TEST(StapleTranslationFilter, WindowLabelAndGrid) {
  cv::Mat win;
  bva::HannWindow2D({5, 3}, win);
  ASSERT_EQ(win.size(), cv::Size(5, 3));
  // The window is the product of two Hann curves, 0 0.5 1 0.5 0 across and 0 1 0 down. Row 1,
  // column 1 is thus 1 x 0.5, and the whole of row 0 is zero.
  EXPECT_FLOAT_EQ(win.at<float>(1, 2), 1.0f);
  EXPECT_FLOAT_EQ(win.at<float>(1, 1), 0.5f);
  EXPECT_FLOAT_EQ(win.at<float>(0, 2), 0.0f);
  cv::Mat x, y;
  // Both ends of each range count here, unlike cv::Range's usual open end: -2 to 1 gives four
  // columns and 3 to 4 gives two rows.
  bva::MeshGrid(cv::Range(-2, 1), cv::Range(3, 4), x, y);
  ASSERT_EQ(x.size(), cv::Size(4, 2));
  EXPECT_EQ(x.at<int>(1, 0), -2);
  EXPECT_EQ(y.at<int>(1, 3), 4);
  cv::Mat label;
  bva::GaussianLabel({8, 6}, 1.5, label);
  cv::Mat real;
  cv::extractChannel(label, real, 0);
  EXPECT_EQ(Peak(real), cv::Point(7, 5));  // the last column and row
  // Column 0 is the right-hand neighbour of the peak in column 7 once the row wraps, so its
  // squared distance is 1 and its value exp(-1 / 4.5), about 0.80.
  EXPECT_FLOAT_EQ(real.at<float>(5, 0), float(std::exp(-1.0 / (2 * 1.5 * 1.5))));  // dx = +1, circularly
  EXPECT_FLOAT_EQ(real.at<float>(4, 7), float(std::exp(-1.0 / (2 * 1.5 * 1.5))));  // dy = -1
}

TEST(StapleTranslationFilter, PeaksAtTheTargetAndFollowsAShift) {
  const bva::StapleParams params;
  bva::StapleTranslationFilter filter(params);
  const cv::Size size(24, 20);  // cells of 4 pixels
  filter.Init(size, 1.2);
  // 96 x 80 pixels make exactly the 24 x 20 cells the filter was set up for.
  const cv::Mat patch = Texture(80, 96, 1);
  filter.Train(patch, true, false);
  cv::Mat response;
  filter.Respond(response, patch, false);
  ASSERT_EQ(response.size(), size);
  // No displacement answers in the last cell, (23, 19), because that is where the training label
  // has its peak.
  EXPECT_EQ(Peak(response), cv::Point(size.width - 1, size.height - 1));
  struct Shift {
    int dx, dy;
  };
  for (const Shift s : {Shift{1, 0}, Shift{0, 2}, Shift{-2, 1}, Shift{3, -1}}) {
    // Shifts are whole cells of 4 pixels, so the peak should move by a whole number of response
    // cells. Rolling keeps all of the picture's content, where a plain shift would lose a strip.
    filter.Respond(response, Roll(patch, 4 * s.dx, 4 * s.dy), false);
    // Displacements wrap: dx = 1 is expected in column (23 + 1) % 24 = 0, dx = 3 in column 2 and
    // dx = -2 in column 21.
    const cv::Point expected((size.width - 1 + s.dx) % size.width, (size.height - 1 + s.dy) % size.height);
    EXPECT_EQ(Peak(response), expected) << s.dx << "," << s.dy;
  }
}

TEST(StapleTranslationFilter, FrozenTrainingKeepsTheModelAndTheReferenceIsTheModel) {
  const bva::StapleParams params;
  bva::StapleTranslationFilter filter(params);
  filter.Init({20, 20}, 1.0);
  filter.Train(Texture(80, 80, 2), true, false);
  // Copies of a cv::Mat share their pixels. Without the clones, an update in place would change a
  // and b as well, and the comparisons below could not notice it.
  const cv::Mat a = filter.Numerators()[3].clone(), b = filter.Denominators()[3].clone();
  filter.Train(Texture(80, 80, 3), false, true);
  EXPECT_EQ(cv::norm(filter.Numerators()[3], a, cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(filter.Denominators()[3], b, cv::NORM_INF), 0.0);
  // The same picture as in the frozen call, so the flag alone accounts for the difference.
  filter.Train(Texture(80, 80, 3), false, false);
  EXPECT_GT(cv::norm(filter.Numerators()[3], a, cv::NORM_INF), 0.0);
  // After blending, the reference (sharing the buffers) answers as the model.
  cv::Mat current, reference;
  const cv::Mat probe = Texture(80, 80, 4);
  filter.Respond(current, probe, false);
  filter.Respond(reference, probe, true);
  EXPECT_EQ(cv::norm(current, reference, cv::NORM_INF), 0.0);
}

TEST(StapleScaleFilter, InitialisationValues) {
  bva::StapleParams params;
  bva::StapleScaleFilter filter(params);
  const cv::Mat frame(480, 640, CV_8UC3, cv::Scalar::all(0));
  filter.Init({100, 50}, {100, 50}, {150, 100}, frame);
  ASSERT_EQ(filter.Factors().size(), 33u);
  // The factors fall from about 1.37 to about 0.73 in steps of 1.02, with 1 in the middle at index
  // 16. A low index therefore means a larger target.
  EXPECT_FLOAT_EQ(filter.Factors()[0], float(std::pow(1.02, 16)));
  EXPECT_FLOAT_EQ(filter.Factors()[16], 1.0f);
  EXPECT_FLOAT_EQ(filter.Factors()[32], float(std::pow(1.02, -16)));
  // The label's inverse transform peaks at the 17th sample.
  cv::Mat label;
  cv::dft(filter.Label(), label, cv::DFT_INVERSE | cv::DFT_SCALE | cv::DFT_REAL_OUTPUT);
  EXPECT_EQ(Peak(label).x, 16);
  EXPECT_FLOAT_EQ(filter.Window()[0], 0.0f);
  EXPECT_FLOAT_EQ(filter.Window()[16], 1.0f);
  // The square root turns a ratio of areas into a ratio of sides: 512 / 5000 = 0.1024 gives 0.32,
  // and 100 x 50 times 0.32 is the 32 x 16 model size checked next.
  EXPECT_DOUBLE_EQ(filter.ModelFactor(), std::sqrt(512.0 / 5000.0));
  EXPECT_EQ(filter.ModelSize(), cv::Size(32, 16));
  EXPECT_FLOAT_EQ(filter.ScaleFactor(), 1.0f);
  // A target filling the frame's height cannot grow.
  bva::StapleScaleFilter tall(params);
  tall.Init({100, 480}, {60, 100}, {200, 479}, frame);
  EXPECT_LE(tall.MaximumFactor(), 1.0f);
  // An even count uses the window without its zero first point.
  params.number_of_scales = 32;
  bva::StapleScaleFilter even(params);
  even.Init({40, 40}, {40, 40}, {80, 80}, frame);
  EXPECT_GT(even.Window()[0], 0.0f);
}

TEST(StapleScaleFilter, EstimatesAScaledTargetWithinOneStep) {
  const bva::StapleParams params;
  const cv::Mat tex = Texture(200, 200, 5);
  auto frameWith = [&](double scale) {
    cv::Mat frame(400, 400, CV_8UC3, cv::Scalar::all(128));
    // Rounding to whole pixels shifts the true scale slightly. For k = -4 the side is 110.9, drawn
    // as 111, which is -3.94 steps; for k = 3 it is 127, or 2.86 steps. The tolerance of one step
    // below covers this.
    const int side = int(std::lround(120 * scale));
    cv::Mat scaled;
    cv::resize(tex, scaled, {side, side}, 0, 0, cv::INTER_AREA);
    scaled.copyTo(frame(cv::Rect(200 - side / 2, 200 - side / 2, side, side)));
    return frame;
  };
  for (int k : {-4, -2, 0, 3}) {
    SCOPED_TRACE(k);
    // A new filter for each k, so that no estimate starts from the scale found in the case before.
    bva::StapleScaleFilter filter(params);
    const cv::Mat first = frameWith(1.0);
    filter.Init({60, 60}, {80, 80}, {120, 120}, first);
    filter.Train(first, {200, 200}, true, false);
    const double s = filter.Estimate(frameWith(std::pow(1.02, k)), {200, 200});
    // The ratio of logarithms turns the factor back into a number of 1.02 steps, so the tolerance
    // means the same for shrinking and growing.
    EXPECT_NEAR(std::log(s) / std::log(1.02), double(k), 1.0);
  }
}

TEST(StapleHistogramModel, LikelihoodAndResponse) {
  const bva::StapleParams params;
  bva::StapleHistogramModel model(params);
  // A red target on green, filling the target area of the patch.
  cv::Mat patch(100, 100, CV_8UC3, cv::Scalar(20, 200, 20));
  patch(cv::Rect(30, 30, 40, 40)).setTo(cv::Scalar(20, 20, 220));
  model.SetAreas({40, 40}, {100, 100}, {30, 30}, {100, 100});
  model.Train(patch, true, false);
  cv::Mat map;
  model.LikelihoodMap(patch, false, map);
  EXPECT_GT(map.at<float>(50, 50), 0.9f);
  EXPECT_LT(map.at<float>(5, 5), 0.1f);
  // A colour never seen in either histogram: 0, not NaN.
  cv::Mat blue(4, 4, CV_8UC3, cv::Scalar(250, 10, 10));
  model.LikelihoodMap(blue, false, map);
  EXPECT_EQ(map.at<float>(0, 0), 0.0f);
  // A patch one pixel larger than the window each way: a 2 x 2 response.
  cv::Mat response;
  // The window fits at 41 - 40 + 1 = 2 positions in each direction.
  model.Respond(response, patch(cv::Rect(0, 0, 41, 41)), {40, 40}, false);
  EXPECT_EQ(response.size(), cv::Size(2, 2));
  // The colour response is the window mean of the map.
  cv::Mat ramp(3, 4, CV_32F);
  // The rows are 0 to 3, 4 to 7 and 8 to 11. A 2 x 2 window has 3 positions across and 2 down, and
  // the last one covers 6, 7, 10 and 11, with mean 8.5.
  for (int i = 0; i < 12; i++) ramp.at<float>(i / 4, i % 4) = float(i);
  bva::CentreLikelihood(ramp, {2, 2}, response);
  ASSERT_EQ(response.size(), cv::Size(3, 2));
  EXPECT_FLOAT_EQ(response.at<float>(0, 0), (0 + 1 + 4 + 5) / 4.0f);
  EXPECT_FLOAT_EQ(response.at<float>(1, 2), (6 + 7 + 10 + 11) / 4.0f);
  // A background as wide as the target still keeps a one-pixel border.
  bva::StapleHistogramModel narrow(params);
  narrow.SetAreas({100, 40}, {100, 100}, {30, 30}, {100, 100});
  narrow.Train(patch, true, false);
  // Without any border pixels the background histogram would be empty and sum to 0 instead of
  // about 1.
  EXPECT_GT(cv::sum(narrow.Background())[0], 0.99);
  // Frozen training keeps the histograms; the reference answers as the model.
  const cv::Mat fg = model.Foreground().clone();
  model.Train(Texture(100, 100, 6), false, true);
  EXPECT_EQ(cv::norm(model.Foreground(), fg, cv::NORM_INF), 0.0);
  model.Train(Texture(100, 100, 6), false, false);
  cv::Mat a, b;
  model.LikelihoodMap(patch, false, a);
  model.LikelihoodMap(patch, true, b);
  EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0);
}

TEST(StapleColourCheck, HsvCodes) {
  struct Case {
    int h, s, v, code;
  };
  // A code is hue bin x 16 + saturation bin x 4 + value bin, so {9, 102, 39} gives 16 + 4 + 1 =
  // 21. The inputs sit on both sides of bin edges. Hue 172 is in bin 15 but 173 is back in bin 0
  // with hue 8, since OpenCV's 8-bit hue circle closes at 180.
  const Case cases[] = {
      {60, 14, 250, 0 * 16 + 0 * 4 + 3},  // below saturation 15 the hue does not count
      {60, 15, 250, 6 * 16 + 0 * 4 + 3},  {172, 200, 100, 15 * 16 + 3 * 4 + 1},
      {173, 200, 100, 0 * 16 + 3 * 4 + 1}, {8, 103, 38, 0 * 16 + 2 * 4 + 0},
      {9, 102, 39, 1 * 16 + 1 * 4 + 1},    {110, 192, 193, 9 * 16 + 2 * 4 + 3},
  };
  for (const Case& c : cases) {
    cv::Mat out;
    bva::QuantiseHsv(cv::Mat(1, 1, CV_8U, cv::Scalar(c.h)), cv::Mat(1, 1, CV_8U, cv::Scalar(c.s)),
                     cv::Mat(1, 1, CV_8U, cv::Scalar(c.v)), out);
    EXPECT_EQ(out.at<uchar>(0, 0), c.code) << c.h << " " << c.s << " " << c.v;
  }
}

TEST(StapleColourCheck, AHueChangeIsFlaggedABrightnessChangeIsNot) {
  const bva::StapleParams params;
  auto patchWith = [](cv::Scalar target, double brightness) {
    cv::Mat patch(120, 120, CV_8UC3);
    // The fixed seed gives every patch the same surroundings, so the cases differ only in target
    // colour and brightness.
    cv::RNG rng(8);
    rng.fill(patch, cv::RNG::UNIFORM, cv::Scalar(40, 100, 40), cv::Scalar(80, 160, 80));  // green surroundings
    cv::Mat inner = patch(cv::Rect(35, 35, 50, 50));
    inner.setTo(target);
    // Scaling comes after the target is painted, so target and surroundings darken together: (30,
    // 30, 150) becomes (24, 24, 120) at 0.8, with its hue unchanged.
    patch.convertTo(patch, CV_8U, brightness);
    return patch;
  };
  const cv::Size window(50, 50);
  struct Case {
    const char* name;
    cv::Scalar target;
    double brightness;
    bool changed;
  };
  // The last target colour lies in the middle of the surroundings' range, so nothing sets the
  // target apart from them.
  const Case cases[] = {
      {"the same", cv::Scalar(30, 30, 150), 1.0, false},
      {"darker", cv::Scalar(30, 30, 150), 0.8, false},
      {"blue instead of red", cv::Scalar(150, 40, 30), 1.0, true},
      {"like the surroundings", cv::Scalar(60, 130, 60), 1.0, true},
  };
  for (const Case& c : cases) {
    bva::StapleColourCheck check(params);
    check.SetAreas({50, 50}, {120, 120}, {40, 40}, {120, 120});
    // The run with true sets the red target as the reference and reports no change; the next run
    // is judged against it.
    EXPECT_FALSE(check.Run(patchWith(cv::Scalar(30, 30, 150), 1.0), window, true));
    EXPECT_EQ(check.Run(patchWith(c.target, c.brightness), window, false), c.changed) << c.name;
  }
}

TEST(StapleColourCheck, ForegroundBlendingGate) {
  const bva::StapleParams params;
  cv::Mat red(120, 120, CV_8UC3, cv::Scalar(40, 130, 60));
  red(cv::Rect(35, 35, 50, 50)).setTo(cv::Scalar(30, 30, 200));
  // Only the square differs between the two patches, so a change in score comes from the target's
  // colour.
  cv::Mat blue = red.clone();
  blue(cv::Rect(35, 35, 50, 50)).setTo(cv::Scalar(200, 40, 30));
  bva::StapleColourCheck check(params);
  check.SetAreas({50, 50}, {120, 120}, {40, 40}, {120, 120});
  check.Run(red, {50, 50}, true);
  const cv::Mat reset = check.Foreground().clone();
  // The same size: blending stays off and the foreground stays as at the reset.
  EXPECT_FALSE(check.Run(red, {50, 50}, false));
  EXPECT_FALSE(check.BlendsForeground());
  check.Run(red, {50, 50}, false);
  EXPECT_EQ(cv::norm(check.Foreground(), reset, cv::NORM_INF), 0.0);
  // A size change of more than 2 pixels turns it on...
  check.SetAreas({54, 54}, {120, 120}, {40, 40}, {120, 120});
  check.Run(red, {50, 50}, false);
  EXPECT_TRUE(check.BlendsForeground());
  // ...unless the score rose by more than half the threshold.
  check.SetAreas({60, 60}, {120, 120}, {40, 40}, {120, 120});
  // From 54 to 60 is again more than 2 pixels, so size alone would allow blending. It was on after
  // the run before, so finding it off shows that the rise in score closed the gate.
  EXPECT_TRUE(check.Run(blue, {50, 50}, false));
  EXPECT_FALSE(check.BlendsForeground());
}

}  // namespace
