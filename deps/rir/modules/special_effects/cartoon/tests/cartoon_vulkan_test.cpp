// The cartoon style's Vulkan back end on lavapipe: the SPIR-V of the four
// kernels, each GPU stage against the same rule evaluated here, the whole
// frame beside the CPU back end, the stream table, the set-up failures and
// the failures of the GPU steps.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "cartoon_vulkan_fixtures.h"
#include "rir/cartoon_style.h"
#include "rir/cartoon_style_vk.h"
#include "rir/vulkan_shader.h"
#include "vulkan_test_util.h"

namespace {

using rir::CartoonStyleVk;
using rir::Status;

double MaxDiff(const cv::Mat& a, const cv::Mat& b) { return cv::norm(a, b, cv::NORM_INF); }

TEST(CartoonVulkanShaders, EveryKernelCompilesToValidSpirv) {
  for (const char* text : {CartoonStyleVk::LicShader(), CartoonStyleVk::GaussianXShader(),
                           CartoonStyleVk::GaussianYShader(), CartoonStyleVk::VectorShader()}) {
    std::vector<uint32_t> words;
    ASSERT_TRUE(rir::VulkanShader::CompileShader(text, rir::VulkanShader::kComputeShaderKind, words));
    std::string output;
    EXPECT_TRUE(vktest::SpirvValAccepts(words, &output)) << output;
  }
}

TEST(CartoonVulkanFacade, AutoMeansVulkan) {
  EXPECT_EQ(rir::CartoonStyle::GetComputeTypes(), (std::vector<int32_t>{rir::kComputeVulkan, rir::kComputeCpu}));
  rir::CartoonStyle f;
  ASSERT_TRUE(f.open(rir::kComputeAuto).ok());
  EXPECT_EQ(f.computeType(), rir::kComputeVulkan);
  EXPECT_NE(dynamic_cast<CartoonStyleVk*>(f.backend().get()), nullptr);
}

TEST(CartoonVulkanSizes, FlowSizeAndGroups) {
  CartoonStyleVk vk;
  ASSERT_TRUE(vk.Init(1920, 1080).ok());
  EXPECT_EQ(vk.flowWidth(), 1344);
  EXPECT_EQ(vk.flowHeight(), 756);
  // An I420 matrix holds the picture in its upper two thirds.
  CartoonStyleVk yuv;
  yuv.setPixelFormat(rir::kPixelYUV420);
  ASSERT_TRUE(yuv.Init(64, 72).ok());
  EXPECT_EQ(yuv.frameHeight(), 48);
  CartoonStyleVk odd;
  EXPECT_EQ(odd.Init(63, 48).message, "odd frame size");
  EXPECT_EQ(odd.ProcessFrame(cv::Mat(48, 63, CV_8UC3), nullptr).code, -60);
}

// ---- the GPU stages against the same rule evaluated here --------------------

cv::Mat Grey(int cols, int rows) {
  cv::Mat g;
  cv::cvtColor(cartoonvk::Colourful(cols, rows, 2), g, cv::COLOR_BGR2GRAY);
  cv::line(g, {cols / 2, 0}, {cols / 2, rows - 1}, cv::Scalar(255), 1);
  return g;
}

TEST(CartoonVulkanStages, GaussiansMatchOpenCvWithReplicatedBorders) {
  // 1000 x 562 dispatches 63 x 36 groups; the last groups reach past the image.
  for (const cv::Size size : {cv::Size(1000, 562), cv::Size(64, 48)}) {
    SCOPED_TRACE(size);
    CartoonStyleVk vk;
    ASSERT_TRUE(vk.Init(size.width, size.height).ok());
    const cv::Mat grey = Grey(size.width, size.height);
    cv::Mat got;
    ASSERT_TRUE(vk.SubmitGaussianEdge(grey).ok());
    ASSERT_TRUE(vk.ReadGaussianEdge(got).ok());
    ASSERT_EQ(got.type(), CV_8UC4);
    std::vector<cv::Mat> planes;
    cv::split(got, planes);
    const struct {
      int taps;
      double sigma;
      int channel;
    } blurs[] = {{7, 0.8, 0}, {23, 3.6, 1}};
    for (const auto& b : blurs) {
      cv::Mat across, want;
      cv::GaussianBlur(grey, across, cv::Size(b.taps, 1), b.sigma, b.sigma, cv::BORDER_REPLICATE);
      cv::GaussianBlur(across, want, cv::Size(1, b.taps), b.sigma, b.sigma, cv::BORDER_REPLICATE);
      EXPECT_LE(MaxDiff(planes[b.channel], want), 1.0) << b.taps;
    }
    // A constant grey stays that grey in both blurs.
    cv::Mat flat(size, CV_8UC1, cv::Scalar(137));
    ASSERT_TRUE(vk.SubmitGaussianEdge(flat).ok());
    ASSERT_TRUE(vk.ReadGaussianEdge(got).ok());
    cv::split(got, planes);
    EXPECT_EQ(cv::countNonZero(planes[0] != 137), 0);
    EXPECT_EQ(cv::countNonZero(planes[1] != 137), 0);
  }
}

TEST(CartoonVulkanStages, BrightLineBlursSymmetrically) {
  CartoonStyleVk vk;
  ASSERT_TRUE(vk.Init(64, 48).ok());
  cv::Mat line(48, 64, CV_8UC1, cv::Scalar(0));
  line.col(32).setTo(255);
  cv::Mat got;
  ASSERT_TRUE(vk.SubmitGaussianEdge(line).ok());
  ASSERT_TRUE(vk.ReadGaussianEdge(got).ok());
  const cv::Vec4b* row = got.ptr<cv::Vec4b>(24);
  for (int i = 1; i <= 12; ++i) {
    EXPECT_EQ(row[32 + i][0], row[32 - i][0]) << i;
    EXPECT_EQ(row[32 + i][1], row[32 - i][1]) << i;
  }
  // The kernels reach 3 texels each side (narrow) and 11 (wide); in 8 bits
  // the outermost taps of a single line round to 0.
  EXPECT_GT(row[34][0], 0);
  EXPECT_EQ(row[36][0], 0);
  EXPECT_GT(row[40][1], 0);
  EXPECT_EQ(row[44][1], 0);
}

// The tensor made here: Sobel at 0.7 of the size, the three products, an
// 11 x 11 box.
cv::Mat Tensor(const cv::Mat& grey, cv::Size flow) {
  cv::Mat small, gx, gy;
  cv::resize(grey, small, flow, 0, 0, cv::INTER_LINEAR);
  cv::Sobel(small, gx, CV_32F, 1, 0, 3, 1.0 / 255, 0, cv::BORDER_REFLECT_101);
  cv::Sobel(small, gy, CV_32F, 0, 1, 3, 1.0 / 255, 0, cv::BORDER_REFLECT_101);
  std::vector<cv::Mat> c = {gx.mul(gx), gx.mul(gy), gy.mul(gy), cv::Mat::zeros(flow, CV_32F)};
  cv::Mat t;
  cv::merge(c, t);
  cv::boxFilter(t, t, -1, cv::Size(11, 11), cv::Point(-1, -1), true, cv::BORDER_REFLECT_101);
  return t;
}

cv::Vec2f Direction(const cv::Vec4f& t) {
  const double E = t[0], F = t[1], G = t[2];
  const double D = std::sqrt((E - G) * (E - G) + 4 * F * F);
  const double l1 = (E + G + D) / 2, l2 = (E + G - D) / 2;
  const double lambda = std::abs(l1) > std::abs(l2) ? l1 : l2;
  const double theta = (-F == 0 && lambda - E == 0) ? 0.0 : std::atan2(-F, lambda - E);
  return {static_cast<float>(2 * std::cos(theta)), static_cast<float>(2 * std::sin(theta))};
}

TEST(CartoonVulkanStages, FlowFollowsTheCpuTensor) {
  const int cols = 640, rows = 360;
  CartoonStyleVk vk;
  ASSERT_TRUE(vk.Init(cols, rows).ok());
  const cv::Size flowSize(vk.flowWidth(), vk.flowHeight());
  EXPECT_EQ(flowSize, cv::Size(448, 252));
  const cv::Mat grey = Grey(cols, rows);
  cv::Mat flow;
  ASSERT_TRUE(vk.ComputeFlow(grey, flow).ok());
  ASSERT_EQ(flow.type(), CV_16FC4);
  ASSERT_EQ(flow.size(), flowSize);
  const cv::Mat want = Tensor(grey, flowSize);
  // The back end's own tensor agrees with the one made here.
  EXPECT_LE(cv::norm(vk.tensorBlur(), want, cv::NORM_INF), 1e-4);
  cv::Mat got;
  flow.convertTo(got, CV_32F);
  // Where the structure has a direction (the eigenvalues differ), the
  // vector's angle is within 0.5 degrees of the one computed here and its
  // length 2 within the 16-bit float's precision.
  int checked = 0;
  double worst = 0;
  for (int y = 0; y < flowSize.height; ++y) {
    for (int x = 0; x < flowSize.width; ++x) {
      const cv::Vec4f t = want.at<cv::Vec4f>(y, x);
      const double D = std::sqrt((t[0] - t[2]) * (t[0] - t[2]) + 4 * t[1] * t[1]);
      if (D < 1e-3) continue;
      const cv::Vec2f w = Direction(t);
      const cv::Vec4f g = got.at<cv::Vec4f>(y, x);
      const double angle = std::abs(std::remainder(std::atan2(g[1], g[0]) - std::atan2(w[1], w[0]), 2 * CV_PI));
      worst = std::max(worst, angle);
      EXPECT_NEAR(std::hypot(g[0], g[1]), 2.0, 4e-3);
      ++checked;
    }
  }
  EXPECT_GT(checked, flowSize.area() / 4);
  EXPECT_LE(worst * 180 / CV_PI, 0.5);
}

TEST(CartoonVulkanStages, FlowOfChosenTensors) {
  CartoonStyleVk vk;
  ASSERT_TRUE(vk.Init(20, 20).ok());
  ASSERT_EQ(vk.flowWidth(), 14);
  const cv::Vec4f cases[] = {{1, 0.5f, 1, 0}, {0, 0, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}};
  const cv::Vec2f want[] = {{1.41421f, -1.41421f}, {2, 0}, {2, 0}, {2, 0}};
  cv::Mat tensor(vk.flowHeight(), vk.flowWidth(), CV_32FC4);
  for (int y = 0; y < tensor.rows; ++y) {
    for (int x = 0; x < tensor.cols; ++x) tensor.at<cv::Vec4f>(y, x) = cases[(x + y) % 4];
  }
  cv::Mat flow, got;
  ASSERT_TRUE(vk.SubmitVector(tensor).ok());
  ASSERT_TRUE(vk.ReadVector(flow).ok());
  flow.convertTo(got, CV_32F);
  for (int y = 0; y < tensor.rows; ++y) {
    for (int x = 0; x < tensor.cols; ++x) {
      const cv::Vec4f g = got.at<cv::Vec4f>(y, x);
      const cv::Vec2f& w = want[(x + y) % 4];
      EXPECT_NEAR(g[0], w[0], 2e-3) << x << "," << y;
      EXPECT_NEAR(g[1], w[1], 2e-3) << x << "," << y;
      EXPECT_EQ(g[2], cases[(x + y) % 4][2]);
    }
  }
}

// Bilinear sampling with clamped edges at texel position (u, v).
template <class T, int N>
cv::Vec<float, N> Bilinear(const cv::Mat& m, float u, float v) {
  const auto texel = [&](int x, int y) {
    x = std::clamp(x, 0, m.cols - 1);
    y = std::clamp(y, 0, m.rows - 1);
    if constexpr (N == 1) {
      return cv::Vec<float, 1>(static_cast<float>(m.at<T>(y, x)));
    } else {
      const cv::Vec<T, N> p = m.at<cv::Vec<T, N>>(y, x);
      cv::Vec<float, N> r;
      for (int c = 0; c < N; ++c) r[c] = static_cast<float>(p[c]);
      return r;
    }
  };
  const int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
  const float a = u - x0, b = v - y0;
  return (1 - a) * (1 - b) * texel(x0, y0) + a * (1 - b) * texel(x0 + 1, y0) + (1 - a) * b * texel(x0, y0 + 1) +
         a * b * texel(x0 + 1, y0 + 1);
}

// The forward walk of 10 steps, as the kernel has it.
cv::Mat LicWalk(const cv::Mat& edges, const cv::Mat& flow32) {
  static const float w[10] = {1, 0.969233f, 0.882497f, 0.75484f, 0.606531f,
                              0.457833f, 0.324652f, 0.216265f, 0.135335f, 0.0795595f};
  const int W = edges.cols, H = edges.rows;
  const float sx = static_cast<float>(flow32.cols) / W, sy = static_cast<float>(flow32.rows) / H;
  cv::Mat out(edges.size(), CV_8UC1);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      float px = static_cast<float>(x), py = static_cast<float>(y), sum = 0, wsum = 0;
      for (int i = 0; i < 10; ++i) {
        sum += Bilinear<uint8_t, 1>(edges, px, py)[0] * w[i];
        wsum += w[i];
        const cv::Vec4f f = Bilinear<float, 4>(flow32, (px + 0.5f) * sx - 0.5f, (py + 0.5f) * sy - 0.5f);
        px += f[0];
        py += f[1];
      }
      out.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(sum / wsum);
    }
  }
  return out;
}

