// The night video on Vulkan (lavapipe here, with the validation layer: a
// test during which it reports an error fails) beside the CPU, the recorded
// dispatch on sizes off the 16 x 16 grid, and a failed device step.
#include <gtest/gtest.h>

#include <memory>

#include <opencv2/imgproc.hpp>

#include "llog_testing/log_capture.h"
#include "night_gpu_compare.h"
#include "rir/gpu_availability.h"
#include "superNightVideoVulkan.h"
#include "vulkan_test_util.h"

namespace {

using night_test::RunStream;

// GTEST_SKIP returns from the function it stands in, so this is a macro for use in the test body
// itself; inside a helper it would leave just the helper and the test would run on.
#define REQUIRE_VULKAN() \
  if (!rir::IsVulkanAvailable()) GTEST_SKIP() << "no Vulkan device here"

// brighten works in place on a four-channel frame, so the picture goes through BGRA and back, and
// the alpha is dropped.
cv::Mat Brighten(rir::superNightVideoVulkan& vk, const cv::Mat& bgr, const cv::Mat& gain) {
  cv::Mat bgra, out;
  cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
  EXPECT_TRUE(vk.brighten(bgra, gain).ok());
  cv::cvtColor(bgra, out, cv::COLOR_BGRA2BGR);
  return out;
}

TEST(NightVideoVulkan, BrightenedWithinOneLevelOfTheCpu) {
  REQUIRE_VULKAN();
  // 1921 x 1081 would dispatch 121 x 68 groups; a smaller size off the grid.
  for (cv::Size size : {night_test::kClipSize, cv::Size(37, 21)}) {
    cv::Mat frame;
    // 37 x 21 takes 3 x 2 groups of 16 x 16: the last column and the last row of groups each reach
    // over just 5 pixels of the picture.
    cv::resize(night_test::CompareClip()[0], frame, size);
    rir::superNightVideoVulkan vk;
    ASSERT_TRUE(vk.init(size.width, size.height).ok());
    EXPECT_FLOAT_EQ(vk.bb(), 63.75f);
    night_test::ExpectBrightenedWithinOne(frame, false, [&](const cv::Mat& bgr, const cv::Mat& gain) {
      return Brighten(vk, bgr, gain);
    });
    // A gain of 1 leaves the colours; a large one saturates.
    cv::Mat ones(size, CV_32FC1, cv::Scalar(1.0f)), big(size, CV_32FC1, cv::Scalar(50.0f));
    EXPECT_EQ(cv::norm(Brighten(vk, frame, ones), frame, cv::NORM_INF), 0.0);
    // countNonZero takes one channel, so reshape(1) lays B, G and R side by side: no value of any
    // channel may stay below 255.
    EXPECT_EQ(cv::countNonZero(Brighten(vk, frame, big).reshape(1) != 255), 0);
  }
}

TEST(NightVideoVulkan, FinalFramesMatchTheCpu) {
  REQUIRE_VULKAN();
  // The validation layer watches (ctest runs this program with it).
  if (!vktest::ValidationCaptured()) GTEST_SKIP() << "run without the validation layer";
  vktest::TakeValidationReport();
  const auto clip = night_test::CompareClip();
  const auto cpu = night_test::CpuOutputs(clip);
  auto night = std::make_shared<rir::superNightVideo>();
  ASSERT_TRUE(night->open(rir::kComputeVulkan).ok());
  ASSERT_TRUE(night->setNoiseLevel(5).ok());
  ASSERT_TRUE(night->setPixelFormat(rir::kPixelYUV420).ok());
  const auto r = RunStream(night_test::ToI420(clip), [&](cv::Mat f, std::vector<cv::Mat>& out) { return night->run(f, out); });
  // Without this check a stream served by another back end could match the CPU frames and pass
  // unnoticed.
  ASSERT_NE(std::dynamic_pointer_cast<rir::superNightVideoVulkan>(night->backend()), nullptr);
  EXPECT_EQ(r.last.code, rir::kEof);
  EXPECT_EQ(night->backend()->denoiser().computeType(), rir::kComputeSimd);
  night_test::ExpectCloseFinalFrames(cpu, r.outputs);
  EXPECT_EQ(vktest::TakeValidationReport().find("Validation Error"), std::string::npos);
}

TEST(NightVideoVulkan, PixelFormatsComeBackInTheirOwnLayout) {
  REQUIRE_VULKAN();
  const cv::Mat bgr = night_test::CompareClip()[0];
  for (int32_t format : {rir::kPixelBGR24, rir::kPixelBGRA32, rir::kPixelYUV420}) {
    cv::Mat frame = bgr;
    // frame still shares bgr's pixels here. Both conversions need another type or size, so
    // cvtColor gives frame a buffer of its own and bgr stays intact for the next format.
    if (format == rir::kPixelBGRA32) cv::cvtColor(bgr, frame, cv::COLOR_BGR2BGRA);
    if (format == rir::kPixelYUV420) cv::cvtColor(bgr, frame, cv::COLOR_BGR2YUV_I420);
    auto night = std::make_shared<rir::superNightVideo>();
    ASSERT_TRUE(night->open(rir::kComputeVulkan).ok());
    ASSERT_TRUE(night->setPixelFormat(format).ok());
    const auto r = RunStream({frame, frame, frame},
                             [&](cv::Mat f, std::vector<cv::Mat>& out) { return night->run(f, out); });
    ASSERT_EQ(r.outputs.size(), 3u) << format;
    for (const cv::Mat& o : r.outputs) {
      // An I420 frame is one channel with 3/2 of the picture's rows, so size and type together
      // tell the three layouts apart.
      EXPECT_EQ(o.size(), frame.size());
      EXPECT_EQ(o.type(), frame.type());
    }
  }
}

// A back end whose device step fails once.
class FailingOnce : public rir::superNightVideoVulkan {
 public:
  rir::Status brighten(cv::Mat& frame, const cv::Mat& gain) override {
    // The failing call counts too, so equality holds once and later frames go to the real step.
    if (++calls == failAt) return rir::Status(rir::kVulkanError, "brightness submit failed");
    return superNightVideoVulkan::brighten(frame, gain);
  }
  int calls = 0;
  int failAt = 3;
};

TEST(NightVideoVulkan, FailedStepDropsOneFrame) {
  REQUIRE_VULKAN();
  const auto clip = night_test::CompareClip();
  FailingOnce vk;
  ASSERT_TRUE(vk.init(clip[0].cols, clip[0].rows).ok());
  std::vector<cv::Mat> out;
  size_t total = 0;
  for (size_t i = 0; i < clip.size(); ++i) {
    cv::Mat f = clip[i].clone();
    const rir::Status s = vk.run(f, out);
    // The first frame makes no brighten call, so frames 1, 2 and 3 make calls 1, 2 and 3, and the
    // default failAt of 3 hits index 3.
    if (vk.calls == vk.failAt && i == 3) {
      EXPECT_EQ(s.code, rir::kVulkanError);
      EXPECT_EQ(s.message, "brightness submit failed");
      EXPECT_TRUE(out.empty());
    }
    total += out.size();
  }
  for (int k = 0; k < 5; ++k) {
    cv::Mat empty;
    const rir::Status s = vk.run(empty, out);
    // Empty frames drain the stream. The output is counted before the kEof test because the last
    // call may still hand frames over.
    total += out.size();
    if (s.code == rir::kEof) break;
  }
  EXPECT_EQ(total, clip.size() - 1);
}

TEST(NightVideoVulkan, FirstFrameTouchesNoDevice) {
  REQUIRE_VULKAN();
  FailingOnce vk;
  vk.failAt = 1;
  ASSERT_TRUE(vk.init(32, 16).ok());
  std::vector<cv::Mat> out;
  cv::Mat f(16, 32, CV_8UC3, cv::Scalar::all(30));
  // With failAt at 1 the very first device step would give kVulkanError, so kEagain also shows
  // that none ran.
  EXPECT_EQ(vk.run(f, out).code, rir::kEagain);
  EXPECT_EQ(vk.calls, 0);
  EXPECT_FALSE(vk.firstFrame());
}

}  // namespace
