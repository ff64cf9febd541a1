// Host runs of the CUDA kernels' per-element rules against the CPU back end:
// cube texels against Cubic2FisheyeMap::Init, lookups against LookupDirection,
// map elements against the CPU row task, remap pixels against steadix::remap,
// and the weighted sum and normalisation against the host accumulator.
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "steadix/cuda/kernel_rules.h"
#include "steadix/cuda/map_frame.h"
#include "steadix/warp.h"
#include "steadix/weighted_blender.h"
#include "steadix_gpu_test_util.h"

namespace steadix {
namespace {

using cuda::CubeView;

// A view over the cube's own memory, without a copy, so the cube must outlive it. The pitch is
// passed in bytes.
CubeView ViewOf(const Cubic2FisheyeMap& cube) {
  const cv::Mat& m = cube.Stacked();
  return CubeView(m.rows, m.cols, reinterpret_cast<CubeTexel*>(m.data), m.step[0]);
}

// As above for any element type. The column count stays in pixels even when T is a single channel,
// as with the uint8_t views of colour images.
template <class T>
cv::cuda::PtrStepSz<T> ViewOf(const cv::Mat& m) {
  return cv::cuda::PtrStepSz<T>(m.rows, m.cols, reinterpret_cast<T*>(m.data), m.step[0]);
}

TEST(SteadixCudaRulesTest, CubeTexelsEqualTheHostCube) {
  // A half turn about z. The matrix is symmetric, so it reads the same by rows or by columns.
  const float kHalfTurnZ[9] = {-1, 0, 0, 0, -1, 0, 0, 0, 1};
  FisheyeImageModel mirrored = test::GpuTestLens(1);
  mirrored.SetMirrored();
  const struct {
    const char* what;
    FisheyeImageModel lens;
    int S;
    float focal;
  } cases[] = {{"centred lens", test::GpuTestLens(), 32, 0.95f},
               {"tilted lens", test::GpuTestLens(1), 24, 1.0f},
               {"mirrored lens", mirrored, 16, 0.9f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Cubic2FisheyeMap cube;
    cube.Init(c.lens, kHalfTurnZ, c.S, c.focal);
    float M[9];
    LensFrameMatrix(c.lens, kHalfTurnZ, M);
    const cuda::compatible::LenModel record = c.lens.PackLenModel();
    // The product S · focal is taken in float and its reciprocal in double before the last
    // rounding; for S = 32 and focal 0.95 that is 1/30.4, about 0.0329.
    const float k = float(1.0 / double(float(c.S) * c.focal));
    int inside = 0, bad = 0;
    for (int y = 0; y < 6 * c.S; ++y) {
      for (int j = 0; j < c.S; ++j) {
        const CubeTexel g = cuda::CubeTexelOf(record, M, c.S, k, j, y);
        const CubeTexel h = cube.Stacked().ptr<CubeTexel>(y)[j];
        const bool onImage = h.u >= 0 && h.u < 1 && h.v >= 0 && h.v < 1;
        // Off the image only the weight is compared; u and v may differ there.
        if (!onImage) {
          bad += g.w != 0.0f;  // the GPU cube drops weights off the image
          continue;
        }
        ++inside;
        if (std::fabs(g.u - h.u) > 2e-5f || std::fabs(g.v - h.v) > 2e-5f ||
            std::fabs(g.w - h.w) > 2e-5f) {
          // The count goes on while the printing stops after four, which keeps a broken rule from
          // flooding the log.
          if (++bad < 5) ADD_FAILURE() << y << "," << j << " gpu " << g.u << " " << g.v << " " << g.w
                                       << " host " << h.u << " " << h.v << " " << h.w;
        }
      }
    }
    EXPECT_EQ(bad, 0);
    // More than one face's worth of the six must land on the image, so the comparison cannot pass
    // by finding nothing to compare.
    EXPECT_GT(inside, c.S * c.S);
  }
}

TEST(SteadixCudaRulesTest, LookupsEqualTheHostCube) {
  Cubic2FisheyeMap cube;
  cube.Init(test::GpuTestLens(1), test::kGpuStitcherRotation, 20, 0.95f);
  const CubeView view = ViewOf(cube);
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> any(-1.5f, 1.5f);
  // The fixed directions sit where face selection is delicate: ties between two or three
  // components, a bare axis, and a vector longer than 1. Both lookups must settle a tie on the
  // same face, or u and v would jump.
  std::vector<std::array<float, 3>> dirs = {
      {1, 1, 0.5f}, {-1, 0.2f, 1}, {0.1f, -1, -1}, {1, 1, 1}, {0, 0, -1}, {2, 0, 0}};
  for (int n = 0; n < 2000; ++n) dirs.push_back({any(rng), any(rng), any(rng)});
  for (const auto& d : dirs) {
    // The last scale is L = S · focal = 20 · 0.95 = 19, as PrepareMapFrame computes it.
    const CubeTexel g = cuda::LookupCube(view, 20, 20 * 0.95f, d.data());
    const CubeTexel h = cube.LookupDirection(d.data());
    ASSERT_NEAR(g.u, h.u, 1e-6f) << d[0] << " " << d[1] << " " << d[2];
    ASSERT_NEAR(g.v, h.v, 1e-6f);
    ASSERT_NEAR(g.w, h.w, 1e-6f);
  }
}

TEST(SteadixCudaRulesTest, SweepRotationClampsTheTimeFactor) {
  std::vector<Quatf> q(cuda::kCudaSweepSamples);
  for (int k = 0; k < int(q.size()); ++k) {
    // Sample k turns by 0.01 · k rad, so the 51 samples span 0 to 0.5 rad. The factor 0.25 falls
    // at position 0.25 · 50 = 12.5, halfway between samples 12 and 13, and must give 0.125 rad.
    const Eigen::Quaterniond e(Eigen::AngleAxisd(0.01 * k, Eigen::Vector3d(0, 0.6, 0.8)));
    q[k] = test::ToQuatf(e);
  }
  // The axis has no x part, so y and z alone carry the sine of the half angle.
  const auto angleOf = [](const Quatf& r) { return 2 * std::atan2(std::hypot(r.y, r.z), r.w); };
  const struct {
    float f;
    double angle;
  } cases[] = {{-0.1f, 0.0}, {0.0f, 0.0}, {0.25f, 0.125}, {0.5f, 0.25}, {1.0f, 0.5}, {1.3f, 0.5}};
  for (const auto& c : cases) {
    const Quatf r = cuda::SweepRotation(q.data(), int(q.size()), c.f);
    EXPECT_NEAR(angleOf(r), c.angle, 1e-5) << c.f;
  }
  const Quatf first = cuda::SweepRotation(q.data(), int(q.size()), -0.1f);
  EXPECT_EQ(first.w, q[0].w);  // sample 0 alone
}

// A CUDA map of the CPU renderer's own cube, computed element by element on
// the host with the 51 row rotations.
cv::Mat RuleMap(const SteadixRender& cpu, GyroStabilizer& gyro, int rows, int cols,
                const float* r_w_f0, const float* r_m_i, double t, double s, bool horizontal) {
  // The frame only points at these samples, so they have to live until the last element is
  // computed.
  std::vector<Quatf> samples(cuda::kCudaSweepSamples);
  const cv::Mat& stacked = cpu.CubeMap().Stacked();
  const cuda::MapFrame frame =
      cuda::PrepareMapFrame(gyro, rows, cols, stacked.rows, stacked.cols, cpu.CubeMap().Focal(),
                            r_w_f0, r_m_i, t, s, samples.data(), int(samples.size()));
  cv::Mat map(rows, cols, CV_32FC2);
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      cuda::MapElement(ViewOf(cpu.CubeMap()), frame, i, j, horizontal, map.ptr<float>(i) + 2 * j);
    }
  }
  return map;
}

TEST(SteadixCudaRulesTest, MapElementsEqualTheCpuRowTask) {
  SteadixRender cpu;
  const std::shared_ptr<GyroStabilizer> gyro = test::GpuTestGyro();
  cpu.SetSharedResource(gyro);
  cpu.InitLens(test::GpuTestLens(), test::kGpuStitcherRotation, 64, 0.95f);
  // A rotation other than the identity on the r_m_i side shows whether both paths apply it alike.
  // Its address is passed as four consecutive floats starting at x.
  const Quatf rmi = test::ToQuatf(Eigen::Quaterniond(Eigen::AngleAxisd(0.4, Eigen::Vector3d(1, 1, 0).normalized())));
  const float identity[4] = {0, 0, 0, 1};
  const int sizes[][2] = {{128, 256}, {64, 512}, {2, 16}};
  for (const auto& size : sizes) {
    for (const bool horizontal : {true, false}) {
      // With a sweep of 0.05 the rows sample 0.475 to 0.525 and 1.075 to 1.125.
      for (const double t : {0.5, 1.1}) {
        SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1] << " horizontal "
                                        << horizontal << " at " << t);
        cv::Mat map(size[0], size[1], CV_32FC2);
        cpu.ComputeMap(map, identity, &rmi.x, t, 0.05, horizontal);
        const cv::Mat rule =
            RuleMap(cpu, *gyro, size[0], size[1], identity, &rmi.x, t, 0.05, horizontal);
        const FramePreparation frame = PrepareFrame(*gyro, size[0], size[1], identity, &rmi.x, t, 0.05);
        test::ExpectMapsAgree(rule, map, frame, cpu.CubeMap());
      }
    }
  }
}

