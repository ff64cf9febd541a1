// Local tone mapping: the exposure rules, the working width, the failures
// that leave the output alone, a uniform picture, and a scene of a dark room
// beside a bright window whose texture survives in both where the automatic
// global curve loses one.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <tbb/global_control.h>

#include "isp/histogram.h"
#include "isp/local_tone_mapping.h"
#include "isp/tone_curve.h"

namespace {

// Full scale of the test pictures. It serves as white level, histogram maximum and curve size
// alike, and these have to agree.
constexpr int kRange = 4095;

rir::DngImageParams Params() {
  rir::DngImageParams p;
  p.whiteLevel = kRange;
  p.iso = 100;
  p.exposureTime = 0.01f;
  p.fNumber = 2.0f;
  return p;
}

// Channel 1 is green in BGR order. A bin width of 2 over 4095 gives 2049 entries, and step 1
// counts every pixel.
rir::isp::CurveLut<uint32_t> GreenHistogram(const cv::Mat& img) {
  rir::isp::CurveLut<uint32_t> hist;
  rir::isp::MakeHistogram<uint16_t>(img, hist, kRange, 2.0f, 1, cv::noArray(), cv::Point(0, 0), 1);
  return hist;
}

// Left: a textured room at about 1/64 of the range; right: a textured
// window near white.
cv::Mat Scene() {
  cv::Mat tex(240, 480, CV_32FC1);
  cv::RNG(3).fill(tex, cv::RNG::UNIFORM, -1.0f, 1.0f);
  cv::GaussianBlur(tex, tex, cv::Size(0, 0), 1.5);
  // Blurring shrinks the noise, so it is stretched back to -1..1; only then do the amplitudes
  // below mean what they say.
  cv::normalize(tex, tex, -1, 1, cv::NORM_MINMAX);
  cv::Mat lin(240, 480, CV_32FC1);
  lin.colRange(0, 240) = kRange / 64.0;
  lin.colRange(240, 480) = kRange * 0.9;
  cv::Mat amp(240, 480, CV_32FC1);
  // The texture is 40 % of the room's level, about 64 ± 26, and a tenth of the window's, about
  // 3686 ± 369. The brightest value stays near 4054, below 4095, so no texture is clipped in the
  // input.
  amp.colRange(0, 240) = kRange / 64.0 * 0.4;
  amp.colRange(240, 480) = kRange * 0.09;
  lin += tex.mul(amp);
  cv::Mat img16;
  cv::Mat planes[3] = {lin, lin, lin};
  cv::merge(planes, 3, img16);
  img16.convertTo(img16, CV_16UC3);
  return img16;
}

// Mean squared high-pass (the image minus its 5 × 5 mean) of the grey of a
// picture inside a rectangle.
double HighPass(const cv::Mat& bgr, cv::Rect r) {
  cv::Mat g, f, m;
  cv::cvtColor(bgr, g, cv::COLOR_BGR2GRAY);
  g.convertTo(f, CV_32F);
  cv::blur(f, m, cv::Size(5, 5));
  // The mean is taken over the whole picture before the rectangle is cut out, so pixels at its
  // edge are compared with their real neighbours.
  const cv::Mat d = (f - m)(r);
  return cv::mean(d.mul(d))[0];
}

TEST(LocalToneMapping, ExposureRules) {
  struct Case {
    float ev, s;
    float ev0, ev2, s0, s2;
  };
  // The middle exposure keeps the caller's ev and strength. In these rows the third is the larger
  // of ev / 2 + 3 and ev + 1: 1 gives 3.5 and 6 gives 7. The first lies 2 below ev, except that ev
  // 1 gives 0 and not -1.
  const Case cases[] = {{0, 0.5f, -2, 3, 0, 1}, {2, 0.5f, 0, 4, 0, 1}, {6, 0.5f, 4, 7, 1, 1}, {1, 0.0f, 0, 3.5f, 0, 1}};
  for (const Case& c : cases) {
    const rir::isp::ExposureSet e = rir::isp::MakeExposureSet(c.ev, c.s, 0.3f);
    EXPECT_FLOAT_EQ(e.ev[0], c.ev0) << c.ev;
    EXPECT_FLOAT_EQ(e.ev[1], c.ev) << c.ev;
    EXPECT_FLOAT_EQ(e.ev[2], c.ev2) << c.ev;
    EXPECT_FLOAT_EQ(e.strength[0], c.s0) << c.ev;
    EXPECT_FLOAT_EQ(e.strength[1], c.s) << c.ev;
    EXPECT_FLOAT_EQ(e.strength[2], c.s2) << c.ev;
    EXPECT_FLOAT_EQ(e.contrast[0], 0.3f);
    EXPECT_FLOAT_EQ(e.contrast[2], 0.3f);
  }
  // Half the width, but at least 200: 300 would give 150 and becomes 200. A picture only 120 wide
  // is also worked on at 200, wider than itself.
  EXPECT_EQ(rir::isp::FusionWorkingWidth(300), 200);
  EXPECT_EQ(rir::isp::FusionWorkingWidth(1000), 500);
  EXPECT_EQ(rir::isp::FusionWorkingWidth(120), 200);
}

TEST(LocalToneMapping, FailuresLeaveTheOutput) {
  const cv::Mat black(60, 80, CV_16UC3, cv::Scalar::all(0));
  const cv::Mat scene = Scene();
  cv::Mat eight;
  scene.convertTo(eight, CV_8UC3, 1.0 / 16);
  struct Case {
    const char* what;
    cv::Mat src;
    rir::isp::CurveLut<uint32_t> hist;
    int code;
  };
  // The black picture comes with its own histogram, which has nothing to build a curve from. The
  // other two get the scene's usable one, so their -10 comes from the image.
  Case cases[] = {{"black", black, GreenHistogram(black), -5}, {"8-bit", eight, GreenHistogram(scene), -10},
                   {"one row", scene.rowRange(0, 1).clone(), GreenHistogram(scene), -10}};
  for (Case& c : cases) {
    // The output has the right type but a wrong size, so an early allocation would change the
    // pointer or the size checked below.
    cv::Mat out(5, 5, CV_8UC3, cv::Scalar::all(77));
    const uchar* data = out.data;
    EXPECT_EQ(rir::isp::LocalToneMapping(c.src, out, c.hist, Params()).code, c.code) << c.what;
    EXPECT_EQ(out.data, data);
    EXPECT_EQ(out.size(), cv::Size(5, 5));
    EXPECT_EQ(cv::norm(out, cv::Mat(5, 5, CV_8UC3, cv::Scalar::all(77)), cv::NORM_INF), 0.0) << c.what;
  }
}

TEST(LocalToneMapping, UniformImageGivesUniformPicture) {
  // The histogram is the caller's (of the raw); a single-valued one has no
  // automatic curve, so the scene's is used.
  const cv::Mat img(90, 300, CV_16UC3, cv::Scalar(900, 1000, 1100));
  cv::Mat out;
  ASSERT_EQ(rir::isp::LocalToneMapping(img, out, GreenHistogram(Scene()), Params()).code, 0);
  ASSERT_EQ(out.type(), CV_8UC3);
  ASSERT_EQ(out.size(), img.size());
  std::vector<cv::Mat> planes;
  cv::split(out, planes);
  for (const cv::Mat& p : planes) {
    double lo, hi;
    cv::minMaxLoc(p, &lo, &hi);
    // One grey level of spread is allowed for rounding when the exposures are blended.
    EXPECT_LE(hi - lo, 1.0);
  }
}

TEST(LocalToneMapping, KeepsTextureInTheDarkAndTheBright) {
  const cv::Mat img = Scene();
  const rir::isp::CurveLut<uint32_t> hist = GreenHistogram(img);
  cv::Mat local;
  ASSERT_EQ(rir::isp::LocalToneMapping(img, local, hist, Params(), cv::noArray(), cv::Mat()).code, 0);
  // The automatic global curve alone.
  float ev, s, c;
  const rir::DngImageParams p = Params();
  // The second argument is iso × time / fNumber² written out, 100 × 0.01 / 4 = 0.25, and must
  // follow Params if that changes. The call fills ev, s and c, which MakeCurve needs next.
  ASSERT_EQ(rir::isp::AutoCurveParams(hist, 100 * 0.01f / 4, kRange, 0.02f, ev, s, c).code, 0);
  rir::isp::CurveLut<float> gain, tone;
  rir::isp::CurveLut<uint8_t> gamma;
  rir::isp::MakeGammaCurve(kRange, gamma);
  ASSERT_EQ(rir::isp::MakeCurve(hist, kRange, gain, tone, ev, s, c).code, 0);
  // The identity matrix leaves the channels unmixed, so the two pictures differ by their tone
  // mapping and not by colour conversion.
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  cv::Mat global;
  ASSERT_EQ(rir::isp::UseCurve(img, global, identity, gain, tone, gamma).code, 0);
  // Both rectangles stay 20 pixels clear of the seam at column 240 and of the top border, so the
  // step between room and window does not count as texture.
  const cv::Rect room(20, 20, 200, 200), window(260, 20, 200, 200);
  const double lr = HighPass(local, room), lw = HighPass(local, window);
  const double gr = HighPass(global, room), gw = HighPass(global, window);
  std::cout << "high-pass energy room/window: local " << lr << " " << lw << ", global " << gr << " " << gw << "\n";
  // Measured: local 1.48 and 1.28, global 0.17 (the room crushed) and 0.53.
  EXPECT_GT(lr, 1.0);
  EXPECT_GT(lw, 1.0);
  // Compares the weaker region of each picture, as the global curve may keep one of them. With the
  // measured values 0.17 has to stay below 0.5 × 1.28 = 0.64.
  EXPECT_LT(std::min(gr, gw), 0.5 * std::min(lr, lw));
}

TEST(LocalToneMapping, SameResultOnOneAndManyThreads) {
  const cv::Mat img = Scene();
  const rir::isp::CurveLut<uint32_t> hist = GreenHistogram(img);
  cv::Mat one, many;
  {
    // The braces end this limit before the next begins; with both alive the lower one would win
    // and the second run would also use one thread.
    tbb::global_control c(tbb::global_control::max_allowed_parallelism, 1);
    ASSERT_EQ(rir::isp::LocalToneMapping(img, one, hist, Params()).code, 0);
  }
  {
    tbb::global_control c(tbb::global_control::max_allowed_parallelism, 15);
    ASSERT_EQ(rir::isp::LocalToneMapping(img, many, hist, Params()).code, 0);
  }
  // The pictures must be identical to the bit, so no result may depend on how the rows are shared
  // out.
  EXPECT_EQ(cv::norm(one, many, cv::NORM_INF), 0.0);
}

}  // namespace
