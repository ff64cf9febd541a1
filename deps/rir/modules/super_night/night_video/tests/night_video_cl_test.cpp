// The night video on OpenCL (PoCL here) beside the CPU, and a failed device
// step. Every test checks first that the OpenCL back end really runs.
#include <gtest/gtest.h>

#include <memory>

#include "llog_testing/log_capture.h"
#include "night_gpu_compare.h"
#include "rir/gpu_availability.h"
#include "superNightVideoCl.h"

namespace {

using night_test::RunStream;

// The OpenCL back end of a facade, initialised on its first frame.
std::shared_ptr<rir::superNightVideoCl> ClBackend(rir::superNightVideo& night) {
  return std::dynamic_pointer_cast<rir::superNightVideoCl>(night.backend());
}

#define REQUIRE_OPENCL()                                              \
  if (!rir::isOpencl2Avaliable()) GTEST_SKIP() << "no OpenCL 2 device here"

TEST(NightVideoOpenCL, BrightenedWithinOneLevelOfTheCpu) {
  REQUIRE_OPENCL();
  const cv::Mat frame = night_test::CompareClip()[0];
  rir::superNightVideoCl cl;
  ASSERT_TRUE(cl.init(frame.cols, frame.rows).ok());
  ASSERT_TRUE(cl.impl() && cl.impl()->session() && cl.impl()->session()->device);
  night_test::ExpectBrightenedWithinOne(frame, true, [&](const cv::Mat& bgr, const cv::Mat& gain) {
    cv::Mat out = bgr.clone();
    EXPECT_TRUE(cl.brighten(out, gain).ok());
    return out;
  });
}

TEST(NightVideoOpenCL, FinalFramesMatchTheCpu) {
  REQUIRE_OPENCL();
  const auto clip = night_test::CompareClip();
  const auto cpu = night_test::CpuOutputs(clip);
  auto night = std::make_shared<rir::superNightVideo>();
  ASSERT_TRUE(night->open(rir::kComputeOpenCL).ok());
  ASSERT_TRUE(night->setNoiseLevel(5).ok());
  ASSERT_TRUE(night->setPixelFormat(rir::kPixelYUV420).ok());
  const auto r = RunStream(night_test::ToI420(clip), [&](cv::Mat f, std::vector<cv::Mat>& out) { return night->run(f, out); });
  auto cl = ClBackend(*night);
  ASSERT_TRUE(cl && cl->impl() && cl->impl()->imagesReady());
  EXPECT_EQ(r.last.code, rir::kEof);
  EXPECT_EQ(cl->denoiser().computeType(), rir::kComputeSimd);
  night_test::ExpectCloseFinalFrames(cpu, r.outputs);
}

// Images gone before a frame: -40 with the step's text, the frame dropped,
// and the stream goes on once they are back (one frame lost).
TEST(NightVideoOpenCL, FailedStepDropsOneFrame) {
  REQUIRE_OPENCL();
  const auto clip = night_test::CompareClip();
  auto night = std::make_shared<rir::superNightVideo>();
  ASSERT_TRUE(night->open(rir::kComputeOpenCL).ok());
  std::vector<cv::Mat> out, all;
  std::vector<int32_t> codes;
  for (size_t i = 0; i < clip.size(); ++i) {
    auto cl = ClBackend(*night);
    if (i == 4) cl->impl()->releaseImages();
    rir::Status s;
    {
      llog_testing::LogCapture log;
      s = night->run(clip[i].clone(), out);
    }
    if (i == 4) {
      EXPECT_EQ(s.code, rir::kOpenCL2Error);
      EXPECT_EQ(s.message, "brightness upload failed");
      EXPECT_TRUE(out.empty());
      ASSERT_EQ(cl->impl()->createImages(), 0);
    }
    all.insert(all.end(), out.begin(), out.end());
  }
  for (int k = 0; k < 5; ++k) {
    const rir::Status s = night->run(cv::Mat(), out);
    all.insert(all.end(), out.begin(), out.end());
    if (s.code == rir::kEof) break;
  }
  EXPECT_EQ(all.size(), clip.size() - 1);
}

TEST(NightVideoOpenCL, InitFailureIsReturnedAndRetried) {
  REQUIRE_OPENCL();
  rir::superNightVideoCl cl;
  llog_testing::LogCapture log;
  // An image of no pixels cannot be made.
  EXPECT_EQ(cl.init(0, 0).code, -1);
  EXPECT_EQ(cl.impl(), nullptr);
  EXPECT_EQ(llog_testing::occurrences(log.text(), "init failed! ret:"), 1u) << log.text();
}

}  // namespace