cv::Mat NoiseImage(int rows, int cols, int channels) {
  cv::Mat img(rows, cols, CV_8UC(channels));
  // The upper bound of randu is exclusive, so 256 lets the value 255 occur.
  cv::randu(img, 0, 256);
  return img;
}

// Positions inside the source but for a few elements outside it, and (three
// floats) weights from below 0 to 1; u and v stay below 0.9.
cv::Mat TestMap(int rows, int cols, int channels) {
  cv::Mat map(rows, cols, CV_32FC(channels));
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      float* e = map.ptr<float>(i) + channels * j;
      // Both waves stay within 0.45 ± 0.4, which is 0.05 to 0.85.
      e[0] = float(0.45 + 0.4 * std::sin(j * 0.21) * std::cos(i * 0.17));
      e[1] = float(0.45 + 0.4 * std::cos(j * 0.13 + i * 0.07));
      // Even rows get the negative value in u and odd rows in v, so both lower bounds are tried.
      // Element (1, 13) has 7 + 39 = 46, a multiple of 23, and so v = −0.3.
      if ((i * 7 + j * 3) % 23 == 0) e[i % 2] = -0.3f;
      // The weight changes sign across the map and also passes 1: at i = 5, j = 0 it is 1.2 ·
      // sin(1.5), about 1.197.
      if (channels == 3) e[2] = float(1.2 * std::sin(i * 0.3 + j * 0.2));
    }
  }
  return map;
}