TEST(CartoonVulkanStages, LicMatchesAScalarWalk) {
  const int cols = 320, rows = 180;
  CartoonStyleVk vk;
  ASSERT_TRUE(vk.Init(cols, rows).ok());
  cv::Mat flow;
  ASSERT_TRUE(vk.ComputeFlow(Grey(cols, rows), flow).ok());
  // A smooth edge image, so that sub-texel differences of the sampler move
  // a sample by less than a level.
  cv::Mat edges(rows, cols, CV_8UC1);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      edges.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(128 + 90 * std::sin(x / 23.0) * std::cos(y / 31.0));
    }
  }
  cv::Mat got;
  ASSERT_TRUE(vk.SubmitLic(edges, flow).ok());
  ASSERT_TRUE(vk.ReadLic(got).ok());
  cv::Mat flow32;
  flow.convertTo(flow32, CV_32F);
  EXPECT_LE(MaxDiff(got, LicWalk(edges, flow32)), 1.0);
  // A constant edge image stays constant whatever the field.
  const cv::Mat flat(rows, cols, CV_8UC1, cv::Scalar(201));
  ASSERT_TRUE(vk.SubmitLic(flat, flow).ok());
  ASSERT_TRUE(vk.ReadLic(got).ok());
  EXPECT_EQ(cv::countNonZero(got != 201), 0);
}

