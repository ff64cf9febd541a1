// The OpenCL back end (PoCL here) beside the CPU's screened-Poisson method,
// its step failures and codes, and the facade's choice of the GPU back ends.
// Every OpenCL test checks first that the device really runs the kernels.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "divergence_reference.h"
#include "fusion_fixtures.h"
#include "llog_testing/log_capture.h"
#include "rir/gpu_availability.h"
#include "rir/image_fusion2.h"
#include "rir/image_fusion_cl.h"
#include "rir/image_fusion_cpu.h"
#if COR_WITH_CUDA
#include "rir/image_fusion_cuda.h"
#endif

namespace {

using fusion_test::applyMap;
using fusion_test::panorama;
using fusion_test::seamStep;
using fusion_test::withGain;

#define REQUIRE_OPENCL() \
  if (!rir::isOpencl2Avaliable()) GTEST_SKIP() << "no OpenCL 2 device here"

// The device ran: a session on a device with the three kernels, and a
// rotation map that the kernel wrote on the device's own grid.
void ExpectOnDevice(const rir::ImageFusionCl& cl, const std::string& dropped = {}) {
  ASSERT_TRUE(cl.session() && cl.session()->device);
  for (const char* k : {"ocl_kernel_init_rotate_map", "ocl_kernel_image_rotation_extend",
                        "ocl_kernel_calc_blend_gradient_and_lap"}) {
    EXPECT_EQ(cl.session()->GetKernel(k) != nullptr, k != dropped) << k;
  }
  cv::Mat map;
  ASSERT_EQ(cl.DownloadRotationMap(false, map), 0);
  ASSERT_EQ(map.type(), CV_32FC2);
  const int W = cl.width(), H = cl.height();
  // theta = pi y / (H - 1), phi = 2 pi x / (W - 1); turned (z, y, -x).
  for (const cv::Point p : {cv::Point(W / 3, H / 5), cv::Point(W / 7, 2 * H / 3), cv::Point(4 * W / 5, H / 2 + 3)}) {
    const double th = CV_PI * p.y / (H - 1), ph = 2 * CV_PI * p.x / (W - 1);
    const double vx = std::cos(th), vy = std::sin(ph) * std::sin(th), vz = -std::cos(ph) * std::sin(th);
    double w = std::acos(vx / std::hypot(vx, vy));
    if (vy < 0) w = 2 * CV_PI - w;
    const cv::Vec2f got = map.at<cv::Vec2f>(p);
    EXPECT_NEAR(got[0], w * W / (2 * CV_PI), 2e-2) << p;
    EXPECT_NEAR(got[1], std::acos(vz) * H / CV_PI, 2e-2) << p;
  }
}

struct Maps {
  cv::Mat left, right;
};

Maps RunBackend(rir::ImageFusionBase& backend, const cv::Mat& a, const cv::Mat& b) {
  Maps m;
  EXPECT_TRUE(backend.Init(a.cols, a.rows).ok());
  const rir::Status st = backend.GetRatioMap(a, b, m.left, m.right);
  EXPECT_TRUE(st.ok()) << st.ToString();
  return m;
}

// Share of the values within `tol` of each other, rows 5 % away from the poles.
double ShareWithin(const cv::Mat& a, const cv::Mat& b, double tol) {
  const int r0 = a.rows / 20, r1 = a.rows - a.rows / 20;
  cv::Mat d;
  cv::absdiff(a.rowRange(r0, r1), b.rowRange(r0, r1), d);
  d = d.reshape(1);
  return double(cv::countNonZero(d <= tol)) / double(d.total());
}

class ClAgainstCpu : public ::testing::TestWithParam<int> {};

TEST_P(ClAgainstCpu, RatioMapsAndTheSeamStepFollowTheCpu) {
  REQUIRE_OPENCL();
  const int width = GetParam();
  const cv::Mat left = panorama(width), right = withGain(left);
  rir::ImageFusionCl cl;
  const Maps gpu = RunBackend(cl, left, right);
  ExpectOnDevice(cl);
  rir::ImageFusionMLPCpu cpu;
  const Maps ref = RunBackend(cpu, left, right);
  ASSERT_EQ(gpu.left.type(), CV_32FC3);
  ASSERT_EQ(gpu.left.size(), left.size());
  // Not equal by design: a six-row band on the device, four on the CPU, and
  // the device map samples its own grid.
  EXPECT_GE(ShareWithin(gpu.left, ref.left, 0.01), 0.98);
  EXPECT_GE(ShareWithin(gpu.right, ref.right, 0.01), 0.98);
  const double before = seamStep(left, right);
  const double cpuAfter = seamStep(applyMap(left, ref.left), applyMap(right, ref.right));
  const double clAfter = seamStep(applyMap(left, gpu.left), applyMap(right, gpu.right));
  EXPECT_GT(before, 5.0);
  // Both leave a small part of the step; the device's within 5 % of the
  // step of the CPU's.
  EXPECT_LT(clAfter, 0.35 * before) << before << " -> " << clAfter;
  EXPECT_NEAR(clAfter / before, cpuAfter / before, 0.05) << "cpu " << cpuAfter << ", opencl " << clAfter;
}

INSTANTIATE_TEST_SUITE_P(Sizes, ClAgainstCpu, ::testing::Values(1920, 3840));

// A back end whose program lacks one kernel, or does not build.
class AlteredProgram : public rir::ImageFusionCl {
 public:
  AlteredProgram(std::string dropped, bool spoil) : dropped_(std::move(dropped)), spoil_(spoil) {}

