// The CUDA launchers: refusals that need no device, and (where a device
// answers) each kernel against its element rule run on the host.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "Cuda/cudaTransform.h"
#include "Cuda/cuda_cor.h"
#include "Cuda/cuda_cor_seamless.h"
#include "Cuda/cuda_cor_template.h"
#include "Cuda/cuda_kernel_rules.h"
#include "OpenclDewarp/kernel_lens_table.h"
#include "Source/LensTables.h"
#include "rir/gpu_availability.h"

namespace {

using namespace cor::cuda_rules;

// Wraps the matrix without copying it, so a rule that writes through the view changes the cv::Mat
// itself, and the matrix must outlive the view. T must match the element type, since the cast
// checks nothing.
template <class T>
Img<T> img(cv::Mat& m) {
  // cv::Mat's step is the row pitch in bytes, not in elements.
  return Img<T>(m.rows, m.cols, reinterpret_cast<T*>(m.data), m.step);
}

// Every call gets at least one empty matrix and must answer −1, so this test also runs on hosts
// without a device.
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
  // Ends the capture and drops the text: only the return codes count in this half.
  testing::internal::GetCapturedStderr();
  // Types they do not support are named on standard output.
  testing::internal::CaptureStdout();
  // Stays empty when no device answers. With a device it is a real four-channel output, and the
  // call must still be refused, here with an empty image list.
  rir::CUMat out4;
  if (rir::IsCudaAvailable()) out4.create(4, 4, CV_8UC4);
  EXPECT_EQ(cor::cuda_cor_template::alphaBlendAll(images, out4, none, none, none, none, none, none,
                                                  false, none, {255, 255, 255}, {0, 0, 0}, 4, 4, 4,
                                                  4, nullptr),
            -1);
  EXPECT_EQ(cor::cuda_cor::mapImageNorm(none, none, none, 1.f, nullptr), -1);
  // The capture ends before the text is checked, so a failure message of the two checks below
  // reaches the real output.
  const std::string text = testing::internal::GetCapturedStdout();
  EXPECT_NE(text.find("not support alphaBlendAll type"), std::string::npos);
  EXPECT_NE(text.find("not supported mapImageNorm type"), std::string::npos);
}

class CudaDeviceLaunch : public ::testing::Test {
 protected:
  // A skip raised in SetUp keeps the test body from running, so the tests below may use device
  // memory without asking again.
  void SetUp() override {
    if (!rir::IsCudaAvailable()) GTEST_SKIP() << "no CUDA device answers: the kernels are built, not run";
  }
};

TEST_F(CudaDeviceLaunch, SeamKernelsEqualTheirRules) {
  const int W = 30, H = 40, P = 64, Q = 32;
  cv::Mat A(H, W, CV_32FC2), B(Q, P, CV_32FC2);
  // The values run below 0 and past both P = 64 and Q = 32, the size of B, so the edge cases of
  // the rule are exercised as well as its interior.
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
  // The launcher rewrites d in place, while m keeps the input values that the host rule reads
  // below. Results must match exactly, with no tolerance.
  ASSERT_EQ(cor::cudaTransform::convertFisheye2SphereMap_57KTo4K(d), 0);
  const cv::Mat got = d.download();
  for (int y = 0; y < m.rows; ++y)
    for (int x = 0; x < m.cols; ++x) {
      const cv::Vec2f v = m.at<cv::Vec2f>(y, x);
      const Vec2 r = sideBySideAt({v[0], v[1]}, y, m.rows);
      ASSERT_EQ(got.at<cv::Vec2f>(y, x), cv::Vec2f(r.x, r.y));
    }
}