// ---- whole frames ---------------------------------------------------------------

cv::Mat Stylise(int compute, const cv::Mat& frame, int format = rir::kPixelBGR24) {
  const auto got = cartoonvk::Stream(compute, format, {frame});
  return got.empty() ? cv::Mat() : got.back();
}

// Dark outline pixels: well below the brightest of their neighbourhood.
cv::Mat Outlines(const cv::Mat& bgr) {
  cv::Mat grey, bright;
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  cv::dilate(grey, bright, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(9, 9)));
  return (bright - grey) > 40;
}

TEST(CartoonVulkanFrame, TheSameKindOfPictureAsTheCpu) {
  const cv::Mat in = cartoonvk::Scene();
  const cv::Mat vk = Stylise(rir::kComputeVulkan, in), cpu = Stylise(rir::kComputeCpu, in);
  ASSERT_EQ(vk.size(), in.size());
  ASSERT_EQ(vk.type(), CV_8UC3);
  ASSERT_EQ(cpu.size(), in.size());
  // The outlines lie on the same borders: the masks overlap by an IoU of at
  // least 0.5 (one forward LIC pass and replicated borders make them
  // differ in width, not in place).
  const cv::Mat a = Outlines(vk), b = Outlines(cpu);
  const double inter = cv::countNonZero(a & b), uni = cv::countNonZero(a | b);
  ASSERT_GT(uni, 0);
  EXPECT_GE(inter / uni, 0.5) << inter << " / " << uni;
  // The colours agree on average within 12 levels.
  cv::Mat d;
  cv::absdiff(vk, cpu, d);
  const cv::Scalar mean = cv::mean(d);
  for (int c = 0; c < 3; ++c) EXPECT_LT(mean[c], 12.0) << mean;
  // Dark outlines on the shapes' borders, brighter inside.
  cv::Mat grey;
  cv::cvtColor(vk, grey, cv::COLOR_BGR2GRAY);
  EXPECT_LT(cv::mean(grey(cv::Rect(148, 60, 4, 120)))[0], cv::mean(grey(cv::Rect(90, 60, 30, 120)))[0] - 40);
}

