// The CUDA seamless blender: what it does without a device (refusals with
// their log lines, host inputs and outputs), and where a device answers its
// seam-map rewrite against the CPU seam steps.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include <opencv2/core/cuda.hpp>
#include <opencv2/imgproc.hpp>

#include "CudaSeamlessBlender/CudaSeamlessBlenderImpl.h"
#include "SeamlessBlender/AsyncMapUpdater.h"
#include "SeamlessBlender/SeamlessBlender.h"
#include "cumat/cumat.h"
#include "rir/gpu_availability.h"
#include "seamless_test_util.h"

namespace cor {
namespace {

// Standard output and error written while it lives.
std::string captured(const std::function<void()>& body) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  body();
  std::string text = testing::internal::GetCapturedStdout();
  text += testing::internal::GetCapturedStderr();
  return text;
}

// A header that looks like a device image but points nowhere (never read).
cv::cuda::GpuMat fakeDeviceImage(int rows, int cols, int type) {
  return cv::cuda::GpuMat(rows, cols, type, reinterpret_cast<void*>(0x1000),
                          static_cast<size_t>(cols) * CV_ELEM_SIZE(type));
}

TEST(CudaSeamlessHost, CudaTemplateBlenderFlag) {
  CudaSeamlessBlenderImpl b;
  EXPECT_TRUE(b.cudaAsBlenderFlag());
  EXPECT_FALSE(b.deviceReady());
  b.setCudaAsBlenderFlag(0);
  EXPECT_FALSE(b.cudaAsBlenderFlag());
}

// The facade's CUDA codes build this class with their code; without a
// device their init refuses.
TEST(CudaSeamlessHost, FacadeCodesBuildTheCudaBlender) {
  for (int code : {1, 5, 10}) {
    SeamlessBlender facade(code, 0);
    ASSERT_TRUE(facade.hasBackEnd()) << code;
    auto* cuda = dynamic_cast<CudaSeamlessBlenderImpl*>(facade.backEnd().get());
    ASSERT_NE(cuda, nullptr) << code;
    EXPECT_EQ(cuda->blenderType(), code);
    if (rir::IsCudaAvailable()) continue;
    int rc = 0;
    const std::string text = captured([&] { rc = facade.init(seamtest::smallOffset()); });
    EXPECT_EQ(rc, -1) << code;
    EXPECT_NE(text.find("no CUDA device answers"), std::string::npos) << text;
  }
}

TEST(CudaSeamlessHost, HostImagesAreWrongInput) {
  CudaSeamlessBlenderImpl b;
  const cv::Mat host(480, 960, CV_8UC1, cv::Scalar(9));
  int one = 0, two = 0, list = 0;
  const std::string text = captured([&] {
    one = b.setImage(host, false);
    two = b.setImage(host, host, false);
    list = b.setFrame(std::vector<cv::Mat>{host});
  });
  EXPECT_EQ(one, -1);
  EXPECT_EQ(two, -1);
  EXPECT_EQ(list, -1);
  EXPECT_NE(text.find("cor::CudaSeamlessBlenderImpl::setImagewrong input!"), std::string::npos)
      << text;
}

// Without a device: init logs and fails, and every image entry point and
// setter refuses with a line (a device header is never read).
TEST(CudaSeamlessHost, WithoutADeviceInitAndFramesRefuse) {
  if (rir::IsCudaAvailable()) GTEST_SKIP() << "a CUDA device answers: the no-device case does not apply";
  CudaSeamlessBlenderImpl b;
  seamtest::configure(b, 4);
  int init = 0, image = 0, pair = 0, blend = 0;
  const cv::cuda::GpuMat frame = fakeDeviceImage(480, 960, CV_8UC1);
  cv::cuda::GpuMat pano = fakeDeviceImage(400, 800, CV_8UC3), map;
  const std::string text = captured([&] {
    init = b.init(seamtest::smallOffset());
    image = b.setImage(frame, true);
    pair = b.setImage(frame, frame, true);
    blend = b.blendImage(frame, pano, true);
    b.setFisheye2SphereMap(fakeDeviceImage(800, 800, CV_32FC2));
    b.getLeftMap(map);
  });
  EXPECT_EQ(init, -1);
  EXPECT_EQ(image, -1);
  EXPECT_EQ(pair, -1);
  EXPECT_EQ(blend, -1);
  EXPECT_FALSE(b.deviceReady());
  EXPECT_TRUE(map.empty());
  EXPECT_NE(text.find("cor::CudaSeamlessBlenderImpl::init: no CUDA device answers"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("cor::CudaSeamlessBlenderImpl::setImage: init first"), std::string::npos);
  EXPECT_NE(text.find("cor::CudaSeamlessBlenderImpl::blendImage: no CUDA template blender"),
            std::string::npos);
  EXPECT_NE(text.find("cor::CudaSeamlessBlenderImpl::setFisheye2SphereMap: init first"),
            std::string::npos);
}

// The getters write device headers only: a host output is logged and left;
// a nonzero mode of the lens-map and template-alpha getters writes nothing.
TEST(CudaSeamlessHost, GettersWriteDeviceOutputsOnly) {
  CudaSeamlessBlenderImpl b;
  cv::Mat host(2, 2, CV_32FC1, cv::Scalar(5));
  const std::string text = captured([&] { b.getLeftAlpha(host); });
  EXPECT_EQ(host.at<float>(0, 0), 5.0f);
  EXPECT_NE(text.find("getLeftAlpha: the output is not a device matrix"), std::string::npos);
  cv::cuda::GpuMat kept = fakeDeviceImage(4, 4, CV_32FC2);
  b.getLeftMap(kept, 1);
  b.getRightTemplateAlpha(kept, 2);
  EXPECT_FALSE(kept.empty());
  std::vector<cv::cuda::GpuMat> list(3);
  b.getLeftTemplateAlpha(list, 0);
  EXPECT_TRUE(list.empty());  // no weight sets before init
}

// Where a device answers: a blender of type 1 in seam mode 0 after init, a
// grey synthetic frame on the device, and the host map of init.
struct CudaSeamlessDevice : ::testing::Test {
  void SetUp() override {
    if (!rir::IsCudaAvailable()) GTEST_SKIP() << "no CUDA device answers on this machine";
    synthcam::Options o;
    o.scene = seamtest::smoothScene();
    image = rir::CUMat(seamtest::grey(seamtest::renderFrame(o)));
    b.setBlenderType(1);
    seamtest::configure(b, 0);
    ASSERT_EQ(b.init(seamtest::smallOffset()), 0);
    static_cast<SeamlessBlenderImpl&>(b).SeamlessBlenderImpl::getFish2SphereMap(pristine);
    pristine = pristine.clone();
  }
  CudaSeamlessBlenderImpl b;
  rir::CUMat image;
  cv::Mat pristine;
};

// With seam mode 0 a frame rewrites the blend zone with zero flow, which is
// what the CPU updater writes with zero flows on the host map of init.
TEST_F(CudaSeamlessDevice, ZeroFlowFrameMatchesTheCpuSeamSteps) {
  ASSERT_EQ(b.setImage(image.toGpuMat(), false), 0);
  seamtest::Probe cpu;
  seamtest::configure(cpu, 0);
  ASSERT_EQ(cpu.init(seamtest::smallOffset()), 0);
  AsyncMapUpdater u(0);
  ASSERT_EQ(u.init(cpu), 0);
  const cv::Mat zero = cv::Mat::zeros(1080, 60, CV_32FC2);
  ASSERT_EQ(u.setFlows(zero, zero), 0);
  cv::Mat expected[2] = {pristine(cv::Rect(0, 0, 800, 400)).clone(),
                         pristine(cv::Rect(0, 400, 800, 400)).clone()};
  ASSERT_EQ(u.updateMaps(expected[0], expected[1]), 0);
  cv::cuda::GpuMat maps[2];
  b.getLeftMap(maps[0]);
  b.getRightMap(maps[1]);
  for (int k = 0; k < 2; ++k) {
    ASSERT_FALSE(maps[k].empty());
    EXPECT_LE(cv::norm(rir::CUMat(maps[k]).download(), expected[k], cv::NORM_INF), 1e-4) << k;
  }
}

// After two setFisheye2SphereMap calls the frames rewrite the second
// matrix's buffer only, and getLeftMap is a view of it.
TEST_F(CudaSeamlessDevice, TheLastMapSetIsTheOneFramesRewrite) {
  rir::CUMat first(pristine), second(pristine);
  b.setFisheye2SphereMap(first.toGpuMat());
  b.setFisheye2SphereMap(second.toGpuMat());
  ASSERT_EQ(b.setImage(image.toGpuMat(), false), 0);
  EXPECT_EQ(cv::norm(first.download(), pristine, cv::NORM_INF), 0.0);
  EXPECT_GT(cv::norm(second.download(), pristine, cv::NORM_INF), 0.0);
  cv::cuda::GpuMat view;
  b.getLeftMap(view);
  EXPECT_EQ(view.data, second.data());
}

}  // namespace
}  // namespace cor
