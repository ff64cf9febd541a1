// Steadix maps with the synthetic dual-fisheye camera: a known panorama comes
// back through the stitcher's set-up, and the sweep undoes a rolling shutter.
#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "steadix/steadix.h"
#include "steadix/steadixPro.h"
#include "steadix/warp.h"
#include "steadix_test_util.h"
#include "synthcam/synth_camera.h"

namespace steadix {
namespace {

using Eigen::AngleAxisd;
using Eigen::Quaterniond;
using Eigen::Vector3d;

// Renders frames with a synthetic two-lens camera, turns each lens half back into a panorama
// through service-made maps, and compares pixels. The first test compares with the colour formula
// that painted the scene; the second compares a rolling-shutter frame, remapped with and without
// the sweep, with a global-shutter frame taken at the mid time. The camera and the map service
// must be set up from this one offset string, or the lens centres would disagree. Only pixels with
// full cube-map weight are compared.
const char kOffset[] =
    "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_1920_960_528";
// A half turn about z. The matrix is diagonal, so row-major and column-major readings agree.
const float kStitcherRotation[9] = {-1, 0, 0, 0, -1, 0, 0, 0, 1};
const float kIdentityQ[4] = {0, 0, 0, 1};

// For a unit direction the channels stay within 48 to 208, so saturation never clips them and the
// formula can serve as the expected colour.
cv::Vec3d SmoothColour(const cv::Vec3d& w) {
  return {128 + 80 * w[0], 128 + 80 * w[1], 128 + 60 * w[2] + 30 * w[0] * w[1]};
}

std::shared_ptr<SteadixRenderProImpl> StitcherService() {
  std::vector<std::shared_ptr<FisheyeModel>> models;
  ParseFisheyeModels(kOffset, models);
  models[1]->halfTurn = 1;
  auto service = CreateRenderPro(2, kPlatformCpu);
  service->InitLenses(models, kStitcherRotation, 256, 0.95f);
  return service;
}

cv::Mat LensImage(const cv::Mat& frame, int lens) {
  return frame(cv::Rect(lens * frame.cols / 2, 0, frame.cols / 2, frame.rows)).clone();
}

// The direction destination pixel (i, j) stands for through a rows × cols map.
Vector3d PixelDirection(int i, int j, const cv::Size& dst, int rows, int cols) {
  // Pixel 0 falls on element 0; with 128 map rows and 256 output rows, i = 255 gives 127 / 256 *
  // 255 = 126.5, so the last row stops short of the pole.
  return test::MapDirection(double(rows - 1) / dst.height * i, double(cols - 1) / dst.width * j, rows, cols);
}

bool FullWeight(const SteadixRenderProImpl& service, int lens, const Vector3d& d) {
  const auto& cube = std::dynamic_pointer_cast<SteadixRender>(service.Renderer(lens))->CubeMap();
  const float df[3] = {float(d.x()), float(d.y()), float(d.z())};
  return cube.LookupDirection(df).w >= 0.999f;
}

TEST(SteadixSynthcamTest, GlobalShutterFrameMatchesTheScene) {
  cv::Mat scene(1024, 2048, CV_8UC3);
  for (int y = 0; y < scene.rows; ++y) {
    for (int x = 0; x < scene.cols; ++x) {
      const cv::Vec3d c = SmoothColour(synthcam::SceneDirection(x, y, scene.cols, scene.rows));
      scene.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uchar>(c[0]), cv::saturate_cast<uchar>(c[1]),
                                            cv::saturate_cast<uchar>(c[2]));
    }
  }
  synthcam::Options o;
  o.offset = kOffset;
  o.scene = scene;
  std::string error;
  auto cam = synthcam::SynthCamera::Create(o, error);
  ASSERT_TRUE(cam) << error;
  const cv::Mat frame = cam->RenderFrame(0);