TEST(SteadixCudaRulesTest, RemapPixelsEqualTheCpuRemap) {
  const struct {
    int srcChannels, mapChannels;
  } cases[] = {{4, 2}, {3, 2}, {3, 3}, {4, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "source " << c.srcChannels << " map " << c.mapChannels);
    const cv::Mat src = NoiseImage(45, 61, c.srcChannels);
    const cv::Mat map = TestMap(17, 33, c.mapChannels);
    // The output is 70 wide and 50 high, larger than the map of 17 × 33, so most pixels read the
    // map between its elements.
    const cv::Size size(70, 50);
    cv::Mat cpu(size, c.srcChannels == 3 && c.mapChannels == 2 ? CV_8UC3 : CV_8UC4);
    remap(src, cpu, map);
    // The steps are map elements per output pixel, here 16/50 = 0.32 down and 32/70 across. The
    // limits follow as 1 − 1/61 for u and 1 − 1/45 for v, in that order: columns before rows.
    const cuda::RemapFrame frame{double(map.rows - 1) / size.height, double(map.cols - 1) / size.width,
                                 float(1.0 - 1.0 / src.cols), float(1.0 - 1.0 / src.rows),
                                 c.mapChannels, c.srcChannels};
    int valid = 0, bad = 0;
    for (int i = 0; i < size.height; ++i) {
      for (int j = 0; j < size.width; ++j) {
        uint8_t g[4];
        cuda::RemapPixel(ViewOf<uint8_t>(src), ViewOf<float>(map), frame, i, j, g);
        const uint8_t* h = cpu.ptr<uint8_t>(i) + cpu.channels() * j;
        // Three-channel CPU output of a two-float map: valid pixels are opaque.
        const int alpha = cpu.channels() == 4 ? h[3] : g[3];
        valid += g[3] != 0;
        // With a three-channel CPU image alpha was copied from g[3], so this term holds by itself
        // and only the colours are tested.
        bool same = std::abs(g[3] - alpha) <= 1;
        for (int k = 0; k < 3; ++k) same = same && std::abs(g[k] - h[k]) <= 1;
        if (!same && ++bad < 5) {
          ADD_FAILURE() << i << "," << j << " gpu " << int(g[0]) << " " << int(g[1]) << " "
                        << int(g[2]) << " " << int(g[3]) << " host " << int(h[0]) << " "
                        << int(h[1]) << " " << int(h[2]) << " " << alpha;
        }
      }
    }
    EXPECT_EQ(bad, 0);
    // At least a third of the 3500 pixels must be valid, so two blank images cannot pass as equal.
    EXPECT_GT(valid, size.area() / 3);
  }
}

