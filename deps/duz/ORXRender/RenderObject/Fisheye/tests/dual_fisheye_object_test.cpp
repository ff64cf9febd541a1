// The two-lens dynamic-vertex sphere and stitch objects on real GL, with
// frames of the synthetic camera. The expected pictures are cv::remap of the
// frame over maps from the camera's own projection (synthcam's Project, which
// shares no code with the objects): an output direction d of the render
// frame looks along W d in the camera's world, W = Rz(180) R(90, x) R(90, y).
// Orientations are checked against a sequence stabiliser over a gyro path in
// memory, queried one time at a time; culling against the frustum planes
// taken here in double precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <opencv2/imgproc.hpp>

#include "Gfx/Gfx.h"
#include "RenderObject/Fisheye/DynamicVertexDoubleFisheyeRenderObject.h"
#include "RenderObject/Fisheye/DynamicVertexDoubleFisheyeStitchObject.h"
#include "RenderObject/Fisheye/tests/fisheye_test_kit.h"
#include "RenderObject/Fisheye/tests/turning_clip.h"
#include "RenderObject/tests/object_kit.h"
#include "Source/ExtraInfoAsset.h"
#include "Source/FisheyeResolve.h"
#include "Source/tests/trailer_fixtures.h"
#include "Source/tests/log_lines.h"
#include "Stabilization/SequenceStabilizer.h"
#include "Stabilization/tests/stabilizer_fixtures.h"
#include "synthcam/synth_camera.h"

