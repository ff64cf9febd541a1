// The underwater correction: the facade and the parameter check as tables,
// the stages against closed forms on small images, a synthetic underwater
// chart beside OpenCV's grey-world balance, and the SSE4.1 back end beside a
// scalar evaluation and the CPU back end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>
#include <opencv2/xphoto/white_balance.hpp>

#include "isp/curve.h"
#include "llog_testing/log_capture.h"
#include "rir/gpu_availability.h"
#include "rir/underwater_correction.h"
#include "rir/underwater_correction_cpu.h"
#include "rir/underwater_correction_simd.h"

namespace {

using llog_testing::LogCapture;
using rir::Status;
using rir::UnderwaterCorrection2;
using rir::UnderwaterCorrectionBase;
using rir::UnderwaterCorrectionCpu;
using rir::UnderwaterCorrectionSimd;

uint16_t Lin(float v) { return static_cast<uint16_t>(std::lround(v * 65535.0f)); }

// ---- facade and parameter check -------------------------------------------

TEST(UnderwaterFacade, TypesOpenAndCallsBeforeOpen) {
  // The Vulkan back end is listed where it is built and a device answers;
  // the facade puts it first on a real device and after the CPU on a
  // software one (lavapipe). Both device answers are told, so the list is
  // made afresh each time, whatever the machine's answer or a kept list.
  const std::vector<int32_t> types = UnderwaterCorrection2::GetComputeTypes();
  const bool vulkan = std::find(types.begin(), types.end(), rir::kComputeVulkan) != types.end();
  EXPECT_EQ(types.size(), vulkan ? 2u : 1u);
  for (int software : {0, 1}) {
    rir::SetSoftwareDeviceForTests(rir::kComputeVulkan, software);
    const std::vector<int32_t> want =
        !vulkan ? std::vector<int32_t>{rir::kComputeCpu}
        : software ? std::vector<int32_t>{rir::kComputeCpu, rir::kComputeVulkan}
                   : std::vector<int32_t>{rir::kComputeVulkan, rir::kComputeCpu};
    EXPECT_EQ(UnderwaterCorrection2::GetComputeTypes(), want) << "software device: " << software;
  }
  rir::SetSoftwareDeviceForTests(rir::kComputeVulkan, -1);
  cv::Mat frame(32, 32, CV_8UC4, cv::Scalar(90, 120, 40, 255)), out(32, 32, CV_8UC4);
  std::vector<int> unsupported{3, 4, 5, 6};
  if (!vulkan) unsupported.push_back(7);
  for (int type : unsupported) {
    UnderwaterCorrection2 f;
    EXPECT_EQ(f.Open(32, 32, static_cast<rir::ComputeType>(type)).code, rir::kUnsupport) << type;
    EXPECT_EQ(f.backend(), nullptr);
    const Status st = f.ProcessVideoFrame(frame, out);
    EXPECT_EQ(st.code, rir::kUninited) << type;
    EXPECT_EQ(st.message, "");
    EXPECT_EQ(st.domain, "rir");
  }
  UnderwaterCorrection2 f;
  EXPECT_EQ(f.ProcessImage(frame, out).code, rir::kUninited);
  EXPECT_EQ(f.GetPixelFormat(), rir::kPixelBGRA32);
  f.SetPixelFormat(rir::kPixelBGR24);  // no back end: no effect
  f.SetTemporalWeight(0.5f);
  EXPECT_EQ(f.GetPixelFormat(), rir::kPixelBGRA32);
  {
    LogCapture log;
    ASSERT_TRUE(f.Open(32, 32, vulkan ? rir::kComputeCpu : rir::kComputeAuto).ok());
    EXPECT_NE(log.text().find("underwater correction compute type:cpu"), std::string::npos) << log.text();
  }
  ASSERT_NE(dynamic_cast<UnderwaterCorrectionCpu*>(f.backend().get()), nullptr);
  // Texture calls need the Vulkan back end.
  EXPECT_EQ(f.ProcessTexture(nullptr, nullptr).code, rir::kUnsupport);
  EXPECT_EQ(f.ProcessVideoTexture(nullptr, nullptr).code, rir::kUnsupport);
  EXPECT_FLOAT_EQ(f.backend()->temporal_weight(), 0.98f);
  // A second Open keeps the first back end and size.
  const auto first = f.backend();
  EXPECT_TRUE(f.Open(64, 48, rir::kComputeSimd).ok());
  EXPECT_EQ(f.backend(), first);
  EXPECT_EQ(first->width(), 32);
  cv::Mat big(48, 64, CV_8UC4, cv::Scalar::all(100)), big_out(48, 64, CV_8UC4);
  EXPECT_EQ(f.ProcessVideoFrame(big, big_out).message, "input image size change");
  EXPECT_TRUE(f.ProcessVideoFrame(frame, out).ok());

  UnderwaterCorrection2 simd;
  ASSERT_TRUE(simd.Open(32, 32, rir::kComputeSimd).ok());
  EXPECT_NE(dynamic_cast<UnderwaterCorrectionSimd*>(simd.backend().get()), nullptr);
}

TEST(UnderwaterFacade, CheckParamTable) {
  UnderwaterCorrectionCpu cpu;
  cpu.Init(1280, 720);
  const cv::Mat ok(720, 1280, CV_8UC4), wide(1080, 1920, CV_8UC4), none;
  struct Case {
    const cv::Mat* in;
    const cv::Mat* out;
    bool require;
    int code;
    const char* message;
    const char* line;
  };
  const Case cases[] = {
      {&wide, &ok, true, -10, "input image size change", "input image change to size:[1920 x 1080]"},
      {&none, &ok, true, -10, "input image empty", "input image empty:"},
      {&none, &ok, false, 0, "", ""},
      {&ok, &wide, false, -10, "output image size change", "out image change to size:[1920 x 1080] origin:1280x720"},
      {&ok, &none, true, -10, "output image empty", "output image empty:"},
      {&ok, &none, false, 0, "", ""},
      {&ok, &ok, true, 0, "", ""},
  };
  for (const Case& c : cases) {
    LogCapture log;
    const Status st = cpu.CheckParam(*c.in, *c.out, c.require);
    EXPECT_EQ(st.code, c.code) << c.message;
    EXPECT_EQ(st.message, c.message);
    EXPECT_NE(log.text().find(c.line), std::string::npos) << log.text();
  }
}

// ---- stages against closed forms ------------------------------------------

TEST(UnderwaterStages, CompensationGreenAndBlueDominantAndNone) {
  struct Case {
    float b, g, r;
    int rows;
    bool changed;
    float b2, g2, r2;
  };
  const Case cases[] = {
      // green dominant: R + dGR (1.5 − R) G, B + dGB (1 − B) G
      {0.3f, 0.5f, 0.1f, 16, true, 0.3f + 0.2f * 0.7f * 0.5f, 0.5f, 0.1f + 0.4f * 1.4f * 0.5f},
      // blue dominant: R + (mB − mR)(1.5 − R) G, G + (mB − mG)(1 − G) G
      {0.5f, 0.3f, 0.1f, 16, true, 0.5f, 0.3f + 0.2f * 0.7f * 0.3f, 0.1f + 0.4f * 1.4f * 0.3f},
      {0.3f, 0.3f, 0.5f, 16, false, 0.3f, 0.3f, 0.5f},  // green not above red
      {0.3f, 0.5f, 0.1f, 8, false, 0.3f, 0.5f, 0.1f},   // no block
  };
  for (const Case& c : cases) {
    cv::Mat img(c.rows, 16, CV_16UC3, cv::Scalar(Lin(c.b), Lin(c.g), Lin(c.r)));
    EXPECT_EQ(UnderwaterCorrectionCpu::CompensateChannels(img), c.changed) << c.rows;
    const cv::Vec3w px = img.at<cv::Vec3w>(c.rows - 1, 15);
    EXPECT_NEAR(px[0], c.b2 * 65535, 3);
    EXPECT_NEAR(px[1], c.g2 * 65535, 3);
    EXPECT_NEAR(px[2], c.r2 * 65535, 3);
  }
  // A near-white pixel's red saturates and does not wrap; the bright block
  // stays out of the means.
  cv::Mat img(24, 24, CV_16UC3, cv::Scalar(Lin(0.3f), Lin(0.5f), Lin(0.1f)));
  img(cv::Rect(0, 0, 8, 8)).setTo(cv::Scalar(60000, 65000, 60000));
  float means[3];
  ASSERT_TRUE(UnderwaterCorrectionCpu::CompensateChannels(img, means));
  EXPECT_NEAR(means[1], 0.5f, 1e-4);
  EXPECT_EQ(img.at<cv::Vec3w>(0, 0)[2], 65535);
}

TEST(UnderwaterStages, RatioMapAndBrightMask) {
  cv::Mat img(1, 5, CV_16UC3);
  img.at<cv::Vec3w>(0, 0) = {65535, 0, 0};          // no red: 0.1
  img.at<cv::Vec3w>(0, 1) = {1000, 0, 1000};        // equal: 3, capped 0.8
  img.at<cv::Vec3w>(0, 2) = {10000, 58977, 1000};   // 3 · 1010 / 10010
  img.at<cv::Vec3w>(0, 3) = {58978, 0, 0};          // bright blue
  img.at<cv::Vec3w>(0, 4) = {0, 58978, 65535};      // bright green
  const cv::Mat ratio = UnderwaterCorrectionCpu::BuildRatioMap(img);
  EXPECT_FLOAT_EQ(ratio.at<float>(0, 0), 0.1f);
  EXPECT_FLOAT_EQ(ratio.at<float>(0, 1), 0.8f);
  EXPECT_NEAR(ratio.at<float>(0, 2), 3.0 * 1010 / 10010, 1e-6);
  const cv::Mat mask = UnderwaterCorrectionCpu::BuildBrightMask(img, 65535);
  const float expected[5] = {1, 0, 0, 1, 1};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(mask.at<float>(0, x), expected[x]) << x;
  cv::Mat weighted;
  UnderwaterCorrectionCpu::WeightByRatio(img, ratio, mask, weighted);
  EXPECT_EQ(weighted.at<cv::Vec3w>(0, 1), cv::Vec3w(1000, 0, 1000));                    // w = 1
  EXPECT_EQ(weighted.at<cv::Vec3w>(0, 2)[0], std::lround(10000 * (ratio.at<float>(0, 2) - 0.2f) / 0.6f));
}

TEST(UnderwaterStages, StretchLevelsOnBuiltHistograms) {
  UnderwaterCorrectionCpu cpu;
  cpu.Init(200, 5);
  // Blue 10..209 and green 20..219, five pixels each; red 10..59 (four per
  // value), so its high point is raised to four fifths of the top.
  cv::Mat img(5, 200, CV_8UC3);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 200; ++x) img.at<cv::Vec3b>(y, x) = cv::Vec3b(10 + x, 20 + x, 10 + (x / 4));
  float lows[3] = {-1, -1, -1}, highs[3] = {-1, -1, -1};
  cv::Mat work = img.clone();
  cpu.StretchLevels(work, 0.002f, 0.999f, lows, highs, 0.98f);
  // total 1000: the low point is the first bin reaching 2 counts, the high
  // point one above the last bin at or below 999.
  EXPECT_EQ(lows[0], 10);
  EXPECT_EQ(highs[0], 209);
  EXPECT_EQ(lows[1], 20);
  EXPECT_EQ(highs[1], 219);
  EXPECT_EQ(lows[2], 10);
  EXPECT_EQ(highs[2], (219 / 5) * 4);
  // v' = (v − low) · (maxHigh − minLow) / (high − low) + minLow, at most top.
  const float scale0 = (219.0f - 10) / (209.0f - 10 + 1e-6f);
  EXPECT_EQ(work.at<cv::Vec3b>(0, 100)[0], static_cast<int>((110 - 10) * scale0 + 10 + 0.5f));
  EXPECT_EQ(work.at<cv::Vec3b>(0, 199)[1], 219);
  // With a history the points move by 2 %.
  float lows2[3] = {0, 0, 0}, highs2[3] = {255, 255, 255};
  work = img.clone();
  cpu.StretchLevels(work, 0.002f, 0.999f, lows2, highs2, 0.98f);
  EXPECT_NEAR(lows2[0], 0.02f * 10, 1e-4);
  EXPECT_NEAR(highs2[0], 0.98f * 255 + 0.02f * 209, 1e-3);

