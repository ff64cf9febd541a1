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
#include <cstdlib>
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

// A turn of the sphere behind the plane by RotateBetween(a, b) equals
// cv::remap of the panorama by that turn: output direction d shows the input
// at R^-1 d, so what the input holds at a appears at b.
TEST_F(OffscreenProjection, RotateBetweenEqualsRemapByTheTurn) {
  const int w = 512, h = 256;
  const Frame f = MakeFrame(SmoothPicture(w, h), "RGB");
  const struct {
    glm::vec3 a, b;
  } turns[] = {{{0, 0, 1}, {1, 0, 0}}, {{0, 0, -1}, {0, 0.6f, -0.8f}}, {{0.3f, 0.4f, 0.866f}, {-0.5f, -0.2f, 0.84f}}};
  for (const auto& t : turns) {
    SCOPED_TRACE(t.b.x);
    auto model = std::make_shared<PlaneStitchingRenderModel>(RenderModelType(RenderModelType::PLANE_EQUIRECTANGULAR));
    model->RotateBetween(t.a, t.b);
    const glm::dmat3 r(glm::mat3(model->GetRotationMatrix()));
    const glm::dvec3 moved = r * glm::normalize(glm::dvec3(t.a));
    EXPECT_LT(glm::length(moved - glm::normalize(glm::dvec3(t.b))), 1e-5);
    const cv::Mat got = renderRgba(model, {f.frame}, w, h, {}, false);
    ASSERT_FALSE(got.empty());
    const glm::dmat3 back = glm::inverse(r);
    const LensExpected e = ExpectedOfPanorama(f.expected, w, h, [&](int row, int col) {
      return back * PanoramaPixelDirection(row, col, w, h);
    });
    EXPECT_GT(cv::countNonZero(e.mask), w * h / 2);
    EXPECT_GE(RgbPsnr(got, e.picture, e.mask), 35.0);
  }
}

// The Mercator plane of the band +-60 degrees prefers about 2.385 and is
// cv::remap of the panorama with Mercator maps: row y of the map (from
// +y_max at the top to -y_max, y_max = ln(sec a + tan a)) shows latitude
// atan(sinh y).
TEST_F(OffscreenProjection, MercatorPlaneEqualsRemapWithMercatorMaps) {
  const float band = float(kPi / 3);
  const RenderModelType type = RenderModelType::MakePlaneMercator(band, 0, orxrender::ImageLayout(), 0);
  auto model = std::make_shared<PlaneStitchingRenderModel>(type);
  const float aspect = model->PreferredContentAspectRatio();
  EXPECT_NEAR(aspect, 2.385, 1e-3);
  const int w = 1024, h = int(std::lround(w / aspect));
  const Frame f = MakeFrame(SmoothPicture(1024, 512), "RGB");
  const cv::Mat got = renderRgba(model, {f.frame}, w, h, {}, false);
  ASSERT_FALSE(got.empty());
  const double yMax = std::log(1.0 / std::cos(double(band)) + std::tan(double(band)));
  const LensExpected e = ExpectedOfPanorama(f.expected, w, h, [&](int r, int c) {
    const double y = (1.0 - 2.0 * (r + 0.5) / h) * yMax;
    const double polar = kPi / 2 - std::atan(std::sinh(y));
    return PanoramaDirection((c + 0.5) / w, 1.0 - polar / kPi);
  }, 90.0);
  EXPECT_GT(cv::countNonZero(e.mask), w * h * 9 / 10);
  EXPECT_GE(RgbPsnr(got, e.picture, e.mask), 35.0);
}

// The flat plane at the picture's own size gives the picture back: an RGBA
// frame within 1 level, an NV12 frame within 2 of libyuv's conversion of its
// planes; turned by 90, 180 and 270 degrees it is cv::rotate of the picture.
TEST_F(OffscreenProjection, PlaneModelIsThePictureAndItsQuarterTurns) {
  const int w = 160, h = 96;
  cv::Mat bgra;
  cv::cvtColor(SmoothPicture(w, h), bgra, cv::COLOR_BGR2BGRA);
  const Frame rgba = MakeFrame(bgra, "RGBA");
  const Frame nv12 = MakeFrame(SmoothPicture(w, h), "NV12");
  cv::Mat libyuvRgba(h, w, CV_8UC4);
  libyuv::NV12ToABGR(nv12.frame->data[0], nv12.frame->linesize[0], nv12.frame->data[1], nv12.frame->linesize[1],
                     libyuvRgba.data, int(libyuvRgba.step), w, h);
  const struct {
    int degree;
    int rotateCode;  // -1: none
  } cases[] = {{0, -1}, {90, cv::ROTATE_90_CLOCKWISE}, {180, cv::ROTATE_180}, {270, cv::ROTATE_90_COUNTERCLOCKWISE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.degree);
    RenderModelType type(RenderModelType::PLANE);
    type.SetPlaneRotationDegree(c.degree);
    const bool quarter = c.degree % 180 != 0;
    const int ow = quarter ? h : w, oh = quarter ? w : h;
    const auto turned = [&](const cv::Mat& m) {
      if (c.rotateCode < 0) return m;
      cv::Mat out;
      cv::rotate(m, out, c.rotateCode);
      return out;
    };
    const cv::Mat fromRgba = renderRgba(std::make_shared<PlaneRenderModel>(type), {rgba.frame}, ow, oh);
    ASSERT_FALSE(fromRgba.empty());
    EXPECT_LE(MaxRgbDifference(fromRgba, turned(rgba.expected)), 1.0);
    const cv::Mat fromNv12 = renderRgba(std::make_shared<PlaneRenderModel>(type), {nv12.frame}, ow, oh);
    ASSERT_FALSE(fromNv12.empty());
    EXPECT_LE(MaxRgbDifference(fromNv12, turned(libyuvRgba)), 2.0);
  }
}