namespace orxrender_test {
namespace {

using namespace orxrender;

constexpr double kPi = kObjectPi;
constexpr double kDeg = kPi / 180.0;

double sCurve(double x) { return x <= 0.5 ? 0.5 * std::pow(2 * x, 5.2) : 1 - 0.5 * std::pow(2 * (1 - x), 5.2); }

struct Camera {
  std::optional<synthcam::SynthCamera> cam;
  std::shared_ptr<FisheyeModel> model;
};

Camera makeCamera(const std::string& offset) {
  Camera c;
  synthcam::Options o;
  o.offset = offset;
  std::string error;
  c.cam = synthcam::SynthCamera::Create(o, error);
  EXPECT_TRUE(c.cam) << error;
  c.model = ZedeVazurozaRer::Func::ResolveFisheyeModel(offset);
  EXPECT_TRUE(c.model && c.model->GetModelCount() == 2u);
  return c;
}

class DualFisheyeObjects : public ObjectTest {
 protected:
  RenderModelType typeOf(RenderModelType::Type kind, const std::shared_ptr<FisheyeModel>& model, int slice, int stack,
                         int layout = 0) {
    RenderModelType type(kind);
    type.SetFisheyeModel(model);
    type.SetSlice(slice);
    type.SetStack(uint8_t(stack));
    type.SetImageLayout(ImageLayout(layout));
    type.SetDynamicVertex(true);
    return type;
  }
  template <class T>
  std::shared_ptr<T> create(const RenderModelType& type, int32_t initResult, bool stabilization = false) {
    std::unique_ptr<FisheyeRenderObject> made = FisheyeRenderObject::CreateObject(type, stabilization);
    auto* typed = dynamic_cast<T*>(made.get());
    EXPECT_NE(typed, nullptr);
    made.release();
    return add(std::shared_ptr<T>(typed), initResult);
  }
  // Binds the frames (one texture each) at the frame time.
  void bind(TextureRenderObject& o, const std::vector<std::shared_ptr<AVFrame>>& frames, double time, bool nearest = false) {
    std::vector<std::shared_ptr<MediaTexture>> textures;
    for (const auto& f : frames) {
      textures.push_back(upload(f, nearest));
      held.push_back(textures.back());
    }
    ASSERT_TRUE(o.UpdateMediaTextures(frameOf(textures), time));
  }
};

// The stitched panorama of a frame against the camera's projection, outside
// a band of +-(blend angle) around the seam, in every format; the two halves
// as two textures equal the merged frame.
TEST_F(DualFisheyeObjects, StitchEqualsTheLensProjection) {
  const int w = 2048, h = 1024;
  const struct {
    std::string offset;
    std::vector<const char*> kinds;
  } cases[] = {{synthcam::kDefaultOffset, {"RGB", "NV12", "I420"}}, {synthcam::kDefaultOffset5760, {"RGB"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    Camera cam = makeCamera(c.offset);
    ASSERT_TRUE(cam.cam);
    const double blend = cam.model->fisheyeParameter;
    ASSERT_GT(blend, 0.0);
    const cv::Mat bgr = cam.cam->RenderFrame(0);
    for (const char* kind : c.kinds) {
      SCOPED_TRACE(kind);
      const Frame f = MakeFrame(bgr, kind);
      auto stitch = create<DynamicVertexDoubleFisheyeStitchObject>(
          typeOf(RenderModelType::PLANE_STITCHING, cam.model, 100, 50), 1);
      bind(*stitch, {f.frame}, 0.0);
      const cv::Mat out = shown(drawPass(w, h));
      const LensExpected e = ExpectedOfLenses(*cam.cam, f.expected, w, h, blend, [&](int r, int col) {
        return PanoramaDirection((col + 0.5) / w, 1.0 - (r + 0.5) / h);
      });
      EXPECT_GT(cv::countNonZero(e.mask), w * h / 2);
      EXPECT_GE(RgbPsnr(out, e.picture, e.mask), 30.0);
      scene->RemoveChild(stitch);
      if (std::string(kind) != "RGB") continue;
      // The halves as two textures.
      const int fw = bgr.cols / 2;
      const Frame left = MakeFrame(bgr(cv::Rect(0, 0, fw, bgr.rows)).clone(), kind);
      const Frame right = MakeFrame(bgr(cv::Rect(fw, 0, fw, bgr.rows)).clone(), kind);
      auto two = create<DynamicVertexDoubleFisheyeStitchObject>(
          typeOf(RenderModelType::PLANE_STITCHING, cam.model, 100, 50, ImageLayout::RESPECTIVE_2_IMAGES), 1);
      EXPECT_EQ(two->TextureCount(), 2);
      bind(*two, {left.frame, right.frame}, 0.0);
      const cv::Mat outTwo = shown(drawPass(w, h));
      cv::Mat inner(h, w, CV_8U, cv::Scalar(0));
      // The lens rims are left out: there a merged sample may reach across
      // into the other lens, a split one clamps to its own texture.
      inner(cv::Rect(0, h / 20, w, h - h / 10)).setTo(255);
      EXPECT_LE(MaxRgbDifference(outTwo, out, inner), 1.0);
      scene->RemoveChild(two);
    }
  }
}

// Lens 0 flat A, lens 1 flat B: across the seam (above the horizon, where
// the band is not narrowed) the colour is B + (A - B) S(w(d)).
TEST_F(DualFisheyeObjects, SeamBlendFollowsTheWeightAndTheSCurve) {
  Camera cam = makeCamera(synthcam::kDefaultOffset);
  ASSERT_TRUE(cam.cam);
  const double blend = cam.model->fisheyeParameter;
  const int w = 1024, h = 512;
  cv::Mat bgr(1920, 3840, CV_8UC3);
  const cv::Vec3b a(200, 40, 120), b(30, 210, 60);
  bgr(cv::Rect(0, 0, 1920, 1920)).setTo(cv::Scalar(a[0], a[1], a[2]));
  bgr(cv::Rect(1920, 0, 1920, 1920)).setTo(cv::Scalar(b[0], b[1], b[2]));
  const Frame f = MakeFrame(bgr, "RGB");
  auto stitch =
      create<DynamicVertexDoubleFisheyeStitchObject>(typeOf(RenderModelType::PLANE_STITCHING, cam.model, 100, 50), 1);
  bind(*stitch, {f.frame}, 0.0);
  const cv::Mat out = shown(drawPass(w, h));
  const cv::Vec4b ea = f.expected.at<cv::Vec4b>(960, 960), eb = f.expected.at<cv::Vec4b>(960, 2880);
  double worst = 0;
  int checked = 0;
  for (int r = h / 8; r < h / 2 - 4; r += 3) {
    for (int c = 0; c < w; c++) {
      const glm::dvec3 d = PanoramaDirection((c + 0.5) / w, 1.0 - (r + 0.5) / h);
      const double x = std::clamp((90.0 - AngleFromMinusZ(d) + blend / 2) / blend, 0.0, 1.0);
      if (x <= 0.02 || x >= 0.98) continue;
      const double s = sCurve(x);
      const cv::Vec4b got = out.at<cv::Vec4b>(r, c);
      for (int k = 0; k < 3; k++) worst = std::max(worst, std::abs(got[k] - (eb[k] + (ea[k] - eb[k]) * s)));
      checked++;
    }
  }
  EXPECT_GT(checked, 1000);
  EXPECT_LE(worst, 4.0);
  EXPECT_FLOAT_EQ(SeamWeight(glm::vec3(1, 0, 0), float(blend)), 0.5f);
  EXPECT_FLOAT_EQ(SeamWeight(glm::vec3(0, 0, -1), float(blend)), 1.0f);
  EXPECT_FLOAT_EQ(SeamWeight(glm::vec3(0, 0, 1), float(blend)), 0.0f);
}

// A perspective view from the centre equals the pinhole-and-lens maps; with
// culling on the drawn indices are the triangles with a corner inside the
// frustum (margin 0.05), with culling off all of them; a repeated draw
// uploads nothing; a camera looking at nothing draws nothing.
TEST_F(DualFisheyeObjects, SphereFromTheCentreIsAPinholeViewAndCulls) {
  Camera cam = makeCamera(synthcam::kDefaultOffset);
  ASSERT_TRUE(cam.cam);
  const double blend = cam.model->fisheyeParameter;
  const int w = 640, h = 480, S = 200, R = 100;
  const Frame f = MakeFrame(cam.cam->RenderFrame(0), "RGB");
  const struct {
    float yawDeg, pitchDeg, fovDeg;
  } poses[] = {{0, 0, 70}, {150, 20, 80}, {-100, -35, 60}, {60, 70, 90}};
  for (bool culling : {true, false}) {
    SCOPED_TRACE(culling);
    RenderModelType type = typeOf(RenderModelType::SPHERE_STITCHING, cam.model, S, R);
    type.SetFrustomCullingEnable(culling);
    auto sphere = create<DynamicVertexDoubleFisheyeRenderObject>(type, 0);
    EXPECT_EQ(sphere->IsFrustumCullingEnabled(), culling);
    EXPECT_EQ(sphere->TextureCount(), 1);
    bind(*sphere, {f.frame}, 0.0);
    for (const auto& pose : poses) {
      SCOPED_TRACE(pose.yawDeg);
      const glm::quat q = YawPitch(pose.yawDeg, pose.pitchDeg);
      auto view = Pinhole(pose.fovDeg, w, h, q);
      const cv::Mat out = drawPass(w, h, Oryol::PassColor(0, 0, 0, 0), view.get());
      const double th = std::tan(pose.fovDeg * kDeg / 2);
      const glm::dmat3 turn(glm::mat3_cast(q));
      const LensExpected e = ExpectedOfLenses(*cam.cam, f.expected, w, h, blend, [&](int r, int c) {
        return turn * glm::dvec3((2 * (c + 0.5) / w - 1) * th * w / h, (2 * (r + 0.5) / h - 1) * th, -1.0);
      }, 80.0);
      EXPECT_GT(cv::countNonZero(e.mask), w * h / 4);
      EXPECT_GE(RgbPsnr(out, e.picture, e.mask), 30.0);
      // The triangles the test counts.
      const std::vector<glm::dvec4> planes =
          FrustumPlanes(glm::dmat4(view->GetProjectionMatrix()) * glm::dmat4(view->GetViewMatrix()));
      const std::vector<glm::vec3>& pos = sphere->GetPositions();
      auto inside = [&](uint16_t i) {
        for (const glm::dvec4& p : planes) {
          if (glm::dot(glm::dvec3(p), glm::dvec3(pos[i])) + p.w < -0.05) return false;
        }
        return true;
      };
      int expectedTriangles = 0;
      const int stride = S + 1;
      for (int i = 0; i < R; i++) {
        for (int j = 0; j < S; j++) {
          const int n = (j + 1 == S) ? 0 : j + 1;
          const uint16_t a = uint16_t(i * stride + j), b = uint16_t(i * stride + n), c = uint16_t((i + 1) * stride + j),
                         d = uint16_t((i + 1) * stride + n);
          if (!culling || inside(a) || inside(b) || inside(c)) expectedTriangles++;
          if (!culling || inside(b) || inside(d) || inside(c)) expectedTriangles++;
        }
      }
      EXPECT_EQ(sphere->GetVisibleIndexCount(), 3 * expectedTriangles);
      if (!culling) { EXPECT_EQ(sphere->GetVisibleIndexCount(), S * R * 6); }
      // Nothing changed: nothing uploaded.
      const Oryol::GfxFrameStats before = gfx->FrameStats();
      drawPass(w, h, Oryol::PassColor(0, 0, 0, 0), view.get());
      EXPECT_EQ(gfx->FrameStats().NumUpdateVertices, before.NumUpdateVertices);
      EXPECT_EQ(gfx->FrameStats().NumUpdateIndices, before.NumUpdateIndices);
      EXPECT_EQ(gfx->FrameStats().NumDraw, before.NumDraw + 1);
      gfx->CommitFrame(false);
    }
    // The column j = S is never drawn.
    for (uint16_t i : sphere->GetVisibleIndices()) EXPECT_NE(i % (S + 1), S);
    scene->RemoveChild(sphere);
  }
}

// The mended cases: a sphere or grid of more than 65536 vertices is refused
// (an error line, -1, nothing drawn); a view that sees none of the sphere
// skips the draw call.
TEST_F(DualFisheyeObjects, OversizedMeshesAndEmptyViewsDrawNothing) {
  Camera cam = makeCamera(synthcam::kDefaultOffset);
  ASSERT_TRUE(cam.cam);
  const Frame f = MakeFrame(cam.cam->RenderFrame(0), "RGB");
  const int w = 256, h = 128;
  for (auto kind : {RenderModelType::SPHERE_STITCHING, RenderModelType::PLANE_STITCHING}) {
    SCOPED_TRACE(int(kind));
    LogLines log;
    auto made = FisheyeRenderObject::CreateObject(typeOf(kind, cam.model, 400, 200), false);
    std::shared_ptr<FisheyeRenderObject> object(made.release());
    auto added = add(object, -1);
    const std::vector<std::string> errors = Only(log.Take(), 'E');
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const std::string& l) {
      return l.find("80601 vertices, more than 16-bit indices address; nothing is drawn") != std::string::npos;
    })) << ::testing::PrintToString(errors);
    bind(*object, {f.frame}, 0.0);
    auto view = Pinhole(80, w, h, glm::quat(1, 0, 0, 0));
    const int draws = gfx->FrameStats().NumDraw;
    const cv::Mat out = drawPass(w, h, Oryol::PassColor(0, 0, 0, 0), view.get());
    EXPECT_EQ(gfx->FrameStats().NumDraw, draws);
    EXPECT_EQ(cv::countNonZero(out.reshape(1)), 0);
    scene->RemoveChild(object);
  }
  // Near and far planes beyond the unit sphere: no corner is inside.
  auto sphere = create<DynamicVertexDoubleFisheyeRenderObject>(
      typeOf(RenderModelType::SPHERE_STITCHING, cam.model, 100, 50), 0);
  bind(*sphere, {f.frame}, 0.0);
  auto far = std::make_shared<Oryol::PerspectiveCamera>(1.0f, 2.0f, 3.0f, 5.0f, "far", glm::vec3(0, 1, 0));
  const int draws = gfx->FrameStats().NumDraw;
  drawPass(w, h, Oryol::PassColor(0, 0, 0, 0), far.get());
  EXPECT_EQ(sphere->GetVisibleIndexCount(), 0);
  EXPECT_EQ(gfx->FrameStats().NumDraw, draws);
}

// A loaded sequence stabiliser (stab type 0) over 5 s of gyro records
// turning at 2 rad/s about z with a wobble about x; null when it does not
// load.
std::shared_ptr<SequenceStabilizer> turningStabilizer() {
  auto s = std::make_shared<SequenceStabilizer>(Gyro(TurningRecords(1000, 1000, 2.0)), kStill, 10, 0);
  return s->LoadData() ? s : nullptr;
}

// An object whose stabiliser answers one orientation too few (or too many).
template <class Base>
class Miscounting : public Base {
 public:
  Miscounting(const FisheyeObjectParams& p, int extra) : Base(p, "miscounting"), extra_(extra) {}