  // Only 0 and 255: nothing counted, points 1 and 255, the image unchanged.
  cv::Mat binary(5, 200, CV_8UC3);
  for (int x = 0; x < 200; ++x) binary.col(x).setTo(cv::Scalar::all(x % 2 ? 255 : 0));
  work = binary.clone();
  float l3[3] = {-1, -1, -1}, h3[3] = {-1, -1, -1};
  cpu.StretchLevels(work, 0.002f, 0.999f, l3, h3, 0.98f);
  EXPECT_EQ(l3[0], 1);
  EXPECT_EQ(h3[0], 255);
  EXPECT_EQ(cv::norm(work, binary, cv::NORM_INF), 0);

  // Everything counted in bin 1: the high-point search stops at 1.
  std::vector<std::vector<int32_t>> hist(3, std::vector<int32_t>(256, 0));
  for (auto& h : hist) h[1] = 100;
  float l4[3] = {-1, -1, -1}, h4[3] = {-1, -1, -1};
  const rir::StretchPoints p = UnderwaterCorrectionBase::ComputeStretchPoints(hist, 0.002f, 0.999f, l4, h4, 0.98f);
  EXPECT_EQ(l4[0], 1);
  EXPECT_EQ(h4[0], 1);
  EXPECT_EQ(p.top, 1);
  EXPECT_TRUE(std::isfinite(p.scale[0]));
}

