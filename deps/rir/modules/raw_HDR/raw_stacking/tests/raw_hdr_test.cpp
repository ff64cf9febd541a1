// The raw bracket sum: a synthetic bracket of known truth, identities, the
// tables and edge rules, the incremental form and the rendered photo.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "isp/white_balance.h"
#include "llog_testing/log_capture.h"
#include "rir/hdr_plus.h"
#include "rir/raw_hdr.h"

namespace {

using rir::rawStacking::Raw_hdr;

// A multiple of 16, so that white balance with neutral 1 and black 0 is the
// identity.
constexpr int kW = 16368;
const cv::Size kSize(320, 240);
const float kExposures[3] = {1.0f, 0.25f, 0.0625f};

rir::DngImageParams Record() {
  rir::DngImageParams p;
  p.bayerPattern = 1;
  p.whiteLevel = static_cast<float>(kW);
  p.iso = 200;
  p.exposureTime = 0.01f;
  p.fNumber = 2.0f;
  return p;
}

float Stripes(int x, int y) { return std::sin(x * 0.9f) * std::sin(y * 0.7f); }

// The linear scene in frame 0's units (CV_32FC1 mosaic): a smooth diagonal
// gradient, a dark band with fine stripes at the left, highlights up to 3 W
// in the last tenth at the right. Values are per photosite; colours are alike.
cv::Mat Scene() {
  cv::Mat s(kSize, CV_32FC1);
  for (int y = 0; y < kSize.height; ++y) {
    for (int x = 0; x < kSize.width; ++x) {
      float v = 2000.0f + 10000.0f * x / kSize.width + 2000.0f * y / kSize.height;
      if (x < 80) v = 400.0f + 150.0f * Stripes(x, y);  // dark stripes
      if (x >= 288) v = kW * (0.8f + 2.2f * (x - 288) / 32.0f);                       // beyond W
      s.at<float>(y, x) = v;
    }
  }
  return s;
}

// Frame of exposure k: the scene scaled, with Poisson-like noise (variance =
// value / 4), clipped at W.
cv::Mat Frame(const cv::Mat& scene, float k, uint64_t seed, bool noise = true) {
  cv::Mat f = scene * k, n(scene.size(), CV_32FC1);
  if (noise) {
    cv::RNG rng(seed);
    rng.fill(n, cv::RNG::NORMAL, 0.0, 1.0);
    cv::Mat sd;
    cv::sqrt(cv::max(f, 0.0) * 0.25, sd);
    f += n.mul(sd);
  }
  f = cv::min(cv::max(f, 0.0), static_cast<double>(kW));
  cv::Mat out;
  f.convertTo(out, CV_16UC1);
  return out;
}

std::vector<cv::Mat> Bracket(const cv::Mat& scene, bool noise = true) {
  std::vector<cv::Mat> frames;
  for (int i = 0; i < 3; ++i) frames.push_back(Frame(scene, kExposures[i], 10 + i, noise));
  return frames;
}

// The sum's closed form for the noise-free scene: the darkest frame's scale,
// each quad times max(G[quad mean] x 16, 1).
cv::Mat ClosedForm(const cv::Mat& scene) {
  cv::Mat dark = scene * kExposures[2], out(scene.size(), CV_32FC1);
  for (int r = 0; r < scene.rows; r += 2) {
    for (int c = 0; c < scene.cols; c += 2) {
      const float m = (dark.at<float>(r, c) + dark.at<float>(r, c + 1) + dark.at<float>(r + 1, c) +
                       dark.at<float>(r + 1, c + 1)) * 0.25f;
      const int j = std::clamp(static_cast<int>(m), 0, kW - 1);
      const float G = std::max(1.0f - std::pow(j * (1.0f / kW), 0.45454544f), 0.0f);
      const float g = std::max(G * 16.0f, 1.0f);
      for (int k = 0; k < 4; ++k) out.at<float>(r + k / 2, c + k % 2) = dark.at<float>(r + k / 2, c + k % 2) * g;
    }
  }
  return out;
}

Raw_hdr WithRecords(int n) {
  Raw_hdr hdr;
  hdr.SetImageParams(std::vector<rir::DngImageParams>(static_cast<size_t>(n), Record()));
  return hdr;
}

// Mean and largest quad error, relative to the closed form, over quads
// whose closed-form mean is at least `floor`.
void QuadErrors(const cv::Mat& merged, const cv::Mat& expected, const cv::Rect& roi, double& mean, double& worst) {
  double total = 0;
  int n = 0;
  worst = 0;
  for (int r = roi.y; r < roi.br().y; r += 2) {
    for (int c = roi.x; c < roi.br().x; c += 2) {
      double a = 0, b = 0;
      for (int k = 0; k < 4; ++k) {
        a += merged.at<uint16_t>(r + k / 2, c + k % 2);
        b += expected.at<float>(r + k / 2, c + k % 2);
      }
      const double e = std::fabs(a - b) / std::max(b, 1.0);
      total += e;
      worst = std::max(worst, e);
      ++n;
    }
  }
  mean = total / n;
}

TEST(RawHdrBracket, RatiosAndClosedForm) {
  const cv::Mat scene = Scene();
  std::vector<cv::Mat> frames = Bracket(scene);
  const cv::Mat frame0 = frames[0].clone();
  Raw_hdr hdr = WithRecords(3);
  cv::Mat merged;
  ASSERT_TRUE(hdr.MergeRaw(frames, merged, true, false).ok());
  ASSERT_EQ(hdr.ratios.size(), 3u);
  EXPECT_NEAR(hdr.ratios[1], 4.0f, 0.04f);
  EXPECT_NEAR(hdr.ratios[2], 16.0f, 0.16f);
  ASSERT_EQ(merged.type(), CV_16UC1);
  ASSERT_EQ(merged.size(), kSize);
  const cv::Mat expected = ClosedForm(scene);
  double mean, worst;
  // The gradient (frame 0 well exposed): noise of frame 0 and rounding.
  QuadErrors(merged, expected, cv::Rect(96, 16, 128, 208), mean, worst);
  RecordProperty("gradient_mean_error", std::to_string(mean));
  EXPECT_LT(mean, 0.01);
  EXPECT_LT(worst, 0.05);
  // The dark stripes: a few counts of 16-bit rounding at the dark scale.
  QuadErrors(merged, expected, cv::Rect(8, 16, 64, 208), mean, worst);
  RecordProperty("dark_mean_error", std::to_string(mean));
  EXPECT_LT(mean, 0.08);
  // Highlights: well beyond W only the darker frames know them.
  QuadErrors(merged, expected, cv::Rect(300, 16, 20, 208), mean, worst);
  RecordProperty("highlight_mean_error", std::to_string(mean));
  EXPECT_LT(mean, 0.03);
  // No quad that reached W in frame 0 stays pinned at W (frame 0's scale).
  int clipped = 0;
  for (int r = 0; r < kSize.height; r += 2) {
    for (int c = 0; c < kSize.width; c += 2) {
      const int m = std::max(std::max(frame0.at<uint16_t>(r, c), frame0.at<uint16_t>(r, c + 1)),
                             std::max(frame0.at<uint16_t>(r + 1, c), frame0.at<uint16_t>(r + 1, c + 1)));
      if (m < kW || scene.at<float>(r, c) < 1.2f * kW) continue;
      ++clipped;
      ASSERT_GT(merged.at<uint16_t>(r, c) * 16.0, 1.1 * kW) << r << "," << c;
    }
  }
  EXPECT_GT(clipped, 500);
}

TEST(RawHdrBracket, IdenticalFramesAreAnIdentity) {
  const cv::Mat frame = Frame(Scene(), 0.5f, 3);
  std::vector<cv::Mat> frames = {frame.clone(), frame.clone(), frame.clone()};
  Raw_hdr hdr = WithRecords(3);
  cv::Mat merged;
  ASSERT_TRUE(hdr.MergeRaw(frames, merged, true, false).ok());
  EXPECT_EQ(hdr.ratios, (std::vector<float>{1.0f, 1.0f, 1.0f}));
  EXPECT_EQ(Raw_hdr::DarkestFrame(hdr.ratios), 0);
  EXPECT_LE(cv::norm(merged, frames[0], cv::NORM_INF), 1);
}

TEST(RawHdrBracket, RestoredWhiteBalanceUndoesTheForwardOne) {
  const cv::Mat frame = Frame(Scene(), 0.5f, 3);
  // A white level that is a multiple of 16: the forward balance stretches
  // black..W16 to 0..W and the inverse maps 0..W back to black..W, so the
  // pair is a round trip only when W16 = W.
  rir::DngImageParams p = Record();
  for (float& b : p.blackLevel) b = 512.0f;
  p.cameraNeutral[0] = 0.55f;
  p.cameraNeutral[2] = 0.7f;
  cv::Mat raw = frame.clone();
  raw = cv::max(raw, 512.0);
  Raw_hdr hdr;
  hdr.SetImageParams({p, p, p});
  std::vector<cv::Mat> frames = {raw.clone(), raw.clone(), raw.clone()};
  cv::Mat merged;
  ASSERT_TRUE(hdr.MergeRaw(frames, merged, false, true).ok());
  // frames[0] now holds the balanced, defect-corrected frame: its inverse
  // balance is the output's, within the rounding of the two stretches.
  cv::Mat native(raw.size(), CV_16UC1);
  ASSERT_TRUE(rir::isp::InvRawWhiteBalancing(frames[0], native, p).ok());
  EXPECT_LE(cv::norm(merged, native, cv::NORM_INF), 2);
  // And the round trip lands within a few levels of the camera's values
  // where the defect correction left the frame alone.
  cv::Mat diff;
  cv::absdiff(merged, raw, diff);
  EXPECT_GT(cv::countNonZero(diff <= 2), static_cast<int>(0.95 * raw.total()));
}

// ---- tables and edge rules ------------------------------------------------------

TEST(RawHdrRules, WeightTable) {
  for (const int W : {kW, 4095, 1023}) {
    const std::vector<float> t = Raw_hdr::MakeWeightTable(W);
    const int a = 19 * W / 20;
    ASSERT_EQ(t.size(), static_cast<size_t>(W) + 1);
    EXPECT_EQ(t[0], 1.0f);
    EXPECT_EQ(t[static_cast<size_t>(a)], 1.0f) << W;
    EXPECT_LT(t[static_cast<size_t>(a) + 1], 1.0f) << W;
    EXPECT_FLOAT_EQ(t[static_cast<size_t>(a) + 1], 1.0f - 1.0f / static_cast<float>(W - a)) << W;
    EXPECT_FLOAT_EQ(t[static_cast<size_t>(W) - 1],
                    std::max(1.0f - static_cast<float>(W - 1 - a) / static_cast<float>(W - a), 1e-4f))
        << W;
    EXPECT_NEAR(t[static_cast<size_t>(W) - 1], 1.0f / static_cast<float>(W - a), 1e-6) << W;
    EXPECT_FLOAT_EQ(t[static_cast<size_t>(W)], 1e-4f) << W;
  }
}

TEST(RawHdrRules, ClippedQuadsWeighOneTenThousandth) {
  Raw_hdr hdr = WithRecords(3);
  hdr.whiteLevel = 1000;
  hdr.weightTable = Raw_hdr::MakeWeightTable(1000);
  cv::Mat frame = (cv::Mat_<uint16_t>(2, 4) << 1000, 10, 500, 500, 20, 30, 500, 500);
  cv::Mat sum(2, 4, CV_32FC1, cv::Scalar(0)), w(1, 2, CV_32FC1, cv::Scalar(0));
  ASSERT_TRUE(hdr.GetSumImage32F_rewrite(frame, sum, w, 4.0f).ok());
  EXPECT_FLOAT_EQ(w.at<float>(0, 0), 1e-4f);
  EXPECT_FLOAT_EQ(sum.at<float>(0, 1), 10 * 1e-4f / 0.25f);
  EXPECT_FLOAT_EQ(w.at<float>(0, 1), 0.25f);
  EXPECT_FLOAT_EQ(sum.at<float>(1, 3), 500.0f);
  cv::Mat small(1, 1, CV_32FC1);
  EXPECT_EQ(hdr.GetSumImage32F_rewrite(frame, sum, small, 1.0f).code, -10);
  cv::Mat eight(2, 4, CV_8UC1);
  EXPECT_EQ(hdr.GetSumImage32F_rewrite(eight, sum, w, 1.0f).code, -10);
}

TEST(RawHdrRules, DarkestFrameIsTheFirstLargest) {
  EXPECT_EQ(Raw_hdr::DarkestFrame({1.0f, 4.0f, 16.0f, 16.0f}), 2);
  EXPECT_EQ(Raw_hdr::DarkestFrame({1.0f, 0.5f, 0.9f}), 0);
  EXPECT_EQ(Raw_hdr::DarkestFrame({1.0f, 1.0f, 1.0f}), 0);
}

TEST(RawHdrRules, RatioMedianMeanAndNone) {
  Raw_hdr hdr;
  hdr.whiteLevel = 4095;
  const auto measured = [&](int counted) {
    cv::Mat a(1, 80, CV_16UC1, cv::Scalar(5)), b(1, 80, CV_16UC1, cv::Scalar(100));
    for (int i = 0; i < counted; ++i) a.at<uint16_t>(0, i) = static_cast<uint16_t>(100 + 10 * i);  // ratio 1 + i/10
    return hdr.EstimateRatio(a, b);
  };
  EXPECT_FLOAT_EQ(measured(51), 1.0f + 25 / 10.0f);  // the 26th smallest
  float mean = 0;
  for (int i = 0; i < 50; ++i) mean += (100.0f + 10 * i) / 100.0f;
  EXPECT_NEAR(measured(50), mean / 50, 1e-5);
  llog_testing::LogCapture log;
  EXPECT_EQ(measured(0), 1.0f);
  EXPECT_NE(log.text().find("exposure ratio"), std::string::npos);
}

TEST(RawHdrRules, DeghostReferenceByDifference) {
  struct Case {
    int difference;
    float expected;
  };
  for (const Case c : {Case{50, 1000.0f}, Case{100, 1050.0f}, Case{500, 1450.0f}}) {
    Raw_hdr hdr = WithRecords(3);
    hdr.whiteLevel = kW;
    cv::Mat sum(8, 8, CV_32FC1, cv::Scalar(1000)), frame(8, 8, CV_16UC1, cv::Scalar(1000));
    frame(cv::Rect(0, 0, 2, 2)).setTo(1000 + c.difference);
    hdr.DeghostReference(sum, frame);
    EXPECT_NEAR(sum.at<float>(0, 0), c.expected, 0.01) << c.difference;
    EXPECT_NEAR(sum.at<float>(4, 4), 1000.0f, 1e-3);
  }
}

TEST(RawHdrRules, DeghostDarkLeavesTheShadowsAlone) {
  const int W = 4096;
  for (const float share : {0.20f, 0.5f}) {
    Raw_hdr hdr = WithRecords(3);
    hdr.whiteLevel = W;
    cv::Mat sum(16, 16, CV_32FC1, cv::Scalar(400)), dark(16, 16, CV_16UC1, cv::Scalar(100));
    sum(cv::Rect(0, 0, 2, 2)).setTo(share * W);
    dark(cv::Rect(0, 0, 2, 2)).setTo(0);
    hdr.DeghostDark(sum, dark);
    const float scaled = share * W / 4.0f;  // e = 1/4
    if (share < 0.2176f) {
      EXPECT_FLOAT_EQ(sum.at<float>(0, 0), scaled);
    } else {
      EXPECT_LT(sum.at<float>(0, 0), scaled * 0.999f);
    }
    EXPECT_FLOAT_EQ(sum.at<float>(8, 8), 100.0f);
  }
}

TEST(RawHdrRules, BandSplit) {
  const auto bands = Raw_hdr::TaskBands(3000, 8);
  ASSERT_EQ(bands.size(), 8u);
  for (int k = 0; k < 7; ++k) EXPECT_EQ(bands[k], std::make_pair(k * 376, (k + 1) * 376));
  EXPECT_EQ(bands[7], std::make_pair(2632, 3000));
  const auto small = Raw_hdr::TaskBands(10, 8);  // band 4: three bands hold the rows
  EXPECT_EQ(small[0], std::make_pair(0, 4));
  EXPECT_EQ(small[2], std::make_pair(8, 10));
  EXPECT_EQ(small[3], std::make_pair(10, 10));
  EXPECT_EQ(small[7], std::make_pair(10, 10));
}

TEST(RawHdrRules, RefusalsBeforeAnyFrameChanges) {
  const cv::Mat good = Frame(Scene(), 0.5f, 3);
  struct Case {
    const char* what;
    std::vector<cv::Mat> frames;
    int records;
  };
  const std::vector<Case> cases = {
      {"two frames", {good.clone(), good.clone()}, 3},
      {"fewer records", {good.clone(), good.clone(), good.clone()}, 2},
      {"8-bit frame", {good.clone(), good.clone(), cv::Mat(kSize, CV_8UC1, cv::Scalar(5))}, 3},
      {"other size", {good.clone(), good.clone(), good(cv::Rect(0, 0, 100, 100)).clone()}, 3},
      {"odd side", {good(cv::Rect(0, 0, 99, 100)).clone(), good(cv::Rect(0, 0, 99, 100)).clone(),
                    good(cv::Rect(0, 0, 99, 100)).clone()}, 3},
  };
  for (Case c : cases) {
    Raw_hdr hdr = WithRecords(c.records);
    std::vector<cv::Mat> before;
    for (const cv::Mat& f : c.frames) before.push_back(f.clone());
    cv::Mat out(2, 2, CV_16UC1, cv::Scalar(7));
    EXPECT_EQ(hdr.MergeRaw(c.frames, out, false, true).code, -10) << c.what;
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(cv::norm(before[i], c.frames[i], cv::NORM_INF), 0) << c.what;
    EXPECT_EQ(out.at<uint16_t>(0, 0), 7) << c.what;
  }
}

// ---- incremental form -------------------------------------------------------------

TEST(RawHdrIncremental, AgreesWithTheBatchMerge) {
  const cv::Mat scene = Scene();
  std::vector<cv::Mat> frames = Bracket(scene);
  std::vector<cv::Mat> copies;
  for (const cv::Mat& f : frames) copies.push_back(f.clone());
  Raw_hdr batch = WithRecords(3);
  cv::Mat merged;
  ASSERT_TRUE(batch.MergeRaw(frames, merged, false, false).ok());

  Raw_hdr inc;
  ASSERT_TRUE(inc.BeginSum(copies[0], Record()).ok());
  ASSERT_EQ(inc.weightTable.size(), static_cast<size_t>(kW) + 1);
  // BeginSum makes the reference without adding it: it goes in first, as
  // the batch merge adds it, then the other two frames.
  ASSERT_TRUE(inc.GetSumImage32F_rewrite(copies[0], inc.sum, inc.weightSum, 1.0f).ok());
  for (int i = 1; i < 3; ++i) ASSERT_TRUE(inc.AddFrame(copies[i], Record()).ok());
  EXPECT_NEAR(inc.maxRatio, 16.0f, 0.16f);
  cv::Mat out;
  ASSERT_TRUE(inc.FinishSum(out, false).ok());
  EXPECT_LE(cv::norm(out, merged, cv::NORM_INF), 1);

  // AddFrame alone starts an accumulation and builds its table.
  Raw_hdr fresh;
  cv::Mat g = Frame(scene, 1.0f, 5);
  ASSERT_TRUE(fresh.AddFrame(g, Record()).ok());
  EXPECT_EQ(fresh.weightTable.size(), static_cast<size_t>(kW) + 1);
  cv::Mat eight(kSize, CV_8UC1);
  EXPECT_EQ(fresh.AddFrame(eight, Record()).code, -10);
}

TEST(RawHdrIncremental, AccumulateWithMaxKeepsTheBrightest) {
  Raw_hdr hdr;
  cv::Mat f = Frame(Scene(), 0.25f, 2);
  ASSERT_TRUE(hdr.BeginSum(f, Record()).ok());
  cv::Mat sum = cv::Mat::zeros(kSize, CV_32FC1), w = cv::Mat::zeros(kSize.height / 2, kSize.width / 2, CV_32FC1);
  cv::Mat bright = cv::Mat::zeros(kSize, CV_16UC1);
  ASSERT_TRUE(hdr.AccumulateWithMax(f, sum, w, bright, 4.0f).ok());
  for (const cv::Point p : {cv::Point(10, 10), cv::Point(150, 100), cv::Point(300, 200)}) {
    const int s = static_cast<int>(f.at<uint16_t>(p) * 4.0f);
    EXPECT_EQ(bright.at<uint16_t>(p), static_cast<uint16_t>(s)) << p;
  }
  EXPECT_FLOAT_EQ(w.at<float>(5, 5), 0.25f);
}

TEST(RawHdrIncremental, FinishWithoutAccumulators) {
  Raw_hdr hdr;
  cv::Mat out(2, 2, CV_16UC1, cv::Scalar(3));
  std::string text;
  rir::Status s;
  {
    llog_testing::LogCapture log;
    s = hdr.FinishSum(out, false);
    text = log.text();
  }
  EXPECT_FALSE(s.ok());
  EXPECT_NE(text.find("input error\n"), std::string::npos);
  EXPECT_EQ(out.at<uint16_t>(0, 0), 3);
  cv::Mat image;
  {
    llog_testing::LogCapture log;
    EXPECT_FALSE(hdr.FinishAndRender(image).ok());
    text = log.text();
  }
  EXPECT_NE(text.find("compute dng hdr error\n"), std::string::npos);
  EXPECT_TRUE(image.empty());
}

// ---- the rendered photo -------------------------------------------------------------

// Detail in the dark stripes of a rendering: the luminance fitted as
// a + b * stripes over the region; the fitted stripes' variance over the
// residual's, in dB.
double ShadowDetailDb(const cv::Mat& photo) {
  cv::Mat grey;
  cv::cvtColor(photo, grey, cv::COLOR_BGR2GRAY);
  const cv::Rect shadows(8, 16, 64, 208);
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  int n = 0;
  for (int y = shadows.y; y < shadows.br().y; ++y) {
    for (int x = shadows.x; x < shadows.br().x; ++x) {
      const double p = Stripes(x, y), v = grey.at<uint8_t>(y, x);
      sx += p, sy += v, sxx += p * p, sxy += p * v;
      ++n;
    }
  }
  const double b = (n * sxy - sx * sy) / (n * sxx - sx * sx), a = (sy - b * sx) / n;
  double signal = 0, residual = 0;
  for (int y = shadows.y; y < shadows.br().y; ++y) {
    for (int x = shadows.x; x < shadows.br().x; ++x) {
      const double p = Stripes(x, y), v = grey.at<uint8_t>(y, x);
      signal += (b * p) * (b * p);
      residual += (v - a - b * p) * (v - a - b * p);
    }
  }
  return 10 * std::log10(std::max(signal, 1e-9) / std::max(residual, 1e-9));
}

TEST(RawHdrRender, ShadowsHoldDetail) {
  const cv::Mat scene = Scene();
  std::vector<cv::Mat> frames = Bracket(scene);
  const cv::Mat darkNoisy = frames[2].clone();
  Raw_hdr hdr = WithRecords(3);
  cv::Mat photo, raw;
  ASSERT_TRUE(hdr.MergeAndRenderRaw(frames, raw, photo, false).ok());
  ASSERT_EQ(photo.type(), CV_8UC3);
  ASSERT_EQ(photo.size(), kSize);
  EXPECT_EQ(raw.type(), CV_16UC1);
  cv::Mat alone, dark = darkNoisy.clone();
  ASSERT_TRUE(rir::HDR_Plus::RenderHDRImage(dark, Record(), alone, rir::HdrRenderOptions{}).ok());
  const double merged = ShadowDetailDb(photo), darkest = ShadowDetailDb(alone);
  std::printf("shadow detail: merged %.2f dB, darkest frame alone %.2f dB\n", merged, darkest);
  EXPECT_GT(merged, darkest + 6.0);
}

TEST(RawHdrRender, TooFewFramesReachTheCaller) {
  Raw_hdr hdr = WithRecords(2);
  std::vector<cv::Mat> frames = {Frame(Scene(), 1, 1), Frame(Scene(), 0.25f, 2)};
  cv::Mat photo(2, 2, CV_8UC3, cv::Scalar::all(9));
  EXPECT_EQ(hdr.MergeAndRender(frames, photo, false).code, -10);
  EXPECT_EQ(photo.at<cv::Vec3b>(0, 0), cv::Vec3b(9, 9, 9));
}

}  // namespace