 protected:
  std::vector<glm::quat> QueryOrientations(SequenceStabilizer& s, const std::vector<double>& t) override {
    std::vector<glm::quat> q = Base::QueryOrientations(s, t);
    if (extra_ < 0) {
      q.pop_back();
    } else {
      q.push_back(glm::quat(1, 0, 0, 0));
    }
    return q;
  }

 private:
  int extra_;
};

// A stabiliser answering the wrong number of orientations: the error line
// once per update, and the previous geometry drawn.
TEST_F(DualFisheyeObjects, AMiscountingStabiliserKeepsThePreviousGeometry) {
  Camera cam = makeCamera(synthcam::kDefaultOffset);
  ASSERT_TRUE(cam.cam);
  const Frame f = MakeFrame(cam.cam->RenderFrame(0), "RGB");
  auto stabilizer = turningStabilizer();
  ASSERT_NE(stabilizer, nullptr);
  const int S = 60, R = 30;
  const struct {
    RenderModelType::Type kind;
    int extra;
    const char* prefix;
  } cases[] = {{RenderModelType::SPHERE_STITCHING, -1, "E expect quat list size: "},
               {RenderModelType::PLANE_STITCHING, -1, "E failed get quat list from stabilizer, expect: "},
               {RenderModelType::PLANE_STITCHING, 1, "E failed get quat list from stabilizer, expect: "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix + std::to_string(c.extra));
    const FisheyeObjectParams params = FisheyeRenderObject::MakeParams(typeOf(c.kind, cam.model, S, R), true);
    std::shared_ptr<FisheyeRenderObject> object;
    if (c.kind == RenderModelType::SPHERE_STITCHING) {
      object = add(std::shared_ptr<FisheyeRenderObject>(
                       std::make_shared<Miscounting<DynamicVertexDoubleFisheyeRenderObject>>(params, c.extra)),
                   0);
    } else {
      object = add(std::shared_ptr<FisheyeRenderObject>(
                       std::make_shared<Miscounting<DynamicVertexDoubleFisheyeStitchObject>>(params, c.extra)),
                   1);
    }
    object->SetStabilizer(stabilizer);
    object->SetStabilizerEnabled(true);
    auto view = Pinhole(90, 320, 240, glm::quat(1, 0, 0, 0));
    LogLines log;
    cv::Mat out;
    for (double t : {500.0, 533.0}) {
      bind(*object, {f.frame}, t);
      // The sphere through the perspective view, the grid through the
      // kit's orthographic camera.
      out = drawPass(320, 240, Oryol::PassColor(0, 0, 0, 0),
                     c.kind == RenderModelType::SPHERE_STITCHING ? view.get() : nullptr);
    }
    const std::vector<std::string> lines = Only(log.Take(), 'E');
    const long count = std::count_if(lines.begin(), lines.end(),
                                     [&](const std::string& l) { return l.rfind(c.prefix, 0) == 0; });
    EXPECT_EQ(count, 2) << ::testing::PrintToString(lines);
    if (!lines.empty()) {
      // "... N, got: M" with M = N - 1 or N + 1.
      const std::string& l = lines.front();
      const size_t n = std::stoul(l.substr(std::string(c.prefix).size()));
      EXPECT_EQ(l, c.prefix + std::to_string(n) + ", got: " + std::to_string(n + c.extra));
    }
    EXPECT_GT(cv::countNonZero(out.reshape(1)), 0) << "the previous geometry is drawn";
    if (auto* sphere = dynamic_cast<DynamicVertexDoubleFisheyeRenderObject*>(object.get())) {
      EXPECT_EQ(sphere->GetVisibleIndexCount(), S * R * 6);
      for (const glm::mat3& m : sphere->GetOrientations()) ASSERT_EQ(m, glm::mat3(1.0f));
    } else {
      for (const glm::mat3& m : static_cast<DynamicVertexDoubleFisheyeStitchObject*>(object.get())->GetOrientations())
        ASSERT_EQ(m, glm::mat3(1.0f));
    }
    scene->RemoveChild(object);
  }
}

// Orientations against the stabiliser queried one time at a time: each
// visible sphere vertex holds D Q(t) at its own time, seam-band vertices the
// slerp at (z + 0.05) 10; each stitch vertex its later time's D Q(t).
TEST_F(DualFisheyeObjects, VertexOrientationsFollowTheStabiliserAtTheirOwnTimes) {
  Camera cam = makeCamera(synthcam::kDefaultOffset);
  ASSERT_TRUE(cam.cam);
  const Frame f = MakeFrame(cam.cam->RenderFrame(0), "RGB");
  auto stabilizer = turningStabilizer();
  ASSERT_NE(stabilizer, nullptr);
  stabilizer->SetSweepTimeMs(20.0f);
  const double frameTime = 1500.0;
  const double t0 = stabilizer->GetGyroTimestamp(frameTime), t1 = stabilizer->GetSecondaryGyroTimestamp(frameTime);
  const glm::quat d = stabilizer->GetDirectionalQuaternion(t0);
  auto q = [&](double t) { return stabilizer->GetMultipleStabilizerQuaternions({t}).at(0); };
  auto close = [](const glm::mat3& a, const glm::mat3& b) {
    double m = 0;
    for (int c = 0; c < 3; c++)
      for (int r = 0; r < 3; r++) m = std::max(m, double(std::abs(a[c][r] - b[c][r])));
    return m;
  };
  // Row times really differ across a lens.
  ASSERT_GT(AngleBetween(q(t0 - 10), q(t0 + 10)), 0.01);

  auto sphere = create<DynamicVertexDoubleFisheyeRenderObject>(
      typeOf(RenderModelType::SPHERE_STITCHING, cam.model, 100, 50), 0, true);
  sphere->SetStabilizer(stabilizer);
  sphere->SetStabilizerEnabled(true);
  bind(*sphere, {f.frame}, frameTime);
  auto view = Pinhole(100, 320, 240, glm::angleAxis(float(80 * kDeg), glm::vec3(0, 1, 0)));
  drawPass(320, 240, Oryol::PassColor(0, 0, 0, 0), view.get());
  std::vector<bool> visible(sphere->GetPositions().size(), false);
  for (uint16_t i : sphere->GetVisibleIndices()) visible[i] = true;
  double worst = 0, worstBand = 0;
  int band = 0, timed = 0;
  for (size_t i = 0; i < visible.size(); i++) {
    if (!visible[i]) continue;
    timed++;
    const float z = sphere->GetPositions()[i].z;
    const double e0 = t0 - 10 + 20.0 * sphere->GetLensCoordinates(0)[i].y;
    const double e1 = t1 - 10 + 20.0 * sphere->GetLensCoordinates(1)[i].y;
    glm::quat expected;
    if (z > 0.05f) {
      expected = q(e1);
    } else if (z < -0.05f) {
      expected = q(e0);
    } else {
      expected = glm::slerp(q(e0), q(e1), (z + 0.05f) * 10.0f);
      band++;
    }
    const double diff = close(sphere->GetOrientations()[i], glm::mat3_cast(d * expected));
    (z >= -0.05f && z <= 0.05f ? worstBand : worst) = std::max(z >= -0.05f && z <= 0.05f ? worstBand : worst, diff);
  }
  EXPECT_GT(timed, 500);
  EXPECT_GT(band, 10);
  EXPECT_LT(worst, 1e-5);
  EXPECT_LT(worstBand, 1e-5);
  // Vertices outside the view keep the identity.
  for (size_t i = 0; i < visible.size(); i++) {
    if (!visible[i]) { EXPECT_EQ(sphere->GetOrientations()[i], glm::mat3(1.0f)) << i; }
  }
  scene->RemoveChild(sphere);

  auto stitch = create<DynamicVertexDoubleFisheyeStitchObject>(
      typeOf(RenderModelType::PLANE_STITCHING, cam.model, 100, 50), 1, true);
  stitch->SetStabilizer(stabilizer);
  stitch->SetStabilizerEnabled(true);
  bind(*stitch, {f.frame}, frameTime);
  drawPass(512, 256);
  const glm::quat g = glm::inverse(stabilizer->GetStabilizedQuaternion(t0));
  const float blend = float(cam.model->fisheyeParameter);
  int seam = 0;
  worst = 0;
  for (size_t i = 0; i < stitch->GetDirections().size(); i++) {
    const glm::vec3 e = g * stitch->GetDirections()[i];
    const float wgt = SeamWeight(e, blend);
    float u = 0, v0 = 0, v1 = 0;
    double t = -1e300;
    if (wgt != 0.0f) {
      cam.model->Project(0, stitch->GetLensRotation(0) * e, &u, &v0);
      t = std::max(t, t0 - 10 + 20.0 * v0);
    }
    if (wgt != 1.0f) {
      cam.model->Project(1, stitch->GetLensRotation(1) * e, &u, &v1);
      t = std::max(t, t1 - 10 + 20.0 * v1);
    }
    if (wgt != 0.0f && wgt != 1.0f) seam++;
    worst = std::max(worst, close(stitch->GetOrientations()[i], glm::mat3_cast(d * q(t))));
  }
  EXPECT_GT(seam, 50);
  EXPECT_LT(worst, 1e-5);
  EXPECT_EQ(stitch->GetVSParams().frameRotation, glm::mat4(1.0f));
}

// The whole-frame path (dynamic-vertex flag off) and the per-vertex path
// look an output direction d up in the same sense: a stabilised orientation F
// draws camera direction p at F p on the sphere, so the panorama shows the
// camera's direction F^-1 C^-1 d at d (C the content rotation), which the
// test projects with synthcam. Without a sweep both paths give that picture.
TEST_F(DualFisheyeObjects, WholeFrameAndPerVertexPathsLookUpTheSameDirection) {
  Camera cam = makeCamera(synthcam::kDefaultOffset);
  ASSERT_TRUE(cam.cam);
  const double blend = cam.model->fisheyeParameter;
  const Frame f = MakeFrame(cam.cam->RenderFrame(0), "RGB");
  auto stabilizer = turningStabilizer();
  ASSERT_NE(stabilizer, nullptr);
  ASSERT_EQ(stabilizer->GetSweepTimeMs(), 0.0f);
  const double frameTime = 1500.0;
  const glm::quat stabilised = stabilizer->GetStabilizedQuaternion(stabilizer->GetGyroTimestamp(frameTime));
  ASSERT_GT(AngleBetween(stabilised, glm::quat(1, 0, 0, 0)), 0.5) << "the stabiliser must turn the view";
  const glm::mat4 content = glm::rotate(glm::mat4(1.0f), 0.4f, glm::normalize(glm::vec3(0.3f, 1.0f, 0.2f)));
  const glm::dmat3 lookup =
      glm::inverse(glm::dmat3(glm::mat3_cast(stabilised))) * glm::inverse(glm::dmat3(glm::mat3(content)));
  const int w = 1024, h = 512;
  const LensExpected e = ExpectedOfLenses(*cam.cam, f.expected, w, h, blend, [&](int r, int c) {
    return lookup * PanoramaDirection((c + 0.5) / w, 1.0 - (r + 0.5) / h);
  });
  ASSERT_GT(cv::countNonZero(e.mask), w * h / 3);
  cv::Mat pictures[2];
  for (bool perVertex : {true, false}) {
    SCOPED_TRACE(perVertex ? "per vertex" : "whole frame");
    RenderModelType type = typeOf(RenderModelType::PLANE_STITCHING, cam.model, 100, 50);
    type.SetDynamicVertex(perVertex);
    auto stitch = create<DynamicVertexDoubleFisheyeStitchObject>(type, 1, true);
    stitch->SetStabilizer(stabilizer);
    stitch->SetStabilizerEnabled(true);
    stitch->SetContentRotation(content);
    bind(*stitch, {f.frame}, frameTime);
    pictures[perVertex] = shown(drawPass(w, h));
    EXPECT_GE(RgbPsnr(pictures[perVertex], e.picture, e.mask), 30.0);
    if (perVertex) {
      EXPECT_EQ(stitch->GetVSParams().frameRotation, glm::mat4(1.0f));
    } else {
      for (const glm::mat3& m : stitch->GetOrientations()) ASSERT_EQ(m, glm::mat3(1.0f));
    }
    scene->RemoveChild(stitch);
  }
  EXPECT_GE(RgbPsnr(pictures[0], pictures[1], e.mask), 40.0);
}

glm::dmat3 toGlm(const cv::Matx33d& m) {
  glm::dmat3 g;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) g[c][r] = m(r, c);
  return g;
}