TEST(UnderwaterStages, TemporalRule) {
  EXPECT_FLOAT_EQ(UnderwaterCorrectionBase::GainWeight(1.0f, 1.0f, 0.98f), 0.98f);
  EXPECT_FLOAT_EQ(UnderwaterCorrectionBase::GainWeight(1.49f, 1.0f, 0.98f), 0.98f);
  EXPECT_FLOAT_EQ(UnderwaterCorrectionBase::GainWeight(1.51f, 1.0f, 0.98f), 0.3f);
  EXPECT_FLOAT_EQ(UnderwaterCorrectionBase::GainWeight(0.67f, 1.0f, 0.98f), 0.98f);
  EXPECT_FLOAT_EQ(UnderwaterCorrectionBase::GainWeight(0.65f, 1.0f, 0.98f), 0.3f);

  // Through the CPU stream: the second frame's ratios against each frame's
  // own (a single-image pass gives them unsmoothed).
  auto tinted = [](double red) {
    cv::Mat f(64, 64, CV_8UC3);
    cv::randu(f, cv::Scalar(60, 90, 0), cv::Scalar(140, 170, 1));
    f += cv::Scalar(0, 0, red);
    return f;
  };
  auto ratios = [](const cv::Mat& frame) {
    UnderwaterCorrectionCpu one;
    one.Init(64, 64);
    one.SetPixelFormat(rir::kPixelBGR24);
    cv::Mat out(64, 64, CV_8UC3);
    EXPECT_TRUE(one.ProcessImage(frame, out).ok());
    return std::array<float, 3>{one.gains()[0], one.gains()[1], one.gains()[2]};
  };
  const cv::Mat a = tinted(40), near = tinted(42), far = tinted(120);
  const auto na = ratios(a);
  for (const cv::Mat* second : {&near, &far}) {
    const auto nb = ratios(*second);
    UnderwaterCorrectionCpu cpu;
    cpu.Init(64, 64);
    cpu.SetPixelFormat(rir::kPixelBGR24);
    cv::Mat out(64, 64, CV_8UC3);
    ASSERT_TRUE(cpu.ProcessStream(a, out).ok());
    EXPECT_FLOAT_EQ(cpu.gains()[0], na[0]);
    ASSERT_TRUE(cpu.ProcessStream(*second, out).ok());
    const float w = UnderwaterCorrectionBase::GainWeight(na[0] / na[2], nb[0] / nb[2], 0.98f);
    EXPECT_FLOAT_EQ(w, second == &near ? 0.98f : 0.3f);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(cpu.gains()[c], w * na[c] + (1 - w) * nb[c], 1e-5) << c;
    EXPECT_EQ(cpu.frame_count(), 2);
  }
}

