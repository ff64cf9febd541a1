// The CUDA back end: its kernels' per-pixel rules on the host against their
// references (OpenCV's remap, the OpenCL kernel's divergence formula, the
// shared operations of the CPU back ends), its refusals without a device,
// and, where a device answers, its maps beside the OpenCL back end's.
#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "divergence_reference.h"
#include "fusion_fixtures.h"
#include "rir/gpu_availability.h"
#include "rir/image_fusion2.h"
#include "rir/image_fusion_cuda_rules.h"
#if COR_WITH_CUDA
#include "llog_testing/log_capture.h"
#include "rir/cud/cud_error.h"
#include "rir/image_fusion_cuda.h"
#endif

namespace {

namespace rules = rir::fusion_cuda;

template <class T>
rules::View<const T> In(const cv::Mat& m) {
  return {reinterpret_cast<const T*>(m.data), m.step, m.cols, m.rows};
}

// A base class whose shared operations the tests call.
class Ops : public rir::ImageFusionBase {
 public:
  rir::Status Init(int32_t, int32_t) override { return rir::Status(); }
  rir::Status GetRatioMap(cv::InputArray, cv::InputArray, cv::OutputArray, cv::OutputArray) override {
    return rir::Status();
  }
};

cv::Mat SmoothMap(int cols, int rows) {
  cv::Mat m(rows, cols, CV_32FC3);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      m.at<cv::Vec3f>(y, x) = {1.0f + 0.1f * std::sin(0.3f * x + 0.2f * y), 0.95f + 0.002f * x,
                               1.05f - 0.003f * y + 0.01f * std::cos(0.5f * x)};
    }
  }
  return m;
}

TEST(FusionCudaRules, BackRotationSampleEqualsOpenCvRemap) {
  // Coordinates on OpenCV's 1/32 interpolation grid, inside, across the
  // edges and outside: the constant border reads 0.
  const cv::Mat src = SmoothMap(37, 23);
  cv::Mat mx(40, 50, CV_32F), my(40, 50, CV_32F);
  cv::RNG rng(7);
  for (int i = 0; i < mx.rows; ++i) {
    for (int j = 0; j < mx.cols; ++j) {
      mx.at<float>(i, j) = rng.uniform(-3 * 32, 40 * 32) / 32.0f;
      my.at<float>(i, j) = rng.uniform(-3 * 32, 26 * 32) / 32.0f;
    }
  }
  cv::Mat ref;
  cv::remap(src, ref, mx, my, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
  double worst = 0;
  for (int i = 0; i < mx.rows; ++i) {
    for (int j = 0; j < mx.cols; ++j) {
      float v[3];
      rules::SampleConstant(In<float>(src), mx.at<float>(i, j), my.at<float>(i, j), v);
      for (int k = 0; k < 3; ++k) worst = std::max(worst, double(std::abs(v[k] - ref.at<cv::Vec3f>(i, j)[k])));
    }
  }
  EXPECT_LT(worst, 1e-5);
}

TEST(FusionCudaRules, ForwardSampleWrapsAndTruncates) {
  cv::Mat src(4, 6, CV_8UC3);
  cv::randu(src, 0, 256);
  uint8_t out[3];
  ASSERT_TRUE(rules::SampleWrapped(In<uint8_t>(src), 2.0f, 1.0f, out));
  EXPECT_EQ(cv::Vec3b(out[0], out[1], out[2]), src.at<cv::Vec3b>(1, 2));
  // Half way between the last column and the first, on the last row and
  // the first: the mean of four pixels, truncated.
  ASSERT_TRUE(rules::SampleWrapped(In<uint8_t>(src), 5.5f, 3.5f, out));
  for (int k = 0; k < 3; ++k) {
    const float m = 0.25f * (src.at<cv::Vec3b>(3, 5)[k] + src.at<cv::Vec3b>(3, 0)[k] + src.at<cv::Vec3b>(0, 5)[k] +
                             src.at<cv::Vec3b>(0, 0)[k]);
    EXPECT_EQ(out[k], static_cast<int>(m)) << k;
  }
  EXPECT_FALSE(rules::SampleWrapped(In<uint8_t>(src), 6.0f, 1.0f, out));
  EXPECT_FALSE(rules::SampleWrapped(In<uint8_t>(src), 1.0f, -1.5f, out));
  // The widening of the sizes in use is int(0.1 W) on each side.
  for (int w : {1920, 3840, 256}) EXPECT_EQ(rules::Margin(w), static_cast<int>(0.1 * w)) << w;
  int cols[3];
  rules::ExtendedColumns(2, 100, 10, cols);
  EXPECT_EQ(cols[0], 12);
  EXPECT_EQ(cols[1], 112);
  EXPECT_EQ(cols[2], -1);
  rules::ExtendedColumns(95, 100, 10, cols);
  EXPECT_EQ(cols[1], -1);
  EXPECT_EQ(cols[2], 5);
}

TEST(FusionCudaRules, DivergenceEqualsTheOpenClFormula) {
  for (int rows : {24, 25}) {
    cv::Mat top(rows, 40, CV_8UC3), bot(rows, 40, CV_8UC3);
    cv::randu(top, 0, 256);
    cv::randu(bot, 0, 256);
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < 40; ++x) {
        for (int k = 0; k < 3; ++k) {
          ASSERT_NEAR(rules::Divergence(In<uint8_t>(top), In<uint8_t>(bot), x, y, k, 1e-4f),
                      fusion_test::ReferenceDivergence(top, bot, x, y, k), 1e-4)
              << x << "," << y << "," << k;
        }
      }
    }
  }
}