// The angle of a rotation matrix (radians), from its skew part and trace so
// that small angles keep their precision.
double angleOf(const glm::dmat3& m) {
  const glm::dvec3 v(m[1][2] - m[2][1], m[2][0] - m[0][2], m[0][1] - m[1][0]);
  return std::atan2(glm::length(v) / 2, (m[0][0] + m[1][1] + m[2][2] - 1) / 2);
}

// The sense of a stabilised look-up, from the camera's own geometry: frame f
// sees world direction w at render-frame camera direction p = W^-1 Q(f) w
// (Q(f) synthcam's world-to-rig turn, W the render frame's look into the
// world), so a panorama that shows camera direction L_f d at output
// direction d shows world Q(f)^T W L_f d there, and stands still when
// Q(f)^T W L_f is the same in every frame. The sphere objects draw camera
// direction p at M p (M the stabilised orientation, per vertex or for the
// whole frame), so the stitch must look d up as L = M^-1: that product stands
// still from the first frame on, while L = M turns with the path.
TEST(DualFisheyeLookup, TheInverseStabilisedOrientationHoldsTheWorldStill) {
  const synthcam::Options o = TurningClip(0.0);
  std::string error;
  auto cam = synthcam::SynthCamera::Create(o, error);
  ASSERT_TRUE(cam) << error;
  auto stabilizer = ClipStabilizer(o, "dualfisheye_lookup");
  ASSERT_NE(stabilizer, nullptr);
  const glm::dmat3 world = RenderToCameraWorld();
  auto shown = [&](int f, bool inverse) {
    const double t = stabilizer->GetGyroTimestamp(f * 1000.0 / 30.0);
    const glm::dmat3 m(glm::mat3_cast(stabilizer->GetStabilizedQuaternion(t)));
    return glm::transpose(toGlm(cam->RigRotation(f, 0.0))) * world * (inverse ? glm::transpose(m) : m);
  };
  const glm::dmat3 still0 = shown(0, true), turning0 = shown(0, false);
  double worst = 0;
  for (int f = 1; f < 30; f++) {
    const double still = angleOf(glm::transpose(still0) * shown(f, true)) / kDeg;
    const double turning = angleOf(glm::transpose(turning0) * shown(f, false)) / kDeg;
    worst = std::max(worst, still);
    EXPECT_LT(still, 1e-3) << "frame " << f;
    // The path turns 2 degrees a frame; the wrong sense shows it twice over.
    EXPECT_NEAR(turning, 4.0 * f, 0.005 * 4.0 * f) << "frame " << f;
  }
  std::cout << "largest turn of the world behind the inverse look-up: " << worst << " degrees\n";
}