// A frame of a camera file, decoded by ffmpeg into NV12, through the
// stitching plane into an NV12 sample: its planes are libyuv's BT.601
// video-range conversion of the same frame read back as RGBA, within 2
// (chroma from one pixel of each 2 x 2 block).
TEST_F(OffscreenProjection, CameraFileFrameReadBackAsNv12MatchesItsRgbaForm) {
  const std::string offset =
      "2_160.000_160.000_160.000_0.000_0.000_0.000_160.000_480.000_160.000_0.000_0.000_180.000_640_320_528";
  synthcam::Options o;
  o.offset = offset;
  o.frames = 3;
  o.sceneWidth = 1024;
  std::string error;
  auto cam = synthcam::SynthCamera::Create(o, error);
  ASSERT_TRUE(cam) << error;
  const std::string dir = TempPath("projection_corv"), file = dir + ".corv", raw = dir + ".nv12";
  ASSERT_EQ(cam->WriteAll(dir, error), 0) << error;
  ASSERT_EQ(cam->WriteCorv(dir, file, error), 0) << error;
  const std::string command =
      "ffmpeg -v error -y -i '" + file + "' -frames:v 1 -pix_fmt nv12 -f rawvideo '" + raw + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const Bytes planes = ReadBytes(raw);
  const int fw = 640, fh = 320;
  ASSERT_EQ(planes.size(), size_t(fw * fh * 3 / 2));
  std::shared_ptr<AVFrame> frame = NewFrame(fw, fh, AV_PIX_FMT_NV12);
  CopyRows(cv::Mat(fh, fw, CV_8UC1, const_cast<uint8_t*>(planes.data())), frame.get(), 0);
  CopyRows(cv::Mat(fh / 2, fw, CV_8UC1, const_cast<uint8_t*>(planes.data()) + fw * fh), frame.get(), 1);
  std::filesystem::remove_all(dir);
  std::filesystem::remove(file);
  std::filesystem::remove(raw);

  const RenderModelType type = Stitching(RenderModelType::PLANE_STITCHING, offset);
  const int w = 512, h = 256;
  const cv::Mat rgba = renderRgba(std::make_shared<PlaneStitchingRenderModel>(type), {frame}, w, h, {}, false);
  ASSERT_FALSE(rgba.empty());
  const auto sample =
      renderSample(std::make_shared<PlaneStitchingRenderModel>(type), {frame}, w, h, AV_PIX_FMT_NV12, {}, false);
  ASSERT_TRUE(sample);
  const AVFrame* out = sample->GetFrame().get();
  // The read-back takes each chroma pair from the first pixel of its 2 x 2
  // block in GL's rows, which run bottom up: the lower left one of the
  // picture. libyuv sees blocks of that pixel alone.
  cv::Mat blocks(h, w, CV_8UC4);
  for (int r = 0; r < h; r++) {
    for (int c = 0; c < w; c++) blocks.at<cv::Vec4b>(r, c) = rgba.at<cv::Vec4b>(r | 1, c & ~1);
  }
  cv::Mat y(h, w, CV_8UC1), uv(h / 2, w, CV_8UC1), unused(h, w, CV_8UC1);
  libyuv::ABGRToNV12(rgba.data, int(rgba.step), y.data, int(y.step), unused.data, int(unused.step), w, h);
  libyuv::ABGRToNV12(blocks.data, int(blocks.step), unused.data, int(unused.step), uv.data, int(uv.step), w, h);
  double worstY = 0, worstUv = 0;
  cv::Mat diff;
  cv::absdiff(cv::Mat(h / 2, w, CV_8UC1, out->data[1], size_t(out->linesize[1])), uv, diff);
  cv::minMaxLoc(diff, nullptr, &worstUv);
  cv::absdiff(cv::Mat(h, w, CV_8UC1, out->data[0], size_t(out->linesize[0])), y, diff);
  cv::minMaxLoc(diff, nullptr, &worstY);
  EXPECT_LE(worstY, 2.0);
  EXPECT_LE(worstUv, 2.0);
  EXPECT_GT(cv::mean(y)[0], 20.0);  // a picture, not the clear colour
}

}  // namespace
}  // namespace orxrender_test
