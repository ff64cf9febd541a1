// The bracket fusion steps against closed forms, OpenCV's guided filter,
// box filter and histogram equalisation, and themselves over thread counts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc.hpp>
#include <tbb/global_control.h>

#include "isp/box_guided_filter.h"
#include "isp/bracket_fusion.h"
#include "isp/fusion_tone_map.h"

namespace {

cv::Mat texture(cv::Size size, int seed, int type = CV_8UC1) {
  cv::Mat noise(size.height / 4, size.width / 4, CV_8UC(CV_MAT_CN(type))), big;
  cv::RNG rng(seed);
  rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
  cv::resize(noise, big, size, 0, 0, cv::INTER_LINEAR);
  cv::Mat out;
  big.convertTo(out, type);
  return out;
}

double maxDiffInside(const cv::Mat& a, const cv::Mat& b, int margin) {
  const cv::Rect inner(margin, margin, a.cols - 2 * margin, a.rows - 2 * margin);
  return cv::norm(a(inner), b(inner), cv::NORM_INF);
}

TEST(BoxGuidedFilter, MatchesOpenCvsGuidedFilterAwayFromTheBorder) {
  const unsigned r = 8;
  const double eps = 0.01;
  const cv::Mat bytes = texture({240, 160}, 1);
  cv::Mat floats;
  texture({240, 160}, 2).convertTo(floats, CV_32F, 1.3, -20.0);  // past 0 .. 255 too
  for (const cv::Mat& img : {bytes, floats}) {
    cv::Mat ours, theirs, scaled;
    rir::SelfGuidedFilter(img, r, eps, ours);
    img.convertTo(scaled, CV_32F, 1.0 / 255.0);
    cv::ximgproc::guidedFilter(scaled, scaled, theirs, int(r), eps, CV_32F);
    // OpenCV's border differs (it repeats the edge pixel); a and b carry it
    // 2r + 1 pixels in.
    EXPECT_LT(maxDiffInside(ours, theirs, 2 * r + 1), 5e-5) << img.type();  // 0.013 of a level

    cv::Mat pair;
    rir::GuidedFilterPair(img, img, r, eps, pair);
    EXPECT_LT(maxDiffInside(pair, theirs, 2 * r + 1), 5e-5);
  }
}

TEST(BoxGuidedFilter, RadiusZeroFlatRegionsAndReflectedBorders) {
  const cv::Mat img = texture({64, 48}, 3);
  cv::Mat q, expected;
  rir::SelfGuidedFilter(img, 0, 0.01, q);
  img.convertTo(expected, CV_32F, 1.0 / 255.0);
  EXPECT_LT(cv::norm(q, expected, cv::NORM_INF), 1e-6);

  cv::Mat flat(40, 40, CV_8UC1, cv::Scalar(90));
  rir::SelfGuidedFilter(flat, 5, 0.01, q);
  EXPECT_LT(cv::norm(q - 90.0 / 255.0, cv::NORM_INF), 1e-6);

  // The whole filter composed from cv::boxFilter with reflect-101 borders,
  // border pixels included.
  const int r = 4;
  const double eps = 0.02;
  cv::Mat I;
  img.convertTo(I, CV_32F, 1.0 / 255.0);
  auto box = [&](const cv::Mat& m) {
    cv::Mat out;
    cv::boxFilter(m, out, CV_32F, cv::Size(2 * r + 1, 2 * r + 1), cv::Point(-1, -1), true, cv::BORDER_REFLECT_101);
    return out;
  };
  const cv::Mat mI = box(I), mII = box(I.mul(I));
  const cv::Mat var = mII - mI.mul(mI);
  cv::Mat a;
  cv::divide(var, var + eps, a);
  const cv::Mat b = mI - a.mul(mI);
  expected = box(a).mul(I) + box(b);
  rir::SelfGuidedFilter(img, r, eps, q);
  EXPECT_LT(cv::norm(q, expected, cv::NORM_INF), 1e-6);

  // The in-place form rounds back to 8 bits and keeps the channels.
  cv::Mat colour = texture({64, 48}, 4, CV_8UC3), copy = colour.clone();
  rir::SelfGuidedFilterInPlace(colour, 3, 0.0002);
  EXPECT_EQ(colour.type(), CV_8UC3);
  cv::Mat ref;
  rir::SelfGuidedFilter(copy, 3, 0.0002, ref);
  ref.convertTo(ref, CV_8UC3, 255.0);
  EXPECT_EQ(cv::norm(colour, ref, cv::NORM_INF), 0.0);
}

TEST(ScaleSaturation, ThePixelRule) {
  struct Case {
    cv::Vec3b in;
    float factor;
    cv::Vec3b out;
  };
  const Case cases[] = {
      {{100, 150, 200}, 2.0f, {50, 150, 250}}, {{100, 150, 200}, 1.3f, {85, 150, 215}},
      {{10, 20, 30}, 1.3f, {7, 20, 33}},       {{0, 128, 255}, 2.0f, {0, 128, 255}},
      {{10, 20, 30}, 0.0f, {20, 20, 20}},      {{90, 90, 90}, 3.7f, {90, 90, 90}},
      {{1, 2, 4}, 0.0f, {2, 2, 2}},  // the mean 2.33 truncated
  };
  for (const Case& c : cases) {
    cv::Mat m(1, 1, CV_8UC3, cv::Scalar(c.in[0], c.in[1], c.in[2]));
    rir::ScaleSaturation(m, c.factor);
    EXPECT_EQ(m.at<cv::Vec3b>(0, 0), c.out) << c.in << " x " << c.factor;
  }
}

TEST(BracketFusion, TheNormalisationOffsetIsTheSinglePrecisionValue) {
  EXPECT_EQ(static_cast<double>(rir::kFusionOffset), 42.50001525878906);
}

struct Brackets {
  cv::Mat b[3], w[3];
};

Brackets randomBrackets(cv::Size full, cv::Size work, int seed, bool sumToOne) {
  Brackets s;
  cv::RNG rng(seed);
  for (int k = 0; k < 3; ++k) {
    s.b[k].create(full, CV_8UC3);
    rng.fill(s.b[k], cv::RNG::UNIFORM, 0, 256);
    s.w[k].create(work, CV_32FC1);
    rng.fill(s.w[k], cv::RNG::UNIFORM, 0.05, 1.0);
  }
  if (sumToOne) {
    const cv::Mat sum = s.w[0] + s.w[1] + s.w[2];
    for (auto& w : s.w) cv::divide(w, sum, w);
  }
  return s;
}

TEST(BracketFusion, WeightsThatSumToOneGiveTheTruncatedWeightedMean) {
  const cv::Size size(61, 37);
  const Brackets s = randomBrackets(size, size, 7, true);
  cv::Mat out;
  rir::FuseBrackets(s.b[0], s.b[1], s.b[2], s.w[0], s.w[1], s.w[2], rir::kFusionScale, rir::kFusionOffset, out);
  ASSERT_EQ(out.type(), CV_8UC3);
  int exact = 0, total = 0;
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        double mean = 0;
        for (int k = 0; k < 3; ++k) mean += double(s.w[k].at<float>(y, x)) * s.b[k].at<cv::Vec3b>(y, x)[c];
        const int expected = std::clamp(int(mean), 0, 255);
        const int got = out.at<cv::Vec3b>(y, x)[c];
        // Float rounding may put a mean a hair from a whole level on the
        // other side of it.
        ASSERT_LE(std::abs(got - expected), 1) << x << "," << y;
        exact += got == expected || std::abs(mean - std::round(mean)) < 1e-3;
        ++total;
      }
    }
  }
  EXPECT_EQ(exact, total);
}