TEST(SteadixCudaRulesTest, RemapPixelCases) {
  cv::Mat src(4, 5, CV_8UC4);
  // Bytes 10 to 89 leave no channel at zero, so a zero pixel in the output can only mean a refused
  // one.
  for (int i = 0; i < 20 * 4; ++i) src.data[i] = uint8_t(10 + i);
  // About 0.7895, just under the limit 1 − 1/5 = 0.8 for five columns.
  const float band = float(1.0 - 1.0 / 4.75);  // refused by the CPU remap, valid here
  // The half weight gives 0.5 · 255 = 127.5, truncated to 127. With four rows the limit for v is 1
  // − 1/4 = 0.75, and a value equal to it is already refused.
  const struct {
    const char* what;
    int channels;
    float u, v, w;
    int alpha;  // 0: the whole pixel is zero
  } cases[] = {{"half weight", 3, 0.2f, 0.3f, 0.5f, 127},
               {"no weight", 3, 0.2f, 0.3f, 0.0f, 0},
               {"negative u", 3, -0.01f, 0.3f, 1.0f, 0},
               {"v at its limit", 2, 0.2f, 0.75f, 0, 0},
               {"unseen mark (0, 0)", 2, 0.0f, 0.0f, 0, 255},
               {"u below 1 - 1/cols", 2, band, 0.0f, 0, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All four elements are equal, so interpolation returns the same values wherever it reads. In
    // a two-channel map the third scalar is dropped.
    cv::Mat map(2, 2, CV_32FC(c.channels), cv::Scalar(c.u, c.v, c.w));
    const cuda::RemapFrame frame{0.5, 0.5, float(1.0 - 1.0 / 5), float(1.0 - 1.0 / 4), c.channels, 4};
    uint8_t out[4];
    cuda::RemapPixel(ViewOf<uint8_t>(src), ViewOf<float>(map), frame, 0, 0, out);
    EXPECT_EQ(out[3], c.alpha);
    if (c.alpha == 0) { EXPECT_EQ(out[0] | out[1] | out[2], 0); }
  }
  cv::Mat origin(2, 2, CV_32FC2, cv::Scalar(0, 0));
  const cuda::RemapFrame frame{0.5, 0.5, 0.8f, 0.75f, 2, 4};
  uint8_t out[4];
  cuda::RemapPixel(ViewOf<uint8_t>(src), ViewOf<float>(origin), frame, 1, 1, out);
  // Position (0, 0) takes the first source pixel, 10, 11, 12; its own alpha of 13 is replaced by
  // 255.
  EXPECT_EQ(cv::Vec4b(out[0], out[1], out[2], out[3]), cv::Vec4b(10, 11, 12, 255));
}

TEST(SteadixCudaRulesTest, SweepSamplesSpanTheReadout) {
  const Eigen::Vector3d axis = Eigen::Vector3d(0.3, -0.5, 0.8).normalized();
  const auto gyro = test::GpuTestGyro();  // 2 rad/s about `axis`
  const float identity[4] = {0, 0, 0, 1};
  std::vector<Quatf> q(cuda::kCudaSweepSamples);
  const cuda::MapFrame f = cuda::PrepareMapFrame(*gyro, 64, 512, 6 * 32, 32, 0.95f, identity,
                                                 identity, 1.0, 0.02, q.data(), int(q.size()));
  for (int k = 0; k < int(q.size()); ++k) {
    // The sweep of 0.02 around time 1 starts at 0.99 and advances by 0.02/50 = 0.0004, ending at
    // 1.01. At 2 rad/s the angle is 2t, from 1.98 to 2.02 rad.
    const double t = 1.0 - 0.01 + k * 0.0004;
    const double angle = 2 * std::atan2(std::hypot(q[k].x, std::hypot(q[k].y, q[k].z)), q[k].w);
    EXPECT_NEAR(angle, 2.0 * t, 2e-6) << k;
    // A zero cross term means the x and y parts of the rotation lie along those of the gyro's
    // axis.
    EXPECT_NEAR(q[k].x * axis.y() - q[k].y * axis.x(), 0.0, 1e-6);
  }
  EXPECT_NEAR(2 * std::acos(f.centre.w), 2.0, 2e-6);
  EXPECT_EQ(f.S, 32);
  EXPECT_FLOAT_EQ(f.L, 32 * 0.95f);
  // Compared exactly, as doubles, to prove the steps went through float precision. The 64 rows
  // have 63 gaps, while the columns divide the full turn by 512.
  EXPECT_EQ(f.thetaStep, double(float(3.1415927 / 63)));
  EXPECT_EQ(f.phiStep, double(float(6.2831855 / 512)));
}

TEST(SteadixCudaRulesTest, WeightedSumsAndMeansFollowTheHostAccumulator) {
  const int rows = 7, cols = 9;
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> byte(0, 255);
  WeightedBlender host(cols, rows);
  std::vector<int> colour(rows * cols * 3, 0), weight(rows * cols, 0);
  for (int n = 0; n < 3; ++n) {
    cv::Mat image(rows, cols, CV_8UC4);
    for (int i = 0; i < rows * cols * 4; ++i) image.data[i] = uint8_t(byte(rng));
    image.at<cv::Vec4b>(0, 0)[3] = 0;  // pixel 0 gets no weight at all
    // Pixel 1 misses only the first image, so its mean must rest on the other two.
    if (n == 0) image.at<cv::Vec4b>(0, 1)[3] = 0;
    host.Feed(image);
    for (int p = 0; p < rows * cols; ++p) {
      const cuda::WeightedTerms t = cuda::WeightedPixel(image.data + 4 * p);
      for (int k = 0; k < 3; ++k) colour[3 * p + k] += t.colour[k];
      weight[p] += t.weight;
    }
  }
  // The bytes are compared in one run, which relies on the host sums being stored without gaps
  // between rows.
  ASSERT_EQ(0, std::memcmp(colour.data(), host.ColourSums().data, colour.size() * sizeof(int)));
  ASSERT_EQ(0, std::memcmp(weight.data(), host.WeightSums().data, weight.size() * sizeof(int)));

  cv::Mat means;
  host.Normalize(means);
  for (int p = 0; p < rows * cols; ++p) {
    int c[3] = {colour[3 * p], colour[3 * p + 1], colour[3 * p + 2]};
    cuda::NormalizePixel(c, weight[p]);
    for (int k = 0; k < 3; ++k) {
      // The device truncates where the host rounds to even.
      const int rounded = means.data[3 * p + k];
      EXPECT_TRUE(c[k] == rounded || c[k] == rounded - 1) << p << " " << c[k] << " " << rounded;
    }
  }
  // Pixel 0 had alpha 0 in all three images; its zero weight must yield black and not a division
  // by zero.
  EXPECT_EQ(means.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 0));

  const struct {
    int sum, weight, mean;
  } table[] = {{5, 2, 2}, {7, 2, 3}, {0, 0, 0}, {100, 4, 25}, {255 * 9, 9, 255}, {600, 2, 255}};
  // The table covers truncation (5/2 gives 2, 7/2 gives 3), a zero weight, exact quotients, and
  // saturation, where 600/2 = 300 becomes 255.
  for (const auto& t : table) {
    int c[3] = {t.sum, t.sum, t.sum};
    cuda::NormalizePixel(c, t.weight);
    EXPECT_EQ(c[0], t.mean) << t.sum << "/" << t.weight;
  }
}

}  // namespace
}  // namespace steadix