// ---- a synthetic underwater chart -----------------------------------------

double Srgb(double v) { return v < 0.00304 ? 12.9231 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }
double Linear(double c) { return c < 0.039286 ? c / 12.9231 : std::pow((c + 0.055) / 1.055, 2.4); }

struct Chart {
  cv::Mat picture;                 // 8-bit BGR as the camera saw it
  std::vector<cv::Rect> greys;     // the grey patches
};

// Patches in open water (nothing reflects around them), light attenuated over a distance d by
// exp(−β d) per channel (red far weaker) with a blue-green veil added.
Chart MakeChart() {
  const int patch = 40, cols = 6, rows = 4, margin = 80;
  cv::Mat truth(rows * patch + 2 * margin, cols * patch + 2 * margin, CV_64FC3, cv::Scalar::all(0));
  Chart chart;
  const cv::Vec3d colours[] = {{0.1, 0.2, 0.6}, {0.5, 0.3, 0.1}, {0.1, 0.5, 0.2}, {0.4, 0.1, 0.4}, {0.2, 0.4, 0.5},
                               {0.6, 0.5, 0.1}};
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const cv::Rect cell(margin + c * patch, margin + r * patch, patch, patch);
      cv::Vec3d v;
      if ((r + c) % 2 == 0) {
        const double g = 0.08 + 0.12 * ((r * cols + c) % 6);
        v = {g, g, g};
        chart.greys.push_back(cell + cv::Point(6, 6) - cv::Size(12, 12));
      } else {
        v = colours[(r * cols + c) % 6];
      }
      truth(cell).setTo(cv::Scalar(v[0], v[1], v[2]));
    }
  }
  const double d = 3.0, beta[3] = {0.08, 0.12, 0.55}, veil[3] = {0.10, 0.09, 0.01};
  chart.picture.create(truth.size(), CV_8UC3);
  for (int y = 0; y < truth.rows; ++y)
    for (int x = 0; x < truth.cols; ++x)
      for (int c = 0; c < 3; ++c) {
        const double t = std::exp(-beta[c] * d);
        const double l = truth.at<cv::Vec3d>(y, x)[c] * t + veil[c] * (1 - t);
        chart.picture.at<cv::Vec3b>(y, x)[c] = cv::saturate_cast<uint8_t>(255 * Srgb(std::min(l, 1.0)));
      }
  return chart;
}