TEST(CartoonVulkanFrame, ConstantColourHasNoOutlines) {
  const cv::Mat in(48, 64, CV_8UC3, cv::Scalar(90, 140, 200));
  const cv::Mat got = Stylise(rir::kComputeVulkan, in);
  ASSERT_FALSE(got.empty());
  // The luma becomes (Q[g] * 255) >> 8 everywhere; the chroma stays.
  CartoonStyleVk tables;
  ASSERT_TRUE(tables.Init(64, 48).ok());
  cv::Mat grey, yuv, want;
  cv::cvtColor(in, grey, cv::COLOR_BGR2GRAY);
  cv::cvtColor(in, yuv, cv::COLOR_BGR2YUV_I420);
  yuv.rowRange(0, 48).setTo((tables.quantLut()[grey.at<uint8_t>(0, 0)] * 255) >> 8);
  cv::cvtColor(yuv, want, cv::COLOR_YUV2BGR_I420);
  tables.ApplyColorLut(want);
  EXPECT_EQ(MaxDiff(got, want), 0.0);
}

TEST(CartoonVulkanFrame, PixelFormats) {
  const cv::Mat bgr = cartoonvk::Colourful(96, 64, 1);
  const cv::Mat ref = Stylise(rir::kComputeVulkan, bgr);
  cv::Mat bgra;
  cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
  const cv::Mat a = Stylise(rir::kComputeVulkan, bgra, rir::kPixelBGRA32);
  ASSERT_EQ(a.type(), CV_8UC4);
  std::vector<cv::Mat> planes;
  cv::split(a, planes);
  EXPECT_EQ(cv::countNonZero(planes[3] != 255), 0);
  cv::Mat back;
  cv::cvtColor(a, back, cv::COLOR_BGRA2BGR);
  EXPECT_EQ(MaxDiff(back, ref), 0.0);
  // I420 in, I420 out, the caller's frame untouched.
  cv::Mat i420;
  cv::cvtColor(bgr, i420, cv::COLOR_BGR2YUV_I420);
  const cv::Mat kept = i420.clone();
  const cv::Mat y = Stylise(rir::kComputeVulkan, i420, rir::kPixelYUV420);
  ASSERT_EQ(y.size(), i420.size());
  ASSERT_EQ(y.type(), CV_8UC1);
  EXPECT_EQ(MaxDiff(i420, kept), 0.0);
  cv::Mat fromBgr;
  cv::cvtColor(Stylise(rir::kComputeVulkan, [&] {
                 cv::Mat b;
                 cv::cvtColor(i420, b, cv::COLOR_YUV2BGR_I420);
                 return b;
               }()),
               fromBgr, cv::COLOR_BGR2YUV_I420);
  // Beside the same picture given as BGR: the luma comes from the I420
  // plane instead of a grey conversion of BGR, so they differ by a few levels.
  cv::Mat d;
  cv::absdiff(y, fromBgr, d);
  EXPECT_LT(cv::mean(d)[0], 5.0);
}

