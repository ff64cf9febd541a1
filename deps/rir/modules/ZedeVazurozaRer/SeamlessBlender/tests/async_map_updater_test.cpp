// The map updaters against the CPU seamless blender: on copies of the
// blender's lens maps, given the blender's flows, the CPU updater writes
// exactly the maps the blender rewrote itself; sizes and kinds it refuses;
// the CUDA updater's host-side refusals and (where a device answers) its
// agreement with the CPU updater.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include <opencv2/imgproc.hpp>

#include "SeamlessBlender/AsyncMapUpdater.h"
#include "SeamlessBlender/SeamlessBlender.h"
#include "seamless_test_util.h"

#if COR_WITH_CUDA
#include "cumat/cumat.h"
#include "rir/gpu_availability.h"
#endif

namespace cor {
namespace {

using seamtest::Probe;

constexpr int kW = 800, kH = 400;

// Entries of `after` that differ from `before`, split by whether alpha lies
// strictly between 0 and 1 there.
struct Changes {
  int inZone = 0;
  int outside = 0;
};
Changes changes(const cv::Mat& before, const cv::Mat& after, const cv::Mat& alpha) {
  Changes c;
  for (int i = 0; i < before.rows; ++i)
    for (int j = 0; j < before.cols; ++j) {
      if (before.at<cv::Vec2f>(i, j) == after.at<cv::Vec2f>(i, j)) continue;
      const float a = alpha.at<float>(i, j);
      (a > 0.0f && a < 1.0f ? c.inZone : c.outside)++;
    }
  return c;
}

bool sameBits(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size() || a.type() != b.type()) return false;
  const size_t bytes = static_cast<size_t>(a.cols) * a.elemSize();
  for (int i = 0; i < a.rows; ++i)
    if (std::memcmp(a.ptr(i), b.ptr(i), bytes) != 0) return false;
  return true;
}

// A CPU blender in seam mode 4 (the dynamic stitcher) after init, a turning
// rig with a parallax disc near the seam, and the blender's map after init.
struct UpdaterOnBlender : ::testing::Test {
  void SetUp() override {
    seamtest::configure(b, 4);
    ASSERT_EQ(b.init(seamtest::smallOffset()), 0);
    b.initDynamicStitcher(0, 20, "", true, true, true, true, 60, 7);
    cv::Mat m;
    b.getFish2SphereMap(m);
    pristine = m.clone();
    b.getLeftAlpha(leftAlpha);
    b.getRightAlpha(rightAlpha);
    synthcam::Options o = seamtest::turningParallaxRig(4, 90.0);
    o.rotateAxis = cv::Vec3d(0.3, 0.2, 1.0);
    std::string error;
    camera = synthcam::SynthCamera::Create(o, error);
    ASSERT_TRUE(camera) << error;
  }
  cv::Mat lens(int k) const { return pristine(cv::Rect(0, k * kH, kW, kH)).clone(); }

