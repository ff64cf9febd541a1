// The six adjustments on host images: tables of pixels and amounts against
// their formulas written out here, clarity against OpenCV's chain of its
// steps, the all-zero copies, the containers without a path and the type
// refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "imageProc/imageProc.h"
#include "llog_testing/log_capture.h"

namespace {

using namespace rir::imageProc;

// The upper bound of a uniform fill is exclusive, so 256 and 65536 let the top level of each depth
// occur. The same seed gives the same image, which keeps the exact comparisons repeatable.
cv::Mat randomImage(int rows, int cols, int type, uint64_t seed) {
  cv::Mat m(rows, cols, type);
  cv::RNG rng(seed);
  const double top = CV_MAT_DEPTH(type) == CV_16U ? 65536.0 : 256.0;
  rng.fill(m, cv::RNG::UNIFORM, 0.0, top);
  return m;
}

// Random pixels with the extremes and grey pixels among them.
cv::Mat testImage(uint64_t seed = 7) {
  // Rows 0 to 11 are overwritten by a gentle ramp and row 20 gets a few fixed pixels; the rest
  // stays random. The saturation test reads (20, 2) by position, so that pixel must stay grey.
  cv::Mat m = randomImage(37, 53, CV_8UC3, seed);
  // A smooth part, where the unsharp mask leaves pixels alone.
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 53; ++x) m.at<cv::Vec3b>(y, x) = cv::Vec3b(x * 4, 100 + y, 200 - x);
  m.at<cv::Vec3b>(20, 0) = cv::Vec3b(0, 0, 0);
  m.at<cv::Vec3b>(20, 1) = cv::Vec3b(255, 255, 255);
  m.at<cv::Vec3b>(20, 2) = cv::Vec3b(90, 90, 90);
  m.at<cv::Vec3b>(20, 3) = cv::Vec3b(255, 0, 0);
  m.at<cv::Vec3b>(20, 4) = cv::Vec3b(0, 128, 255);
  return m;
}

// Largest difference in one channel of one pixel, so 0.0 means identical images. cv::norm throws
// when size or type differ, so a wrong output format fails the test as well.
double maxDiff(const cv::Mat& a, const cv::Mat& b) { return cv::norm(a, b, cv::NORM_INF); }

// ---- the formulas ----

int clampAmount(int a) { return std::min(100, std::max(-100, a)); }

cv::Mat brightnessContrastRef(const cv::Mat& src, int a, int b) {
  const float brightness = static_cast<float>(clampAmount(a));
  const float c = static_cast<float>(clampAmount(b)) / 100.0f * 0.4f;
  // Contrast becomes a slope: 100 gives c = 0.4 and 1 / 0.6 ≈ 1.67, -100 gives 0.6 and 0 gives 1.
  // Opposite amounts are reciprocal.
  const float percent = c >= 0.0f ? 1.0f / (1.0f - c) : 1.0f + c;
  const double mid = src.depth() == CV_8U ? 127.5 : 511.5;
  cv::Mat out = src.clone();
  // Counts samples, not pixels; the 3 limits this reference to three-channel images.
  const int n = src.cols * 3;
  for (int y = 0; y < src.rows; ++y) {
    for (int i = 0; i < n; ++i) {
      if (src.depth() == CV_8U) {
        const double v = src.ptr<uint8_t>(y)[i];
        out.ptr<uint8_t>(y)[i] = cv::saturate_cast<uint8_t>(std::nearbyint((v - mid) * percent + mid + brightness));
      } else {
        const double v = src.ptr<uint16_t>(y)[i];
        out.ptr<uint16_t>(y)[i] =
            cv::saturate_cast<uint16_t>(std::nearbyint((v - mid) * percent + mid + brightness));
      }
    }
  }
  return out;
}