// ---- the stream table -------------------------------------------------------------

TEST(CartoonVulkanStream, TwoFramesLateAndTheDrain) {
  std::vector<cv::Mat> frames;
  for (int k = 1; k <= 3; ++k) frames.push_back(cartoonvk::Colourful(96, 64, k));
  std::vector<cv::Mat> single;
  for (const cv::Mat& f : frames) single.push_back(Stylise(rir::kComputeVulkan, f));
  rir::CartoonStyle style;
  ASSERT_TRUE(style.open(rir::kComputeVulkan).ok());
  auto* vk = dynamic_cast<CartoonStyleVk*>(style.backend().get());
  ASSERT_NE(vk, nullptr);
  cv::Mat out;
  EXPECT_EQ(style.CartoonFrame(frames[0], &out).code, -20);
  EXPECT_EQ(style.CartoonFrame(frames[1], &out).code, -20);
  EXPECT_EQ(style.CartoonFrame(frames[2], &out).code, 0);
  EXPECT_EQ(MaxDiff(out, single[0]), 0.0);
  EXPECT_EQ(style.CartoonFrame(cv::Mat(), &out).code, 0);
  EXPECT_EQ(MaxDiff(out, single[1]), 0.0);
  EXPECT_EQ(vk->flushCountdown(), 1);
  EXPECT_EQ(style.CartoonFrame(cv::Mat(), &out).code, -21);
  EXPECT_EQ(MaxDiff(out, single[2]), 0.0);
  EXPECT_EQ(vk->flushCountdown(), -1);
  // Empty: -20 and nothing runs; then a new stream fills again.
  EXPECT_EQ(style.CartoonFrame(cv::Mat(), &out).code, -20);
  EXPECT_EQ(style.CartoonFrame(frames[0], &out).code, -20);
  EXPECT_EQ(style.CartoonFrame(frames[1], &out).code, -20);
  EXPECT_EQ(style.CartoonFrame(frames[2], &out).code, 0);
  EXPECT_EQ(MaxDiff(out, single[0]), 0.0);

  // One frame: -20, -20, then -21 with it.
  rir::CartoonStyle one;
  ASSERT_TRUE(one.open(rir::kComputeVulkan).ok());
  EXPECT_EQ(one.CartoonFrame(frames[1], &out).code, -20);
  EXPECT_EQ(one.CartoonFrame(cv::Mat(), &out).code, -20);
  EXPECT_EQ(one.CartoonFrame(cv::Mat(), &out).code, -21);
  EXPECT_EQ(MaxDiff(out, single[1]), 0.0);
}

