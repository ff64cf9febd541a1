// The CUDA renderer, launchers and accumulator. Without a device: platform 0
// is unsupported and every launcher raises the CUDA error after its V line.
// With one: device maps, remaps and means against the CPU back end (these
// cases skip with a message here, where no device answers).
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "rir/gpu_availability.h"
#include "steadix/cuda/steadix_kernels.h"
#include "steadix/cuda/weighted_blender_cuda.h"
#include "steadix/steadixPro.h"
#include "steadix/steadix_cuda.h"
#include "steadix/warp.h"
#include "steadix/weighted_blender.h"
#include "steadix_gpu_test_util.h"

namespace steadix {
namespace {

// The identity rotation in x, y, z, w order.
const float kIdentity[4] = {0, 0, 0, 1};
constexpr const char* kNoDevice = "no CUDA device answers here";

// A GPU image header over host memory: enough for the launchers' checks.
cv::cuda::GpuMat HeaderOver(cv::Mat& m) { return cv::cuda::GpuMat(m.rows, m.cols, m.type(), m.data, m.step[0]); }

// The two factories report the refusal on different streams, create on stdout and CreateRenderPro
// on stderr, so each is captured on its own.
TEST(SteadixCudaTest, WithoutADevicePlatformZeroIsUnsupported) {
  if (cuda::DeviceAvailable()) GTEST_SKIP() << "a CUDA device answers here";
  testing::internal::CaptureStdout();
  EXPECT_EQ(SteadixRenderBase::create(kPlatformCuda), nullptr);
  const std::string v = testing::internal::GetCapturedStdout();
  EXPECT_NE(v.find("unsupport platform:0"), std::string::npos) << v;
  testing::internal::CaptureStderr();
  EXPECT_EQ(CreateRenderPro(2, kPlatformCuda), nullptr);
  const std::string e = testing::internal::GetCapturedStderr();
  EXPECT_NE(e.find("unsupport platform:0"), std::string::npos) << e;
}

// Types and sizes are valid in each call, so the launchers' own checks pass and the error that
// comes out is the one the CUDA runtime reports. Headers over host memory suffice because no
// kernel runs without a device.
TEST(SteadixCudaTest, WithoutADeviceLaunchersRaiseTheCudaError) {
  if (rir::IsCudaAvailable()) GTEST_SKIP() << "a CUDA device answers here";
  // The cube has edge S = 8 and so 48 rows, the 6S × S layout the launchers expect.
  cv::Mat cube(6 * 8, 8, CV_32FC3, cv::Scalar::all(0)), map(4, 8, CV_32FC2, cv::Scalar::all(0));
  cv::Mat image(4, 8, CV_8UC4, cv::Scalar::all(9)), dst(4, 8, CV_8UC4, cv::Scalar::all(9));
  cv::Mat colour(4, 8, CV_32SC3, cv::Scalar::all(0)), weight(4, 8, CV_32SC1, cv::Scalar::all(0));
  cv::Mat means(4, 8, CV_8UC3);
  cv::cuda::GpuMat gCube = HeaderOver(cube), gMap = HeaderOver(map), gImage = HeaderOver(image),
                   gDst = HeaderOver(dst), gColour = HeaderOver(colour), gWeight = HeaderOver(weight),
                   gMeans = HeaderOver(means);
  const auto gyro = test::GpuTestGyro();
  std::vector<Quatf> quats(cuda::kCudaSweepSamples);
  // Host memory passed where the launcher expects its device buffer, with the same room of count ·
  // 16 bytes.
  std::vector<Quatf> deviceStandIn(cuda::kCudaSweepSamples);
  const cuda::compatible::LenModel lens = test::GpuTestLens().PackLenModel();
  const float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const struct {
    const char* name;
    std::function<void()> call;
  } cases[] = {
      {"getSteadixEquirectMap_Caller",
       [&] {
         cuda::getSteadixEquirectMap_Caller(gCube, gMap, 0.5, 0.05, *gyro, kIdentity, kIdentity,
                                            quats.data(), deviceStandIn.data(),
                                            cuda::kCudaSweepSamples, 0.95f, true, nullptr);
       }},
      {"remap_Caller", [&] { cuda::remap_Caller(gImage, gDst, gMap, nullptr); }},
      {"setupCubeData_Caller",
       [&] { cuda::setupCubeData_Caller(gCube, &lens, rotation, 8, 0.95f, nullptr); }},
      {"feedWeightedImage_caller",
       [&] { cuda::feedWeightedImage_caller(gImage, gColour, gWeight, nullptr); }},
      {"normalizeImage_Caller", [&] { cuda::normalizeImage_Caller(gColour, gWeight, nullptr); }},
      {"packMeans_Caller", [&] { cuda::packMeans_Caller(gColour, gMeans, nullptr); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The capture is closed after the try block, so it ends both when the call throws and when it
    // returns; ADD_FAILURE records the failure without leaving the loop.
    testing::internal::CaptureStdout();
    try {
      c.call();
      ADD_FAILURE() << "no error raised";
    } catch (const cv::Exception& e) {
      EXPECT_EQ(e.code, cv::Error::GpuApiCallError) << e.what();
      // A search rather than an equality, so a launcher may report its name with a namespace in
      // front.
      EXPECT_NE(e.func.find(c.name), std::string::npos) << e.func;
    }
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find(std::string(c.name) + " failed: "), std::string::npos) << log;
  }
  // Nothing was written through the headers.
  EXPECT_EQ(cv::countNonZero(dst.reshape(1) != 9), 0);
  EXPECT_EQ(cv::countNonZero(colour.reshape(1)), 0);
}

// Each case has one wrong type and two accepted ones, so the message shows which check fired. The
// code BadDepth, not GpuApiCallError, shows that the refusal comes before any launch, and so the
// test needs no device and no skip.
TEST(SteadixCudaTest, RemapRefusesTypesBeforeLaunching) {
  cv::Mat src3(4, 8, CV_8UC3), src1(4, 8, CV_8UC1), map2(4, 8, CV_32FC2), map1(4, 8, CV_32FC1);
  cv::Mat dst4(4, 8, CV_8UC4), dst3(4, 8, CV_8UC3);
  const struct {
    const char* what;
    cv::Mat *src, *dst, *map;
    const char* message;
  } cases[] = {{"three-channel destination", &src3, &dst3, &map2, "src or dst type not supported"},
               {"one-channel source", &src1, &dst4, &map2, "src or dst type not supported"},
               {"one-float map", &src3, &dst4, &map1, "map type not supported"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cv::cuda::GpuMat d = HeaderOver(*c.dst);
    try {
      cuda::remap_Caller(HeaderOver(*c.src), d, HeaderOver(*c.map), nullptr);
      ADD_FAILURE() << "no error raised";
    } catch (const cv::Exception& e) {
      EXPECT_EQ(e.code, cv::Error::BadDepth);
      // cv::Exception keeps the bare message in err, while what() wraps it with the file, function
      // and code.
      EXPECT_EQ(e.err, c.message);
    }
  }
  // An empty header cannot be allocated here.
  cv::cuda::GpuMat empty;
  EXPECT_THROW(cuda::remap_Caller(HeaderOver(src3), empty, HeaderOver(map2), nullptr), cv::Exception);
}

// ---- on a device ----------------------------------------------------------

TEST(SteadixCudaDeviceTest, RendererShapes) {
  if (!cuda::DeviceAvailable()) GTEST_SKIP() << kNoDevice;
  cuda::SteadixRender gpu;
  // Rotations sampled by a renderer that has computed no map yet must already have w = 1.
  for (const Quatf& q : gpu.SampledRotations()) EXPECT_EQ(q.w, 1.0f);
  gpu.InitLens(test::GpuTestLens(), test::kGpuStitcherRotation, 256, 0.95f);
  // cv::Size is width first: 256 columns and 6 · 256 = 1536 rows.
  EXPECT_EQ(gpu.CubeImage().size(), cv::Size(256, 1536));
  EXPECT_EQ(gpu.CubeImage().type(), CV_32FC3);
  gpu.SetSharedResource(test::GpuTestGyro());
  rir::CUMat map;
  // The map comes in empty, so the renderer has to allocate it at the default size.
  gpu.ComputeMap(map, kIdentity, kIdentity, 0.5, 0.05, true);
  EXPECT_EQ(map.size(), cv::Size(kDefaultMapCols, kDefaultMapRows));
  EXPECT_EQ(map.type(), CV_32FC2);
}

TEST(SteadixCudaDeviceTest, MapsEqualTheCpuMaps) {
  if (!cuda::DeviceAvailable()) GTEST_SKIP() << kNoDevice;
  test::CpuGpuPair<cuda::SteadixRender> p;
  p.InitLens(test::GpuTestLens(), 64, 0.95f);
  // Two rows are the fewest a map can have, as the θ step divides by rows − 1.
  const int sizes[][2] = {{128, 256}, {64, 512}, {2, 16}};
  for (const auto& size : sizes) {
    for (const bool horizontal : {true, false}) {
      SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1] << " horizontal " << horizontal);
      // The device map starts at −1 so that elements left unwritten would show up as a fixed value
      // instead of chance memory.
      cv::Mat a(size[0], size[1], CV_32FC2, cv::Scalar(-1, -1)), b(size[0], size[1], CV_32FC2);
      p.gpu.ComputeMap(a, kIdentity, kIdentity, 0.7, 0.05, horizontal);
      p.cpu.ComputeMap(b, kIdentity, kIdentity, 0.7, 0.05, horizontal);
      const FramePreparation frame = PrepareFrame(*p.gyro, size[0], size[1], kIdentity, kIdentity, 0.7, 0.05);
      test::ExpectMapsAgree(a, b, frame, p.cpu.CubeMap());
    }
  }
}

TEST(SteadixCudaDeviceTest, RemapOfATwoFloatMapIsOpaqueLikeTheCpu) {
  if (!cuda::DeviceAvailable()) GTEST_SKIP() << kNoDevice;
  cv::Mat src(40, 60, CV_8UC4), map(16, 32, CV_32FC2);
  cv::randu(src, 0, 255);
  for (int i = 0; i < map.rows; ++i) {
    // u runs from 0.1 to 0.1 + 0.025 · 31 = 0.875 and v from 0 to 0.05 · 15 = 0.75, both inside
    // the source, so no output pixel falls off the image.
    for (int j = 0; j < map.cols; ++j) map.at<cv::Vec2f>(i, j) = cv::Vec2f(0.1f + 0.025f * j, 0.05f * i);
  }
  const rir::CUMat dSrc(src), dMap(map);
  rir::CUMat dDst;
  cuda::remap_Caller(dSrc.toGpuMat(), dDst, dMap.toGpuMat(), nullptr);
  ASSERT_EQ(dDst.size(), map.size());
  cv::Mat cpu;
  remap(src, cpu, map);
  cv::Mat diff;
  cv::absdiff(dDst.download(), cpu, diff);
  double worst = 0;
  // minMaxLoc takes a single channel, so reshape(1) lays the four channels side by side and alpha
  // is held to the same limit of one as the colours.
  cv::minMaxLoc(diff.reshape(1), nullptr, &worst);
  EXPECT_LE(worst, 1.0);
}

TEST(SteadixCudaDeviceTest, MeansAreTheTruncatedHostSums) {
  if (!cuda::DeviceAvailable()) GTEST_SKIP() << kNoDevice;
  // The second image is one row and one column larger than the 7 × 5 accumulators, so both must
  // take only its top-left part.
  cv::Mat a(5, 7, CV_8UC4), b(6, 8, CV_8UC4);
  cv::randu(a, 0, 255);
  cv::randu(b, 0, 255);
  WeightedBlender host(7, 5);
  cuda::WeightedBlender gpu(7, 5);
  gpu.Reset();
  for (const cv::Mat* m : {&a, &b}) {
    host.Feed(*m);
    const rir::CUMat d(*m);
    gpu.Feed(d.toGpuMat());
  }
  // The sums are integers and must match exactly. They are read before Normalize, which overwrites
  // the device colour sums with means.
  EXPECT_EQ(cv::norm(gpu.ColourSums().download(), host.ColourSums(), cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(gpu.WeightSums().download(), host.WeightSums(), cv::NORM_INF), 0.0);
  rir::CUMat out;
  gpu.Normalize(out);
  cv::Mat rounded;
  host.Normalize(rounded);
  cv::Mat diff;
  // A signed result type is needed: 8-bit subtraction would clamp negative differences to 0 and
  // hide a device mean above the host's. For a sum of 7 and weight 2 the host gives 4 and the
  // device 3, a difference of 1; for 5 and 2 both give 2.
  cv::subtract(rounded, out.download(), diff, cv::noArray(), CV_16S);
  double lo = 0, hi = 0;
  cv::minMaxLoc(diff.reshape(1), &lo, &hi);
  EXPECT_GE(lo, 0.0);
  EXPECT_LE(hi, 1.0);
}

}  // namespace
}  // namespace steadix