TEST_F(CudaDeviceLaunch, FilterAndFlowUpdateEqualTheirRules) {
  const int W = 24, H = 30, P = 40, Q = 20;
  cv::Mat left(H, W, CV_32FC2), right(H, W, CV_32FC2);
  cv::randu(left, 0.1, 0.9);
  cv::randu(right, 0.1, 0.9);
  // Both device matrices are filled before the host loop, which filters left and right in place.
  // Filled afterwards, they would start from values already filtered once.
  rir::CUMat dl(left), dr(right);
  ASSERT_EQ(cor::cuda_cor_seamless::filterFisheye2LineMaps(dl, dr), 0);
  for (int y = 0; y < H; ++y) {
    filterLeftRow(img<Vec2>(left), y, W, W / 2, 0.005f);
    filterRightRow(img<Vec2>(right), y, W, W / 2, 0.005f);
  }
  // The largest difference over all elements and both channels must be exactly zero.
  EXPECT_EQ(cv::norm(dl.download(), left, cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(dr.download(), right, cv::NORM_INF), 0.0);

  cv::Mat F(H, W, CV_32FC2), D(H, W, CV_32FC2), L(Q, P, CV_32FC2), A(Q, P, CV_32FC1);
  cv::randu(F, 0.05, 0.95);
  cv::randu(D, -2.0, 2.0);
  cv::randu(L, 0.0, 25.0);
  cv::randu(A, -0.5, 1.5);
  // Both sides start from −1, so an element that the rule leaves unwritten still compares equal.
  // dS has to be made before the host loop writes into S.
  cv::Mat S(Q, P, CV_32FC2, cv::Scalar(-1.f, -1.f));
  rir::CUMat dF(F), dD(D), dL(L), dA(A), dS(S);
  ASSERT_EQ(cor::cuda_cor_seamless::getLineSphereMap(dF, dD, dA, dL, dS, W, H, P, Q, nullptr), 0);
  for (int y = 0; y < Q; ++y)
    for (int x = 0; x < P; ++x)
      lineSphereAt(img<Vec2>(F), img<Vec2>(D), img<float>(A), img<Vec2>(L), img<Vec2>(S), x, y, W, H);
  EXPECT_LE(cv::norm(dS.download(), S, cv::NORM_INF), 1e-5);
}

TEST_F(CudaDeviceLaunch, TemplateKernelsEqualTheirRules) {
  const int W = 32, H = 16, inW = 40, inH = 30;
  rir::CUMat dirs(H, W, CV_32FC4);
  ASSERT_EQ(cor::cuda_cor_template::getSphereMap(dirs, nullptr), 0);
  const cv::Mat d = dirs.download();
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const Vec4 r = sphereDirection(x, y, W, H);
      ASSERT_NEAR(d.at<cv::Vec4f>(y, x)[0], r.x, 1e-5);
      ASSERT_NEAR(d.at<cv::Vec4f>(y, x)[2], r.z, 1e-5);
    }
  // The map and alpha have 2 * H = 32 rows, twice the 16 of the mask, and serve both lens images.
  cv::Mat map(2 * H, W, CV_32FC2), alpha(2 * H, W, CV_32FC1), mask(H, W, CV_8UC1, cv::Scalar(3));
  cv::randu(map, 0.0, 1.0);
  cv::randu(alpha, 0.0, 1.0);
  cv::Mat lens0(inH, inW, CV_8UC3), lens1(inH, inW, CV_8UC3);
  cv::randu(lens0, 0, 255);
  cv::randu(lens1, 0, 255);
  std::vector<rir::CUMat> images;
  images.emplace_back(lens0);
  images.emplace_back(lens1);
  // The output is 20 rows by 50 columns, unlike the W × H of 32 × 16, so the blend is also tested
  // at a size of its own. The rule below takes the same size width first, as 50, 20.
  rir::CUMat dMap(map), dAlpha(alpha), dMask(mask), out(20, 50, CV_8UC3), none;
  ASSERT_EQ(cor::cuda_cor_template::alphaBlendAll(images, out, dMap, dAlpha, dMask, dirs, none,
                                                  none, false, none, {255, 255, 255}, {0, 0, 0},
                                                  W, H, inW, inH, nullptr),
            0);
  BlendInputs<Px<uint8_t, 3>> in;
  // BlendInputs keeps only a pointer to this array, so it must live until the last alphaBlendAt
  // call. Its order has to match that of the uploaded images.
  const Img<Px<uint8_t, 3>> hostImages[2] = {img<Px<uint8_t, 3>>(lens0), img<Px<uint8_t, 3>>(lens1)};
  in.images = hostImages;
  in.n = 2;
  in.map = img<Vec2>(map);
  in.alpha = img<float>(alpha);
  in.mask = img<uint8_t>(mask);
  // Repeats the {255, 255, 255} given to the launcher; the host inputs must mirror its arguments
  // by hand.
  for (int k = 0; k < 3; ++k) in.maximum[k] = 255.f;
  in.W = W;
  in.H = H;
  in.inWidth = inW;
  in.inHeight = inH;
  const cv::Mat got = out.download();
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 50; ++x) {
      const Px<uint8_t, 3> r = alphaBlendAt<uint8_t, 3>(in, x, y, 50, 20);
      // Bytes are promoted to int before the subtraction, so 3 − 4 gives −1 and not 255. One level
      // of difference is allowed for rounding.
      for (int c = 0; c < 3; ++c) ASSERT_LE(std::abs(got.at<cv::Vec3b>(y, x)[c] - r.v[c]), 1);
    }
  rir::CUMat flip(map);
  ASSERT_EQ(cor::cuda_cor_template::flipLeftMap(flip), 0);
  const cv::Mat flipped = flip.download();
  // The first channel becomes 0.5 minus its old value at the same position: 0.2 turns into 0.3.
  // The map on the host was not touched by the launch, so it still holds the old value.
  EXPECT_NEAR(flipped.at<cv::Vec2f>(3, 4)[0], 0.5f - map.at<cv::Vec2f>(3, 4)[0], 1e-7);
}