TEST(CartoonVulkanStream, FrameSizeChangeIsRefused) {
  rir::CartoonStyle style;
  ASSERT_TRUE(style.open(rir::kComputeVulkan).ok());
  cv::Mat out;
  const cv::Mat frame = cartoonvk::Colourful(96, 64, 1);
  EXPECT_EQ(style.CartoonFrame(frame, &out).code, -20);
  for (const cv::Size other : {cv::Size(64, 48), cv::Size(96, 66), cv::Size(1920, 1080)}) {
    const Status st = style.CartoonFrame(cv::Mat(other, CV_8UC3, cv::Scalar::all(80)), &out);
    EXPECT_EQ(st.code, -10);
    EXPECT_EQ(st.message, "frame size change");
  }
  // The refused frames left the pipeline as it was.
  EXPECT_EQ(style.CartoonFrame(frame, &out).code, -20);
  EXPECT_EQ(style.CartoonFrame(frame, &out).code, 0);
  EXPECT_EQ(MaxDiff(out, Stylise(rir::kComputeVulkan, frame)), 0.0);
}

// ---- set-up failures ------------------------------------------------------------------

class StageFails : public CartoonStyleVk {
 public:
  int failing = 0;  // 1 LIC, 2 Gaussian, 3 flow
  int built = 0;

 protected:
  int32_t InitLicVk() override { return Step(1, [this] { return CartoonStyleVk::InitLicVk(); }); }
  int32_t InitGaussianEdgeVk() override { return Step(2, [this] { return CartoonStyleVk::InitGaussianEdgeVk(); }); }
  int32_t InitVectorVk() override { return Step(3, [this] { return CartoonStyleVk::InitVectorVk(); }); }

 private:
  int32_t Step(int n, const std::function<int32_t()>& real) {
    if (n == failing) return -1;
    ++built;
    return real();
  }
};

TEST(CartoonVulkanInit, FailuresNameTheStage) {
  const char* messages[] = {"InitLicVk failed", "InitGaussianEdgeVk failed", "InitVectorVk failed"};
  for (int n = 1; n <= 3; ++n) {
    StageFails vk;
    vk.failing = n;
    const Status st = vk.Init(64, 48);
    EXPECT_EQ(st.code, -60);
    EXPECT_EQ(st.message, messages[n - 1]);
    EXPECT_EQ(vk.built, n - 1);  // later stages are not built
    EXPECT_FALSE(vk.ready());
    cv::Mat out;
    EXPECT_EQ(vk.ProcessFrame(cv::Mat(48, 64, CV_8UC3, cv::Scalar::all(9)), &out).message, "not initialised");
    // A retried Init builds every stage afresh.
    vk.failing = 0;
    EXPECT_TRUE(vk.Init(64, 48).ok());
    EXPECT_EQ(vk.ProcessFrame(cv::Mat(48, 64, CV_8UC3, cv::Scalar::all(9)), &out).code, -20);
  }
}

TEST(CartoonVulkanInit, TheFacadeRetriesAFailedInit) {
  rir::CartoonStyle style;
  ASSERT_TRUE(style.open(rir::kComputeVulkan).ok());
  cv::Mat out;
  // Wider than the device's largest image: the first stage cannot be built.
  const cv::Mat huge(16, 17000, CV_8UC3, cv::Scalar::all(40));
  for (int k = 0; k < 2; ++k) {
    const Status st = style.CartoonFrame(huge, &out);
    EXPECT_EQ(st.code, -60);
    EXPECT_EQ(st.message, "InitLicVk failed");
  }
  const cv::Mat frame = cartoonvk::Colourful(96, 64, 1);
  EXPECT_EQ(style.CartoonFrame(frame, &out).code, -20);
  EXPECT_EQ(style.CartoonFrame(cv::Mat(), &out).code, -20);
  EXPECT_EQ(style.CartoonFrame(cv::Mat(), &out).code, -21);
  EXPECT_EQ(MaxDiff(out, Stylise(rir::kComputeVulkan, frame)), 0.0);
}