cv::Vec3b tintTemperatureRef(cv::Vec3b p, int a, int b) {
  // Amount 100 gives tint 5 and moves Q by 5 × 0.05226 ≈ 0.26, half of the limit Q is then clamped
  // to.
  const float tint = static_cast<float>(clampAmount(a)) / 10.0f * 0.5f;
  const float temperature = static_cast<float>(clampAmount(b)) / 100.0f * 0.5f;
  const float R = p[2] / 255.0f, G = p[1] / 255.0f, B = p[0] / 255.0f;
  const float Y = 0.299f * R + 0.587f * G + 0.114f * B;
  const float I = 0.596f * R - 0.274f * G - 0.322f * B;
  const float Q = std::clamp(0.212f * R - 0.523f * G + 0.311f * B + tint * 0.05226f, -0.5226f, 0.5226f);
  const float rgb[3] = {Y + 0.956f * I + 0.621f * Q, Y - 0.272f * I - 0.647f * Q, Y - 1.105f * I + 1.702f * Q};
  const float warm[3] = {0.93f, 0.54f, 0.0f};
  cv::Vec3b out;
  for (int c = 0; c < 3; ++c) {
    const float X = rgb[c], w = warm[c];
    // Overlay blend with the warm colour: dark channels are multiplied, light ones screened. At X
    // = 0.502 red goes to about 0.93 and blue to about 0.004; temperature mixes in at most half of
    // that, and a negative one pushes the channel away from it.
    const float o = X < 0.5f ? 2.0f * X * w : 1.0f - 2.0f * (1.0f - X) * (1.0f - w);
    // rgb runs red to blue while the pixel is stored blue first, hence 2 - c. The 0.5 comes on top
    // of rounding to nearest, so 100.2 becomes 101.
    out[2 - c] = cv::saturate_cast<uint8_t>(std::nearbyint(((1.0f - temperature) * X + temperature * o) * 255.0f + 0.5f));
  }
  return out;
}

cv::Vec3b saturationRef(cv::Vec3b p, int a) {
  const float percent = static_cast<float>(clampAmount(a)) / 100.0f;
  const int mx = std::max({p[0], p[1], p[2]}), mn = std::min({p[0], p[1], p[2]});
  const float delta = (mx - mn) / 255.0f;
  // Greys leave here, which also keeps the divisions below from a zero divisor: black has value 0
  // and white has 2 - value = 0.
  if (delta == 0.0f) return p;
  const float value = (mx + mn) / 255.0f, L = value / 2.0f, m = L * 255.0f;
  cv::Vec3b out;
  for (int c = 0; c < 3; ++c) {
    const float v = p[c];
    float r;
    if (percent >= 0.0f) {
      const float S = L < 0.5f ? delta / value : delta / (2.0f - value);
      // With S = 0.5, percent 0.3 gives alpha 0.7 and widens the distance from m by 1 / 0.7 ≈
      // 1.43; percent 0.6 passes the limit, so alpha is S and the factor is 2. Percent 1 falls in
      // the S case, which keeps alpha from being 0.
      float alpha = S + percent >= 1.0f ? S : 1.0f - percent;
      alpha = 1.0f / alpha - 1.0f;
      r = v + (v - m) * alpha;
    } else {
      // At percent -1 the three channels all collapse to m.
      r = m + (v - m) * (1.0f + percent);
    }
    out[c] = cv::saturate_cast<uint8_t>(std::nearbyint(r));
  }
  return out;
}