TEST(BracketFusion, IdenticalBracketsComeBackWhateverTheWeights) {
  const cv::Size full(80, 60), work(20, 15);
  Brackets s = randomBrackets(full, work, 8, false);
  s.b[1] = s.b[0].clone();
  s.b[2] = s.b[0].clone();
  cv::Mat grey[3], target;
  for (int k = 0; k < 3; ++k) {
    cv::Mat small;
    cv::resize(s.b[k], small, work, 0, 0, cv::INTER_AREA);
    cv::cvtColor(small, grey[k], cv::COLOR_BGR2GRAY);
  }
  grey[0].convertTo(target, CV_32F);
  rir::MatchWeightsToLuminance(grey[0], grey[1], grey[2], target, rir::kFusionScale, rir::kFusionOffset, false,
                               s.w[0], s.w[1], s.w[2]);
  cv::Mat out;
  rir::FuseBrackets(s.b[0], s.b[1], s.b[2], s.w[0], s.w[1], s.w[2], rir::kFusionScale, rir::kFusionOffset, out);
  // The truncated normalised grey levels leave the rescaled weights a hair
  // from summing to one.
  EXPECT_LE(cv::norm(out, s.b[0], cv::NORM_INF), 1.0);
}

TEST(BracketFusion, UpsamplingAndOutputReuse) {
  // Working size equal to the full size: the weights are used unchanged.
  const cv::Size size(33, 21);
  Brackets s = randomBrackets(size, size, 9, false);
  cv::Mat out, lum;
  rir::FuseBracketsLuminance(s.b[0], s.b[1], s.b[2], s.w[0], s.w[1], s.w[2], 1.2f, rir::kFusionOffset, lum);
  ASSERT_EQ(lum.type(), CV_32FC1);
  for (int y = 0; y < size.height; y += 5) {
    for (int x = 0; x < size.width; x += 4) {
      float v[3];
      for (int c = 0; c < 3; ++c) {
        float acc = 0;
        for (int k = 0; k < 3; ++k) acc += s.w[k].at<float>(y, x) * (s.b[k].at<cv::Vec3b>(y, x)[c] / 1.2f + rir::kFusionOffset);
        v[c] = 1.2f * (acc - rir::kFusionOffset);
      }
      const double expected = 0.299 * v[2] + 0.587 * v[1] + 0.114 * v[0];
      EXPECT_NEAR(lum.at<float>(y, x), expected, 1e-3) << x << "," << y;
    }
  }
  // A reduced working size: the last rows and columns interpolate inside the
  // maps (ASan builds see any read past them). Reused outputs keep their
  // buffers.
  Brackets t = randomBrackets({97, 71}, {13, 9}, 10, true);
  rir::FuseBrackets(t.b[0], t.b[1], t.b[2], t.w[0], t.w[1], t.w[2], 1.2f, rir::kFusionOffset, out);
  const uchar* data = out.data;
  rir::FuseBrackets(t.b[0], t.b[1], t.b[2], t.w[0], t.w[1], t.w[2], 1.2f, rir::kFusionOffset, out);
  EXPECT_EQ(out.data, data);
  cv::Mat lum2(97 * 71, 1, CV_32FC1);  // same pixel count, another shape: replaced
  rir::FuseBracketsLuminance(t.b[0], t.b[1], t.b[2], t.w[0], t.w[1], t.w[2], 1.2f, rir::kFusionOffset, lum2);
  EXPECT_EQ(lum2.size(), cv::Size(97, 71));
  const uchar* lumData = lum2.data;
  rir::FuseBracketsLuminance(t.b[0], t.b[1], t.b[2], t.w[0], t.w[1], t.w[2], 1.2f, rir::kFusionOffset, lum2);
  EXPECT_EQ(lum2.data, lumData);
}