TEST(FusionCudaRules, FoldRatioFadeAndBalanceEqualTheSharedOperations) {
  Ops ops;
  // Fold: the core with the wrapped margins faded in.
  cv::Mat ext(32, 64 + 2 * 6, CV_8UC3);
  cv::randu(ext, 0, 256);
  cv::Mat folded;
  rir::ImageFusionBase::CropExtendedImage(ext, folded);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 64; ++x) {
      for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(rules::FoldPixel(In<uint8_t>(ext), x, y, k, 64), folded.at<cv::Vec3b>(y, x)[k]) << x << "," << y;
      }
    }
  }
  // Ratios, for an even and an odd height.
  for (int rows : {32, 33}) {
    cv::Mat a(rows, 64, CV_8UC3), b(rows, 64, CV_8UC3), f(rows, 64, CV_8UC3);
    cv::randu(a, 0, 256);
    cv::randu(b, 0, 256);
    cv::randu(f, 0, 256);
    cv::Mat m1, m2;
    ops.CalcRatioMaps(a, b, f, m1, m2);
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < 64; ++x) {
        for (int k = 0; k < 3; ++k) {
          float r1, r2;
          rules::RatioPixel(In<uint8_t>(a), In<uint8_t>(b), In<uint8_t>(f), x, y, k, r1, r2);
          ASSERT_EQ(r1, m1.at<cv::Vec3f>(y, x)[k]) << rows << ":" << x << "," << y;
          ASSERT_EQ(r2, m2.at<cv::Vec3f>(y, x)[k]) << rows << ":" << x << "," << y;
        }
      }
    }
  }
  // Pole fade over H / 4 rows of each map.
  cv::Mat m1 = SmoothMap(64, 32), m2 = SmoothMap(64, 32) * 1.1;
  cv::Mat f1 = m1.clone(), f2 = m2.clone();
  ops.FadeRatioMapPoles(f1, f2);
  const int e = 32 / 4;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 64; ++x) {
      for (int k = 0; k < 3; ++k) {
        const float v1 = m1.at<cv::Vec3f>(y, x)[k], v2 = m2.at<cv::Vec3f>(31 - y, x)[k];
        ASSERT_EQ(y < e ? rules::Fade(v1, y, e) : v1, f1.at<cv::Vec3f>(y, x)[k]);
        ASSERT_EQ(y < e ? rules::Fade(v2, y, e) : v2, f2.at<cv::Vec3f>(31 - y, x)[k]);
      }
    }
  }
  // Border balance of every row.
  cv::Mat bal = SmoothMap(64, 32), ref = bal.clone();
  ops.BalanceRatioMapBorders(ref);
  for (int y = 0; y < 32; ++y) rules::BalanceRow(bal.ptr<float>(y), 64, static_cast<int>(0.1f * 64));
  EXPECT_EQ(cv::norm(bal, ref, cv::NORM_INF), 0.0);
}