  auto service = StitcherService();
  // Identity at both ends of the range leaves the lens geometry as the only thing under test.
  service->SetSharedResource(test::Planted({Quaterniond::Identity(), Quaterniond::Identity()}, {0.0, 1.0}));
  for (int lens = 0; lens < 2; ++lens) {
    cv::Mat map;
    service->ComputeMaps(map, kIdentityQ, kIdentityQ, lens, 0.0, 0.0, true);
    cv::Mat out;
    remap(LensImage(frame, lens), out, map);  // created at the map's size
    cv::Mat big(256, 512, CV_8UC3);
    remap(LensImage(frame, lens), big, map);
    for (const cv::Mat* dst : {&out, &big}) {
      int checked = 0, worst = 0;
      double sum = 0;
      for (int i = 0; i < dst->rows; ++i) {
        for (int j = 0; j < dst->cols; ++j) {
          const Vector3d d = PixelDirection(i, j, dst->size(), map.rows, map.cols);
          if (!FullWeight(*service, lens, d)) continue;
          const cv::Vec3d want = SmoothColour({d.x(), d.y(), d.z()});
          const cv::Vec3b got = dst->at<cv::Vec3b>(i, j);
          for (int k = 0; k < 3; ++k) {
            const int e = int(std::lround(std::abs(got[k] - want[k])));
            worst = std::max(worst, e);
            sum += e;
          }
          ++checked;
        }
      }
      SCOPED_TRACE(testing::Message() << "lens " << lens << " size " << dst->size());
      // Guards the error limits below: with few full-weight pixels they would say little.
      EXPECT_GT(checked, int(dst->total() / 4));
      EXPECT_LE(worst, 4);
      EXPECT_LT(sum / (3 * checked), 1.0);
    }
  }
}

TEST(SteadixSynthcamTest, SweepUndoesTheRollingShutter) {
  const Vector3d axis = Vector3d(0.2, 1.0, 0.3).normalized();
  const double degPerSecond = 180, readout = 0.03, fps = 30;
  // With these numbers 1/30 + 0.015 = 0.0483 s; the camera turns 5.4 degrees during one readout.
  const double mid = 1 / fps + readout / 2;
  synthcam::Options rolling;
  rolling.offset = kOffset;
  rolling.sceneWidth = 2048;
  rolling.fps = fps;
  rolling.frames = 2;
  rolling.rotateAxis = {axis.x(), axis.y(), axis.z()};
  rolling.rotateDegPerSecond = degPerSecond;
  rolling.readoutMs = readout * 1000;
  synthcam::Options global = rolling;
  global.readoutMs = 0;
  global.fps = 1 / mid;  // its frame 1 is the rolling frame's mid time
  std::string error;
  auto a = synthcam::SynthCamera::Create(rolling, error);
  auto b = synthcam::SynthCamera::Create(global, error);
  ASSERT_TRUE(a && b) << error;

  // The camera's orientation path, checked against the camera's own.
  auto path = [&](double t) { return Quaterniond(AngleAxisd(degPerSecond * M_PI / 180 * t, axis)); };
  // Without this agreement the planted gyro path would describe another motion than the rendered
  // frames, and the errors below would mean nothing.
  const cv::Matx33d q = b->RigRotation(1, 0);
  const Eigen::Matrix3d e = path(mid).toRotationMatrix();
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) ASSERT_NEAR(q(r, c), e(r, c), 1e-9);
  }

  auto service = StitcherService();
  // Samples 1 ms apart cover the whole readout of frame 1, 0.0333 to 0.0633 s.
  service->SetSharedResource(test::PlantedPath(path, 0.0, 0.2, 0.001));
  // The four floats are read from x onward, so x, y, z, w must lie in a row, in the order
  // kIdentityQ uses.
  const Quatf rwf0 = test::ToQuatf(path(mid).conjugate());
  const cv::Mat frameA = a->RenderFrame(1), frameB = b->RenderFrame(1);
  double withSweep = 0, without = 0;
  for (int lens = 0; lens < 2; ++lens) {
    cv::Mat swept, still;
    service->ComputeMaps(swept, &rwf0.x, kIdentityQ, lens, mid, readout, true);
    service->ComputeMaps(still, &rwf0.x, kIdentityQ, lens, mid, 0.0, true);
    cv::Mat outSwept(256, 512, CV_8UC3), outStill(256, 512, CV_8UC3), outGlobal(256, 512, CV_8UC3);
    remap(LensImage(frameA, lens), outSwept, swept);
    remap(LensImage(frameA, lens), outStill, still);
    // The global frame needs no sweep, so its remap with the still map is the reference for both.
    remap(LensImage(frameB, lens), outGlobal, still);
    int n = 0;
    double s1 = 0, s0 = 0;
    for (int i = 0; i < 256; ++i) {
      for (int j = 0; j < 512; ++j) {
        // 128 and 256 have to be the size ComputeMaps gives an empty map.
        if (!FullWeight(*service, lens, PixelDirection(i, j, outGlobal.size(), 128, 256))) continue;
        ++n;
        for (int k = 0; k < 3; ++k) {
          s1 += std::abs(outSwept.at<cv::Vec3b>(i, j)[k] - outGlobal.at<cv::Vec3b>(i, j)[k]);
          s0 += std::abs(outStill.at<cv::Vec3b>(i, j)[k] - outGlobal.at<cv::Vec3b>(i, j)[k]);
        }
      }
    }
    ASSERT_GT(n, 10000);
    // Mean over 3 channels and n pixels, halved so that the two lenses add up to their average.
    withSweep += s1 / (3.0 * n) / 2;
    without += s0 / (3.0 * n) / 2;
  }
  RecordProperty("mean_error_with_sweep", std::to_string(withSweep));
  RecordProperty("mean_error_without_sweep", std::to_string(without));
  // Ensures the shutter distortion is large enough for the ratio test to mean something.
  EXPECT_GT(without, 3.0);
  EXPECT_LT(withSweep, 0.25 * without) << withSweep << " vs " << without;
}

}  // namespace
}  // namespace steadix