cv::Mat unsharpRef(const cv::Mat& src, int a) {
  const float p = static_cast<float>(clampAmount(a)) / 100.0f;
  // About 8.15, wide for a 5 × 5 kernel, so the weights come close to a plain average.
  const float sigma = std::sqrt(-12.0f * std::log(1.0f / 255.0f));
  cv::Mat blur, g, gb;
  cv::GaussianBlur(src, blur, cv::Size(5, 5), sigma, sigma, cv::BORDER_REFLECT_101);
  cv::cvtColor(src, g, cv::COLOR_BGR2GRAY);
  cv::cvtColor(blur, gb, cv::COLOR_BGR2GRAY);
  cv::Mat diff;
  cv::absdiff(g, gb, diff);
  cv::Mat out = src.clone();
  for (int y = 0; y < src.rows; ++y) {
    for (int x = 0; x < src.cols; ++x) {
      // The grey difference gates the pixel as a whole: at 10 or less its three channels stay
      // those of the source.
      if (diff.at<uint8_t>(y, x) <= 10) continue;
      const float W = g.at<uint8_t>(y, x) / 255.0f;
      for (int c = 0; c < 3; ++c) {
        const float v = src.at<cv::Vec3b>(y, x)[c], vb = blur.at<cv::Vec3b>(y, x)[c];
        // Rounding and saturating here, before the blend, affects the result. With v = 200, vb =
        // 150 and p = 0.5, sharp is 225; at W = 0.6 the output is 225 × 0.4 + 200 × 0.6 = 210.
        // Brighter pixels keep more of the source, and at W = 1 all of it.
        const float sharp = cv::saturate_cast<uint8_t>(std::nearbyint((1.0f + p) * v - p * vb));
        out.at<cv::Vec3b>(y, x)[c] = cv::saturate_cast<uint8_t>(std::nearbyint(sharp * (1.0f - W) + v * W));
      }
    }
  }
  return out;
}

