// The Vulkan back end on lavapipe: the SPIR-V of both passes, the pass
// against its scalar rule, the CPU back end on a chart, the stream table,
// the failures of the GPU steps, and the texture operations.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "rir/underwater_correction.h"
#include "rir/underwater_correction_cpu.h"
#include "rir/vulkan_shader.h"
#include "underwater_vulkan_fixtures.h"
#include "vulkan_test_util.h"

namespace {

using rir::Status;
using rir::UnderwaterCorrectionVk;
using uwvktest::Scene;

TEST(UnderwaterVulkanShaders, BothTextsCompileToValidSpirv) {
  for (const char* text : {UnderwaterCorrectionVk::CorrectionShader(), UnderwaterCorrectionVk::ResizeShader()}) {
    std::vector<uint32_t> words;
    ASSERT_TRUE(rir::VulkanShader::CompileShader(text, rir::VulkanShader::kComputeShaderKind, words));
    std::string output;
    EXPECT_TRUE(vktest::SpirvValAccepts(words, &output)) << output;
  }
}

TEST(UnderwaterVulkanFacade, AutoMeansVulkan) {
  EXPECT_EQ(rir::UnderwaterCorrection2::GetComputeTypes(),
            (std::vector<int32_t>{rir::kComputeVulkan, rir::kComputeCpu}));
  rir::UnderwaterCorrection2 f;
  ASSERT_TRUE(f.Open(64, 36, rir::kComputeAuto).ok());
  EXPECT_NE(dynamic_cast<UnderwaterCorrectionVk*>(f.backend().get()), nullptr);
}

// The pass against the scalar rule, from the record and ratio map the
// analysis left, over sizes and pixel formats (YUV420 opened at the
// matrix's size).
TEST(UnderwaterVulkanPass, MatchesTheScalarRule) {
  for (const cv::Size size : {cv::Size(1920, 1080), cv::Size(1000, 562), cv::Size(64, 36)}) {
    for (int format : {rir::kPixelBGR24, rir::kPixelBGRA32, rir::kPixelYUV420}) {
      SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " format " + std::to_string(format));
      const cv::Mat bgr = Scene(size.width, size.height);
      const cv::Mat in = uwvktest::InFormat(bgr, format);
      UnderwaterCorrectionVk vk;
      vk.SetPixelFormat(format);
      ASSERT_TRUE(vk.Init(in.cols, in.rows).ok());
      cv::Mat out(in.size(), in.type());
      ASSERT_TRUE(vk.ProcessImage(in, out).ok());
      EXPECT_EQ(vk.picture_size(), size);
      cv::Mat bgra;
      if (format == rir::kPixelYUV420) {
        cv::cvtColor(in, bgra, cv::COLOR_YUV2BGRA_I420);
      } else {
        cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
      }
      std::vector<cv::Mat> refs;
      uwvktest::CorrectFrame(vk.param(), bgra, vk.ratio_map(), refs);
      for (cv::Mat& r : refs) {
        // The result travels back through the caller's layout.
        if (format == rir::kPixelBGR24) cv::cvtColor(r, r, cv::COLOR_BGRA2BGR);
        if (format == rir::kPixelYUV420) cv::cvtColor(r, r, cv::COLOR_BGRA2YUV_I420);
      }
      EXPECT_LE(uwvktest::WorstOfAny(out, refs), 1.0);
    }
  }
}

// A chart: grey patches of six levels under a water cast (red weakest).
cv::Mat UnderwaterChart(std::vector<cv::Rect>& greys) {
  const int cell = 160;
  cv::Mat chart(cell * 3, cell * 4, CV_8UC3);
  const cv::Vec3d cast(0.95, 0.8, 0.3);  // B, G, R transmission
  const double levels[] = {0.08, 0.18, 0.3, 0.45, 0.6, 0.8};
  const cv::Vec3d colours[] = {{0.2, 0.6, 0.7}, {0.7, 0.3, 0.2}, {0.3, 0.7, 0.3}, {0.6, 0.5, 0.8}, {0.8, 0.8, 0.2}, {0.25, 0.25, 0.6}};
  for (int k = 0; k < 12; k++) {
    const cv::Rect r((k % 4) * cell, (k / 4) * cell, cell, cell);
    cv::Vec3d linear = k < 6 ? cv::Vec3d::all(levels[k]) : colours[k - 6];
    if (k < 6) greys.push_back(r - cv::Point(-12, -12) - cv::Size(24, 24));
    cv::Vec3b code;
    for (int c = 0; c < 3; c++) {
      const double l = std::min(1.0, linear[c] * cast[c] + 0.02);
      code[c] = cv::saturate_cast<uint8_t>(255 * (l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055));
    }
    chart(r).setTo(cv::Scalar(code[0], code[1], code[2]));
  }
  return chart;
}