 protected:
  std::unordered_map<std::string, std::string> ProgramSources() const override {
    auto sources = KernelSources();
    sources.erase(dropped_);
    if (spoil_) sources.begin()->second += "\nthis is not OpenCL C\n";
    return sources;
  }

 private:
  std::string dropped_;
  bool spoil_;
};

// A back end whose n-th read-back of a frame fails (CL_OUT_OF_RESOURCES).
class FailingDownload : public rir::ImageFusionCl {
 public:
  explicit FailingDownload(int failing) : failing_(failing) {}

 protected:
  int32_t DownloadImage(rir::oclMem& mem, cv::Mat& host) override {
    if (++calls_ == failing_) return CL_OUT_OF_RESOURCES;
    return rir::ImageFusionCl::DownloadImage(mem, host);
  }

 private:
  int failing_;
  int calls_ = 0;
};

TEST(FusionOpenCL, FailedStepsReturnTheirCodesAndLeaveTheOutputs) {
  REQUIRE_OPENCL();
  const cv::Mat p = panorama(256);
  struct InitCase {
    const char* dropped;
    bool spoil;
    const char* message;
    const char* line;
  };
  const InitCase inits[] = {
      {"", true, "InitOclEnv error!", "p_shared_ocl_sess_->create error! error:-1"},
      {"ocl_kernel_init_rotate_map", false, "InitRotationMap error!", "InitRotationMap error! error:"},
  };
  for (const InitCase& c : inits) {
    AlteredProgram cl(c.dropped, c.spoil);
    llog_testing::LogCapture log;
    const rir::Status st = cl.Init(256, 128);
    EXPECT_EQ(st.code, rir::kOpenCL2Error) << c.message;
    EXPECT_EQ(st.message, c.message);
    EXPECT_NE(log.text().find(c.line), std::string::npos) << log.text();
    EXPECT_NE(log.text().find(std::string(c.message) + " error:"), std::string::npos) << log.text();
    cv::Mat lm(1, 1, CV_32FC3, cv::Scalar::all(4)), rm = lm.clone();
    EXPECT_EQ(cl.GetRatioMap(p, p, lm, rm).code, rir::kUninited);
  }

  struct FrameCase {
    const char* dropped;
    cv::Mat first;
    const char* message;
  };
  const cv::Mat four(128, 256, CV_8UC4, cv::Scalar::all(60));
  const FrameCase frames[] = {
      {"", four, "UploadSrcImages error!"},
      {"ocl_kernel_image_rotation_extend", p, "RotateAndExtendImages error!"},
      {"ocl_kernel_calc_blend_gradient_and_lap", p, "CalcLaplacian error!"},
  };
  for (const FrameCase& c : frames) {
    AlteredProgram cl(c.dropped, false);
    ASSERT_TRUE(cl.Init(256, 128).ok()) << c.message;
    ExpectOnDevice(cl, c.dropped);
    cv::Mat lm(1, 1, CV_32FC3, cv::Scalar::all(4)), rm = lm.clone();
    llog_testing::LogCapture log;
    const rir::Status st = cl.GetRatioMap(c.first, p, lm, rm);
    EXPECT_EQ(st.code, rir::kOpenCL2Error) << c.message;
    EXPECT_EQ(st.message, c.message);
    EXPECT_NE(log.text().find(std::string(c.message) + " error:"), std::string::npos) << log.text();
    EXPECT_EQ(lm.size(), cv::Size(1, 1));
    EXPECT_EQ(lm.at<cv::Vec3f>(0, 0)[0], 4.0f);
    EXPECT_EQ(rm.at<cv::Vec3f>(0, 0)[0], 4.0f);
  }

  // The read-backs are examined too: the divergence, then the widened
  // images.
  for (int failing : {1, 2, 3}) {
    FailingDownload cl(failing);
    ASSERT_TRUE(cl.Init(256, 128).ok());
    cv::Mat lm(1, 1, CV_32FC3, cv::Scalar::all(4)), rm = lm.clone();
    llog_testing::LogCapture log;
    const rir::Status st = cl.GetRatioMap(p, p, lm, rm);
    const char* message = failing == 1 ? "DownloadLaplacian error!" : "DownloadExtendImages error!";
    EXPECT_EQ(st.code, rir::kOpenCL2Error) << failing;
    EXPECT_EQ(st.message, message);
    EXPECT_NE(log.text().find(std::string(message) + " error:-5"), std::string::npos) << log.text();
    EXPECT_EQ(lm.at<cv::Vec3f>(0, 0)[0], 4.0f);
    EXPECT_EQ(rm.at<cv::Vec3f>(0, 0)[0], 4.0f);
  }

  // A good Init logs the device and no error; a pair Init did not announce
  // is refused, then the same object serves a good pair.
  rir::ImageFusionCl cl;
  {
    llog_testing::LogCapture log;
    ASSERT_TRUE(cl.Init(256, 128).ok());
    EXPECT_NE(log.text().find("[device name]:"), std::string::npos) << log.text();
    EXPECT_EQ(log.text().find(" E image_fusion_cl.cpp"), std::string::npos) << log.text();
  }
  EXPECT_EQ(cl.margin(), 25);
  EXPECT_EQ(cl.extendedWidth(), 306);
  EXPECT_EQ(cl.bandTop(), 61);
  EXPECT_EQ(cl.bandBottom(), 66);
  cv::Mat lm(1, 1, CV_32FC3, cv::Scalar::all(4)), rm = lm.clone();
  EXPECT_EQ(cl.GetRatioMap(cv::Mat(), p, lm, rm).message, "input image empty");
  EXPECT_EQ(cl.GetRatioMap(p, panorama(128), lm, rm).message, "input image size invalid");
  EXPECT_EQ(lm.at<cv::Vec3f>(0, 0)[0], 4.0f);
  ASSERT_TRUE(cl.GetRatioMap(p, withGain(p), lm, rm).ok());
  EXPECT_EQ(lm.size(), p.size());
}

TEST(FusionOpenCL, TheDivergenceFollowsItsFormulaOnTheBandAndAwayFromIt) {
  REQUIRE_OPENCL();
  rir::ImageFusionCl cl;
  const cv::Mat left = panorama(128), right = withGain(left);
  ASSERT_TRUE(cl.Init(128, 64).ok());
  cv::Mat lm, rm;
  ASSERT_TRUE(cl.GetRatioMap(left, right, lm, rm).ok());
  const cv::Mat& d = cl.divergence();
  const cv::Mat &top = cl.extendedImage(0), &bot = cl.extendedImage(1);
  ASSERT_EQ(d.type(), CV_32FC3);
  ASSERT_EQ(d.size(), cv::Size(cl.extendedWidth(), 64));
  ASSERT_EQ(top.type(), CV_8UC3);
  double worst = 0;
  for (int y = 0; y < d.rows; ++y) {
    for (int x = 0; x < d.cols; ++x) {
      for (int k = 0; k < 3; ++k) {
        worst = std::max(worst, double(std::abs(d.at<cv::Vec3f>(y, x)[k] -
                                                fusion_test::ReferenceDivergence(top, bot, x, y, k))));
      }
    }
  }
  EXPECT_LT(worst, 1e-3);
  // The widened images wrap: a column near the left edge is found again W
  // columns on, one near the right edge W columns back.
  const int e = cl.margin(), W = cl.width();
  EXPECT_EQ(cv::norm(top.col(e + 3), top.col(e + 3 + W), cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(bot.col(e + W - 2), bot.col(e - 2), cv::NORM_INF), 0.0);
}

TEST(FusionFacade, GpuBackEndsForEveryAlgorithm) {
  const bool opencl = rir::isOpencl2Avaliable();
  for (int algorithm : {0, 1, 2, 3}) {
    for (int type : {0, 1, 4, 5}) {
      rir::ImageFusion2 fusion(type, algorithm);
      rir::ImageFusionBase* b = fusion.backend();
      const std::string at = std::to_string(type) + "/" + std::to_string(algorithm);
      int resolved = type;
      if (type == 0) resolved = (algorithm == 0 && opencl) ? 4 : 1;  // no CUDA device here
      EXPECT_EQ(fusion.computeType(), resolved) << at;
      if (resolved == 4) {
        EXPECT_NE(dynamic_cast<rir::ImageFusionCl*>(b), nullptr) << at;
      } else if (resolved == 5) {
#if COR_WITH_CUDA
        ASSERT_NE(dynamic_cast<rir::MLPFusionMLPCUDA*>(b), nullptr) << at;
        // Without a device Init says so and GetRatioMap stays refused.
        if (!rir::IsCudaAvailable()) {
          const rir::Status st = fusion.Init(64, 32);
          EXPECT_EQ(st.code, rir::kCudaError) << at;
          EXPECT_EQ(st.message, "no cuda device");
        }
#else
        EXPECT_EQ(b, nullptr) << at;
        EXPECT_EQ(fusion.Init(64, 32).code, rir::kUnsupport);
#endif
      } else if (algorithm == 0) {
        EXPECT_NE(dynamic_cast<rir::ImageFusionMLPCpu*>(b), nullptr) << at;
      } else if (algorithm == 1) {
        EXPECT_NE(dynamic_cast<rir::ImageFusionMGPCpu*>(b), nullptr) << at;
      } else {
        EXPECT_NE(dynamic_cast<rir::ImageFusionMVCCpu*>(b), nullptr) << at;
      }
    }
  }
  std::vector<int32_t> expected;
  if (rir::ImageFusion2::CudaBuilt() && rir::IsCudaAvailable()) expected.push_back(rir::kComputeCuda);
  if (opencl) expected.push_back(rir::kComputeOpenCL);
  expected.push_back(rir::kComputeCpu);
  EXPECT_EQ(rir::ImageFusion2::GetComputeTypes(false), expected);
  EXPECT_EQ(rir::ImageFusion2::GetComputeTypes(true), std::vector<int32_t>{rir::kComputeCpu});
}

}  // namespace