// Mean |log R/G| + |log B/G| of the grey patches, in linear light.
double GreyCast(const cv::Mat& bgr, const std::vector<cv::Rect>& greys) {
  double cast = 0;
  for (const cv::Rect& r : greys) {
    const cv::Scalar m = cv::mean(bgr(r));
    const double b = Linear(m[0] / 255), g = Linear(m[1] / 255), red = Linear(m[2] / 255);
    cast += std::abs(std::log(red / g)) + std::abs(std::log(b / g));
  }
  return cast / greys.size();
}

TEST(UnderwaterChart, GreysNearerNeutralThanBeforeAndThanGreyWorld) {
  const Chart chart = MakeChart();
  UnderwaterCorrection2 f;
  ASSERT_TRUE(f.Open(chart.picture.cols, chart.picture.rows, rir::kComputeCpu).ok());
  f.SetPixelFormat(rir::kPixelBGR24);
  cv::Mat out(chart.picture.size(), CV_8UC3);
  ASSERT_TRUE(f.ProcessImage(chart.picture, out).ok());
  cv::Mat grey_world;
  cv::xphoto::createGrayworldWB()->balanceWhite(chart.picture, grey_world);
  const double before = GreyCast(chart.picture, chart.greys), after = GreyCast(out, chart.greys),
               peer = GreyCast(grey_world, chart.greys);
  std::printf("grey cast: input %.3f, corrected %.3f, grey-world %.3f\n", before, after, peer);
  EXPECT_LT(after, before * 0.25);  // four times nearer neutral
  EXPECT_LE(after, peer);
  // The red mean rises.
  EXPECT_GT(cv::mean(out)[2], cv::mean(chart.picture)[2] + 10);
}

