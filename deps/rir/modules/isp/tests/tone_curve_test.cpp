// Curve parameters, the gain and tone curves and their application against
// closed forms computed here in double precision; the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "isp/curve.h"
#include "isp/tone_curve.h"

namespace {

using rir::isp::CurveLut;

// Checks the chain from a brightness histogram to a developed 8-bit picture. AutoCurveParams
// derives ev, strength and contrast, MakeCurve turns such values into a gain and a tone curve, and
// UseCurve applies both, followed by a gamma table. References are computed separately, among them
// the Rec. 709 encoding on this line, or taken from a simpler call that must give the same
// picture. Failing calls are checked for their code and for what they leave in the outputs.
double rec709(double t) { return t < 0.018 ? 4.5 * t : 1.099 * std::pow(t, 0.45) - 0.099; }

CurveLut<uint32_t> histogram(const std::vector<uint32_t>& v) {
  CurveLut<uint32_t> h;
  // reset takes the last index, not the number of entries: 100 counts need reset(99), which gives
  // the copy below room for all of them.
  h.reset(static_cast<int32_t>(v.size()) - 1);
  std::copy(v.begin(), v.end(), h.table.get());
  return h;
}

TEST(AutoCurve, TargetFromEv) {
  const struct {
    float q, want;
  } cases[] = {{1, 0.41667f}, {-1, 0.3f}, {6, 0.625f}, {-20, 0.025f}, {0, 0.325f}, {1e-6f, 0.375f}, {4, 0.5625f}};
  for (const auto& c : cases) EXPECT_NEAR(rir::isp::curve::TargetFromEv(c.q, 0.25f), c.want, 1e-4) << c.q;
}

TEST(AutoCurve, BlackAndEmptyHistogramsFail) {
  // The nines make it visible that a failing call writes zeros instead of leaving its outputs
  // alone.
  float ev = 9, strength = 9, contrast = 9;
  std::vector<uint32_t> v(100, 1);
  // The other 99 bins hold 1 each, so the share is 150 / 249 = 60.2 %.
  v[0] = 150;  // 60 % in bin 0
  EXPECT_EQ(rir::isp::AutoCurveParams(histogram(v), 1, 1000, 0.02f, ev, strength, contrast).code, -5);
  EXPECT_EQ(ev, 0);
  std::vector<uint32_t> one(100, 0);
  one[40] = 500;  // all in one bin: nothing below the mean
  EXPECT_EQ(rir::isp::AutoCurveParams(histogram(one), 1, 1000, 0.02f, ev, strength, contrast).code, -5);
  EXPECT_EQ(rir::isp::AutoCurveParams(histogram(std::vector<uint32_t>(100, 0)), 1, 1000, 0.02f, ev, strength, contrast)
                .code,
            -5);
  EXPECT_EQ(rir::isp::AutoCurveParams(CurveLut<uint32_t>(), 1, 1000, 0.02f, ev, strength, contrast).code, -5);
  EXPECT_EQ(strength, 0);
  EXPECT_EQ(contrast, 0);
}

TEST(AutoCurve, RandomHistogramsStayInRange) {
  cv::RNG rng(21);
  int succeeded = 0;
  for (int round = 0; round < 300; ++round) {
    const int n = 16 + rng.uniform(0, 4000);
    std::vector<uint32_t> v(static_cast<size_t>(n));
    // A width of at least 1 keeps the division below defined.
    const int peak = rng.uniform(1, n), width = rng.uniform(1, n);
    for (int i = 0; i < n; ++i) {
      const double d = static_cast<double>(i - peak) / width;
      // A bell around the peak over a noise floor of 0 to 49, so counts reach at most 1049.
      v[static_cast<size_t>(i)] = static_cast<uint32_t>(rng.uniform(0, 50) + 1000 * std::exp(-d * d));
    }
    float ev, strength, contrast;
    // Every third round passes a scene value of 0, so that this case is exercised along with
    // positive ones.
    const float scene = round % 3 == 0 ? 0.0f : static_cast<float>(rng.uniform(0.001, 100.0));
    if (rir::isp::AutoCurveParams(histogram(v), scene, static_cast<float>(2 * n), 0.02f, ev, strength, contrast).code !=
        0) {
      // A histogram may rightly fail, and its outputs are then not checked against the ranges.
      continue;
    }
    ++succeeded;
    EXPECT_GE(ev, -2);
    EXPECT_LE(ev, 4);
    EXPECT_GE(strength, 0);
    EXPECT_LE(strength, 1);
    EXPECT_GE(contrast, 0);
    EXPECT_LE(contrast, 1);
  }
  // Guards against an empty pass: if nearly every round failed, the range checks above would
  // hardly have run.
  EXPECT_GT(succeeded, 100);
}

TEST(AutoCurve, DenoiseIterations) {
  EXPECT_EQ(rir::isp::curve::DenoiseIterationsForIso(200), 0);
  EXPECT_EQ(rir::isp::curve::DenoiseIterationsForIso(201), 1);
  rir::DngImageParams p;
  p.whiteLevel = 4095;
  p.iso = 100;
  int32_t it = 7;
  // A UMat is refused before the count is written, so the 7 survives.
  EXPECT_EQ(rir::isp::GetDenoiseIteration(cv::UMat(8, 8, CV_16UC1), p, 1, it).code, -3);
  EXPECT_EQ(it, 7);
  // A black raw also fails, but this time the count is set to 1, which a caller may use despite
  // the code.
  EXPECT_EQ(rir::isp::GetDenoiseIteration(cv::Mat(16, 16, CV_16UC1, cv::Scalar(0)), p, 1, it).code, -5);
  EXPECT_EQ(it, 1);
  // A lit raw: the count follows the real ISO.
  cv::Mat raw(200, 200, CV_16UC1);
  cv::RNG(8).fill(raw, cv::RNG::UNIFORM, 0, 4096);
  it = 7;
  ASSERT_EQ(rir::isp::GetDenoiseIteration(raw, p, 1, it).code, 0);
  EXPECT_TRUE(it == 0 || it == 1);
  // With 1000 the count must be 1 although p.iso is 100, so the recorded ISO alone does not decide
  // it.
  ASSERT_EQ(rir::isp::GetDenoiseIteration(raw, p, 1000, it).code, 0);
  EXPECT_EQ(it, 1);
}

TEST(MakeCurve, NeutralAndGains) {
  CurveLut<uint32_t> none;
  CurveLut<float> gain, tone;
  // An empty histogram is accepted as long as no contrast is asked for.
  ASSERT_EQ(rir::isp::MakeCurve(none, 65535, gain, tone, 0, 0, 0).code, 0);
  ASSERT_EQ(gain.count, 65536);
  for (int i = 0; i <= 65535; i += 7) {
    ASSERT_EQ(gain.table[i], 1.0f);
    ASSERT_NEAR(tone.table[i], i / 65535.0, 1e-6) << i;
  }
  ASSERT_EQ(rir::isp::MakeCurve(none, 65535, gain, tone, 1, 0, 0).code, 0);
  // An ev of 1 doubles: the gain is 2 to the power ev.
  for (int i = 0; i <= 65535; i += 13) ASSERT_EQ(gain.table[i], 2.0f);
  ASSERT_EQ(rir::isp::MakeCurve(none, 1000, gain, tone, 1, 0.5f, 0.0005f).code, 0);  // no contrast step
  EXPECT_EQ(gain.table[0], 2.0f);
  // With k = 2 and a compression of 1, the gain at white is ln(1 + 1 × 2) / 1 = 1.0986. The loop
  // below checks that it falls strictly from 2 all the way there.
  EXPECT_NEAR(gain.table[1000], std::log(3.0), 1e-3);
  for (int i = 1; i < 1000; ++i) ASSERT_LT(gain.table[i + 1], gain.table[i]);
  EXPECT_NEAR(tone.table[500], 0.5, 1e-6);
  // ev −1: k = 0.5, the ev term counts only when positive.
  ASSERT_EQ(rir::isp::MakeCurve(none, 1000, gain, tone, -1, 0.5f, 0).code, 0);
  // ln(1.25) / 0.5 = 0.446, a little below the plain gain of 0.5.
  EXPECT_NEAR(gain.table[1000], std::log(1 + 0.5 * 0.5) / 0.5, 1e-3);
}

TEST(MakeCurve, ContrastBendsAboutTheMean) {
  // All samples at the input whose encoding is 0.5: μ ≈ 0.5.
  const int n = 65535;
  // Inverts the upper branch of rec709 at 0.5: (0.599 / 1.099) to the power 1 / 0.45 is about
  // 0.26, the linear input of the fixed point.
  const double mid = std::pow((0.5 + 0.099) / 1.099, 1 / 0.45);
  std::vector<uint32_t> v(n + 1, 0);
  v[static_cast<size_t>(std::lround(mid * n))] = 1000;
  const CurveLut<uint32_t> hist = histogram(v);
  CurveLut<float> gain, tone;
  ASSERT_EQ(rir::isp::MakeCurve(hist, n, gain, tone, 0, 0, 0.5f).code, 0);
  EXPECT_EQ(tone.table[0], 0.0f);
  EXPECT_FLOAT_EQ(tone.table[n], 1.0f);
  const int m = static_cast<int>(mid * n);
  EXPECT_NEAR(tone.table[m], mid, 2e-3);
  // Below the mean the curve darkens and above it brightens, while the mean and both ends stay in
  // place.
  EXPECT_LT(tone.table[m / 3], m / 3.0 / n);
  EXPECT_GT(tone.table[(m + n) / 2], (m + n) / 2.0 / n);
  // The control points of contrast 0.5 about μ = 0.5.
  const cv::Point2f p[4] = {{0, 0}, {0.375f, 0.125f}, {0.625f, 0.875f}, {1, 1}};
  for (float s : {0.0f, 0.25f, 0.5f, 0.8f, 1.0f}) {
    const double u = 1 - s;
    const cv::Point2f b = rir::isp::curve::BezierPoint(p, s);
    // The first control point is (0, 0), so its term drops out. At s = 0.25 the point is (0.262,
    // 0.191), below the diagonal; at 0.5 it is (0.5, 0.5).
    EXPECT_NEAR(b.x, 3 * u * u * s * 0.375 + 3 * u * s * s * 0.625 + s * s * s, 1e-6);
    EXPECT_NEAR(b.y, 3 * u * u * s * 0.125 + 3 * u * s * s * 0.875 + s * s * s, 1e-6);
  }
  // A contrast needs samples: −5 with the curves untouched.
  CurveLut<float> g2, t2;
  EXPECT_EQ(rir::isp::MakeCurve(CurveLut<uint32_t>(), n, g2, t2, 0, 0, 0.5f).code, -5);
  // A negative contrast needs samples just as a positive one does, and a histogram of zeros has
  // none.
  EXPECT_EQ(rir::isp::MakeCurve(histogram(std::vector<uint32_t>(10, 0)), n, g2, t2, 0, 0, -0.5f).code, -5);
  EXPECT_TRUE(g2.empty());
  EXPECT_TRUE(t2.empty());
  EXPECT_EQ(rir::isp::MakeCurve(hist, 0.5f, g2, t2, 0, 0, 0).code, -10);
}

const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Curves that change nothing: gain 1 and an identity tone over 0 to 65535. Whatever UseCurve does
// with them is then the gamma table alone, which has an entry for every 16-bit value.
struct Neutral {
  CurveLut<float> gain, tone;
  CurveLut<uint8_t> table;
  Neutral() {
    rir::isp::MakeCurve(CurveLut<uint32_t>(), 65535, gain, tone, 0, 0, 0);
    rir::isp::MakeGammaCurve(65535, table);
  }
};

TEST(UseCurve, NeutralColourFormIsTheRec709Encoding) {
  const Neutral c;
  cv::Mat img(37, 41, CV_16UC3);
  cv::RNG(3).fill(img, cv::RNG::UNIFORM, 0, 65536);
  cv::Mat out;
  ASSERT_EQ(rir::isp::UseCurve(img, out, kIdentity, c.gain, c.tone, c.table).code, 0);
  ASSERT_EQ(out.type(), CV_8UC3);
  for (int y = 0; y < img.rows; ++y) {
    for (int x = 0; x < img.cols; ++x) {
      for (int ch = 0; ch < 3; ++ch) {
        // Half scale encodes to 0.7055, and 0.7055 × 255 = 179.9 is cut to 179. One code of slack
        // absorbs rounding next to a step.
        const double want = std::floor(rec709(img.at<cv::Vec3w>(y, x)[ch] / 65535.0) * 255);  // 8-bit code
        ASSERT_NEAR(out.at<cv::Vec3b>(y, x)[ch], want, 1.0) << y << "," << x;
      }
    }
  }
}

TEST(UseCurve, MatrixLuminanceAndGains) {
  const Neutral c;
  cv::Mat img(8, 8, CV_16UC3);
  cv::RNG(4).fill(img, cv::RNG::UNIFORM, 0, 65536);
  cv::Mat plain, halved;
  ASSERT_EQ(rir::isp::UseCurve(img, plain, kIdentity, c.gain, c.tone, c.table).code, 0);
  const float m[9] = {0.5f, 0, 0, 0, 1, 0, 0, 0, 1};  // one element differs
  ASSERT_EQ(rir::isp::UseCurve(img, halved, m, c.gain, c.tone, c.table).code, 0);
  cv::Mat half = img.clone();
  for (int i = 0; i < 64; ++i) {
    cv::Vec3w& px = half.at<cv::Vec3w>(i / 8, i % 8);
    // Rounds to the nearest integer, so the input matches what the matrix would make of channel 0.
    px[0] = static_cast<uint16_t>(px[0] * 0.5f + 0.5f);
  }
  cv::Mat expect;
  ASSERT_EQ(rir::isp::UseCurve(half, expect, kIdentity, c.gain, c.tone, c.table).code, 0);
  std::vector<cv::Mat> a, b;
  cv::split(halved, a);
  cv::split(expect, b);
  EXPECT_LE(cv::norm(a[0], b[0], cv::NORM_INF), 1);
  // Makes sure the matrix had an effect at all; the comparison above is confined to channel 0.
  EXPECT_GT(cv::norm(halved, plain, cv::NORM_INF), 0);
  // Luminance 0: table[0] everywhere.
  cv::Mat out;
  ASSERT_EQ(rir::isp::UseCurve(img, out, kIdentity, c.gain, c.tone, c.table, cv::noArray(),
                               cv::Mat(img.size(), CV_32FC1, cv::Scalar(0)))
                .code,
            0);
  EXPECT_EQ(cv::countNonZero(out.reshape(1) != c.table.table[0]), 0);
  // A local gain map of 2 doubles the input.
  cv::Mat small = img / 2, doubled, direct;
  // The map is smaller than the picture, 3 × 4 against 8 × 8, and is spread over it; being
  // constant, its sampling positions do not matter here.
  ASSERT_EQ(rir::isp::UseCurve(small, doubled, kIdentity, c.gain, c.tone, c.table,
                               cv::Mat(3, 4, CV_32FC1, cv::Scalar(2)))
                .code,
            0);
  // Doubles small again instead of using img, because halving odd values has already rounded them.
  ASSERT_EQ(rir::isp::UseCurve(small * 2, direct, kIdentity, c.gain, c.tone, c.table).code, 0);
  EXPECT_LE(cv::norm(doubled, direct, cv::NORM_INF), 1);
  // Values above the gain curve's last index use its last gain.
  CurveLut<float> shortGain, shortTone;
  rir::isp::MakeCurve(CurveLut<uint32_t>(), 1000, shortGain, shortTone, 1, 0, 0);
  ASSERT_EQ(rir::isp::UseCurve(cv::Mat(2, 2, CV_16UC3, cv::Scalar(5000, 5000, 5000)), out, kIdentity, shortGain,
                               shortTone, c.table)
                .code,
            0);
  // The gain of 2 lifts 5000 to 10000, past the tone curve's end as well, so the expected code
  // comes from that curve's last entry, scaled by 1000.
  EXPECT_EQ(out.at<cv::Vec3b>(0, 0)[0], c.table.table[static_cast<int>(1000 * shortTone.table[1000])]);
}

TEST(UseCurve, GreyFormAndGainPlanes) {
  const Neutral c;
  cv::Mat img(9, 11, CV_16UC1);
  // Staying below 30000 leaves room for the doubling further down without clipping at 65535.
  cv::RNG(5).fill(img, cv::RNG::UNIFORM, 0, 30000);
  cv::Mat plain, two, three;
  ASSERT_EQ(rir::isp::UseCurve(img, plain, c.gain, c.tone, c.table, {}).code, 0);
  for (int i = 0; i < 99; ++i) {
    ASSERT_NEAR(plain.at<uint8_t>(i / 11, i % 11), std::floor(rec709(img.at<uint16_t>(i / 11, i % 11) / 65535.0) * 255), 1.0);
  }
  const cv::Mat g(2, 3, CV_32FC1, cv::Scalar(2));
  ASSERT_EQ(rir::isp::UseCurve(img, two, c.gain, c.tone, c.table, {g, g}).code, 0);
  // Fewer than three planes are ignored without an error, so the picture equals the one made with
  // no planes.
  EXPECT_EQ(cv::norm(two, plain, cv::NORM_INF), 0);  // two planes: no map
  ASSERT_EQ(rir::isp::UseCurve(img, three, c.gain, c.tone, c.table, {g, g, g}).code, 0);
  for (int i = 0; i < 99; ++i) {
    ASSERT_NEAR(three.at<uint8_t>(i / 11, i % 11), std::floor(rec709(2 * img.at<uint16_t>(i / 11, i % 11) / 65535.0) * 255), 1.0);
  }
}

TEST(UseCurve, TableFormsAndRefusals) {
  const Neutral c;
  cv::Mat img(5, 6, CV_16UC3);
  cv::RNG(6).fill(img, cv::RNG::UNIFORM, 0, 65536);
  cv::Mat out;
  ASSERT_EQ(rir::isp::UseCurve(img, out, CV_8UC3, c.table).code, 0);
  // Here the table is a plain lookup per element, 5 × 6 × 3 = 90 of them. The freshly allocated
  // arrays are continuous, so one pointer runs across the rows.
  for (int i = 0; i < 90; ++i) ASSERT_EQ(out.ptr<uint8_t>()[i], c.table.table[img.ptr<uint16_t>()[i]]);
  CurveLut<uint16_t> wide;
  rir::isp::MakeGammaCurve(4095, wide);
  ASSERT_EQ(rir::isp::UseCurve(img, out, CV_16UC3, wide).code, 0);
  // Inputs beyond the table's last index, 4095, read its last entry.
  for (int i = 0; i < 90; ++i) ASSERT_EQ(out.ptr<uint16_t>()[i], wide.table[std::min<int>(img.ptr<uint16_t>()[i], 4095)]);

  // Every refusal below gets this same array, and the two checks at the end show that none of them
  // resized or wrote it.
  cv::Mat kept(2, 2, CV_8UC1, cv::Scalar(3));
  EXPECT_EQ(rir::isp::UseCurve(img, kept, CV_8UC1, c.table).code, -10);  // channel count
  EXPECT_EQ(rir::isp::UseCurve(img, kept, CV_16UC3, c.table).code, -10);  // element size
  EXPECT_EQ(rir::isp::UseCurve(img, kept, CV_8UC3, wide).code, -10);
  EXPECT_EQ(rir::isp::UseCurve(cv::Mat(2, 2, CV_8UC3), kept, CV_8UC3, c.table).code, -10);
  // This form answers a UMat input with −10, not with the −3 that GetDenoiseIteration gives.
  EXPECT_EQ(rir::isp::UseCurve(cv::UMat(2, 2, CV_16UC3), kept, CV_8UC3, c.table).code, -10);
  // The colour form wants three channels, the grey form on the next line wants one, and an empty
  // gain curve is turned down as well.
  EXPECT_EQ(rir::isp::UseCurve(cv::Mat(2, 2, CV_16UC1), kept, kIdentity, c.gain, c.tone, c.table).code, -10);
  EXPECT_EQ(rir::isp::UseCurve(img, kept, c.gain, c.tone, c.table, {}).code, -10);
  EXPECT_EQ(rir::isp::UseCurve(img, kept, kIdentity, CurveLut<float>(), c.tone, c.table).code, -10);
  EXPECT_EQ(kept.size(), cv::Size(2, 2));
  EXPECT_EQ(kept.at<uint8_t>(0, 0), 3);
}

}  // namespace