TEST(BracketFusion, RescaledWeightsReproduceTheTargetAndTheCap) {
  const cv::Mat g0(1, 3, CV_8UC1, cv::Scalar(40)), g1(1, 3, CV_8UC1, cv::Scalar(100)),
      g2(1, 3, CV_8UC1, cv::Scalar(160));
  cv::Mat target(1, 3, CV_32FC1);
  target.at<float>(0) = 120.0f;
  target.at<float>(1) = 250.0f;  // brighter than every bracket
  target.at<float>(2) = 80.0f;
  cv::Mat w[3];
  for (auto& m : w) m = cv::Mat(1, 3, CV_32FC1, cv::Scalar(0.3));
  w[0].at<float>(2) = w[1].at<float>(2) = w[2].at<float>(2) = 0.0f;  // no weight at all
  const float s = 1.2f, o = rir::kFusionOffset;
  rir::MatchWeightsToLuminance(g0, g1, g2, target, s, o, true, w[0], w[1], w[2]);
  auto normalised = [&](int p) {
    const int levels[3] = {int(40 / s + o), int(100 / s + o), int(160 / s + o)};
    float d = 0;
    for (int k = 0; k < 3; ++k) d += levels[k] * w[k].at<float>(p);
    return d;
  };
  EXPECT_NEAR(normalised(0), 120.0f / s + o, 1e-3);
  EXPECT_NEAR(normalised(1), 160.0f / s + o, 1e-3);  // capped at the brightest grey
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(w[k].at<float>(2), 1.0f / 3.0f);

  // The zero-weight pixel fuses to the brackets' mean.
  cv::Mat b[3] = {cv::Mat(1, 3, CV_8UC3, cv::Scalar(30, 60, 90)), cv::Mat(1, 3, CV_8UC3, cv::Scalar(60, 90, 120)),
                  cv::Mat(1, 3, CV_8UC3, cv::Scalar(90, 120, 150))};
  cv::Mat out;
  rir::FuseBrackets(b[0], b[1], b[2], w[0], w[1], w[2], s, o, out);
  const cv::Vec3b mean = out.at<cv::Vec3b>(0, 2);
  EXPECT_NEAR(mean[0], 60, 1);
  EXPECT_NEAR(mean[1], 90, 1);
  EXPECT_NEAR(mean[2], 120, 1);
}

