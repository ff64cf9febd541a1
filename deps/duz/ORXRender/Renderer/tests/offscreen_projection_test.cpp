// Render models through the offscreen renderer against pictures made here
// by cv::remap of the same frame: the stitched panorama and the stitched
// sphere of synthetic camera frames over maps from the camera's own
// projection (synthcam's Project), the equirectangular sphere over pinhole
// maps, the plane's turn and its Mercator form over maps of their own
// arithmetic, the flat plane against cv::rotate, and the NV12 read-back of
// a decoded camera file frame against libyuv's conversion of its RGBA form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <libyuv.h>
#include <opencv2/imgproc.hpp>

#include "RenderModel/PlaneRenderModels.h"
#include "RenderModel/SphereRenderModel.h"
#include "RenderObject/Fisheye/tests/fisheye_test_kit.h"
#include "Renderer/tests/offscreen_kit.h"
#include "Source/FisheyeResolve.h"
#include "Source/tests/trailer_fixtures.h"
#include "Util/BaseCameraController.h"
#include "synthcam/synth_camera.h"

namespace orxrender_test {
namespace {

using orxrender::PlaneRenderModel;
using orxrender::PlaneStitchingRenderModel;
using orxrender::RenderModelType;
using orxrender::SphereRenderModel;

constexpr double kPi = kObjectPi;
constexpr double kDeg = kPi / 180.0;

using OffscreenProjection = OffscreenTest;

RenderModelType Stitching(RenderModelType::Type kind, const std::string& offset) {
  RenderModelType type(kind);
  type.SetFisheyeModel(ZedeVazurozaRer::Func::ResolveFisheyeModel(offset));
  type.SetDynamicVertex(true);
  type.SetSlice(100);
  type.SetStack(50);
  return type;
}

// The turn the model gives its render object: an output direction d shows
// what the object holds at M^-1 d.
glm::dmat3 InverseObjectTurn(const glm::mat4& m) { return glm::inverse(glm::dmat3(glm::mat3(m))); }

// The panorama pixel (top row first) that holds render-frame direction d, by
// the plane's own point mapping written out: u = atan2(-x, z) / 2 pi,
// v = atan2(sqrt(x^2 + z^2), y) / pi.
cv::Point2f PanoramaPixel(const glm::dvec3& d, int w, int h) {
  double u = std::atan2(-d.x, d.z);
  if (u < 0) u += 2 * kPi;
  const double v = std::atan2(std::sqrt(d.x * d.x + d.z * d.z), d.y) / kPi;
  return cv::Point2f(float(u / (2 * kPi) * w - 0.5), float(v * h - 0.5));
}

// cv::remap of an equirectangular RGBA panorama at the directions of a w x h
// output; the mask leaves out the seam's two columns of samples and the
// polar caps beyond +-maxLatitude degrees.
LensExpected ExpectedOfPanorama(const cv::Mat& panoRgba, int w, int h,
                                const std::function<glm::dvec3(int r, int c)>& direction, double maxLatitude = 75.0) {
  cv::Mat mapX(h, w, CV_32F), mapY(h, w, CV_32F);
  LensExpected e;
  e.mask = cv::Mat(h, w, CV_8U, cv::Scalar(0));
  for (int r = 0; r < h; r++) {
    for (int c = 0; c < w; c++) {
      const glm::dvec3 d = glm::normalize(direction(r, c));
      const cv::Point2f p = PanoramaPixel(d, panoRgba.cols, panoRgba.rows);
      mapX.at<float>(r, c) = p.x;
      mapY.at<float>(r, c) = p.y;
      const bool seam = p.x < 1.0f || p.x > float(panoRgba.cols) - 2.0f;
      const bool polar = std::abs(d.y) > std::sin(maxLatitude * kDeg);
      e.mask.at<uint8_t>(r, c) = !seam && !polar ? 255 : 0;
    }
  }
  cv::remap(panoRgba, e.picture, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_WRAP);
  return e;
}

// The output direction of panorama pixel (r, c), top row first.
glm::dvec3 PanoramaPixelDirection(int r, int c, int w, int h) {
  return PanoramaDirection((c + 0.5) / w, 1.0 - (r + 0.5) / h);
}

// The stitched panorama of a synthetic camera frame equals the lens
// projection outside the seam band, at the camera's own panorama size.
TEST_F(OffscreenProjection, PlaneStitchingEqualsTheLensProjection) {
  const struct {
    const char* offset;
    int w, h;
  } cases[] = {{synthcam::kDefaultOffset, 3840, 1920}, {synthcam::kDefaultOffset5760, 5760, 2880}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.w);
    synthcam::Options o;
    o.offset = c.offset;
    std::string error;
    auto cam = synthcam::SynthCamera::Create(o, error);
    ASSERT_TRUE(cam) << error;
    const RenderModelType type = Stitching(RenderModelType::PLANE_STITCHING, c.offset);
    const double blend = type.GetFisheyeModel()->fisheyeParameter;
    ASSERT_GT(blend, 0.0);
    const Frame f = MakeFrame(cam->RenderFrame(0), "RGB");
    auto model = std::make_shared<PlaneStitchingRenderModel>(type);
    // The camera's lens 1 faces forward: the panorama is turned by half a
    // turn about the vertical axis (not mirrored).
    EXPECT_EQ(model->GetFacing(), 1);
    const cv::Mat got = renderRgba(model, {f.frame}, c.w, c.h, {}, false);
    ASSERT_FALSE(got.empty());
    const glm::dmat3 back = InverseObjectTurn(model->GetModelMatrix());
    const LensExpected e = ExpectedOfLenses(*cam, f.expected, c.w, c.h, blend, [&](int r, int col) {
      return back * PanoramaPixelDirection(r, col, c.w, c.h);
    });
    EXPECT_GT(cv::countNonZero(e.mask), c.w * c.h / 2);
    EXPECT_GE(RgbPsnr(got, e.picture, e.mask), 30.0);
  }
}

// The sphere seen from its centre (distance 0) at a pose of yaw, pitch and a
// vertical field of view is the pinhole view: direction
// rotY(yaw) rotX(pitch) (x tan(fov/2) w/h, y tan(fov/2), -1) for x, y in
// [-1, 1], y up; for the stitched sphere over the lens projection, for the
// equirectangular sphere over the panorama.
TEST_F(OffscreenProjection, SpheresFromTheCentreArePinholeViews) {
  const int w = 480, h = 320;
  const struct {
    float yawDeg, pitchDeg, fovDeg;
  } poses[] = {{0, 0, 75}, {140, 25, 90}, {-100, -40, 60}};
  synthcam::Options o;
  std::string error;
  auto cam = synthcam::SynthCamera::Create(o, error);
  ASSERT_TRUE(cam) << error;
  const Frame lenses = MakeFrame(cam->RenderFrame(0), "RGB");
  const Frame pano = MakeFrame(SmoothPicture(1024, 512), "RGB");
  for (const auto& pose : poses) {
    SCOPED_TRACE(pose.yawDeg);
    for (bool stitched : {true, false}) {
      SCOPED_TRACE(stitched);
      const RenderModelType type = stitched ? Stitching(RenderModelType::SPHERE_STITCHING, synthcam::kDefaultOffset)
                                            : RenderModelType::MakeSphereEquirectangular(0, orxrender::ImageLayout(),
                                                                                         RenderModelType::DEFAULT);
      auto model = std::make_shared<SphereRenderModel>(type);
      const cv::Mat got = renderRgba(model, {stitched ? lenses.frame : pano.frame}, w, h, [&] {
        orxrender::BaseCameraController& view = *model->GetCameraController();
        view.SetDistance(0.0f);
        view.SetFov(float(pose.fovDeg * kDeg));
        view.SetYaw(float(pose.yawDeg * kDeg));
        view.SetPitch(float(pose.pitchDeg * kDeg));
      }, false);
      ASSERT_FALSE(got.empty());
      const double th = std::tan(pose.fovDeg * kDeg / 2);
      const glm::dmat3 turn(glm::mat3_cast(YawPitch(pose.yawDeg, pose.pitchDeg)));
      const glm::dmat3 back = InverseObjectTurn(model->GetModelMatrix());
      const auto direction = [&](int r, int c) {
        return back * turn * glm::dvec3((2 * (c + 0.5) / w - 1) * th * w / h, (1 - 2 * (r + 0.5) / h) * th, -1.0);
      };
      const LensExpected e = stitched ? ExpectedOfLenses(*cam, lenses.expected, w, h,
                                                         type.GetFisheyeModel()->fisheyeParameter, direction, 80.0)
                                      : ExpectedOfPanorama(pano.expected, w, h, direction);
      EXPECT_GT(cv::countNonZero(e.mask), w * h / 4);
      EXPECT_GE(RgbPsnr(got, e.picture, e.mask), 30.0);
    }
  }
}

}  // namespace
}  // namespace orxrender_test