// ---- formats and mends -----------------------------------------------------

TEST(UnderwaterCpu, FormatsEndOfStreamAndRefusals) {
  const Chart chart = MakeChart();
  const int w = chart.picture.cols, h = chart.picture.rows;
  {  // BGR24: the output shares the back end's result.
    UnderwaterCorrection2 f;
    f.Open(w, h, rir::kComputeCpu);
    f.SetPixelFormat(rir::kPixelBGR24);
    cv::Mat out(h, w, CV_8UC3);
    ASSERT_TRUE(f.ProcessVideoFrame(chart.picture, out).ok());
    EXPECT_EQ(out.data, static_cast<UnderwaterCorrectionCpu*>(f.backend().get())->result().data);
    // An empty frame ends the stream for good.
    EXPECT_EQ(f.ProcessVideoFrame(cv::Mat(), out).code, rir::kEof);
    EXPECT_EQ(f.ProcessVideoFrame(chart.picture, out).code, rir::kEof);
    EXPECT_TRUE(f.backend()->end_of_stream());
  }
  {  // BGRA32: written into the caller's buffer, alpha 255.
    UnderwaterCorrection2 f;
    f.Open(w, h, rir::kComputeCpu);
    cv::Mat in, out(h, w, CV_8UC4, cv::Scalar::all(7));
    cv::cvtColor(chart.picture, in, cv::COLOR_BGR2BGRA);
    in.setTo(cv::Scalar(0, 0, 0, 3), cv::Mat(h, w, CV_8U, cv::Scalar(0)));
    cv::Mat alpha_low = in.clone();
    alpha_low.forEach<cv::Vec4b>([](cv::Vec4b& p, const int*) { p[3] = 10; });
    uint8_t* before = out.data;
    ASSERT_TRUE(f.ProcessImage(alpha_low, out).ok());
    EXPECT_EQ(out.data, before);
    std::vector<cv::Mat> planes;
    cv::split(out, planes);
    EXPECT_EQ(cv::countNonZero(planes[3] != 255), 0);
    // The wrong element type for the layout, and 16 bits.
    for (const cv::Mat& wrong : {chart.picture, cv::Mat(h, w, CV_16UC3, cv::Scalar::all(100))}) {
      const Status st = f.ProcessImage(wrong, out);
      EXPECT_EQ(st.code, rir::kInvalidParam);
      EXPECT_EQ(st.message, "input type does not match pixel format");
    }
  }
  {  // I420, opened at the matrix's size.
    cv::Mat yuv;
    cv::cvtColor(chart.picture, yuv, cv::COLOR_BGR2YUV_I420);
    UnderwaterCorrection2 f;
    f.Open(yuv.cols, yuv.rows, rir::kComputeCpu);
    f.SetPixelFormat(rir::kPixelYUV420);
    cv::Mat out(yuv.size(), CV_8UC1);
    ASSERT_TRUE(f.ProcessVideoFrame(yuv, out).ok());
    cv::Mat bgr;
    cv::cvtColor(out, bgr, cv::COLOR_YUV2BGR_I420);
    EXPECT_GT(cv::mean(bgr)[2], cv::mean(chart.picture)[2] + 10);
    // Opened at the picture's size, the matrix is refused.
    UnderwaterCorrection2 g;
    g.Open(w, h, rir::kComputeCpu);
    g.SetPixelFormat(rir::kPixelYUV420);
    EXPECT_EQ(g.ProcessVideoFrame(yuv, out).message, "input image size change");
    // A matrix that is no I420 picture (odd height) fails, the program goes on.
    UnderwaterCorrection2 odd;
    odd.Open(w, 7, rir::kComputeCpu);
    odd.SetPixelFormat(rir::kPixelYUV420);
    cv::Mat bad(7, w, CV_8UC1, cv::Scalar(90)), bad_out(7, w, CV_8UC1);
    EXPECT_NE(odd.ProcessVideoFrame(bad, bad_out).code, 0);
  }
  {  // RGB24 has no conversion: −2 and its line.
    UnderwaterCorrection2 f;
    f.Open(w, h, rir::kComputeCpu);
    f.SetPixelFormat(rir::kPixelRGB24);
    cv::Mat out(h, w, CV_8UC3);
    LogCapture log;
    EXPECT_EQ(f.ProcessImage(chart.picture, out).code, rir::kNotImplement);
    EXPECT_NE(log.text().find("rir -2:not implement"), std::string::npos) << log.text();
  }
}