// Known truth: synthetic clips turning at a constant rate about a tilted
// axis, their stabiliser made from the camera file (stab type 0). Every stabilised panorama matches the first
// frame's by phase correlation to below 0.5 px, the unstabilised ones move
// with the path; under a 20 ms rolling-shutter readout the per-vertex path
// keeps that bound and the whole-frame path does not (its residual is
// printed).
TEST_F(DualFisheyeObjects, StabilisedPanoramasOfATurningClipStandStill) {
  const int w = 2048, h = 1024;
  for (double readout : {0.0, 20.0}) {
    SCOPED_TRACE(readout);
    const synthcam::Options o = TurningClip(readout);
    const int frames = o.frames;
    std::string error;
    auto cam = synthcam::SynthCamera::Create(o, error);
    ASSERT_TRUE(cam) << error;
    std::shared_ptr<SequenceStabilizer> stabilizer = ClipStabilizer(o, "dualfisheye_truth");
    ASSERT_NE(stabilizer, nullptr);

    const auto model = ZedeVazurozaRer::Func::ResolveFisheyeModel(cam->Truth().offset);
    ASSERT_TRUE(model);
    const struct {
      const char* what;
      bool stabilised, perVertex;
    } paths[] = {{"per vertex", true, true}, {"whole frame", true, false}, {"unstabilised", false, false}};
    std::vector<std::shared_ptr<DynamicVertexDoubleFisheyeStitchObject>> stitches;
    for (const auto& path : paths) {
      RenderModelType type = typeOf(RenderModelType::PLANE_STITCHING, model, 100, 50);
      type.SetDynamicVertex(path.perVertex);
      stitches.push_back(create<DynamicVertexDoubleFisheyeStitchObject>(type, 1, true));
      stitches.back()->SetStabilizer(stabilizer);
      stitches.back()->SetStabilizerEnabled(path.stabilised);
      scene->RemoveChild(stitches.back());
    }
    const Target target = MakeTarget(w, h);
    std::vector<cv::Mat> reference(std::size(paths));
    std::vector<double> worst(std::size(paths), 0.0), last(std::size(paths), 0.0);
    for (int f = 0; f < frames; f++) {
      const Frame frame = MakeFrame(cam->RenderFrame(f), "RGB");
      auto texture = upload(frame.frame, false);
      for (size_t k = 0; k < std::size(paths); k++) {
        scene->AddChild(stitches[k]);
        ASSERT_TRUE(stitches[k]->UpdateMediaTextures(frameOf({texture}), f * 1000.0 / 30.0));
        const cv::Mat out = drawPass(w, h, Oryol::PassColor(0, 0, 0, 0), nullptr, &target);
        const cv::Mat band = MidLatitudes(out);
        scene->RemoveChild(stitches[k]);
        if (reference[k].empty()) {
          reference[k] = band;
          continue;
        }
        const cv::Point2d shift = cv::phaseCorrelate(reference[k], band);
        last[k] = std::hypot(shift.x, shift.y);
        worst[k] = std::max(worst[k], last[k]);
      }
      gfx->CommitFrame(false);
    }
    for (size_t k = 0; k < std::size(paths); k++) {
      SCOPED_TRACE(paths[k].what);
      std::cout << "readout " << readout << " ms, " << paths[k].what << ": largest shift against the first frame "
                << worst[k] << " px, last frame " << last[k] << " px\n";
      if (!paths[k].stabilised) {
        // 29 frames at 60 degrees per second: about 58 degrees about an
        // axis some 22 degrees off the vertical, a few hundred pixels.
        EXPECT_GT(last[k], 150.0);
      } else if (paths[k].perVertex || readout == 0.0) {
        EXPECT_LT(worst[k], 0.5);
      } else {
        EXPECT_GT(worst[k], 0.5);
      }
    }
  }
}

}  // namespace
}  // namespace orxrender_test