TEST(UnderwaterVulkanPass, BesideTheCpuBackEndOnAChart) {
  std::vector<cv::Rect> greys;
  cv::Mat bgra;
  cv::cvtColor(UnderwaterChart(greys), bgra, cv::COLOR_BGR2BGRA);
  UnderwaterCorrectionVk vk;
  rir::UnderwaterCorrectionCpu cpu;
  ASSERT_TRUE(vk.Init(bgra.cols, bgra.rows).ok());
  ASSERT_TRUE(cpu.Init(bgra.cols, bgra.rows).ok());
  cv::Mat a(bgra.size(), CV_8UC4), b(bgra.size(), CV_8UC4);
  ASSERT_TRUE(vk.ProcessImage(bgra, a).ok());
  ASSERT_TRUE(cpu.ProcessImage(bgra, b).ok());
  double worst_cast_before = 0, worst_cast_after = 0;
  for (const cv::Rect& r : greys) {
    const cv::Scalar before = cv::mean(bgra(r)), after = cv::mean(a(r));
    worst_cast_before = std::max(worst_cast_before, std::abs(before[2] - before[1]));
    // Neutral: red and blue within the stated 20 levels of green.
    EXPECT_LE(std::abs(after[2] - after[1]), 20.0) << after;
    EXPECT_LE(std::abs(after[0] - after[1]), 20.0) << after;
    worst_cast_after = std::max(worst_cast_after, std::abs(after[2] - after[1]));
  }
  EXPECT_LT(worst_cast_after, worst_cast_before / 2);
  // The analysis size and the transfer function differ by design: the mean
  // difference of the two back ends stays below 8 levels.
  cv::Mat d;
  cv::absdiff(a, b, d);
  const cv::Scalar mean = cv::mean(d);
  for (int c = 0; c < 3; c++) EXPECT_LT(mean[c], 8.0) << mean;
}

// ---- streams -------------------------------------------------------------

cv::Mat Bgra(int cols, int rows, int seed) {
  cv::Mat m;
  cv::cvtColor(Scene(cols, rows, seed), m, cv::COLOR_BGR2BGRA);
  return m;
}

cv::Mat Single(const cv::Mat& frame) {
  UnderwaterCorrectionVk one;
  EXPECT_TRUE(one.Init(frame.cols, frame.rows).ok());
  cv::Mat out(frame.size(), CV_8UC4);
  EXPECT_TRUE(one.ProcessImage(frame, out).ok());
  return out;
}

TEST(UnderwaterVulkanStream, OneFrameLate) {
  const int cols = 200, rows = 120;
  std::vector<cv::Mat> frames{Bgra(cols, rows, 1), Bgra(cols, rows, 2), Bgra(cols, rows, 3)};
  // The reference: the same stream's analysis on the SIMD back end gives the
  // same parameters; here the results are held to each other instead: call
  // n returns frame n − 1, so its output differs from frame n's.
  UnderwaterCorrectionVk vk;
  ASSERT_TRUE(vk.Init(cols, rows).ok());
  cv::Mat out(rows, cols, CV_8UC4, cv::Scalar::all(7));
  cv::Mat none;
  EXPECT_EQ(vk.ProcessStream(frames[0], none).message, "output frame is empty");
  EXPECT_EQ(vk.ProcessStream(frames[0], out).code, -20);
  EXPECT_EQ(cv::norm(out, cv::Mat(rows, cols, CV_8UC4, cv::Scalar::all(7)), cv::NORM_INF), 0.0);
  // The first frame of a stream has no history: it equals the single image.
  ASSERT_TRUE(vk.ProcessStream(frames[1], out).ok());
  EXPECT_LE(cv::norm(out, Single(frames[0]), cv::NORM_INF), 0.0);
  std::vector<cv::Mat> got{out.clone()};
  ASSERT_TRUE(vk.ProcessStream(frames[2], out).ok());
  got.push_back(out.clone());
  EXPECT_GT(cv::norm(got[1], got[0], cv::NORM_INF), 0.0);
  // Frame 2's pass beside frame 2 itself: the blend keeps at least a tenth.
  ASSERT_TRUE(vk.ProcessStream(cv::Mat(), out).ok());
  EXPECT_GT(cv::norm(out, got[1], cv::NORM_INF), 0.0);
  EXPECT_EQ(vk.ProcessStream(cv::Mat(), out).code, -21);
  EXPECT_EQ(vk.ProcessStream(frames[0], out).code, -21);
  EXPECT_EQ(vk.ProcessStream(frames[0], none).message, "output frame is empty");
}