TEST(UnderwaterCpu, UselessRatiosKeepNeutralGains) {
  // Dark blue-green without red: the weighted copy keeps no red, so the
  // red/green ratio is zero.
  cv::Mat blue(32, 32, CV_8UC3, cv::Scalar(5, 7, 0));
  UnderwaterCorrectionCpu cpu;
  cpu.Init(32, 32);
  cpu.SetPixelFormat(rir::kPixelBGR24);
  cv::Mat out(32, 32, CV_8UC3);
  LogCapture log;
  const Status st = cpu.ProcessImage(blue, out);
  ASSERT_TRUE(st.ok());
  for (int c = 0; c < 3; ++c) EXPECT_EQ(cpu.gains()[c], 1.0f) << c;
  EXPECT_NE(log.text().find("white balance ratios unusable"), std::string::npos) << log.text();
}

// ---- the SSE4.1 back end ---------------------------------------------------

TEST(UnderwaterSimd, ParamAgainstScalarRulesAndTheCpuBackEnd) {
  const Chart chart = MakeChart();
  const int w = chart.picture.cols, h = chart.picture.rows;
  cv::Mat bgra;
  cv::cvtColor(chart.picture, bgra, cv::COLOR_BGR2BGRA);
  UnderwaterCorrectionSimd simd;
  simd.Init(w, h);
  cv::Mat out(h, w, CV_8UC4);
  ASSERT_TRUE(simd.ProcessStream(bgra, out).ok());
  const rir::Param& p = simd.param();

  // Means of every 8th pixel, values above 0xCCCC left out.
  rir::isp::CurveLut<uint16_t> lin;
  rir::isp::MakeInverseSrgbCurve(255, lin);
  double sum[3] = {0, 0, 0};
  int count[3] = {0, 0, 0};
  for (int i = 0; i < w * h; i += 8) {
    const cv::Vec4b px = bgra.at<cv::Vec4b>(i / w, i % w);
    for (int c = 0; c < 3; ++c) {
      const int v = lin.at(px[c]);
      if (v <= 0xCCCC) sum[c] += v / 65535.0, ++count[c];
    }
  }
  const double mB = sum[0] / count[0], mG = sum[1] / count[1], mR = sum[2] / count[2];
  EXPECT_NEAR(p.diff[0], mG - mR, 2e-3);
  EXPECT_NEAR(p.diff[1], mB - mR, 2e-3);
  EXPECT_NEAR(p.diff[2], mG - mB, 2e-3);
  EXPECT_EQ(p.wb_ratio[1], 1.0f);
  EXPECT_EQ(p.wb_ratio[3], 1.0f);
  // The stretch from the histograms it counted.
  float lows[3] = {-1, -1, -1}, highs[3] = {-1, -1, -1};
  const rir::StretchPoints s =
      UnderwaterCorrectionBase::ComputeStretchPoints(simd.histograms(), 0.002f, 0.999f, lows, highs, 0.98f);
  int64_t counted = 0;
  for (int c = 0; c < 3; ++c) {
    EXPECT_FLOAT_EQ(p.min[c], s.low[c]);
    EXPECT_FLOAT_EQ(p.scale[c], s.scale[c]);
    EXPECT_FLOAT_EQ(simd.low_history()[c], lows[c]);
    for (int v : simd.histograms()[c]) counted += v;
  }
  EXPECT_EQ(counted, 3LL * w * h);
  EXPECT_FLOAT_EQ(p.info[0], s.min_low);
  EXPECT_FLOAT_EQ(p.info[1], static_cast<float>(s.top));
  // Beside the CPU back end: gains and stretch points agree.
  UnderwaterCorrectionCpu cpu;
  cpu.Init(w, h);
  cv::Mat cpu_out(h, w, CV_8UC4);
  ASSERT_TRUE(cpu.ProcessStream(bgra, cpu_out).ok());
  EXPECT_NEAR(p.wb_ratio[0], cpu.gains()[2], 0.1 * cpu.gains()[2]);  // blue/green
  EXPECT_NEAR(p.wb_ratio[2], cpu.gains()[0], 0.1 * cpu.gains()[0]);  // red/green
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(simd.low_history()[c], cpu.low_history()[c], 6) << c;
    EXPECT_NEAR(simd.high_history()[c], cpu.high_history()[c], 6) << c;
  }
  EXPECT_GT(cv::mean(out)[2], cv::mean(bgra)[2] + 10);
  std::vector<cv::Mat> planes;
  cv::split(out, planes);
  EXPECT_EQ(cv::countNonZero(planes[3] != 255), 0);

  // Analysis only: the record and the ratio map, no caller image.
  cv::Mat none;
  const int32_t before = simd.frame_count();
  ASSERT_TRUE(simd.ProcessStream(bgra, none).ok());
  EXPECT_EQ(simd.frame_count(), before + 1);
  EXPECT_EQ(simd.ratio_map().size(), bgra.size());
  EXPECT_TRUE(none.empty());
}