  Probe b;
  cv::Mat pristine, leftAlpha, rightAlpha;
  std::optional<synthcam::SynthCamera> camera;
};

// Per frame the blender starts from the map of init (as with a new
// stabilised map each frame) and rewrites it; the updater rewrites its own
// copies with the blender's flows of that frame.
TEST_F(UpdaterOnBlender, CopiesRewrittenExactlyAsTheBlenderRewritesItsMap) {
  AsyncMapUpdater u(0);
  ASSERT_EQ(u.init(b), 0);
  EXPECT_EQ(u.updater()->beltWidth(), 60);
  EXPECT_EQ(u.updater()->beltHeight(), 1080);
  double largestFlow = 0.0;
  for (int f = 0; f < 4; ++f) {
    b.setFisheye2SphereMap(pristine.clone());
    ASSERT_EQ(b.setImage(camera->RenderFrame(f), true), 0) << "frame " << f;
    cv::Mat first, second, ownLeft, ownRight;
    b.getFlow(first, second);
    b.getLeftMap(ownLeft);
    b.getRightMap(ownRight);
    largestFlow = std::max(largestFlow, cv::norm(first, cv::NORM_INF));
    cv::Mat left = lens(0), right = lens(1);
    ASSERT_EQ(u.setFlows(first, second), 0);
    ASSERT_EQ(u.updateMaps(left, right), 0);
    EXPECT_TRUE(sameBits(left, ownLeft)) << "frame " << f;
    EXPECT_TRUE(sameBits(right, ownRight)) << "frame " << f;
    const Changes l = changes(lens(0), left, leftAlpha), r = changes(lens(1), right, rightAlpha);
    EXPECT_EQ(l.outside, 0);
    EXPECT_EQ(r.outside, 0);
    EXPECT_GT(l.inZone, 1000);
    EXPECT_GT(r.inZone, 1000);
  }
  // The seam really moved in at least one frame.
  EXPECT_GT(largestFlow, 0.5);
}

// A smaller lens map (a region of a larger buffer): the belt maps keep the
// belt size, nothing outside the region is written, and the result is the
// top-left block of the update of a full-size map that repeats the small one
// (the merge wraps both axes at the map's size). A larger map and flows of
// another size are refused and leave the maps untouched.
TEST_F(UpdaterOnBlender, FollowsASmallerLensMapAndRefusesALargerOne) {
  ASSERT_EQ(b.setImage(camera->RenderFrame(1), true), 0);
  cv::Mat first, second;
  b.getFlow(first, second);
  AsyncMapUpdater u(0);
  ASSERT_EQ(u.init(b), 0);
  ASSERT_EQ(u.setFlows(first, second), 0);
  const int P = kW / 2, Q = kH / 2;
  const cv::Vec2f sentinel(7.0f, -7.0f);
  cv::Mat buffers[2], small[2], tiled[2];
  for (int k = 0; k < 2; ++k) {
    buffers[k] = cv::Mat(Q + 20, P + 20, CV_32FC2, sentinel);
    small[k] = buffers[k](cv::Rect(10, 10, P, Q));
    lens(k)(cv::Rect(0, 0, P, Q)).copyTo(small[k]);
    cv::repeat(small[k], 2, 2, tiled[k]);
  }
  const cv::Mat before = small[0].clone();
  ASSERT_EQ(u.updateMaps(small[0], small[1]), 0);
  ASSERT_EQ(u.updateMaps(tiled[0], tiled[1]), 0);
  auto* cpu = dynamic_cast<AsyncMapUpdaterCpu*>(u.updater().get());
  ASSERT_NE(cpu, nullptr);
  EXPECT_EQ(cpu->leftBeltMap().size(), cv::Size(60, 1080));
  EXPECT_EQ(cpu->rightBeltMap().size(), cv::Size(60, 1080));
  for (int k = 0; k < 2; ++k) {
    cv::Mat border = buffers[k].clone();
    cv::Mat(Q, P, CV_32FC2, sentinel).copyTo(border(cv::Rect(10, 10, P, Q)));
    EXPECT_EQ(cv::norm(border, cv::Mat(border.size(), CV_32FC2, sentinel), cv::NORM_INF), 0.0);
    EXPECT_LE(cv::norm(small[k], tiled[k](cv::Rect(0, 0, P, Q)), cv::NORM_INF), 1e-5) << k;
  }
  const Changes c = changes(before, small[0], leftAlpha(cv::Rect(0, 0, P, Q)));
  EXPECT_EQ(c.outside, 0);
  EXPECT_GT(c.inZone, 100);

  // Refusals.
  cv::Mat tall[2] = {cv::Mat(kH + 1, kW, CV_32FC2, sentinel), cv::Mat(kH + 1, kW, CV_32FC2, sentinel)};
  EXPECT_EQ(u.updateMaps(tall[0], tall[1]), -1);
  cv::Mat wide = cv::Mat(kH, kW + 1, CV_32FC2, sentinel), fine = lens(1);
  EXPECT_EQ(u.updateMaps(fine, wide), -1);
  EXPECT_EQ(cv::norm(tall[0], cv::Mat(tall[0].size(), CV_32FC2, sentinel), cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(fine, lens(1), cv::NORM_INF), 0.0);
  cv::Mat one = lens(0), two = lens(1);
  cv::Mat one3(kH, kW, CV_32FC3, cv::Scalar::all(0));
  EXPECT_EQ(u.updateMaps(one3, two), -1);
  ASSERT_EQ(u.setFlows(first(cv::Rect(0, 0, 59, 1080)), second), 0);
  EXPECT_EQ(u.updateMaps(one, two), -1);
  ASSERT_EQ(u.setFlows(first, cv::Mat(1080, 60, CV_32FC1, cv::Scalar(0))), 0);
  EXPECT_EQ(u.updateMaps(one, two), -1);
  EXPECT_EQ(cv::norm(one, lens(0), cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(two, lens(1), cv::NORM_INF), 0.0);
}

// setMaps checks the geometry it stores; an updater without init refuses to
// update; a kind other than 0 and 2 has no updater and refuses everything.
TEST_F(UpdaterOnBlender, GeometryChecksAndKindsWithoutUpdater) {
  cv::Mat l2s, s2lL, s2lR;
  b.getLine2SphereMap(l2s);
  b.getSphere2LineMap(s2lL, s2lR);
  AsyncMapUpdater u(0);
  cv::Mat one = lens(0), two = lens(1);
  EXPECT_EQ(u.updateMaps(one, two), -1);
  EXPECT_EQ(u.setMaps(s2lL, s2lR, l2s, leftAlpha, rightAlpha, 61, 1080), -1);
  EXPECT_EQ(u.setMaps(s2lL, s2lR, l2s, leftAlpha, rightAlpha(cv::Rect(0, 0, kW, kH - 1)), 60, 1080),
            -1);
  EXPECT_EQ(u.setMaps(s2lL, s2lR, leftAlpha, leftAlpha, rightAlpha, 60, 1080), -1);
  EXPECT_EQ(u.setMaps(s2lL, s2lR, l2s, leftAlpha, rightAlpha, 60, 1080), 0);
  cv::Mat zero = cv::Mat::zeros(1080, 60, CV_32FC2);
  ASSERT_EQ(u.setFlows(zero, zero), 0);
  EXPECT_EQ(u.updateMaps(one, two), 0);

  testing::internal::CaptureStderr();
  for (int kind : {-1, 1, 3}) {
    AsyncMapUpdater none(kind);
    EXPECT_EQ(none.updater(), nullptr);
    EXPECT_EQ(none.init(b), -1);
    EXPECT_EQ(none.setMaps(s2lL, s2lR, l2s, leftAlpha, rightAlpha, 60, 1080), -1);
    EXPECT_EQ(none.setFlows(zero, zero), -1);
    EXPECT_EQ(none.updateMaps(one, two), -1);
  }
  const std::string text = testing::internal::GetCapturedStderr();
  EXPECT_NE(text.find("cor::AsyncMapUpdater::updateMaps: no updater of kind 3"), std::string::npos);
}

// The stitcher's way: the geometry through the facade; a facade without a
// back end gives nothing to take.
TEST(AsyncMapUpdaterFacade, InitThroughTheFacade) {
  SeamlessBlender facade(0, 0);
  facade.setPanoramaSize(kW, kH);
  facade.setBlendWidth(16.0f);
  facade.setBeltScaleLevel(0);
  facade.setLensImageSize(960, 480);
  ASSERT_EQ(facade.init(seamtest::smallOffset()), 0);
  AsyncMapUpdater u(0);
  EXPECT_EQ(u.init(facade), 0);
  EXPECT_EQ(u.updater()->beltWidth(), 60);
  EXPECT_EQ(u.updater()->beltHeight(), 1080);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  SeamlessBlender none(3, 0);
  EXPECT_EQ(u.init(none), -1);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
}

#if COR_WITH_CUDA
// The CUDA updater refuses host matrices without touching a device.
TEST_F(UpdaterOnBlender, CudaUpdaterRefusesHostMatrices) {
  AsyncMapUpdater u(2);
  ASSERT_NE(u.updater(), nullptr);
  cv::Mat l2s, s2lL, s2lR;
  b.getLine2SphereMap(l2s);
  b.getSphere2LineMap(s2lL, s2lR);
  EXPECT_EQ(u.setMaps(s2lL, s2lR, l2s, leftAlpha, rightAlpha, 60, 1080), -1);
  EXPECT_EQ(u.init(b), -1);  // a CPU blender hands out host matrices
  cv::Mat zero = cv::Mat::zeros(1080, 60, CV_32FC2), one = lens(0), two = lens(1);
  EXPECT_EQ(u.setFlows(zero, zero), -1);
  EXPECT_EQ(u.updateMaps(one, two), -1);
}

// Where a device answers: the CUDA updater on uploads of the blender's
// geometry, flows and lens maps agrees with the CPU updater.
TEST_F(UpdaterOnBlender, CudaUpdaterAgreesWithTheCpuUpdater) {
  if (!rir::IsCudaAvailable()) GTEST_SKIP() << "no CUDA device answers on this machine";
  ASSERT_EQ(b.setImage(camera->RenderFrame(1), true), 0);
  cv::Mat l2s, s2lL, s2lR, first, second;
  b.getLine2SphereMap(l2s);
  b.getSphere2LineMap(s2lL, s2lR);
  b.getFlow(first, second);
  cv::Mat cpuMaps[2] = {lens(0), lens(1)};
  AsyncMapUpdater cpu(0);
  ASSERT_EQ(cpu.init(b), 0);
  ASSERT_EQ(cpu.setFlows(first, second), 0);
  ASSERT_EQ(cpu.updateMaps(cpuMaps[0], cpuMaps[1]), 0);

  rir::CUMat d[9] = {rir::CUMat(s2lL), rir::CUMat(s2lR),      rir::CUMat(l2s),
                     rir::CUMat(leftAlpha), rir::CUMat(rightAlpha), rir::CUMat(first),
                     rir::CUMat(second), rir::CUMat(lens(0)), rir::CUMat(lens(1))};
  cv::cuda::GpuMat g[9];
  for (int k = 0; k < 9; ++k) g[k] = d[k].toGpuMat();
  AsyncMapUpdater gpu(2);
  ASSERT_EQ(gpu.setMaps(g[0], g[1], g[2], g[3], g[4], 60, 1080), 0);
  ASSERT_EQ(gpu.setFlows(g[5], g[6]), 0);
  ASSERT_EQ(gpu.updateMaps(g[7], g[8]), 0);
  for (int k = 0; k < 2; ++k)
    EXPECT_LE(cv::norm(d[7 + k].download(), cpuMaps[k], cv::NORM_INF), 1e-4) << "lens " << k;
}
#endif

}  // namespace
}  // namespace cor