TEST(DetailToneMap, SoftClipTailsAndKnees) {
  // In range: lo 0, hi 255, the stretch is the identity; the output is the
  // base plus the gained, soft-clipped detail.
  cv::Mat img;
  texture({200, 120}, 12).convertTo(img, CV_32F);
  float lo = -1, hi = -1;
  rir::TailLevels(img, 0.001f, 0.001f, lo, hi);
  EXPECT_EQ(lo, 0.0f);
  EXPECT_EQ(hi, 255.0f);
  cv::Mat stretched = img.clone();
  rir::StretchTones(stretched, 64, 192, 0, 255);
  EXPECT_EQ(cv::norm(stretched, img, cv::NORM_INF), 0.0);

  cv::Mat base;
  rir::SelfGuidedFilter(img, 21, 0.01, base);
  base *= 255.0f;
  cv::Mat mapped = img.clone();
  rir::DetailToneMap(mapped);
  for (int y = 0; y < img.rows; y += 7) {
    for (int x = 0; x < img.cols; x += 5) {
      const float b = base.at<float>(y, x), d = img.at<float>(y, x) - b;
      float e = d > 15 ? d - ((d - 15) * 0.33f + 15) : (d < -15 ? d - ((d + 15) * 0.33f - 15) : 0.0f);
      const float nb = b + e, nd = d - e;
      const int i = std::clamp(int(nb), 0, 255);
      const float g = std::max(1.0f, 1.25f * std::pow(2.71828f, (127.5f - i) * (i - 127.5f) / (-9120.25f / std::log(0.8f))));
      EXPECT_NEAR(mapped.at<float>(y, x), g * nd + nb, 1e-3) << x << "," << y;
    }
  }

  // Detail of exactly +-15 stays; 30 becomes 19.95.
  const float d30 = 30.0f, e30 = d30 - ((d30 - 15) * 0.33f + 15);
  EXPECT_NEAR(d30 - e30, 19.95f, 1e-5);

  // Tails beyond the range: 0.1 % of N from each end.
  cv::Mat wide(100, 100, CV_32FC1, cv::Scalar(128));
  for (int i = 0; i < 50; ++i) wide.at<float>(0, i) = -100.0f + i;   // 50 below 0
  for (int i = 0; i < 50; ++i) wide.at<float>(99, i) = 300.0f + i;  // 50 above 255
  rir::TailLevels(wide, 0.001f, 0.001f, lo, hi);
  const int N = 101 * 101;
  EXPECT_EQ(lo, -100.0f + int(float(N) * 0.001f));
  EXPECT_EQ(hi, 300.0f + int(49.0f - float(N) * 0.001f));
  // Too few samples beyond the thresholds: the defaults.
  cv::Mat few(100, 100, CV_32FC1, cv::Scalar(128));
  few.at<float>(3, 3) = -40.0f;
  few.at<float>(4, 4) = 400.0f;
  rir::TailLevels(few, 0.001f, 0.001f, lo, hi);
  EXPECT_EQ(lo, 0.0f);
  EXPECT_EQ(hi, 255.0f);

  // The dark tail from samples below 50, then lo .. 64 onto 0 .. 64.
  cv::Mat dark(100, 100, CV_32FC1, cv::Scalar(128));
  for (int i = 0; i < 100; ++i) dark.at<float>(i / 10, i % 10) = 20.0f + 0.1f * i;
  rir::DarkTailLevels(dark, 0.001f, 0.001f, lo, hi);
  EXPECT_FLOAT_EQ(lo, 20.0f + 0.1f * int(float(N) * 0.001f));
  cv::Mat ramp(1, 3, CV_32FC1);
  ramp.at<float>(0) = lo;
  ramp.at<float>(1) = (lo + 64) / 2;
  ramp.at<float>(2) = 64;
  rir::StretchTones(ramp, 64, 192, lo, 255);
  EXPECT_NEAR(ramp.at<float>(0), 0.0f, 1e-4);
  EXPECT_NEAR(ramp.at<float>(1), 32.0f, 1e-4);
  EXPECT_NEAR(ramp.at<float>(2), 64.0f, 1e-4);

  // Narrower than 400 columns: every pixel is a sample (one value below 0
  // among 10 000 at rank 0 is found).
  cv::Mat narrow(100, 399, CV_32FC1, cv::Scalar(128));
  for (int i = 0; i < 60; ++i) narrow.at<float>(50, i * 2 + 1) = -5.0f - i;
  rir::TailLevels(narrow, 0.001f, 0.001f, lo, hi);
  EXPECT_EQ(lo, -64.0f + int(float(101 * 400) * 0.001f));
}

