// The CUDA launchers: refusals that need no device, and (where a device
// answers) each kernel against its element rule run on the host.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "Cuda/cudaTransform.h"
#include "Cuda/cuda_cor.h"
#include "Cuda/cuda_cor_seamless.h"
#include "Cuda/cuda_cor_template.h"
#include "Cuda/cuda_kernel_rules.h"
#include "rir/gpu_availability.h"

namespace {

using namespace cor::cuda_rules;

template <class T>
Img<T> img(cv::Mat& m) {
  return Img<T>(m.rows, m.cols, reinterpret_cast<T*>(m.data), m.step);
}

TEST(CudaLaunchers, RefuseMatricesWithoutDeviceMemory) {
  rir::CUMat none;
  std::vector<rir::CUMat> images;
  testing::internal::CaptureStderr();
  EXPECT_EQ(cor::cuda_cor_seamless::mapMerge(none, none, none, 4, 4, 4, 4), -1);
  EXPECT_EQ(cor::cuda_cor_seamless::filterFisheye2LineMaps(none, none), -1);
  EXPECT_EQ(cor::cuda_cor_seamless::getLineSphereMap(none, none, none, none, none, 4, 4, 4, 4, nullptr), -1);
  EXPECT_EQ(cor::cuda_cor_template::flipLeftMap(none), -1);
  EXPECT_EQ(cor::cuda_cor_template::getSphereMap(none, nullptr), -1);
  EXPECT_EQ(cor::cuda_cor::getMapNorm(none, 1, 1, 1, 4, 4, 8, 4, 4, none, 0, 0, 0, 0, 0, 0, nullptr), -1);
  EXPECT_EQ(cor::cudaTransform::convertFisheye2SphereMap_57KTo4K(none), -1);
  testing::internal::GetCapturedStderr();
  // Types they do not support are named on standard output.
  testing::internal::CaptureStdout();
  rir::CUMat out4;
  if (rir::IsCudaAvailable()) out4.create(4, 4, CV_8UC4);
  EXPECT_EQ(cor::cuda_cor_template::alphaBlendAll(images, out4, none, none, none, none, none, none,
                                                  false, none, {255, 255, 255}, {0, 0, 0}, 4, 4, 4,
                                                  4, nullptr),
            -1);
  EXPECT_EQ(cor::cuda_cor::mapImageNorm(none, none, none, 1.f, nullptr), -1);
  const std::string text = testing::internal::GetCapturedStdout();
  EXPECT_NE(text.find("not support alphaBlendAll type"), std::string::npos);
  EXPECT_NE(text.find("not supported mapImageNorm type"), std::string::npos);
}

class CudaDeviceLaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!rir::IsCudaAvailable()) GTEST_SKIP() << "no CUDA device answers: the kernels are built, not run";
  }
};

TEST_F(CudaDeviceLaunch, SeamKernelsEqualTheirRules) {
  const int W = 30, H = 40, P = 64, Q = 32;
  cv::Mat A(H, W, CV_32FC2), B(Q, P, CV_32FC2);
  cv::randu(A, -10.0, 70.0);
  cv::randu(B, 0.0, 1.0);
  rir::CUMat dA(A), dB(B), dDst(H, W, CV_32FC2);
  ASSERT_EQ(cor::cuda_cor_seamless::mapMerge(dA, dB, dDst, W, H, P, Q), 0);
  const cv::Mat got = dDst.download();
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const Vec2 r = mapMergeAt(img<Vec2>(A), img<Vec2>(B), x, y, P, Q);
      ASSERT_NEAR(got.at<cv::Vec2f>(y, x)[0], r.x, 1e-5);
      ASSERT_NEAR(got.at<cv::Vec2f>(y, x)[1], r.y, 1e-5);
    }
}

TEST_F(CudaDeviceLaunch, TransformEqualsItsRule) {
  cv::Mat m(11, 8, CV_32FC2);
  cv::randu(m, -0.2, 1.0);
  rir::CUMat d(m);
  ASSERT_EQ(cor::cudaTransform::convertFisheye2SphereMap_57KTo4K(d), 0);
  const cv::Mat got = d.download();
  for (int y = 0; y < m.rows; ++y)
    for (int x = 0; x < m.cols; ++x) {
      const cv::Vec2f v = m.at<cv::Vec2f>(y, x);
      const Vec2 r = sideBySideAt({v[0], v[1]}, y, m.rows);
      ASSERT_EQ(got.at<cv::Vec2f>(y, x), cv::Vec2f(r.x, r.y));
    }
}

}  // namespace