TEST_F(CudaDeviceLaunch, LensMapAndBeltRemapEqualTheirRules) {
  const int W = 64, H = 32;
  // Row-major quarter turn about the y axis: as a matrix on column vectors it takes (x, y, z) to
  // (z, y, −x). The launcher and the host rule share this one array.
  float R[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  rir::CUMat rot(cv::Mat(3, 3, CV_32FC1, R)), map(H, W, CV_32FC2);
  cv::Mat zero(H, W, CV_32FC2, cv::Scalar(0.f, 0.f));
  // Uploaded while still all zero; the matrix is later reused for the host results. Elements that
  // the rule does not write stay (0, 0) on both sides, because v also starts there.
  map.upload(zero);
  ASSERT_EQ(cor::cuda_cor::getMapNorm(map, 200, 150, 180, 400, 300, W, H, 4, rot, 0, 0, 0, 0, 0, 0.f,
                                      nullptr),
            0);
  const auto c = cor::kernel_lens::coefficients(4, cor::kernel_lens::Table::Cuda);
  const float fov = static_cast<float>(orxrender::ResolveLensFovDegrees(4));
  // The launcher takes the radius 180 as it is, but the rule needs it divided by the model's
  // radius at half the field of view. If fov2Radius gave 1.5, the scale would be 120. The lens
  // type 4 must be the same here, in the coefficients and in the launch.
  LensMapParams p{200.f, 150.f, 400, 300, 180.f / cor::cuda_cor::fov2Radius(fov / 2, 4), 0, 0, W, H, W, H, fov, 4};
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      Vec2 v{0.f, 0.f};
      mapNormAt(p, R, c.data(), x, y, &v);
      zero.at<cv::Vec2f>(y, x) = {v.x, v.y};
    }
  EXPECT_LE(cv::norm(map.download(), zero, cv::NORM_INF), 1e-3);
  cv::Mat src(60, 80, CV_8UC1), belt(30, 40, CV_8UC1, cv::Scalar(0));
  cv::randu(src, 0, 255);
  cv::Mat m(30, 40, CV_32FC2);
  // Map values are fractions from 0 to 1, independent of the 80 × 60 source.
  cv::randu(m, 0.0, 1.0);
  rir::CUMat dSrc(src), dBelt(belt), dM(m);
  ASSERT_EQ(cor::cuda_cor::mapImageNorm(dSrc, dBelt, dM, 1.f, nullptr), 0);
  const cv::Mat got = dBelt.download();
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const auto r = mapImageNormAt<uint8_t, 1, false>(img<Px<uint8_t, 1>>(src), img<Vec2>(m), x, y, 40, 30, 1.f);
      ASSERT_LE(std::abs(got.at<uint8_t>(y, x) - r.v[0]), 1);
    }
}

}  // namespace