TEST(EqualizeToneMap, RampsConstantsAndClamps) {
  // 256 equally frequent levels: the cumulative rank, as cv::equalizeHist.
  cv::Mat bytes(256, 256, CV_8UC1);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) bytes.at<uint8_t>(y, x) = uint8_t((x + y) % 256);
  }
  cv::Mat img, eq, theirs;
  bytes.convertTo(img, CV_32F);
  rir::EqualizeToneMap(img);
  cv::equalizeHist(bytes, theirs);
  theirs.convertTo(eq, CV_32F);
  EXPECT_LE(cv::norm(img, eq, cv::NORM_INF), 1.0);

  // A constant image: 255 * min(P, upper) / (min(P, upper) + 1499 * lower).
  cv::Mat flat(1000, 1000, CV_32FC1, cv::Scalar(77));
  rir::EqualizeToneMap(flat);
  const float P = 1e6f;
  const float upper = float(int(P * 1.2f / 1500.0f)), lower = float(int(P / 1.2f / 1500.0f));
  const float expected = 255.0f * std::min(P, upper) / (std::min(P, upper) + 1499.0f * lower);
  EXPECT_NEAR(flat.at<float>(500, 500), expected, 1e-4);
  EXPECT_NEAR(expected, 0.245, 0.001);

  // Clamps: NaN and below -500 to -500, 1000 and above to 1000, in the
  // image itself before anything else (they end as the lowest and highest).
  cv::Mat wild = texture({100, 100}, 13, CV_32F);
  wild.at<float>(0, 0) = std::numeric_limits<float>::quiet_NaN();
  wild.at<float>(0, 1) = -1e9f;
  wild.at<float>(0, 2) = 5000.0f;
  rir::EqualizeToneMap(wild);
  EXPECT_EQ(wild.at<float>(0, 0), wild.at<float>(0, 1));
  double mn, mx;
  cv::minMaxLoc(wild, &mn, &mx);
  EXPECT_EQ(wild.at<float>(0, 0), mn);
  EXPECT_NEAR(wild.at<float>(0, 2), 255.0, 1e-3);
  EXPECT_FALSE(std::isnan(mn));

  // An image of fewer than 1250 values is equalised, not divided by zero.
  cv::Mat small = texture({30, 20}, 14, CV_32F);
  rir::EqualizeToneMap(small);
  cv::minMaxLoc(small, &mn, &mx);
  EXPECT_TRUE(std::isfinite(mn) && std::isfinite(mx));
  EXPECT_NEAR(mx, 255.0, 1e-3);
  EXPECT_GE(mn, 0.0);
}