TEST(UnderwaterSimd, DegenerateStatisticsAndOddWidths) {
  {  // Every value above 0xCCCC, and no green anywhere: no NaN.
    for (const cv::Scalar& colour : {cv::Scalar(255, 255, 255, 255), cv::Scalar(200, 0, 100, 255)}) {
      UnderwaterCorrectionSimd simd;
      simd.Init(24, 16);
      cv::Mat in(16, 24, CV_8UC4, colour), out(16, 24, CV_8UC4);
      ASSERT_TRUE(simd.ProcessImage(in, out).ok());
      const float* f = reinterpret_cast<const float*>(&simd.param());
      for (int i = 0; i < 18; ++i) EXPECT_TRUE(std::isfinite(f[i])) << i;
      EXPECT_EQ(simd.param().wb_ratio[0], colour[1] == 0 ? 1.0f : simd.param().wb_ratio[0]);
    }
  }
  // A 16-bit linear input is corrected in place; wrong outputs are refused.
  {
    UnderwaterCorrectionSimd simd;
    simd.Init(16, 16);
    cv::Mat lin(16, 16, CV_16UC4, cv::Scalar(20000, 30000, 3000, 65535)), keep = lin.clone(), none;
    ASSERT_TRUE(simd.ProcessImage(lin, none).ok());
    EXPECT_GT(cv::norm(lin, keep, cv::NORM_INF), 0);
    cv::Mat bgr(16, 16, CV_8UC3);
    EXPECT_EQ(simd.ProcessImage(lin, bgr).code, rir::kInvalidParam);
    cv::Mat three(16, 16, CV_8UC3);
    EXPECT_EQ(simd.ProcessImage(three, none).message, "input type does not match pixel format");
  }
  // Widths that are no multiple of a vector step, every pixel treated.
  for (int width : {1, 2, 3, 4, 5, 6, 7, 8, 9, 17, 1921}) {
    for (int height : {3, 11}) {
      cv::Mat in(height, width, CV_8UC4);
      cv::randu(in, cv::Scalar::all(0), cv::Scalar::all(256));
      in.forEach<cv::Vec4b>([](cv::Vec4b& px, const int*) { px[3] = 255; });
      UnderwaterCorrectionSimd simd;
      simd.Init(width, height);
      UnderwaterCorrectionCpu cpu;
      cpu.Init(width, height);
      cv::Mat out(height, width, CV_8UC4, cv::Scalar::all(1)), cpu_out(height, width, CV_8UC4);
      ASSERT_TRUE(simd.ProcessStream(in, out).ok()) << width;
      ASSERT_TRUE(cpu.ProcessStream(in, cpu_out).ok()) << width;
      std::vector<cv::Mat> planes;
      cv::split(out, planes);
      EXPECT_EQ(cv::countNonZero(planes[3] != 255), 0) << width;  // alpha kept on every pixel
    }
  }
}

}  // namespace