// ---- failures of the GPU steps ------------------------------------------------------------

class Failing : public CartoonStyleVk {
 public:
  // The flow and the edges submit and upload from two threads at once.
  std::atomic<int> fail_submit_after{1 << 30};
  std::atomic<int> fail_upload_after{1 << 30};
  std::atomic<int> fail_download_after{1 << 30};

 protected:
  Status SubmitCommands(rir::VulkanCommandBuffer& c) override {
    if (fail_submit_after-- <= 0) return Status(rir::kVulkanError, "vkQueueSubmit failed!");
    return CartoonStyleVk::SubmitCommands(c);
  }
  Status UploadTexture(const TexturePtr& t, const cv::Mat& m) override {
    if (fail_upload_after-- <= 0) return Status(rir::kVulkanError, "vkMapMemory failed!");
    return CartoonStyleVk::UploadTexture(t, m);
  }
  Status DownloadTexture(const TexturePtr& t, cv::Mat& m) override {
    if (fail_download_after-- <= 0) return Status(rir::kVulkanError, "vkMapMemory failed!");
    return CartoonStyleVk::DownloadTexture(t, m);
  }
};

TEST(CartoonVulkanFailures, GpuStepFailuresAreReturned) {
  const cv::Mat frame = cartoonvk::Colourful(64, 48, 1);
  const cv::Mat single = Stylise(rir::kComputeVulkan, frame);
  const std::vector<std::pair<const char*, std::function<void(Failing&)>>> cases = {
      {"submit", [](Failing& f) { f.fail_submit_after = 0; }},
      {"upload", [](Failing& f) { f.fail_upload_after = 0; }},
      {"download", [](Failing& f) { f.fail_download_after = 0; }},
  };
  for (const auto& [what, arm] : cases) {
    SCOPED_TRACE(what);
    for (int call = 0; call < 3; ++call) {
      // The failure in the front stage (call 0), in the flow stage beside it
      // (call 1, the second frame's front stage too) and later.
      Failing vk;
      ASSERT_TRUE(vk.Init(64, 48).ok());
      cv::Mat out;
      for (int k = 0; k < call; ++k) ASSERT_LE(vk.ProcessFrame(frame, &out).code, 0);
      arm(vk);
      const Status st = vk.ProcessFrame(frame, &out);
      EXPECT_EQ(st.code, -60) << call;
      EXPECT_FALSE(st.message.empty());
      // Once the GPU answers again, the frames after the spoiled ones come
      // out as they should.
      vk.fail_submit_after = vk.fail_upload_after = vk.fail_download_after = 1 << 30;
      Status later;
      for (int k = 0; k < 3; ++k) later = vk.ProcessFrame(frame, &out);
      EXPECT_EQ(later.code, 0) << later.message;
      EXPECT_EQ(MaxDiff(out, single), 0.0) << call;
    }
  }
  // A read without a submission does not wait.
  CartoonStyleVk vk;
  ASSERT_TRUE(vk.Init(64, 48).ok());
  cv::Mat out;
  EXPECT_EQ(vk.ReadLic(out).message, "nothing submitted");
  EXPECT_EQ(vk.ReadVector(out).message, "nothing submitted");
  EXPECT_EQ(vk.ReadGaussianEdge(out).message, "nothing submitted");
  Failing f;
  ASSERT_TRUE(f.Init(64, 48).ok());
  f.fail_submit_after = 0;
  EXPECT_EQ(f.SubmitGaussianEdge(cv::Mat(48, 64, CV_8UC1, cv::Scalar(3))).code, -60);
  EXPECT_EQ(f.ReadGaussianEdge(out).message, "nothing submitted");
  // An image of another size is refused by the upload, nothing submitted.
  EXPECT_EQ(vk.SubmitGaussianEdge(cv::Mat(40, 64, CV_8UC1, cv::Scalar(3))).code, -10);
  EXPECT_EQ(vk.ReadGaussianEdge(out).message, "nothing submitted");
}

}  // namespace
