// The dynamic-stitch sphere and panorama objects on real GL with frames of
// the synthetic camera. In external mode the maps are made here from the
// camera's own projection (synthcam's Project): per map texel both lenses'
// coordinates in the merged frame and a seam weight; the read-back is held
// to a blend computed here with the same maps, and to the camera's
// projection by PSNR. With the object's own stitcher (synchronous template
// type) the panorama, the sphere seen from the centre and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <opencv2/imgproc.hpp>

#include "Algo/DynamicStitcher.h"
#include "RenderObject/Fisheye/DynamicStitchMaps.h"
#include "RenderObject/Fisheye/DynamicStitchDoubleFisheyeRenderObject.h"
#include "RenderObject/Fisheye/DynamicStitchDoubleFisheyeStitchObject.h"
#include "RenderObject/Fisheye/tests/fisheye_test_kit.h"
#include "RenderObject/tests/object_kit.h"
#include "Source/FisheyeResolve.h"
#include "Source/tests/log_lines.h"
#include "Util/TextureUtils.h"
#include "av_toolbox/media_sample.h"
#include "program_blocks.h"
#include "synthcam/synth_camera.h"

namespace orxrender_test {
namespace {

using namespace orxrender;

constexpr double kPi = kObjectPi;

struct Camera {
  std::optional<synthcam::SynthCamera> cam;
  std::shared_ptr<FisheyeModel> model;
};

Camera makeCamera(const std::string& offset = synthcam::kDefaultOffset) {
  Camera c;
  synthcam::Options o;
  o.offset = offset;
  o.frames = 3;
  std::string error;
  c.cam = synthcam::SynthCamera::Create(o, error);
  EXPECT_TRUE(c.cam) << error;
  c.model = ZedeVazurozaRer::Func::ResolveFisheyeModel(offset);
  EXPECT_TRUE(c.model && c.model->GetModelCount() == 2u);
  return c;
}

// A matrix as a map record (16 one float, 17 four floats).
std::shared_ptr<ImageCPUData> recordOf(const cv::Mat& m) {
  const int bytes = int(m.total() * m.elemSize());
  knife::ReadOnlyBufferRef data(m.isContinuous() ? m.ptr() : m.clone().ptr(), bytes);
  return std::make_shared<ImageCPUData>(data, m.cols, m.rows, m.channels() == 4 ? 17 : 16);
}

// The map's value at texel position (x, y): bilinear between texel centres,
// x wrapping (the textures repeat in u), y clamped.
cv::Vec4d mapAt(const cv::Mat& m, double x, double y) {
  const int w = m.cols, h = m.rows;
  const double fx = std::floor(x), fy = std::floor(y);
  const double ax = x - fx, ay = y - fy;
  auto at = [&](int c, int r) {
    c = ((c % w) + w) % w;
    r = std::clamp(r, 0, h - 1);
    cv::Vec4d out(0, 0, 0, 0);
    for (int k = 0; k < m.channels(); k++) out[k] = m.ptr<float>(r)[c * m.channels() + k];
    return out;
  };
  const int x0 = int(fx), y0 = int(fy);
  return (at(x0, y0) * (1 - ax) + at(x0 + 1, y0) * ax) * (1 - ay) +
         (at(x0, y0 + 1) * (1 - ax) + at(x0 + 1, y0 + 1) * ax) * ay;
}

// The map direction of texel (i, j): polar angle pi j / (H - 1), azimuth
// 2 pi i / W; in the render frame that is the half turn about +y of it.
glm::dvec3 mapTexelRenderDirection(int i, int j, int W, int H) {
  const double t = kPi * j / (H - 1), p = 2 * kPi * i / W;
  const glm::dvec3 e(-std::sin(t) * std::sin(p), std::cos(t), std::sin(t) * std::cos(p));
  return {-e.x, e.y, -e.z};
}

struct TestMaps {
  cv::Mat uv;     // CV_32FC4: lens-0 (x, y), lens-1 (x, y) in the merged frame, 0..1
  cv::Mat alpha;  // CV_32FC1
  StitchInfo Info() const { return {recordOf(uv), recordOf(alpha)}; }
};

// From the camera's projection; the weight ramps linearly over the blend
// band around the plane z = 0.
TestMaps makeMaps(const synthcam::SynthCamera& cam, int W, int H, double blendDegrees) {
  TestMaps m;
  m.uv.create(H, W, CV_32FC4);
  m.alpha.create(H, W, CV_32FC1);
  const glm::dmat3 world = RenderToCameraWorld();
  const double fullW = cam.Truth().width, fullH = cam.Truth().height;
  for (int j = 0; j < H; j++) {
    for (int i = 0; i < W; i++) {
      const glm::dvec3 d = mapTexelRenderDirection(i, j, W, H);
      const glm::dvec3 wd = world * d;
      cv::Vec4f lens(0.25f, 0.5f, 0.75f, 0.5f);
      for (int l = 0; l < 2; l++) {
        const auto px = cam.Project(l, {wd.x, wd.y, wd.z}, 0);
        if (px) {
          lens[2 * l] = float((px->x + 0.5) / fullW);
          lens[2 * l + 1] = float((px->y + 0.5) / fullH);
        }
      }
      m.uv.at<cv::Vec4f>(j, i) = lens;
      m.alpha.at<float>(j, i) = float(std::clamp((90 - AngleFromMinusZ(d) + blendDegrees / 2) / blendDegrees, 0.0, 1.0));
    }
  }
  return m;
}

// The stitch object's picture computed here: per output pixel the direction,
// turned by R, its map position, the maps there and both lenses blended.
cv::Mat cpuPanorama(const cv::Mat& frameRgba8, const TestMaps& m, int w, int h, const glm::dmat3& R,
                    const cv::Mat& gains = cv::Mat()) {
  cv::Mat frame;
  frameRgba8.convertTo(frame, CV_32FC4, 1.0 / 255);
  cv::Mat out(h, w, CV_8UC4);
  const int W = m.uv.cols, H = m.uv.rows;
  for (int r = 0; r < h; r++) {
    for (int c = 0; c < w; c++) {
      const glm::dvec3 d = glm::normalize(R * PanoramaDirection((c + 0.5) / w, 1.0 - (r + 0.5) / h));
      const double theta = std::acos(std::clamp(d.y, -1.0, 1.0));
      double phi = std::atan2(-d.x, d.z);
      if (phi <= 0) phi += 2 * kPi;
      const double mx = std::clamp(phi / (2 * kPi), 0.0, 1.0) * W, my = std::clamp(theta / kPi, 0.0, 1.0) * (H - 1);
      const cv::Vec4d lens = mapAt(m.uv, mx, my);
      const double a = mapAt(m.alpha, mx, my)[0];
      cv::Vec4d c0 = SampleAt(frame, lens[0], lens[1]), c1 = SampleAt(frame, lens[2], lens[3]);
      if (!gains.empty()) {
        // The gain map is read at each lens's coordinate (map size as its
        // size), as the program does.
        c0 *= mapAt(gains, lens[0] * gains.cols - 0.5, lens[1] * gains.rows - 0.5)[0];
        c1 *= mapAt(gains, lens[2] * gains.cols - 0.5, lens[3] * gains.rows - 0.5)[0];
      }
      const cv::Vec4d mixed = c1 + (c0 - c1) * a;
      out.at<cv::Vec4b>(r, c) = cv::Vec4b(cv::saturate_cast<uint8_t>(mixed[0] * 255), cv::saturate_cast<uint8_t>(mixed[1] * 255),
                                           cv::saturate_cast<uint8_t>(mixed[2] * 255), 255);
    }
  }
  return out;
}

// The context's pending GL error (GL_NO_ERROR when none).
unsigned glError() {
  QOpenGLContext* c = QOpenGLContext::currentContext();
  EXPECT_NE(c, nullptr);
  return c ? c->functions()->glGetError() : 0u;
}

glm::dmat3 halfTurn() { return glm::dmat3(glm::rotate(glm::dmat4(1.0), kPi, glm::dvec3(0, 1, 0))); }

// A high percentile (default the 99.9th) of the largest RGB difference per
// pixel in the mask.
double highRgbDifference(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask, double fraction = 0.999) {
  std::vector<int> d;
  for (int r = 0; r < a.rows; r++) {
    for (int c = 0; c < a.cols; c++) {
      if (!mask.empty() && !mask.at<uint8_t>(r, c)) continue;
      const cv::Vec4b p = a.at<cv::Vec4b>(r, c), q = b.at<cv::Vec4b>(r, c);
      d.push_back(std::max({std::abs(p[0] - q[0]), std::abs(p[1] - q[1]), std::abs(p[2] - q[2])}));
    }
  }
  if (d.empty()) return 0;
  std::sort(d.begin(), d.end());
  return d[size_t(double(d.size() - 1) * fraction)];
}

class DynamicStitchObjects : public ObjectTest {
 protected:
  FisheyeObjectParams paramsOf(const std::shared_ptr<FisheyeModel>& model, int mapW, int mapH, int layout = 0) {
    RenderModelType type(RenderModelType::PLANE_STITCHING);
    type.SetFisheyeModel(model);
    type.SetImageLayout(ImageLayout(layout));
    type.SetMapWidth(mapW);
    type.SetMapHeight(mapH);
    return FisheyeRenderObject::MakeParams(type, false);
  }
  // An external-mode panorama object as the dewarp handle makes it (plain
  // lens reads: fixed box size -1).
  std::shared_ptr<DynamicStitchDoubleFisheyeStitchObject> external(const FisheyeObjectParams& p) {
    auto o = std::make_shared<DynamicStitchDoubleFisheyeStitchObject>(p, "dewarp", true);
    o->SetFixedFilteringBoxSize(-1.0f);
    return add(o, 0);
  }
  // The external object with the maps, the frame bound.
  std::shared_ptr<DynamicStitchDoubleFisheyeStitchObject> externalShowing(const FisheyeObjectParams& p,
                                                                          const TestMaps& maps, const Frame& f) {
    auto o = external(p);
    o->SetStitchInfo(maps.Info());
    EXPECT_TRUE(o->UpdateMediaTextures(texturesOf({f.frame}, 0.0, false), 0.0));
    return o;
  }
  RenderModelType stitchType(RenderModelType::Type kind, const std::shared_ptr<FisheyeModel>& model, int mapW,
                             int mapH) {
    RenderModelType type(kind);
    type.SetFisheyeModel(model);
    type.SetDynamicVertex(false);
    type.SetDynamicStitchType(3);
    type.SetMapWidth(mapW);
    type.SetMapHeight(mapH);
    return type;
  }
  template <class T>
  std::shared_ptr<T> create(const RenderModelType& type) {
    std::unique_ptr<FisheyeRenderObject> made = FisheyeRenderObject::CreateObject(type, false);
    auto* typed = dynamic_cast<T*>(made.get());
    EXPECT_NE(typed, nullptr);
    if (!typed) return nullptr;
    made.release();
    typed->SetFixedFilteringBoxSize(-1.0f);
    return add(std::shared_ptr<T>(typed), 0);
  }
};

cv::Mat blurredFrame(const synthcam::SynthCamera& cam, int f = 0) {
  cv::Mat bgr = cam.RenderFrame(f);
  cv::GaussianBlur(bgr, bgr, cv::Size(0, 0), 2.0);
  return bgr;
}

// The two-lens rig of 1920 x 960 whose own stitcher the objects run.
const std::string kRigOffset =
    "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_1920_960_528";

// What a pinhole of `fovDegrees` turned by `q` sees of an equirectangular
// panorama: each view pixel's direction in the render frame (read-back row 0
// at the bottom) looked up in the panorama, bilinear, with the given border.
cv::Mat panoramaThroughPinhole(const cv::Mat& panorama, double fovDegrees, int vw, int vh, const glm::quat& q,
                               int border) {
  const int w = panorama.cols, h = panorama.rows;
  const double th = std::tan(fovDegrees * kPi / 360);
  const glm::dmat3 turn(glm::mat3_cast(q));
  cv::Mat mx(vh, vw, CV_32F), my(vh, vw, CV_32F);
  for (int r = 0; r < vh; r++) {
    for (int c = 0; c < vw; c++) {
      const glm::dvec3 d = glm::normalize(
          turn * glm::dvec3((2 * (c + 0.5) / vw - 1) * th * vw / vh, (2 * (r + 0.5) / vh - 1) * th, -1.0));
      const double v = 1.0 - std::acos(std::clamp(d.y, -1.0, 1.0)) / kPi;
      double u = std::atan2(-d.x, d.z) / (2 * kPi);
      if (u < 0) u += 1;
      mx.at<float>(r, c) = float(u * w - 0.5);
      my.at<float>(r, c) = float((1 - v) * h - 0.5);
    }
  }
  cv::Mat seen;
  cv::remap(panorama, seen, mx, my, cv::INTER_LINEAR, border);
  return seen;
}

// External maps in a 2048 x 1024 pass: the blend computed here with the
// same maps, in every format and with one texture per lens; the camera's
// own projection away from the seam and the poles.
TEST_F(DynamicStitchObjects, ExternalMapsGiveTheBlendOfBothLenses) {
  Camera cam = makeCamera();
  ASSERT_TRUE(cam.cam);
  const int w = 2048, h = 1024, W = 400, H = 200;
  const double blend = 6.0;
  const TestMaps maps = makeMaps(*cam.cam, W, H, blend);
  const cv::Mat bgr = blurredFrame(*cam.cam);
  cv::Mat inner(h, w, CV_8U, cv::Scalar(0));
  inner(cv::Rect(0, h / 20, w, h - h / 10)).setTo(255);
  cv::Mat rgbOut;
  for (const char* kind : {"RGB", "NV12", "I420"}) {
    SCOPED_TRACE(kind);
    const Frame f = MakeFrame(bgr, kind);
    auto o = external(paramsOf(cam.model, W, H));
    o->SetStitchInfo(maps.Info());
    ASSERT_TRUE(o->UpdateMediaTextures(texturesOf({f.frame}, 0.0, false), 0.0));
    const cv::Mat out = shown(drawPass(w, h));
    const cv::Mat expected = cpuPanorama(f.expected, maps, w, h, halfTurn());
    // The GL texture interpolates the chroma planes, OpenCV's conversion of
    // the test's picture replicates them: at colour edges (the lens rims)
    // the YUV kinds differ by more, so their bound is on the 99th
    // percentile.
    const bool yuv = std::string(kind) != "RGB";
    EXPECT_LE(highRgbDifference(out, expected, inner, yuv ? 0.99 : 0.999), 3.0);
    const LensExpected e = ExpectedOfLenses(*cam.cam, f.expected, w, h, blend, [&](int r, int c) {
      return PanoramaDirection((c + 0.5) / w, 1.0 - (r + 0.5) / h);
    });
    EXPECT_GE(RgbPsnr(out, e.picture, e.mask), 30.0);
    if (std::string(kind) == "RGB") rgbOut = out;
    EXPECT_EQ(o->GetMaps().FusionMapWidth(), 1u);
    EXPECT_EQ(o->GetMaps().FusionMapHeight(), 1u);
    scene->RemoveChild(o);
  }
  // One texture per lens.
  const int fw = bgr.cols / 2;
  const Frame left = MakeFrame(bgr(cv::Rect(0, 0, fw, bgr.rows)).clone(), "RGB");
  const Frame right = MakeFrame(bgr(cv::Rect(fw, 0, fw, bgr.rows)).clone(), "RGB");
  auto two = external(paramsOf(cam.model, W, H, ImageLayout::RESPECTIVE_2_IMAGES));
  EXPECT_EQ(two->TextureCount(), 2);
  two->SetStitchInfo(maps.Info());
  ASSERT_TRUE(two->UpdateMediaTextures(texturesOf({left.frame, right.frame}, 0.0, false), 0.0));
  const cv::Mat outTwo = shown(drawPass(w, h));
  EXPECT_LE(highRgbDifference(outTwo, rgbOut, inner), 2.0);
  EXPECT_EQ(glError(), 0u);
}

// The pixel at (0.5, 0.5) without rotation looks along +z in the maps, at
// azimuth 0 taken as 2 pi: it reads map column 0. A content rotation gives
// the unrotated picture looked up at the turned directions.
TEST_F(DynamicStitchObjects, MapAddressingAndContentRotation) {
  Camera cam = makeCamera();
  ASSERT_TRUE(cam.cam);
  {
    const int W = 16, H = 8;
    TestMaps m;
    m.uv = cv::Mat(H, W, CV_32FC4, cv::Scalar(0.25, 0.5, 0.75, 0.5));
    m.alpha = cv::Mat(H, W, CV_32FC1, cv::Scalar(0));
    m.alpha.col(0).setTo(1.0);
    cv::Mat bgr(64, 128, CV_8UC3, cv::Scalar(0, 0, 0));
    bgr(cv::Rect(0, 0, 64, 64)).setTo(cv::Scalar(255, 255, 255));
    const Frame f = MakeFrame(bgr, "RGB");
    auto o = external(paramsOf(cam.model, W, H));
    o->SetStitchInfo(m.Info());
    ASSERT_TRUE(o->UpdateMediaTextures(texturesOf({f.frame}, 0.0, false), 0.0));
    const cv::Mat out = shown(drawPass(9, 9));
    EXPECT_GE(out.at<cv::Vec4b>(4, 4)[0], 250);
    EXPECT_LE(out.at<cv::Vec4b>(4, 0)[0], 5);
    scene->RemoveChild(o);
  }
  const int w = 1024, h = 512, W = 400, H = 200;
  const TestMaps maps = makeMaps(*cam.cam, W, H, 6.0);
  const Frame f = MakeFrame(blurredFrame(*cam.cam), "RGB");
  auto o = externalShowing(paramsOf(cam.model, W, H), maps, f);
  const cv::Mat plain = shown(drawPass(w, h));
  const glm::dmat3 C = glm::dmat3(glm::mat3_cast(YawPitch(30, 10)));
  o->SetContentRotation(glm::mat4(glm::mat3(C)));
  const cv::Mat turned = shown(drawPass(w, h));
  const glm::dmat3 rotation(glm::mat3(o->GetFSParams().rotation)), want = halfTurn() * glm::inverse(C);
  for (int k = 0; k < 3; k++) {
    for (int l = 0; l < 3; l++) EXPECT_NEAR(rotation[k][l], want[k][l], 1e-6);
  }
  cv::Mat mx(h, w, CV_32F), my(h, w, CV_32F), mask(h, w, CV_8U, cv::Scalar(0));
  for (int r = 0; r < h; r++) {
    for (int c = 0; c < w; c++) {
      const glm::dvec3 d = glm::inverse(C) * PanoramaDirection((c + 0.5) / w, 1.0 - (r + 0.5) / h);
      const double v = 1.0 - std::acos(std::clamp(d.y, -1.0, 1.0)) / kPi;
      double u = std::atan2(-d.x, d.z) / (2 * kPi);
      if (u < 0) u += 1;
      mx.at<float>(r, c) = float(u * w - 0.5);
      my.at<float>(r, c) = float((1 - v) * h - 0.5);
      const bool edge = u < 4.0 / w || u > 1 - 4.0 / w || std::abs(d.y) > 0.9;
      mask.at<uint8_t>(r, c) = edge ? 0 : 255;
    }
  }
  cv::Mat expected;
  cv::remap(plain, expected, mx, my, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  // cv::remap resamples a resampled picture, so it is held by PSNR; the
  // blend computed here at the turned directions holds it by levels.
  EXPECT_GE(RgbPsnr(turned, expected, mask), 38.0);
  EXPECT_LE(highRgbDifference(turned, cpuPanorama(f.expected, maps, w, h, want), mask), 3.0);
}

// A map that does not fit its texture uploads nothing: an E line, false,
// and the picture of the last good maps.
TEST_F(DynamicStitchObjects, AMapOfAnotherSizeIsRefusedAndTheLastMapsStay) {
  Camera cam = makeCamera();
  ASSERT_TRUE(cam.cam);
  const int w = 512, h = 256, W = 200, H = 100;
  const TestMaps maps = makeMaps(*cam.cam, W, H, 6.0);
  const Frame f = MakeFrame(blurredFrame(*cam.cam), "RGB");
  auto o = externalShowing(paramsOf(cam.model, W, H), maps, f);
  const cv::Mat good = shown(drawPass(w, h));
  const TestMaps bigger = makeMaps(*cam.cam, 2 * W, 2 * H, 20.0);
  struct Case {
    const char* what;
    StitchInfo info;
  };
  const std::vector<Case> cases = {
      {"uv larger", {recordOf(bigger.uv), recordOf(maps.alpha)}},
      {"alpha larger", {recordOf(maps.uv), recordOf(bigger.alpha)}},
      {"uv one channel", {recordOf(maps.alpha), recordOf(maps.alpha)}},
      {"alpha four channels", {recordOf(maps.uv), recordOf(maps.uv)}},
      {"short bytes",
       {std::make_shared<ImageCPUData>(knife::ReadOnlyBufferRef(maps.uv.ptr(), int(maps.uv.total() * 8)), W, H, 17),
        recordOf(maps.alpha)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    o->SetStitchInfo(c.info);
    LogLines log;
    EXPECT_FALSE(o->UpdateMediaTextures(texturesOf({f.frame}, 0.0, false), 0.0));
    const std::vector<std::string> lines = log.Take();
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0].rfind("E the ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("does not fit its texture"), std::string::npos);
    EXPECT_EQ(MaxRgbDifference(shown(drawPass(w, h)), good), 0.0);
  }
}

// The program ends on broken preconditions; a pass format given after the
// resources were made changes nothing.
TEST_F(DynamicStitchObjects, PreconditionsAndThePassFormat) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  Camera cam = makeCamera();
  ASSERT_TRUE(cam.cam);
  FisheyeObjectParams none = paramsOf(cam.model, 20, 10);
  none.fisheyeModel = nullptr;
  EXPECT_DEATH(DynamicStatichDoubleFisheyeRenderObject(none, "sphere"), "nullptr != sphereSetup.fisheyeModel");
  auto o = external(paramsOf(cam.model, 20, 10));
  EXPECT_EQ(o->GetPipelineDepthFormat(), int64_t(Oryol::PixelFormat::D16));
  o->SetPassFormat(28, 1);
  EXPECT_EQ(o->GetPipelineDepthFormat(), int64_t(Oryol::PixelFormat::D16));
  const Frame f = MakeFrame(cv::Mat(64, 128, CV_8UC3, cv::Scalar(9, 9, 9)), "RGB");
  const auto frame = texturesOf({f.frame}, 0.0, false);
  TestMaps m;
  m.uv = cv::Mat(10, 20, CV_32FC4, cv::Scalar(0.25, 0.5, 0.75, 0.5));
  o->SetStitchInfo({recordOf(m.uv), nullptr});
  EXPECT_DEATH(o->UpdateMediaTextures(frame, 0.0), "stitchInfo.alphaMap != nullptr && stitchInfo.uvMap != nullptr");
  // Before the resources: the pipelines take it.
  auto later = std::make_shared<DynamicStitchDoubleFisheyeStitchObject>(paramsOf(cam.model, 20, 10), "dewarp", true);
  later->SetPassFormat(28, 1);
  add(later, 0);
  EXPECT_EQ(later->GetPipelineDepthFormat(), 28);
  EXPECT_EQ(later->GetPipelineSampleCount(), 1);
}

// With the object's own stitcher (synchronous template type): the panorama
// against the camera's projection every frame of a clip; a frame the
// stitcher cannot take keeps the last maps; the sphere seen from the centre
// equals the panorama looked up through the pinhole; colour adjustment
// switched on later is made at the next frame, once.
TEST_F(DynamicStitchObjects, OwnStitcherPanoramaSphereAndRefusals) {
  Camera cam = makeCamera(kRigOffset);
  ASSERT_TRUE(cam.cam);
  const int w = 1024, h = 512, W = 480, H = 240;
  const double blend = 6.0;
  {
    // A clip of the video stitch type, synchronous: every frame above the
    // floor.
    RenderModelType video = stitchType(RenderModelType::PLANE_STITCHING, cam.model, W, H);
    video.SetDynamicStitchType(2);
    video.SetAsync(false);
    auto clip = create<DynamicStitchDoubleFisheyeStitchObject>(video);
    ASSERT_TRUE(clip);
    for (int k = 0; k < 3; k++) {
      SCOPED_TRACE(k);
      const Frame f = MakeFrame(cam.cam->RenderFrame(k), "RGB");
      ASSERT_TRUE(clip->UpdateMediaTextures(texturesOf({f.frame}, k * 33.3, true), k * 33.3));
      const cv::Mat out = shown(drawPass(w, h));
      const LensExpected e = ExpectedOfLenses(*cam.cam, f.expected, w, h, blend, [&](int r, int c) {
        return PanoramaDirection((c + 0.5) / w, 1.0 - (r + 0.5) / h);
      });
      EXPECT_GE(RgbPsnr(out, e.picture, e.mask), 28.0);
    }
    scene->RemoveChild(clip);
  }
  auto plane = create<DynamicStitchDoubleFisheyeStitchObject>(stitchType(RenderModelType::PLANE_STITCHING, cam.model, W, H));
  ASSERT_TRUE(plane);
  ASSERT_NE(plane->GetMaps().GetStitcher(), nullptr);
  EXPECT_EQ(plane->GetMaps().GetStitcher()->GetDynamicStitchType(), 3);
  EXPECT_FALSE(plane->GetMaps().GetStitcher()->GetAsync());
  const Frame first = MakeFrame(cam.cam->RenderFrame(0), "RGB");
  ASSERT_TRUE(plane->UpdateMediaTextures(texturesOf({first.frame}, 0.0, true), 0.0));
  const cv::Mat last = shown(drawPass(w, h));
  // The same picture without its decoded sample: the stitcher has no maps
  // for it; the map textures stay and the picture is the last one.
  EXPECT_FALSE(plane->UpdateMediaTextures(texturesOf({first.frame}, 200.0, false), 200.0));
  EXPECT_EQ(MaxRgbDifference(shown(drawPass(w, h)), last), 0.0);
  // Colour adjustment switched on later: made at the next frame, kept.
  EXPECT_FALSE(plane->GetMaps().IsColorAdjustMapReady());
  plane->SetColorAdjustEnable(true);
  const Frame f0 = MakeFrame(cam.cam->RenderFrame(0), "RGB");
  ASSERT_TRUE(plane->UpdateMediaTextures(texturesOf({f0.frame}, 0.0, true), 0.0));
  EXPECT_TRUE(plane->GetMaps().IsColorAdjustMapReady());
  const cv::Mat panorama = shown(drawPass(w, h));
  EXPECT_EQ(plane->GetFSParams().map[2], 1.0f);
  plane->SetColorAdjustEnable(false);
  plane->SetColorAdjustEnable(true);
  ASSERT_TRUE(plane->UpdateMediaTextures(texturesOf({f0.frame}, 0.0, true), 0.0));
  EXPECT_TRUE(plane->GetMaps().IsColorAdjustMapReady());
  plane->SetColorAdjustEnable(false);
  ASSERT_TRUE(plane->UpdateMediaTextures(texturesOf({f0.frame}, 0.0, true), 0.0));
  const cv::Mat plainPanorama = shown(drawPass(w, h));
  scene->RemoveChild(plane);

  // The sphere of the same frame seen from the centre.
  RenderModelType sphereType = stitchType(RenderModelType::SPHERE_STITCHING, cam.model, W, H);
  sphereType.SetSlice(100);
  sphereType.SetStack(50);
  auto sphere = create<DynamicStatichDoubleFisheyeRenderObject>(sphereType);
  ASSERT_TRUE(sphere);
  EXPECT_EQ(sphere->GetCellCount(), 100 * 49);
  ASSERT_TRUE(sphere->UpdateMediaTextures(texturesOf({f0.frame}, 0.0, true), 0.0));
  const int vw = 640, vh = 480;
  const glm::quat q = YawPitch(40, 15);
  const auto view = Pinhole(70, vw, vh, q);
  const cv::Mat seen = drawPass(vw, vh, Oryol::PassColor(0, 0, 0, 0), view.get());
  const cv::Mat expected = panoramaThroughPinhole(plainPanorama, 70, vw, vh, q, cv::BORDER_REPLICATE);
  EXPECT_GE(RgbPsnr(seen, expected, cv::Mat(vh, vw, CV_8U, cv::Scalar(255))), 30.0);
  (void)panorama;
  (void)last;
  EXPECT_EQ(glError(), 0u);
}

// Until the stitcher's first maps exist the objects draw the plain stitch
// of the frame: a frame the synchronous stitcher refuses, and the first
// frames in asynchronous mode, which never wait for the worker.
TEST_F(DynamicStitchObjects, ThePlainStitchIsDrawnUntilTheFirstMaps) {
  Camera cam = makeCamera(kRigOffset);
  ASSERT_TRUE(cam.cam);
  const int w = 1024, h = 512, W = 480, H = 240;
  const double blend = 6.0;
  const Frame f = MakeFrame(blurredFrame(*cam.cam), "RGB");
  const LensExpected e = ExpectedOfLenses(*cam.cam, f.expected, w, h, blend, [&](int r, int c) {
    return PanoramaDirection((c + 0.5) / w, 1.0 - (r + 0.5) / h);
  });
  cv::Mat inner(h, w, CV_8U, cv::Scalar(0));
  inner(cv::Rect(0, h / 20, w, h - h / 10)).setTo(255);
  RenderModelType type = stitchType(RenderModelType::PLANE_STITCHING, cam.model, W, H);
  type.SetDynamicStitchBlendAngle(float(blend * kPi / 180));
  // The plain maps themselves: the blend computed here with them.
  const StitchInfo plain = PlainStitchMaps(*cam.model, W, H, blend * kPi / 180);
  TestMaps plainMaps;
  plainMaps.uv = cv::Mat(H, W, CV_32FC4, const_cast<uint8_t*>(plain.uvMap->Data().Data())).clone();
  plainMaps.alpha = cv::Mat(H, W, CV_32FC1, const_cast<uint8_t*>(plain.alphaMap->Data().Data())).clone();
  const cv::Mat plainExpected = cpuPanorama(f.expected, plainMaps, w, h, halfTurn());
  {
    // Synchronous: a frame without its decoded sample gives no maps.
    auto o = create<DynamicStitchDoubleFisheyeStitchObject>(type);
    ASSERT_TRUE(o);
    EXPECT_FALSE(o->UpdateMediaTextures(texturesOf({f.frame}, 0.0, false), 0.0));
    EXPECT_FALSE(o->GetMaps().HasStitchedMaps());
    const cv::Mat out = shown(drawPass(w, h));
    EXPECT_LE(highRgbDifference(out, plainExpected, inner), 3.0);
    EXPECT_GE(RgbPsnr(out, e.picture, e.mask), 28.0);
    scene->RemoveChild(o);
  }
  // Asynchronous, the video type: the first two frames of a run go to no
  // computation, the third to the worker without waiting for it; all show
  // the plain stitch. Once the worker's maps are there a later frame takes
  // them.
  type.SetDynamicStitchType(2);
  type.SetAsync(true);
  auto o = create<DynamicStitchDoubleFisheyeStitchObject>(type);
  ASSERT_TRUE(o);
  for (int k = 0; k < 3; k++) {
    SCOPED_TRACE(k);
    EXPECT_FALSE(o->UpdateMediaTextures(texturesOf({f.frame}, k * 33.3, true), k * 33.3));
    EXPECT_FALSE(o->GetMaps().HasStitchedMaps());
    EXPECT_LE(highRgbDifference(shown(drawPass(w, h)), plainExpected, inner), 3.0);
  }
  const std::shared_ptr<DynamicStitcher> stitcher = o->GetMaps().GetStitcher();
  ASSERT_NE(stitcher, nullptr);
  EXPECT_TRUE(stitcher->GetAsync());
  EXPECT_FALSE(stitcher->GetWaitForFirstResult());
  // The colour-adjustment map is made on the worker after the computation
  // in flight: once it is back, that computation has published its maps.
  ASSERT_NE(stitcher->GetColorAdjustMap(W, H), nullptr);
  ASSERT_TRUE(o->UpdateMediaTextures(texturesOf({f.frame}, 99.9, true), 99.9));
  EXPECT_TRUE(o->GetMaps().HasStitchedMaps());
  EXPECT_GE(RgbPsnr(shown(drawPass(w, h)), e.picture, e.mask), 28.0);
  EXPECT_EQ(glError(), 0u);
}

// Destroying an object whose stitcher's worker is computing does not wait
// for the computation: the worker finishes it on a thread of its own.
TEST_F(DynamicStitchObjects, DestroyingDoesNotWaitForAStitchInFlight) {
  Camera cam = makeCamera(kRigOffset);
  ASSERT_TRUE(cam.cam);
  ASSERT_TRUE(DynamicStitcher::WaitForRetiringWorkers(60000));
  RenderModelType type = stitchType(RenderModelType::PLANE_STITCHING, cam.model, 480, 240);
  type.SetDynamicStitchType(2);
  type.SetAsync(true);
  auto o = create<DynamicStitchDoubleFisheyeStitchObject>(type);
  ASSERT_TRUE(o);
  const Frame f = MakeFrame(cam.cam->RenderFrame(0), "RGB");
  // The third frame of the run goes to the worker, whose first computation
  // also sets the blender up.
  for (int k = 0; k < 3; k++) EXPECT_FALSE(o->UpdateMediaTextures(texturesOf({f.frame}, k * 33.3, true), k * 33.3));
  scene->RemoveChild(o);
  objects.erase(std::remove_if(objects.begin(), objects.end(), [&](const auto& held) { return held.get() == o.get(); }),
                objects.end());
  {
    LogLines log;
    o.reset();
    const std::vector<std::string> lines = log.Take();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
      return l.find("dynamic stitcher destructed") != std::string::npos;
    })) << ::testing::PrintToString(lines);
  }
  EXPECT_EQ(DynamicStitcher::RetiringWorkers(), 1);
  EXPECT_TRUE(DynamicStitcher::WaitForRetiringWorkers(60000));
  EXPECT_EQ(DynamicStitcher::RetiringWorkers(), 0);
}

// A colour-adjustment map of one constant gain per lens scales each lens;
// switched on later it is made at the next frame, and off and on again
// reuses it.
TEST_F(DynamicStitchObjects, AConstantGainColourAdjustMapScalesEachLens) {
  Camera cam = makeCamera();
  ASSERT_TRUE(cam.cam);
  const int w = 1024, h = 512, W = 400, H = 200;
  const TestMaps maps = makeMaps(*cam.cam, W, H, 6.0);
  const Frame f = MakeFrame(blurredFrame(*cam.cam), "RGB");
  // Lens 0 (the merged frame's left half) at 0.5, lens 1 at 0.8.
  cv::Mat gains(H, W, CV_32FC1, cv::Scalar(0.8));
  gains(cv::Rect(0, 0, W / 2, H)).setTo(0.5);
  cv::Mat inner(h, w, CV_8U, cv::Scalar(0));
  inner(cv::Rect(0, h / 20, w, h - h / 10)).setTo(255);
  auto o = external(paramsOf(cam.model, W, H));
  o->SetStitchInfo(maps.Info());
  o->SetColorAdjustMap(recordOf(gains));
  const auto frame = [&] { return texturesOf({f.frame}, 0.0, false); };
  ASSERT_TRUE(o->UpdateMediaTextures(frame(), 0.0));
  EXPECT_FALSE(o->GetMaps().IsColorAdjustMapReady());
  const cv::Mat plain = shown(drawPass(w, h));
  EXPECT_LE(highRgbDifference(plain, cpuPanorama(f.expected, maps, w, h, halfTurn()), inner), 3.0);
  const cv::Mat scaled = cpuPanorama(f.expected, maps, w, h, halfTurn(), gains);
  // Switched on: made at the next frame.
  o->SetColorAdjustEnable(true);
  EXPECT_FALSE(o->GetMaps().IsColorAdjustMapReady());
  ASSERT_TRUE(o->UpdateMediaTextures(frame(), 0.0));
  EXPECT_TRUE(o->GetMaps().IsColorAdjustMapReady());
  EXPECT_EQ(o->GetMaps().ColorAdjustUploads(), 1);
  const cv::Mat on = shown(drawPass(w, h));
  EXPECT_LE(highRgbDifference(on, scaled, inner), 3.0);
  EXPECT_GT(highRgbDifference(on, plain, inner, 0.5), 10.0);
  // Off: the map is ignored; on again: the same map, not made again.
  o->SetColorAdjustEnable(false);
  ASSERT_TRUE(o->UpdateMediaTextures(frame(), 0.0));
  EXPECT_EQ(MaxRgbDifference(shown(drawPass(w, h)), plain), 0.0);
  o->SetColorAdjustEnable(true);
  ASSERT_TRUE(o->UpdateMediaTextures(frame(), 0.0));
  EXPECT_EQ(o->GetMaps().ColorAdjustUploads(), 1);
  EXPECT_EQ(MaxRgbDifference(shown(drawPass(w, h)), on), 0.0);
  EXPECT_EQ(glError(), 0u);
}

// The template (type 3, synchronous) sphere seen from the centre agrees with
// the stitch panorama of the same frame looked up through the pinhole,
// within a few levels.
TEST_F(DynamicStitchObjects, TheTemplateSphereFromTheCentreIsThePanoramaThroughThePinhole) {
  Camera cam = makeCamera(kRigOffset);
  ASSERT_TRUE(cam.cam);
  const int w = 2048, h = 1024, W = 480, H = 240;
  const Frame f = MakeFrame(blurredFrame(*cam.cam), "RGB");
  auto plane = create<DynamicStitchDoubleFisheyeStitchObject>(stitchType(RenderModelType::PLANE_STITCHING, cam.model, W, H));
  ASSERT_TRUE(plane);
  ASSERT_TRUE(plane->UpdateMediaTextures(texturesOf({f.frame}, 0.0, true), 0.0));
  EXPECT_EQ(plane->GetMaps().GetStitcher()->GetDynamicStitchType(), 3);
  const cv::Mat panorama = shown(drawPass(w, h));
  scene->RemoveChild(plane);
  RenderModelType sphereType = stitchType(RenderModelType::SPHERE_STITCHING, cam.model, W, H);
  sphereType.SetSlice(200);
  sphereType.SetStack(100);
  auto sphere = create<DynamicStatichDoubleFisheyeRenderObject>(sphereType);
  ASSERT_TRUE(sphere);
  ASSERT_TRUE(sphere->UpdateMediaTextures(texturesOf({f.frame}, 0.0, true), 0.0));
  const int vw = 640, vh = 480;
  for (const auto& [yaw, pitch] : std::vector<std::pair<double, double>>{{40, 15}, {-100, -20}, {170, 5}}) {
    SCOPED_TRACE(::testing::Message() << "yaw " << yaw << " pitch " << pitch);
    const glm::quat q = YawPitch(yaw, pitch);
    const auto view = Pinhole(70, vw, vh, q);
    const cv::Mat seen = drawPass(vw, vh, Oryol::PassColor(0, 0, 0, 0), view.get());
    const cv::Mat expected = panoramaThroughPinhole(panorama, 70, vw, vh, q, cv::BORDER_WRAP);
    const cv::Mat all(vh, vw, CV_8U, cv::Scalar(255));
    const double high = highRgbDifference(seen, expected, all, 0.99);
    std::printf("sphere against panorama: 99th percentile %.0f levels, PSNR %.1f dB\n", high,
                RgbPsnr(seen, expected, all));
    EXPECT_LE(high, 4.0);
  }
  EXPECT_EQ(glError(), 0u);
}

}  // namespace
}  // namespace orxrender_test