// clarity as OpenCV's chain of its steps on the whole image.
cv::Mat clarityChain(const cv::Mat& src, int a) {
  // The amount isn't clamped: 50 gives 1.75, 200 gives 4 and -80 gives -0.2. The weights x and 1 -
  // x sum to 1, so flat areas keep their level.
  const float x = static_cast<float>(a) * 1.5f / 100.0f + 1.0f;
  cv::Mat blur, hi, lo, out;
  cv::GaussianBlur(src, blur, cv::Size(7, 7), 4.0, 4.0, cv::BORDER_REFLECT_101);
  const cv::Mat element(5, 5, CV_8U, cv::Scalar(255));
  cv::dilate(src, hi, element, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
  cv::erode(src, lo, element, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
  cv::addWeighted(src, x, blur, 1.0f - x, 0.0, out);
  // Limits the result to the local minimum and maximum, which cuts off the halos that sharpening
  // makes at edges.
  cv::max(out, lo, out);
  cv::min(out, hi, out);
  return out;
}

template <class Fn>
cv::Mat perPixel(const cv::Mat& src, const Fn& fn) {
  cv::Mat out = src.clone();
  for (int y = 0; y < src.rows; ++y)
    for (int x = 0; x < src.cols; ++x) out.at<cv::Vec3b>(y, x) = fn(src.at<cv::Vec3b>(y, x));
  return out;
}

// ---- tests ----

TEST(BrightnessConstrast, FollowsItsFormulaOn8And16Bits) {
  // 250, -300 and -255 lie outside -100..100 and check that the amounts are clamped.
  const std::pair<int, int> amounts[] = {{30, 0}, {0, 100}, {0, -100}, {-40, 60}, {250, -300}, {-255, 7}};
  const cv::Mat images[] = {testImage(), randomImage(19, 23, CV_16UC3, 3)};
  for (const cv::Mat& img : images) {
    for (auto [a, b] : amounts) {
      SCOPED_TRACE(testing::Message() << "depth " << img.depth() << " amounts " << a << ", " << b);
      cv::Mat out;
      ASSERT_EQ(brightnessConstrast(img, out, a, b), 0);
      EXPECT_EQ(maxDiff(out, brightnessContrastRef(img, a, b)), 0.0);
    }
  }
  // Contrast 100 stretches the distance from 127.5 by 1 / 0.6, -100 by 0.6.
  cv::Mat px(1, 1, CV_8UC3, cv::Scalar(187.5 - 0.5, 67, 127)), out;
  brightnessConstrast(px, out, 0, 100);
  // 187 lies 59.5 above the midpoint: 59.5 / 0.6 + 127.5 ≈ 226.7, so 227 is expected.
  EXPECT_EQ(out.at<cv::Vec3b>(0)[0], cv::saturate_cast<uint8_t>(std::nearbyint(59.5 / 0.6 + 127.5)));
  brightnessConstrast(px, out, 0, -100);
  EXPECT_EQ(out.at<cv::Vec3b>(0)[1], cv::saturate_cast<uint8_t>(std::nearbyint(-60.5 * 0.6 + 127.5)));
  // The 16-bit midpoint is that of 10-bit data.
  cv::Mat deep(1, 1, CV_16UC3, cv::Scalar(511, 512, 1000));
  brightnessConstrast(deep, out, 0, -100);
  EXPECT_EQ(out.at<cv::Vec3w>(0), cv::Vec3w(511, 512, 805));  // 511.5 - 0.3, 511.5 + 0.3, 511.5 + 488.5 × 0.6
}

// A one-channel image isn't refused: the call returns 0 and hands over the source unchanged
// despite the nonzero amounts.
TEST(BrightnessConstrast, OtherTypesStayTheCopy) {
  const cv::Mat grey = randomImage(8, 9, CV_8UC1, 5);
  cv::Mat out;
  EXPECT_EQ(brightnessConstrast(grey, out, 40, 40), 0);
  EXPECT_EQ(maxDiff(out, grey), 0.0);
}

TEST(Clarity, EqualsOpenCVChainOfItsSteps) {
  const cv::Mat images[] = {testImage(), randomImage(150, 97, CV_8UC3, 11), randomImage(70, 33, CV_8UC1, 12),
                            randomImage(131, 40, CV_16UC3, 13), randomImage(66, 21, CV_16UC4, 14)};
  for (const cv::Mat& img : images) {
    for (int a : {50, 200, -80, 1}) {
      SCOPED_TRACE(testing::Message() << "type " << img.type() << " rows " << img.rows << " amount " << a);
      cv::Mat out;
      ASSERT_EQ(clarity(img, out, a), 0);
      EXPECT_EQ(maxDiff(out, clarityChain(img, a)), 0.0);
      // Never outside the 5 × 5 local range.
      cv::Mat hi, lo;
      const cv::Mat element(5, 5, CV_8U, cv::Scalar(255));
      cv::dilate(img, hi, element);
      cv::erode(img, lo, element);
      cv::Mat below, above;
      cv::compare(out, lo, below, cv::CMP_LT);
      cv::compare(out, hi, above, cv::CMP_GT);
      // compare() gives a mask per channel while countNonZero() takes a single channel, hence the
      // reshape.
      EXPECT_EQ(cv::countNonZero(below.reshape(1)) + cv::countNonZero(above.reshape(1)), 0);
    }
  }
}

TEST(Clarity, WorksInPlaceAndLeavesFloatImagesUnclamped) {
  cv::Mat img = randomImage(200, 120, CV_8UC3, 21);
  // Has to be computed first, as the call below overwrites img.
  const cv::Mat expected = clarityChain(img, 50);
  ASSERT_EQ(clarity(img, img, 50), 0);
  EXPECT_EQ(maxDiff(img, expected), 0.0);

  cv::Mat f;
  randomImage(30, 30, CV_8UC1, 22).convertTo(f, CV_32F);
  cv::Mat blur, expect, out;
  cv::GaussianBlur(f, blur, cv::Size(7, 7), 4.0, 4.0, cv::BORDER_REFLECT_101);
  cv::addWeighted(f, 4.0, blur, -3.0, 0.0, expect);
  ASSERT_EQ(clarity(f, out, 200), 0);  // amount 200 is not clamped: strength 4
  // Float sums may round differently, so a small difference is allowed. The expected image has no
  // local minimum and maximum step, unlike the integer chain.
  EXPECT_LT(maxDiff(out, expect), 1e-3);
}

TEST(TintAndTemperature, FollowsTheYiqShiftAndTheWarmOverlay) {
  const cv::Mat img = testImage();
  const std::pair<int, int> amounts[] = {{50, 0}, {0, 50}, {-100, -100}, {100, 100}, {30, -70}, {500, 0}};
  for (auto [a, b] : amounts) {
    SCOPED_TRACE(testing::Message() << a << ", " << b);
    cv::Mat out;
    ASSERT_EQ(colortTintAndTemperature(img, out, a, b), 0);
    EXPECT_EQ(maxDiff(out, perPixel(img, [&](cv::Vec3b p) { return tintTemperatureRef(p, a, b); })), 0.0);
  }
  // Warmer: red up, blue down on a mid grey.
  cv::Mat grey(1, 1, CV_8UC3, cv::Scalar(128, 128, 128)), out;
  colortTintAndTemperature(grey, out, 0, 100);
  EXPECT_LT(out.at<cv::Vec3b>(0)[0], 128);
  EXPECT_GT(out.at<cv::Vec3b>(0)[2], 128);
}

TEST(HighlightAndShadow, LooksUpItsCurve) {
  const cv::Mat img = testImage();
  for (auto [h, s] : {std::pair{100, 0}, {0, 100}, {-100, 0}, {40, -60}, {300, 300}}) {
    SCOPED_TRACE(testing::Message() << h << ", " << s);
    float curve[256];
    // m and n of 0 leave the two middle curves straight. The shadow amount is negated because its
    // curve is reflected: 100 becomes -64, lowers level 191 by about 32, and the reflection turns
    // that into a lift of level 64 to about 96.
    buildHighlightShadowCurve(curve, 0, 0, 0.64f * clampAmount(h), -0.64f * clampAmount(s));
    cv::Mat table(1, 256, CV_8U);
    for (int v = 0; v < 256; ++v) table.at<uint8_t>(v) = cv::saturate_cast<uint8_t>(std::nearbyint(curve[v] + 0.5f));
    cv::Mat out, expected;
    cv::LUT(img, table, expected);
    ASSERT_EQ(highlightAndShadow(img, out, h, s), 0);
    EXPECT_EQ(maxDiff(out, expected), 0.0);
  }
  // The levels the amounts move.
  cv::Mat levels(1, 3, CV_8UC3);
  levels.at<cv::Vec3b>(0) = cv::Vec3b::all(64);
  levels.at<cv::Vec3b>(1) = cv::Vec3b::all(192);
  levels.at<cv::Vec3b>(2) = cv::Vec3b::all(255);
  cv::Mat out;
  highlightAndShadow(levels, out, 0, 100);
  EXPECT_NEAR(out.at<cv::Vec3b>(0)[0], 96, 1);
  EXPECT_EQ(out.at<cv::Vec3b>(2)[0], 255);
  highlightAndShadow(levels, out, 100, 0);
  // 0.64 × 100 × 0.494 ≈ 31.6, so level 192 lands near 224, and near 160 for the opposite amount.
  EXPECT_NEAR(out.at<cv::Vec3b>(1)[0], 224, 1);
  highlightAndShadow(levels, out, -100, 0);
  EXPECT_NEAR(out.at<cv::Vec3b>(1)[0], 160, 1);
}

TEST(Saturation, FollowsItsFormulaAndGreysAtMinus100) {
  const cv::Mat img = testImage();
  for (int a : {-100, -50, 30, 100, 150, 1}) {
    SCOPED_TRACE(a);
    cv::Mat out;
    ASSERT_EQ(saturation(img, out, a), 0);
    EXPECT_EQ(maxDiff(out, perPixel(img, [&](cv::Vec3b p) { return saturationRef(p, a); })), 0.0);
    EXPECT_EQ(out.at<cv::Vec3b>(20, 2), cv::Vec3b(90, 90, 90));  // grey pixels stay
  }
  cv::Mat grey;
  saturation(img, grey, -100);
  for (int y = 0; y < grey.rows; ++y) {
    for (int x = 0; x < grey.cols; ++x) {
      const cv::Vec3b p = grey.at<cv::Vec3b>(y, x), s = img.at<cv::Vec3b>(y, x);
      EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << y << "," << x;
      const float m = (std::max({s[0], s[1], s[2]}) + std::min({s[0], s[1], s[2]})) / 255.0f / 2.0f * 255.0f;
      // The result sits midway between the source pixel's largest and smallest channel, within
      // half a level for rounding.
      EXPECT_NEAR(p[0], m, 0.5f);
    }
  }
}

TEST(UnsharpMask, SharpensOnlyWhereTheGreyDiffersByMoreThan10) {
  const cv::Mat img = testImage();
  for (int a : {50, 100, -60, 400}) {
    SCOPED_TRACE(a);
    cv::Mat out;
    ASSERT_EQ(unsharpMask(img, out, a), 0);
    // The mask's blur reaches two rows, so output rows 0 to 9, compared with the source below,
    // depend only on the ramp in rows 0 to 11.
    EXPECT_EQ(maxDiff(out, unsharpRef(img, a)), 0.0);
    // The smooth rows are left alone.
    EXPECT_EQ(maxDiff(out(cv::Rect(0, 0, 53, 10)), img(cv::Rect(0, 0, 53, 10))), 0.0);
  }
  cv::Mat out;
  unsharpMask(img, out, 100);
  // The comparison with the reference would also hold if both sides left the image alone; this
  // demands a real change.
  EXPECT_GT(maxDiff(out, img), 10.0);
}

// Every function with its amounts at zero, and some nonzero call.
struct Adjustment {
  const char* name;
  std::function<int(cv::InputArray, cv::OutputArray, bool)> call;  // bool: the zero amounts
  // Log text up to the code; the tests append the number.
  const char* errorText;
  // Code for containers without a path: -5 for unsharpMask, -1 for the others.
  int unsupported;
};

// Built once and looped over by the three Adjustments tests, so a new entry is covered by them.
// ThreeChannelPathsRefuseOtherTypes skips two entries by name, so those strings must match.
const std::vector<Adjustment>& adjustments() {
  static const std::vector<Adjustment> list = {
      {"brightnessConstrast", [](cv::InputArray s, cv::OutputArray d, bool z) { return brightnessConstrast(s, d, z ? 0 : 20, z ? 0 : 30); },
       "BrightnessConstrast Error code : ", -1},
      {"clarity", [](cv::InputArray s, cv::OutputArray d, bool z) { return clarity(s, d, z ? 0 : 50); },
       "Clarity Error code : ", -1},
      {"colortTintAndTemperature",
       [](cv::InputArray s, cv::OutputArray d, bool z) { return colortTintAndTemperature(s, d, z ? 0 : 20, z ? 0 : -30); },
       "ColortTintAndTemperature Error code : ", -1},
      {"highlightAndShadow",
       [](cv::InputArray s, cv::OutputArray d, bool z) { return highlightAndShadow(s, d, z ? 0 : 20, z ? 0 : 30); },
       "HighlightAndShadow Error code : ", -1},
      {"saturation", [](cv::InputArray s, cv::OutputArray d, bool z) { return saturation(s, d, z ? 0 : 40); },
       "Saturation Error code : ", -1},
      {"unsharpMask", [](cv::InputArray s, cv::OutputArray d, bool z) { return unsharpMask(s, d, z ? 0 : 40); },
       "unsharpMask Error code : ", -5},
  };
  return list;
}

TEST(Adjustments, ZeroAmountsGiveAnExactCopyAlsoInPlace) {
  // The three-channel functions refuse the one-channel and 16-bit types when amounts are nonzero;
  // with zero amounts the copy has to win over that check.
  const cv::Mat images[] = {testImage(), randomImage(9, 11, CV_8UC1, 31), randomImage(9, 11, CV_16UC3, 32)};
  for (const Adjustment& f : adjustments()) {
    for (const cv::Mat& img : images) {
      SCOPED_TRACE(testing::Message() << f.name << " type " << img.type());
      // Starts with another size and type, so the call must reallocate it.
      cv::Mat out(3, 3, CV_8UC1, cv::Scalar(9));
      ASSERT_EQ(f.call(img, out, true), 0);
      EXPECT_EQ(out.type(), img.type());
      EXPECT_EQ(maxDiff(out, img), 0.0);
      cv::Mat same = img.clone();
      ASSERT_EQ(f.call(same, same, true), 0);
      EXPECT_EQ(maxDiff(same, img), 0.0);
    }
    // In place with amounts: the same as into another image.
    cv::Mat same = testImage(), other;
    // The order matters: other needs the untouched source, which the next call overwrites.
    f.call(same, other, false);
    f.call(same, same, false);
    EXPECT_EQ(maxDiff(same, other), 0.0) << f.name;
    // An empty source gives an empty output and 0.
    cv::Mat empty, out = testImage();
    EXPECT_EQ(f.call(empty, out, false), 0) << f.name;
    EXPECT_TRUE(out.empty()) << f.name;
  }
}

TEST(Adjustments, ContainersWithoutAPathAnswerTheUnsupportedCode) {
  const cv::Mat host = testImage();
  for (const Adjustment& f : adjustments()) {
    SCOPED_TRACE(f.name);
    // An OpenCL image into a host matrix: the two kinds share no path.
    cv::UMat src = host.getUMat(cv::ACCESS_READ).clone();
    // Filled with 7 so the size and norm checks can show that a refusal left it untouched.
    cv::Mat dst(4, 4, CV_8UC1, cv::Scalar(7));
    {
      llog_testing::LogCapture log;
      EXPECT_EQ(f.call(src, dst, false), f.unsupported);
      EXPECT_EQ(llog_testing::occurrences(log.text(), f.errorText + std::to_string(f.unsupported)), 1u);
    }
    EXPECT_EQ(dst.size(), cv::Size(4, 4));
    EXPECT_EQ(cv::norm(dst, cv::NORM_INF), 7.0);
    // A vector is no image either, zero amounts or not.
    std::vector<uint8_t> bytes(30, 1);
    cv::Mat out;
    llog_testing::LogCapture log;
    // The zero flag is set here, so the container check has to come before the zero-amount copy.
    EXPECT_EQ(f.call(bytes, out, true), f.unsupported);
    EXPECT_TRUE(out.empty());
  }
}

TEST(Adjustments, ThreeChannelPathsRefuseOtherTypes) {
  const cv::Mat others[] = {randomImage(9, 11, CV_8UC1, 41), randomImage(9, 11, CV_16UC3, 42),
                            randomImage(9, 11, CV_8UC4, 43)};
  for (const Adjustment& f : adjustments()) {
    const std::string name = f.name;
    // These two accept other types: brightnessConstrast returns a copy, and clarity filters other
    // depths and channel counts.
    if (name == "brightnessConstrast" || name == "clarity") continue;
    for (const cv::Mat& img : others) {
      SCOPED_TRACE(testing::Message() << name << " type " << img.type());
      cv::Mat out(4, 4, CV_8UC1, cv::Scalar(7));
      llog_testing::LogCapture log;
      EXPECT_EQ(f.call(img, out, false), -2);
      EXPECT_EQ(llog_testing::occurrences(log.text(), f.errorText + std::string("-2")), 1u);
      EXPECT_EQ(out.size(), cv::Size(4, 4));
      EXPECT_EQ(cv::norm(out, cv::NORM_INF), 7.0);
    }
  }
}

}  // namespace