TEST(MatchRangeToBrackets, IdentityCasesGainsAndClamps) {
  // Fewer than 2000 samples (every second pixel of 60 x 60).
  cv::Mat img = texture({60, 60}, 15, CV_32F), ref = texture({60, 60}, 16);
  cv::Mat copy = img.clone();
  rir::MatchRangeToBrackets(img, ref, ref, 0);
  EXPECT_EQ(cv::norm(img, copy, cv::NORM_INF), 0.0);

  // Tails equal to the references' tails: the identity.
  const cv::Mat bytes = texture({400, 300}, 17);
  bytes.convertTo(img, CV_32F);
  copy = img.clone();
  rir::MatchRangeToBrackets(img, bytes, bytes, 0);
  EXPECT_LT(cv::norm(img, copy, cv::NORM_INF), 1e-3);

  // A narrower image stretched onto the references' span.
  cv::Mat narrowed;
  bytes.convertTo(narrowed, CV_32F, 0.5, 64);
  rir::MatchRangeToBrackets(narrowed, bytes, bytes, 0);
  double mn, mx, rmn, rmx;
  cv::minMaxLoc(narrowed, &mn, &mx);
  cv::minMaxLoc(bytes, &rmn, &rmx);
  EXPECT_NEAR(mn, rmn, 4.0);
  EXPECT_NEAR(mx, rmx, 4.0);

  // Tails that coincide (half the values 99, half 101: both tails at 100)
  // or cross (a constant image) leave it as it is, and values outside
  // -0.5 .. 255.5 count in the end bins.
  cv::Mat two(400, 300, CV_32FC1, cv::Scalar(99));
  two(cv::Rect(0, 0, 150, 400)).setTo(101);
  copy = two.clone();
  rir::MatchRangeToBrackets(two, bytes, bytes, 0);
  EXPECT_EQ(cv::norm(two, copy, cv::NORM_INF), 0.0);
  cv::Mat constant(400, 300, CV_32FC1, cv::Scalar(100));
  rir::MatchRangeToBrackets(constant, bytes, bytes, 0);
  EXPECT_EQ(cv::norm(constant - 100.0f, cv::NORM_INF), 0.0);
  cv::Mat outside(400, 300, CV_32FC1, cv::Scalar(100));
  outside(cv::Rect(0, 0, 300, 20)).setTo(-1e6f);
  outside(cv::Rect(0, 380, 300, 20)).setTo(1e6f);
  rir::MatchRangeToBrackets(outside, bytes, bytes, 0);
  EXPECT_TRUE(cv::checkRange(outside));
}

TEST(BracketFusion, ResultsDoNotDependOnTheThreadCount) {
  const Brackets s = randomBrackets({300, 200}, {75, 50}, 18, true);
  cv::Mat lumTex = texture({300, 200}, 19, CV_32F);
  auto run = [&](int threads) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    std::vector<cv::Mat> results;
    cv::Mat out, lum;
    rir::FuseBrackets(s.b[0], s.b[1], s.b[2], s.w[0], s.w[1], s.w[2], 1.2f, rir::kFusionOffset, out);
    rir::FuseBracketsLuminance(s.b[0], s.b[1], s.b[2], s.w[0], s.w[1], s.w[2], 1.2f, rir::kFusionOffset, lum);
    cv::Mat tone = lumTex * 1.4f - 30.0f, eq = lumTex.clone(), sat = s.b[0].clone();
    rir::DetailToneMap(tone);
    rir::EqualizeToneMap(eq);
    rir::ScaleSaturation(sat, 1.3f);
    return std::vector<cv::Mat>{out, lum, tone, eq, sat};
  };
  const auto one = run(1), many = run(15);
  for (size_t i = 0; i < one.size(); ++i) EXPECT_EQ(cv::norm(one[i], many[i], cv::NORM_INF), 0.0) << i;
}

}  // namespace