TEST(UnderwaterVulkanStream, FlushBeforeAnyFrameIsTheEnd) {
  UnderwaterCorrectionVk vk;
  ASSERT_TRUE(vk.Init(64, 36).ok());
  cv::Mat out(36, 64, CV_8UC4);
  EXPECT_EQ(vk.ProcessStream(cv::Mat(), out).code, -21);
  EXPECT_EQ(vk.ProcessStream(Bgra(64, 36, 1), out).code, -21);
}

TEST(UnderwaterVulkanStream, FormatsThroughTheFacade) {
  for (int format : {rir::kPixelBGR24, rir::kPixelYUV420}) {
    SCOPED_TRACE(format);
    const cv::Mat in = uwvktest::InFormat(Scene(96, 54), format);
    rir::UnderwaterCorrection2 f;
    ASSERT_TRUE(f.Open(in.cols, in.rows, rir::kComputeVulkan).ok());
    f.SetPixelFormat(format);
    cv::Mat out(in.size(), in.type()), single(in.size(), in.type());
    EXPECT_EQ(f.ProcessVideoFrame(in, out).code, -20);
    ASSERT_TRUE(f.ProcessVideoFrame(cv::Mat(), out).ok());
    rir::UnderwaterCorrection2 g;
    ASSERT_TRUE(g.Open(in.cols, in.rows, rir::kComputeVulkan).ok());
    g.SetPixelFormat(format);
    ASSERT_TRUE(g.ProcessImage(in, single).ok());
    EXPECT_EQ(cv::norm(out, single, cv::NORM_INF), 0.0);
  }
}

// ---- GPU step failures -----------------------------------------------------

class Failing : public UnderwaterCorrectionVk {
 public:
  int fail_submit_after = 1 << 30;
  int fail_upload_after = 1 << 30;
  int fail_download_after = 1 << 30;

 protected:
  Status SubmitAndWait(rir::VulkanCommandBuffer& cmd) override {
    if (fail_submit_after-- <= 0) return Status(rir::kVulkanError, "vkQueueSubmit failed!");
    return UnderwaterCorrectionVk::SubmitAndWait(cmd);
  }
  Status Upload(const TexturePtr& t, const cv::Mat& m) override {
    if (fail_upload_after-- <= 0) return Status(rir::kVulkanError, "vkMapMemory failed!");
    return UnderwaterCorrectionVk::Upload(t, m);
  }
  Status Download(const TexturePtr& t, cv::Mat& m) override {
    if (fail_download_after-- <= 0) return Status(rir::kVulkanError, "vkMapMemory failed!");
    return UnderwaterCorrectionVk::Download(t, m);
  }
};

TEST(UnderwaterVulkanFailures, GpuStepFailuresAreReturned) {
  const cv::Mat frame = Bgra(64, 36, 1);
  cv::Mat out(36, 64, CV_8UC4);
  const std::vector<std::pair<const char*, std::function<void(Failing&)>>> cases = {
      {"submit", [](Failing& f) { f.fail_submit_after = 0; }},
      {"upload", [](Failing& f) { f.fail_upload_after = 0; }},
      {"download", [](Failing& f) { f.fail_download_after = 0; }},
  };
  for (const auto& [what, arm] : cases) {
    SCOPED_TRACE(what);
    Failing image;
    ASSERT_TRUE(image.Init(64, 36).ok());
    arm(image);
    EXPECT_EQ(image.ProcessImage(frame, out).code, -60);
    Failing stream;
    ASSERT_TRUE(stream.Init(64, 36).ok());
    EXPECT_EQ(stream.ProcessStream(frame, out).code, -20);
    arm(stream);
    EXPECT_EQ(stream.ProcessStream(frame, out).code, -60);
  }
}

// ---- textures ------------------------------------------------------------