TEST(FusionCudaRules, BoxMeanIsTheClippedWindowMean) {
  const cv::Mat m = SmoothMap(40, 30);
  // Away from the edges the shared wrapped blur is the same mean.
  cv::Mat wrapped = m.clone();
  rir::ImageFusionBase::WrapAroundBlur(cv::Size(3, 11), wrapped);
  // At the edges: the window sum over the pixels inside, over their count.
  cv::Mat sum, count;
  cv::boxFilter(m, sum, -1, cv::Size(3, 11), cv::Point(-1, -1), false, cv::BORDER_CONSTANT);
  cv::boxFilter(cv::Mat(m.size(), CV_32FC3, cv::Scalar::all(1)), count, -1, cv::Size(3, 11), cv::Point(-1, -1), false,
                cv::BORDER_CONSTANT);
  const cv::Mat clipped = sum / count;
  for (int y = 0; y < m.rows; ++y) {
    for (int x = 0; x < m.cols; ++x) {
      for (int k = 0; k < 3; ++k) {
        const float v = rules::BoxMean(In<float>(m), x, y, k, 3, 11);
        ASSERT_NEAR(v, clipped.at<cv::Vec3f>(y, x)[k], 1e-5) << x << "," << y;
        if (x >= 1 && x < m.cols - 1 && y >= 5 && y < m.rows - 5) {
          ASSERT_NEAR(v, wrapped.at<cv::Vec3f>(y, x)[k], 1e-5) << x << "," << y;
        }
      }
    }
  }
}

#if COR_WITH_CUDA

TEST(FusionCuda, RefusalsWithoutADevice) {
  rir::MLPFusionMLPCUDA cuda;
  // Empty inputs are refused before anything asks for a device.
  rir::CUMat none, out1, out2;
  rir::Status st = cuda.GetRatioMap(none, none, out1, out2);
  EXPECT_EQ(st.code, rir::kInvalidParam);
  EXPECT_EQ(st.message, "input image empty");
  EXPECT_TRUE(out1.empty());
  rir::ImageFusion2 fusion(rir::kComputeCuda, rir::MLP);
  cv::Mat lm(1, 1, CV_32FC3, cv::Scalar::all(2)), rm = lm.clone();
  st = fusion.GetRatioMap(cv::Mat(), cv::Mat(), lm, rm);
  EXPECT_EQ(st.message, "input image empty");
  EXPECT_EQ(lm.at<cv::Vec3f>(0, 0)[0], 2.0f);
  if (rir::IsCudaAvailable()) GTEST_SKIP() << "a CUDA device answers: the device test covers the rest";
  st = cuda.Init(256, 128);
  EXPECT_EQ(st.code, rir::kCudaError);
  EXPECT_EQ(st.message, "no cuda device");
  // The facade's array form takes device images only: a host pair throws.
  const cv::Mat p = fusion_test::panorama(256);
  EXPECT_EQ(fusion.GetRatioMap(p, p, lm, rm).code, rir::kException);
  EXPECT_EQ(lm.at<cv::Vec3f>(0, 0)[0], 2.0f);
}

TEST(FusionCuda, ARefusedLaunchIsNamedAfterItsKernel) {
  EXPECT_TRUE(rir::MLPFusionMLPCUDA::LaunchStatus(0, "kernel_blur").ok());
  llog_testing::LogCapture log;
  // cudaErrorInvalidConfiguration, as for a grid the device refuses.
  const rir::Status st = rir::MLPFusionMLPCUDA::LaunchStatus(9, "kernel_blur");
  EXPECT_EQ(st.code, rir::kCudaError);
  EXPECT_EQ(st.message, rir::cud::ErrorString(9) + " kernel_blur");
  EXPECT_NE(log.text().find("cuda error 9 :" + rir::cud::ErrorString(9) + " kernel_blur"), std::string::npos)
      << log.text();
  // On a device the outputs stay untouched after such a refusal: results
  // reach them only after the last launch (the device test covers a run).
}

TEST(FusionCuda, MapsOnTheDeviceFollowTheHost) {
  if (!rir::IsCudaAvailable()) GTEST_SKIP() << "no CUDA device here: the device kernels are compiled, not run";
  const cv::Mat left = fusion_test::panorama(1920), right = fusion_test::withGain(left);
  rir::MLPFusionMLPCUDA cuda;
  ASSERT_TRUE(cuda.Init(1920, 960).ok());
  rir::CUMat a(left), b(right), m1, m2;
  const rir::Status st = cuda.GetRatioMap(a, b, m1, m2);
  ASSERT_TRUE(st.ok()) << st.ToString();
  const cv::Mat lm = m1.download(), rm = m2.download();
  const double before = fusion_test::seamStep(left, right);
  const double after = fusion_test::seamStep(fusion_test::applyMap(left, lm), fusion_test::applyMap(right, rm));
  EXPECT_LT(after, 0.35 * before);
}

#endif

}  // namespace