TEST(UnderwaterVulkanTextures, ResizeMatchesOpenCv) {
  auto device = vktest::Device();
  ASSERT_TRUE(device);
  const int cols = 1920, rows = 1080;
  const cv::Mat frame = Bgra(cols, rows, 4);
  auto in = uwvktest::InputTexture(device, cols, rows);
  auto out = uwvktest::OutputTexture(device, cols, rows);
  ASSERT_TRUE(in && out);
  ASSERT_TRUE(in->Upload(frame, false, false).ok());
  UnderwaterCorrectionVk vk;
  ASSERT_TRUE(vk.Init(cols, rows).ok());
  ASSERT_TRUE(vk.ProcessTexture(in, out).ok());
  cv::Mat want;
  cv::resize(frame, want, cv::Size(960, 540), 0, 0, cv::INTER_LINEAR);
  EXPECT_LE(cv::norm(vk.scaled_mat(), want, cv::NORM_INF), 1.0);
}

TEST(UnderwaterVulkanTextures, SingleAndStreamEqualTheImageOperations) {
  auto device = vktest::Device();
  ASSERT_TRUE(device);
  const int cols = 1000, rows = 562;
  std::vector<cv::Mat> frames{Bgra(cols, rows, 1), Bgra(cols, rows, 2), Bgra(cols, rows, 5)};
  auto in = uwvktest::InputTexture(device, cols, rows);
  auto out = uwvktest::OutputTexture(device, cols, rows);
  ASSERT_TRUE(in && out);
  // The proxies differ (GPU bilinear against cv::resize) by a level here and
  // there, so the parameters do slightly (the top high point by a level,
  // which moves alpha too): within 2 levels, below 1 on average.
  auto close = [](const cv::Mat& a, const cv::Mat& b) {
    cv::Mat d;
    cv::absdiff(a, b, d);
    EXPECT_LE(cv::norm(d, cv::NORM_INF), 2.0);
    const cv::Scalar m = cv::mean(d);
    for (int c = 0; c < 4; c++) EXPECT_LT(m[c], 1.0) << m;
  };
  {
    UnderwaterCorrectionVk vk;
    ASSERT_TRUE(vk.Init(cols, rows).ok());
    ASSERT_TRUE(in->Upload(frames[0], false, false).ok());
    ASSERT_TRUE(vk.ProcessTexture(in, out).ok());
    close(uwvktest::ReadTexture(device, out), Single(frames[0]));
    // Another pair of textures, or the other operation, is refused.
    EXPECT_EQ(vk.ProcessTexture(in, uwvktest::OutputTexture(device, cols, rows)).code, -10);
    EXPECT_EQ(vk.ProcessVideoTexture(in, out).code, -3);
    cv::Mat host(rows, cols, CV_8UC4);
    EXPECT_EQ(vk.ProcessImage(frames[0], host).code, -3);
    EXPECT_EQ(vk.ProcessTexture(nullptr, out).code, -21);
    EXPECT_EQ(vk.ProcessTexture(in, out).code, -21);
  }
  UnderwaterCorrectionVk host, tex;
  ASSERT_TRUE(host.Init(cols, rows).ok());
  ASSERT_TRUE(tex.Init(cols, rows).ok());
  // The flush-before-any-frame rule holds for textures too.
  EXPECT_EQ(tex.ProcessVideoTexture(nullptr, out).code, -21);
  const cv::Mat blank = uwvktest::ReadTexture(device, out);
  cv::Mat o(rows, cols, CV_8UC4);
  for (size_t n = 0; n <= frames.size() + 1; n++) {
    SCOPED_TRACE(n);
    const bool flush = n >= frames.size();
    if (!flush) { ASSERT_TRUE(in->Upload(frames[n], false, false).ok()); }
    const Status a = host.ProcessStream(flush ? cv::Mat() : frames[n], o);
    const Status b = tex.ProcessVideoTexture(flush ? nullptr : in, out);
    EXPECT_EQ(a.code, b.code);
    if (n == 0) {
      EXPECT_EQ(b.code, -20);
      EXPECT_EQ(cv::norm(uwvktest::ReadTexture(device, out), blank, cv::NORM_INF), 0.0) << "nothing written yet";
    } else if (n <= frames.size()) {
      EXPECT_EQ(b.code, 0);
      close(uwvktest::ReadTexture(device, out), o);
    } else {
      EXPECT_EQ(b.code, -21);
    }
  }
}

}  // namespace
