// The one-lens dynamic-vertex sphere on real GL with frames of the synthetic
// camera, against cv::remap over maps from the camera's own projection of
// one lens (synthcam's Project); its built-in icospheres through the mesh
// importer; culling against frustum planes taken here in double precision;
// orientations against single stabiliser queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <opencv2/imgproc.hpp>

#include "Gfx/Gfx.h"
#include "RenderObject/Fisheye/BuiltinSpheres.h"
#include "RenderObject/Fisheye/DynamicVertexSingleFisheyeRenderObject.h"
#include "RenderObject/Fisheye/DynamicVertexSingleFisheyeStitchObject.h"
#include "RenderObject/Fisheye/PovDynamicVertexSingleFisheyeRenderObject.h"
#include "RenderObject/Fisheye/tests/fisheye_test_kit.h"
#include "RenderObject/Fisheye/tests/turning_clip.h"
#include "RenderObject/tests/object_kit.h"
#include "Source/FisheyeResolve.h"
#include "Source/tests/log_lines.h"
#include "Source/tests/trailer_fixtures.h"
#include "Stabilization/SequenceStabilizer.h"
#include "Stabilization/tests/stabilizer_fixtures.h"
#include "program_blocks.h"
#include "Util/MeshImporter.h"
#include "synthcam/synth_camera.h"

namespace orxrender_test {
namespace {

using namespace orxrender;

constexpr double kPi = kObjectPi;
constexpr double kDeg = kPi / 180.0;

// The built-in spheres: counts, sizes, unit radius, the first vertex at the
// lower pole and every triangle counter-clockwise seen from outside; the
// importer's refusals.
TEST(MeshImporter, TheBuiltInSpheresAndTheRefusedSources) {
  const struct {
    int level;
    size_t vertices, faces;
    int32_t bytes;
  } cases[] = {{0, 642, 1280, 23128}, {1, 2562, 5120, 92248}, {7, 2562, 5120, 92248}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    const knife::ReadOnlyBufferRef& buffer = BuiltinIcoSphere(c.level);
    EXPECT_EQ(buffer.Size(), c.bytes);
    auto importer = MeshImporter::FromBinaryBuffer(buffer);
    EXPECT_EQ(importer->GetKind(), BINARY_BUFFER);
    ASSERT_TRUE(importer->Parse());
    const auto& v = importer->GetVertices();
    const auto& f = importer->GetFaces();
    ASSERT_EQ(v.size(), c.vertices);
    ASSERT_EQ(f.size(), c.faces);
    EXPECT_EQ(v[0][0], 0.0f);
    EXPECT_EQ(v[0][1], -1.0f);
    EXPECT_EQ(v[0][2], 0.0f);
    double radius = 0, top = -1;
    for (const auto& p : v) {
      radius = std::max(radius, std::abs(std::hypot(p[0], p[1], p[2]) - 1.0));
      top = std::max(top, double(p[1]));
    }
    EXPECT_LT(radius, 1e-6);
    EXPECT_EQ(top, 1.0);
    int outward = 0;
    for (const auto& t : f) {
      const glm::dvec3 a(v[t[0]][0], v[t[0]][1], v[t[0]][2]), b(v[t[1]][0], v[t[1]][1], v[t[1]][2]),
          d(v[t[2]][0], v[t[2]][1], v[t[2]][2]);
      outward += glm::dot(glm::cross(b - a, d - a), a + b + d) > 0 ? 1 : 0;
    }
    EXPECT_EQ(size_t(outward), c.faces);
  }
  // A file of the small sphere parses; an empty buffer, a file over 10 MiB
  // and counts that do not fit the bytes do not.
  const std::string path = TempPath("icosphere.bin"), big = TempPath("big.bin");
  {
    const knife::ReadOnlyBufferRef& s = BuiltinIcoSphere(0);
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(s.Data(), 1, size_t(s.Size()), out);
    std::fclose(out);
    out = std::fopen(big.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::vector<uint8_t> bytes(10485761, 0);
    std::memcpy(bytes.data(), s.Data(), size_t(s.Size()));
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
  auto file = MeshImporter::FromBinaryFile(path);
  EXPECT_EQ(file->GetKind(), BINARY_FILE);
  ASSERT_TRUE(file->Parse());
  EXPECT_EQ(file->GetVertices().size(), 642u);
  EXPECT_FALSE(MeshImporter::FromBinaryFile(big)->Parse());
  EXPECT_FALSE(MeshImporter::FromBinaryFile(TempPath("no_such_mesh.bin"))->Parse());
  EXPECT_FALSE(MeshImporter::FromBinaryBuffer(knife::ReadOnlyBufferRef())->Parse());
  const knife::ReadOnlyBufferRef& s = BuiltinIcoSphere(0);
  EXPECT_FALSE(MeshImporter::FromBinaryBuffer(knife::ReadOnlyBufferRef(s.Data(), s.Size() - 1))->Parse());
  std::vector<uint8_t> negative(s.Data(), s.Data() + s.Size());
  const int32_t minusOne = -1;
  std::memcpy(negative.data(), &minusOne, 4);
  EXPECT_FALSE(MeshImporter::FromBinaryBuffer(knife::ReadOnlyBufferRef(negative.data(), int32_t(negative.size())))->Parse());
  std::remove(path.c_str());
  std::remove(big.c_str());
}

double angleFromPlusZ(const glm::dvec3& d) { return std::acos(std::clamp(glm::normalize(d).z, -1.0, 1.0)); }

class SingleLensObjects : public ObjectTest {
 protected:
  void SetUp() override {
    ObjectTest::SetUp();
    synthcam::Options o;
    std::string error;
    cam = synthcam::SynthCamera::Create(o, error);
    ASSERT_TRUE(cam) << error;
    model = ZedeVazurozaRer::Func::ResolveFisheyeModel(o.offset);
    ASSERT_TRUE(model);
    // Lens 0, the left half of the frame.
    const cv::Mat whole = cam->RenderFrame(0);
    lens0 = whole(cv::Rect(0, 0, whole.cols / 2, whole.rows)).clone();
  }
  std::shared_ptr<DynamicVertexSingleFisheyeRenderObject> sphere(bool ico, int level, int slice = 100,
                                                                 int stack = 50, int32_t initResult = 0) {
    RenderModelType type(RenderModelType::SPHERE_FISHEYE_DEWARP);
    type.SetFisheyeModel(model);
    type.SetUseIcoSphere(ico);
    type.SetIcoSphereDivideLevel(uint32_t(level));
    type.SetSlice(slice);
    type.SetStack(uint8_t(stack));
    type.SetDynamicVertex(true);
    std::unique_ptr<FisheyeRenderObject> made = FisheyeRenderObject::CreateObject(type, true);
    auto* typed = dynamic_cast<DynamicVertexSingleFisheyeRenderObject*>(made.get());
    EXPECT_NE(typed, nullptr);
    made.release();
    return add(std::shared_ptr<DynamicVertexSingleFisheyeRenderObject>(typed), initResult);
  }
  void bind(TextureRenderObject& o, double time) {
    const Frame f = MakeFrame(lens0, "RGB");
    expected = f.expected;
    held.push_back(upload(f.frame, false));
    ASSERT_TRUE(o.UpdateMediaTextures(frameOf({held.back()}), time));
  }

  std::optional<synthcam::SynthCamera> cam;
  std::shared_ptr<FisheyeModel> model;
  cv::Mat lens0, expected;
};

// From the centre the lens seen through a pinhole equals synthcam's
// projection of the ray, and the view outside the lens's polar range is
// black; the drawn triangles are those with a corner inside the view
// frustum widened by 10 degrees; a draw with nothing moved (a camera value
// moved by at most 1e-6 included) updates nothing.
TEST_F(SingleLensObjects, SphereFromTheCentreIsThePinholeViewOfTheLens) {
  const int w = 480, h = 360;
  const struct {
    const char* what;
    bool ico;
    int level;
    double floor;  // dB
  } meshes[] = {{"uv sphere", false, 0, 30.0}, {"642 icosphere", true, 0, 24.0}, {"2562 icosphere", true, 1, 28.0}};
  const struct {
    float yawDeg, pitchDeg, fovDeg;
  } poses[] = {{0, 0, 70}, {40, 25, 90}, {-70, -40, 60}};
  for (const auto& m : meshes) {
    SCOPED_TRACE(m.what);
    auto object = sphere(m.ico, m.level);
    EXPECT_NEAR(object->GetAngleRange().y, kPi, 1e-6);
    bind(*object, 0.0);
    for (const auto& pose : poses) {
      SCOPED_TRACE(pose.yawDeg);
      const glm::quat q = YawPitch(pose.yawDeg, pose.pitchDeg);
      auto view = Pinhole(pose.fovDeg, w, h, q);
      const cv::Mat out = drawPass(w, h, Oryol::PassColor(0, 0, 0, 0), view.get());
      const double th = std::tan(pose.fovDeg * kDeg / 2);
      const glm::dmat3 turn(glm::mat3_cast(q)), world = RenderToCameraWorld();
      const glm::vec2 range = object->GetAngleRange();
      cv::Mat mapX(h, w, CV_32F, cv::Scalar(-10)), mapY(h, w, CV_32F, cv::Scalar(-10));
      cv::Mat seen(h, w, CV_8U, cv::Scalar(0)), black(h, w, CV_8U, cv::Scalar(0));
      for (int r = 0; r < h; r++) {
        for (int c = 0; c < w; c++) {
          const glm::dvec3 d =
              glm::normalize(turn * glm::dvec3((2 * (c + 0.5) / w - 1) * th * w / h, (2 * (r + 0.5) / h - 1) * th, -1.0));
          const double a = angleFromPlusZ(d);
          if (a < range.x - 2 * kDeg) black.at<uint8_t>(r, c) = 255;
          const glm::dvec3 wd = world * d;
          const auto p = cam->Project(0, cv::Vec3d(wd.x, wd.y, wd.z), 0);
          if (!p || a < range.x + 2 * kDeg) continue;
          mapX.at<float>(r, c) = float(p->x);
          mapY.at<float>(r, c) = float(p->y);
          // Rows in the lens's last pixels blend with the rim.
          if (std::hypot(p->x - 960, p->y - 960) < 940) seen.at<uint8_t>(r, c) = 255;
        }
      }
      cv::Mat truth;
      cv::remap(expected, truth, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
      if (cv::countNonZero(seen) > w * h / 10) {
        const double psnr = RgbPsnr(out, truth, seen);
        std::cout << m.what << " yaw " << pose.yawDeg << ": " << psnr << " dB\n";
        EXPECT_GE(psnr, m.floor);
      }
      if (cv::countNonZero(black) > 0) { EXPECT_LE(MaxRgbDifference(out, cv::Mat(h, w, CV_8UC4, cv::Scalar(0, 0, 0, 255)), black), 0.0); }

      // The triangles the test counts: the frustum of the view widened by
      // 10 degrees, a corner strictly inside.
      auto wide = Pinhole(pose.fovDeg + 10.0f, w, h, q);
      const std::vector<glm::dvec4> planes =
          FrustumPlanes(glm::dmat4(wide->GetProjectionMatrix()) * glm::dmat4(view->GetViewMatrix()));
      const auto& pos = object->GetPositions();
      const std::vector<uint16_t>& shown = object->GetVisibleIndices();
      size_t inside = 0, doubtful = 0;
      for (size_t t = 0; t + 2 < shown.size(); t += 3) {
        bool any = false, near = false;
        for (int k = 0; k < 3; k++) {
          double worst = 1e9;
          for (const glm::dvec4& p : planes) worst = std::min(worst, glm::dot(glm::dvec3(p), glm::dvec3(pos[shown[t + k]])) + p.w);
          any = any || worst >= 0;
          near = near || std::abs(worst) < 1e-5;
        }
        inside += any ? 1 : 0;
        doubtful += !any && near ? 1 : 0;
      }
      EXPECT_EQ(inside + doubtful, shown.size() / 3) << "every drawn triangle has a corner inside";
      EXPECT_LT(object->GetVisibleIndexCount(), int32_t(object->GetTriangleCount() * 3));
      EXPECT_GT(object->GetVisibleIndexCount(), 0);

      // Nothing moved; a field of view moved by 5e-7 counts as unmoved, by
      // 1e-4 it does not.
      const Oryol::GfxFrameStats before = gfx->FrameStats();
      drawPass(w, h, Oryol::PassColor(0, 0, 0, 0), view.get());
      view->SetFov(view->GetFov() + 5e-7f);
      drawPass(w, h, Oryol::PassColor(0, 0, 0, 0), view.get());
      EXPECT_EQ(gfx->FrameStats().NumUpdateVertices, before.NumUpdateVertices);
      EXPECT_EQ(gfx->FrameStats().NumUpdateIndices, before.NumUpdateIndices);
      view->SetFov(view->GetFov() + 1e-4f);
      drawPass(w, h, Oryol::PassColor(0, 0, 0, 0), view.get());
      EXPECT_EQ(gfx->FrameStats().NumUpdateIndices, before.NumUpdateIndices + 1);
      gfx->CommitFrame(false);
    }
    scene->RemoveChild(object);
  }
}

// The one-lens panorama without stabiliser, full and half turn, each lens,
// in every format: equal to the camera's projection where the lens sees (its
// axis at the panorama's centre), opaque black outside its polar range.
// Lens 1 is shown from its own front (its lens rotation has no half turn
// about its axis, unlike the two-lens objects'), so its directions are the
// two-lens frame's turned half a turn about the vertical.
TEST_F(SingleLensObjects, StitchEqualsTheLensProjection) {
  const cv::Mat whole = cam->RenderFrame(0);
  const struct {
    bool half;
    int w, h;
  } spans[] = {{false, 2048, 1024}, {true, 1024, 1024}};
  for (const auto& span : spans) {
    for (int lens : {0, 1}) {
      const cv::Mat half = whole(cv::Rect(lens * whole.cols / 2, 0, whole.cols / 2, whole.rows)).clone();
      for (const char* kind : {"RGB", "NV12", "I420"}) {
        SCOPED_TRACE(std::string(kind) + (span.half ? " half" : " full") + " lens " + std::to_string(lens));
        RenderModelType type(RenderModelType::PLANE_FISHEYE_DEWARP);
        type.SetFisheyeModel(model);
        type.SetFisheyeIndex(lens);
        type.SetOutputEquiType(span.half ? 1 : 0);
        type.SetDynamicVertex(true);
        std::unique_ptr<FisheyeRenderObject> made = FisheyeRenderObject::CreateObject(type, false);
        auto* typed = dynamic_cast<DynamicVertexSingleFisheyeStitchObject*>(made.get());
        ASSERT_NE(typed, nullptr);
        made.release();
        auto stitch = add(std::shared_ptr<DynamicVertexSingleFisheyeStitchObject>(typed), 1);
        EXPECT_FLOAT_EQ(stitch->GetSpan(), float(span.half ? kPi : 2 * kPi));
        EXPECT_EQ(stitch->GetParams().slice, span.half ? 50 : 100);
        const Frame f = MakeFrame(half, kind);
        held.push_back(upload(f.frame, false));
        ASSERT_TRUE(stitch->UpdateMediaTextures(frameOf({held.back()}), 0.0));
        const int w = span.w, h = span.h;
        const cv::Mat out = shown(drawPass(w, h));
        const double turn = span.half ? kPi : 2 * kPi;
        const glm::dmat3 world = RenderToCameraWorld();
        const std::pair<float, float> range = stitch->GetParams().GetLensPolarRange(size_t(lens));
        cv::Mat mapX(h, w, CV_32F, cv::Scalar(-10)), mapY(h, w, CV_32F, cv::Scalar(-10));
        cv::Mat seen(h, w, CV_8U, cv::Scalar(0)), black(h, w, CV_8U, cv::Scalar(0)), centre(h, w, CV_8U, cv::Scalar(0));
        for (int r = 0; r < h; r++) {
          for (int c = 0; c < w; c++) {
            const double u = (c + 0.5) / w, v = 1.0 - (r + 0.5) / h;
            const double lon = u * turn + kPi - turn / 2, colat = (1 - v) * kPi;
            const glm::dvec3 d(-std::sin(lon) * std::sin(colat), std::cos(colat), std::cos(lon) * std::sin(colat));
            const double a = angleFromPlusZ(d);
            if (a < range.first - 2 * kDeg || a > range.second + 2 * kDeg) black.at<uint8_t>(r, c) = 255;
            // The one-lens objects show lens 1 from its own front: a half
            // turn about the vertical from the two-lens objects' frame.
            const glm::dvec3 wd = world * (lens == 1 ? glm::dvec3(-d.x, d.y, -d.z) : d);
            const auto p = cam->Project(lens, cv::Vec3d(wd.x, wd.y, wd.z), 0);
            if (!p) continue;
            double x = p->x - lens * whole.cols / 2, y = p->y;
            mapX.at<float>(r, c) = float(x);
            mapY.at<float>(r, c) = float(y);
            // Within 20 degrees of the lens's axis, at the panorama's centre.
            if (a > kPi - 20 * kDeg) centre.at<uint8_t>(r, c) = 255;
            if (a < range.first + 2 * kDeg || a > range.second - 2 * kDeg) continue;
            // The polar caps of the panorama are narrower than a lens pixel.
            if (std::hypot(x - 960, p->y - 960) < 940 && std::abs(d.y) < std::sin(70 * kDeg)) {
              seen.at<uint8_t>(r, c) = 255;
            }
          }
        }
        cv::Mat truth;
        cv::remap(f.expected, truth, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
        EXPECT_GT(cv::countNonZero(seen), w * h / 8);
        const double psnr = RgbPsnr(out, truth, seen);
        std::cout << kind << (span.half ? " half" : " full") << " lens " << lens << ": " << psnr << " dB\n";
        EXPECT_GE(psnr, 30.0);
        // Each lens is shown around its own axis.
        EXPECT_GT(cv::countNonZero(centre), w * h / 100);
        EXPECT_GE(RgbPsnr(out, truth, centre), 30.0);
        if (cv::countNonZero(black) > 0) {
          EXPECT_LE(MaxRgbDifference(out, cv::Mat(h, w, CV_8UC4, cv::Scalar(0, 0, 0, 255)), black), 0.0);
        }
        EXPECT_EQ(stitch->GetVSParams().perVertex.x, 0.0f) << "no sequence stabiliser: the uniform path";
        scene->RemoveChild(stitch);
      }
    }
  }
}

// A sphere or stitch grid of more than 65536 vertices is refused: an error
// line, -1, nothing drawn.
TEST_F(SingleLensObjects, OversizedMeshesDrawNothing) {
  for (bool stitch : {false, true}) {
    SCOPED_TRACE(stitch);
    LogLines log;
    std::shared_ptr<TextureRenderObject> object;
    if (stitch) {
      RenderModelType type(RenderModelType::PLANE_FISHEYE_DEWARP);
      type.SetFisheyeModel(model);
      type.SetSlice(400);
      type.SetStack(200);
      object = add(std::shared_ptr<TextureRenderObject>(FisheyeRenderObject::CreateObject(type, false).release()), -1);
    } else {
      object = sphere(false, 0, 400, 200, -1);
    }
    const std::vector<std::string> errors = Only(log.Take(), 'E');
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const std::string& l) {
      return l.find("80601 vertices, more than 16-bit indices address; nothing is drawn") != std::string::npos;
    })) << ::testing::PrintToString(errors);
    bind(*object, 0.0);
    auto view = Pinhole(80, 160, 120, glm::quat(1, 0, 0, 0));
    const int draws = gfx->FrameStats().NumDraw;
    const cv::Mat out = drawPass(160, 120, Oryol::PassColor(0, 0, 0, 0), stitch ? nullptr : view.get());
    EXPECT_EQ(gfx->FrameStats().NumDraw, draws);
    EXPECT_EQ(cv::countNonZero(out.reshape(1)), 0);
    scene->RemoveChild(object);
  }
}

// Each visible vertex holds C^-1 mat3(c q(t)) C at its own exposure time,
// from single queries of a sequence stabiliser over a closed-form path;
// invisible vertices keep the identity.
TEST_F(SingleLensObjects, VertexOrientationsFollowTheStabiliserAtTheirOwnTimes) {
  auto stabilizer = std::make_shared<SequenceStabilizer>(Gyro(TurningRecords(1000, 1000, 2.0)), kStill, 10, 0);
  ASSERT_TRUE(stabilizer->LoadData());
  stabilizer->SetSweepTimeMs(20.0f);
  auto object = sphere(false, 0);
  object->SetStabilizer(stabilizer);
  object->SetStabilizerEnabled(true);
  const double time = 1500.0;
  bind(*object, time);
  auto view = Pinhole(90, 320, 240, glm::angleAxis(float(30 * kDeg), glm::vec3(0, 1, 0)));
  drawPass(320, 240, Oryol::PassColor(0, 0, 0, 0), view.get());
  const double t0 = stabilizer->GetGyroTimestamp(time);
  const double sweep = stabilizer->CheckSweepBoundary(time, true) ? 0.0 : 20.0;
  const glm::quat c = stabilizer->GetDirectionalQuaternion(t0);
  const glm::mat3 c3(object->GetParams().modelRotation), c3inv = glm::inverse(c3);
  std::vector<bool> visible(object->GetPositions().size(), false);
  for (uint16_t i : object->GetVisibleIndices()) visible[i] = true;
  double worst = 0;
  int timed = 0;
  for (size_t i = 0; i < visible.size(); i++) {
    const glm::mat3& m = object->GetOrientations()[i];
    if (!visible[i]) {
      EXPECT_EQ(m, glm::mat3(1.0f));
      continue;
    }
    timed++;
    const double t = t0 - sweep / 2 + object->GetTexCoords()[i].y * sweep;
    const glm::mat3 e = c3inv * glm::mat3_cast(c * stabilizer->GetMultipleStabilizerQuaternions({t}).at(0)) * c3;
    for (int k = 0; k < 9; k++) worst = std::max(worst, double(std::abs(m[k / 3][k % 3] - e[k / 3][k % 3])));
  }
  EXPECT_GT(timed, 300);
  EXPECT_LT(worst, 1e-5);
}

// The stitch's vertices: those the lens sees (within 5 degrees beyond its
// field of view) hold mat3(c q(t)) at their own exposure time, the others
// the centre rotation mat3(q_T); the per-vertex path sets vec4 20.x to 1.
TEST_F(SingleLensObjects, StitchOrientationsFollowTheStabiliserAtTheirOwnTimes) {
  auto stabilizer = std::make_shared<SequenceStabilizer>(Gyro(TurningRecords(1000, 1000, 2.0)), kStill, 10, 0);
  ASSERT_TRUE(stabilizer->LoadData());
  stabilizer->SetSweepTimeMs(20.0f);
  RenderModelType type(RenderModelType::PLANE_FISHEYE_DEWARP);
  type.SetFisheyeModel(model);
  type.SetDynamicVertex(true);
  auto stitch = add(std::shared_ptr<DynamicVertexSingleFisheyeStitchObject>(
                        static_cast<DynamicVertexSingleFisheyeStitchObject*>(
                            FisheyeRenderObject::CreateObject(type, true).release())),
                    1);
  stitch->SetStabilizer(stabilizer);
  stitch->SetStabilizerEnabled(true);
  const double time = 1500.0;
  bind(*stitch, time);
  drawPass(256, 128);
  EXPECT_EQ(stitch->GetVSParams().perVertex.x, 1.0f);
  EXPECT_EQ(stitch->GetVSParams().uniformRotation, glm::mat4(1.0f));
  const double t0 = stabilizer->GetGyroTimestamp(time);
  const double sweep = stabilizer->CheckSweepBoundary(time, true) ? 0.0 : 20.0;
  const glm::quat qC = glm::quat_cast(glm::mat3(stitch->GetParams().modelRotation));
  const glm::quat qT = qC * stabilizer->GetStabilizedQuaternion(t0) * glm::inverse(qC);
  const glm::quat c = stabilizer->GetDirectionalQuaternion(t0);
  const glm::quat toLens = glm::quat_cast(stitch->GetLensRotation()) * glm::inverse(qT);
  const FisheyeImageModel lens = stitch->GetParams().GetLensImageModel(0);
  int outside = 0, inside = 0;
  double worst = 0;
  for (size_t i = 0; i < stitch->GetDirections().size(); i++) {
    const glm::vec3 w = toLens * stitch->GetDirections()[i];
    const double angle = std::acos(std::clamp(double(glm::normalize(w).z), -1.0, 1.0)) / kDeg;
    glm::mat3 e;
    if (angle > lens.fovDegrees / 2 + 5.0 + 0.01) {
      e = glm::mat3_cast(qT);
      outside++;
    } else if (angle < lens.fovDegrees / 2 + 5.0 - 0.01) {
      float u = 0, v = 0;
      lens.Project(w, &u, &v);
      const double t = t0 - sweep / 2 + v * sweep;
      e = glm::mat3_cast(qC * c * stabilizer->GetMultipleStabilizerQuaternions({t}).at(0) * glm::inverse(qC));
      inside++;
    } else {
      continue;
    }
    const glm::mat3& m = stitch->GetOrientations()[i];
    for (int k = 0; k < 9; k++) worst = std::max(worst, double(std::abs(m[k / 3][k % 3] - e[k / 3][k % 3])));
  }
  EXPECT_GT(outside, 100);
  EXPECT_GT(inside, 100);
  EXPECT_LT(worst, 1e-5);
}

// Known truth for one lens: the turning clip's stabiliser made from its
// camera file (stab type 0). Each lens's stabilised panoramas, per vertex
// and through the uniform rotation, match the first frame's by phase
// correlation to below 0.5 px over the lens's band: the rows within +-60
// degrees of latitude where the lens sees in every frame (a white picture
// drawn through the same object at every frame time, eroded by 16 px and
// tapered, is the window); the unstabilised ones move with the path. Under
// a 20 ms rolling-shutter readout the per-vertex path keeps the bound; the
// uniform path's residual is printed.
TEST_F(SingleLensObjects, StabilisedPanoramasOfATurningClipStandStill) {
  const int w = 2048, h = 1024;
  const struct {
    const char* what;
    bool stabilised, perVertex;
  } paths[] = {{"per vertex", true, true}, {"uniform", true, false}, {"unstabilised", false, false}};
  for (double readout : {0.0, 20.0}) {
    SCOPED_TRACE(readout);
    const synthcam::Options o = TurningClip(readout);
    std::string error;
    auto clip = synthcam::SynthCamera::Create(o, error);
    ASSERT_TRUE(clip) << error;
    std::shared_ptr<SequenceStabilizer> stabilizer = ClipStabilizer(o, "singlelens_truth");
    ASSERT_NE(stabilizer, nullptr);
    struct Run {
      int lens;
      size_t path;
      std::shared_ptr<DynamicVertexSingleFisheyeStitchObject> stitch;
      cv::Mat window, reference;
      double worst = 0, last = 0;
    };
    std::vector<Run> runs;
    for (int lens : {0, 1}) {
      for (size_t k = 0; k < std::size(paths); k++) {
        RenderModelType type(RenderModelType::PLANE_FISHEYE_DEWARP);
        type.SetFisheyeModel(model);
        type.SetFisheyeIndex(lens);
        type.SetDynamicVertex(paths[k].perVertex);
        Run run{lens, k, add(std::shared_ptr<DynamicVertexSingleFisheyeStitchObject>(
                                 static_cast<DynamicVertexSingleFisheyeStitchObject*>(
                                     FisheyeRenderObject::CreateObject(type, true).release())),
                             1),
                 {},
                 {}};
        run.stitch->SetStabilizer(stabilizer);
        run.stitch->SetStabilizerEnabled(paths[k].stabilised);
        scene->RemoveChild(run.stitch);
        runs.push_back(std::move(run));
      }
    }
    const Target target = MakeTarget(w, h);
    auto draw = [&](Run& run, const std::shared_ptr<MediaTexture>& texture, int f) {
      scene->AddChild(run.stitch);
      EXPECT_TRUE(run.stitch->UpdateMediaTextures(frameOf({texture}), f * 1000.0 / o.fps));
      const cv::Mat band = MidLatitudes(drawPass(w, h, Oryol::PassColor(0, 0, 0, 0), nullptr, &target));
      scene->RemoveChild(run.stitch);
      return band;
    };
    // The windows: where the lens sees in every frame.
    const Frame white = MakeFrame(cv::Mat(lens0.rows, lens0.cols, CV_8UC3, cv::Scalar(255, 255, 255)), "RGB");
    const auto whiteTexture = upload(white.frame, false);
    for (Run& run : runs) {
      cv::Mat seen;
      for (int f = 0; f < o.frames; f++) {
        const cv::Mat m = draw(run, whiteTexture, f) > 250.0;
        seen = seen.empty() ? m : (seen & m);
      }
      cv::erode(seen, seen, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(33, 33)));
      seen.convertTo(run.window, CV_64F, 1.0 / 255.0);
      cv::GaussianBlur(run.window, run.window, cv::Size(0, 0), 8.0);
      EXPECT_GT(cv::countNonZero(seen), w * h / 10) << "lens " << run.lens << ", " << paths[run.path].what;
    }
    for (int f = 0; f < o.frames; f++) {
      const cv::Mat frame = clip->RenderFrame(f);
      std::shared_ptr<MediaTexture> halves[2];
      for (int lens : {0, 1}) {
        halves[lens] = upload(MakeFrame(frame(cv::Rect(lens * frame.cols / 2, 0, frame.cols / 2, frame.rows)).clone(),
                                        "RGB").frame, false);
      }
      for (Run& run : runs) {
        const cv::Mat band = draw(run, halves[run.lens], f).mul(run.window);
        if (run.reference.empty()) {
          run.reference = band;
          continue;
        }
        const cv::Point2d shift = cv::phaseCorrelate(run.reference, band);
        run.last = std::hypot(shift.x, shift.y);
        run.worst = std::max(run.worst, run.last);
      }
      gfx->CommitFrame(false);
    }
    for (const Run& run : runs) {
      const auto& path = paths[run.path];
      SCOPED_TRACE(std::string(path.what) + " lens " + std::to_string(run.lens));
      std::cout << "readout " << readout << " ms, lens " << run.lens << ", " << path.what
                << ": largest shift against the first frame " << run.worst << " px, last frame " << run.last
                << " px\n";
      if (!path.stabilised) {
        // The window of an unstabilised lens stands still while the scene
        // turns through it, which pulls some frames' correlation to no
        // shift: the path shows in the largest one.
        EXPECT_GT(run.worst, 100.0);
      } else if (path.perVertex || readout == 0.0) {
        EXPECT_LT(run.worst, 0.5);
      }
    }
  }
}

// The 16:9 output inside a viewport and the 4:3 render size that covers it.
TEST(PovSizes, OutputAndRenderSizesOfAViewport) {
  const struct {
    float w, h;
    std::array<float, 4> sizes;  // render w, h, output w, h
  } cases[] = {{1920, 1080, {1920, 1440, 1920, 1080}},
               {1000, 1000, {1000, 750, 1000, 563}},
               {1000, 800, {1000, 750, 1000, 563}},
               {600, 270, {600, 450, 480, 270}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::array<float, 2>{c.w, c.h}));
    EXPECT_EQ(PovPassSizes(c.w, c.h, 1.3333334f), c.sizes);
  }
}

class PovObjects : public SingleLensObjects {
 protected:
  std::shared_ptr<PovDynamicVertexSingleFisheyeRenderObject> pov(PovMode mode) {
    RenderModelType type(RenderModelType::SPHERE_FISHEYE_DEWARP);
    type.SetFisheyeModel(model);
    type.SetSlice(100);
    type.SetStack(50);
    type.SetPovMode(mode);
    std::unique_ptr<FisheyeRenderObject> made = FisheyeRenderObject::CreateObject(type, false);
    auto* typed = dynamic_cast<PovDynamicVertexSingleFisheyeRenderObject*>(made.get());
    EXPECT_NE(typed, nullptr);
    made.release();
    auto object = add(std::shared_ptr<PovDynamicVertexSingleFisheyeRenderObject>(typed));
    bind(*object, 0.0);
    return object;
  }
};

// The output is the offscreen picture through the grid: cv::remap of the
// read-back offscreen picture with the grid upsampled bilinearly here (at
// (uv (size - 1)) between texel centres). The grid's centre texel is the
// closed form's; the grid is rebuilt only when one of the four sizes
// changes, and the offscreen pass has the render size.
TEST_F(PovObjects, RemappedPictureAndGridRebuilds) {
  auto object = pov(PovMode::ASPECT_4x3_TO_16x9);
  auto view = Pinhole(80, 4, 3, YawPitch(20, 10));
  const struct {
    int w, h;
    std::array<float, 4> sizes;
    bool rebuilt;
  } frames[] = {{480, 270, {480, 360, 480, 270}, true},  {480, 270, {480, 360, 480, 270}, false},
                {480, 300, {480, 360, 480, 270}, false}, {600, 270, {600, 450, 480, 270}, true},
                {600, 260, {600, 450, 462, 260}, true},  {1920, 1080, {1920, 1440, 1920, 1080}, true},
                {1000, 1000, {1000, 750, 1000, 563}, true}};
  const int gw = PovDynamicVertexSingleFisheyeRenderObject::kGridWidth,
            gh = PovDynamicVertexSingleFisheyeRenderObject::kGridHeight;
  int builds = 0;
  for (const auto& f : frames) {
    SCOPED_TRACE(::testing::PrintToString(std::array<int, 2>{f.w, f.h}));
    const cv::Mat out = drawEngineFrame(f.w, f.h, view.get());
    builds += f.rebuilt ? 1 : 0;
    EXPECT_EQ(object->GetGridBuilds(), builds);
    EXPECT_EQ(object->GetCachedSizes(), f.sizes);
    ASSERT_TRUE(object->HasOffscreenPicture());
    const Oryol::PooledPass& pass = object->GetOffscreenPass();
    EXPECT_EQ(pass.textureSetup.Width, int(f.sizes[0]));
    EXPECT_EQ(pass.textureSetup.Height, int(f.sizes[1]));
    // Centre texel: sk = si = 0, so x = o / 2 + 0.5 and the source is
    // 0.5 / l + a / 2 (likewise y).
    const double a = f.sizes[0], b = f.sizes[1], c = f.sizes[2], d = f.sizes[3];
    const double l = std::min(1.12 * d / b, 1.12 * c / a);
    const float* centre = &object->GetGridData()[(size_t(gh / 2) * gw + gw / 2) * 4];
    EXPECT_NEAR(centre[0], (0.5 / l + a / 2) / a, 1e-6);
    EXPECT_NEAR(centre[1], (0.5 / l + b / 2) / b, 1e-6);
    EXPECT_EQ(centre[2], 0.0f);
    EXPECT_EQ(centre[3], 0.0f);
    if (f.w != 480) continue;
    // The whole picture, at the small viewport only.
    const int rw = int(a), rh = int(b), ow = f.w, oh = f.h;
    Target source;
    source.texture = pass.texture;
    source.pass = pass.pass;
    source.width = rw;
    source.height = rh;
    const cv::Mat offscreen = ReadTarget(gfx, source);
    cv::Mat grid(gh, gw, CV_32FC4);
    std::memcpy(grid.data, object->GetGridData().data(), object->GetGridData().size() * sizeof(float));
    cv::Mat mapX(oh, ow, CV_32F), mapY(oh, ow, CV_32F);
    for (int r = 0; r < oh; r++) {
      for (int col = 0; col < ow; col++) {
        const cv::Vec4d st = Bilinear(grid, (col + 0.5) / ow * (gw - 1), (r + 0.5) / oh * (gh - 1));
        mapX.at<float>(r, col) = float(st[0] * rw - 0.5);
        mapY.at<float>(r, col) = float(st[1] * rh - 0.5);
      }
    }
    cv::Mat truth;
    cv::remap(offscreen, truth, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    ASSERT_EQ(out.size(), truth.size());
    EXPECT_LE(MaxRgbDifference(out, truth), 4.0);
    EXPECT_GT(cv::countNonZero(out.reshape(1)), ow * oh);
  }
}

// An unsupported mode or camera aspect logs its error line once per change
// of (mode, aspect), draws nothing offscreen and shows nothing, not even the
// picture of an earlier frame.
TEST_F(PovObjects, UnsupportedModeOrAspectLogsOnceAndShowsNothing) {
  const struct {
    PovMode mode;
    float aspect;
    const char* line;
  } cases[] = {{PovMode::ASPECT_4x3_TO_16x9, 16.0f / 9.0f, "pov mode: 1 not support camera aspect: 1.77778"},
               {PovMode(2), 4.0f / 3.0f, "pov mode: 2 not support camera aspect: 1.33333"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto object = pov(c.mode);
    // A 4:3 frame first: mode 1 draws a picture, mode 2 refuses already.
    LogLines log;
    auto good = Pinhole(80, 4, 3, glm::quat(1, 0, 0, 0));
    drawEngineFrame(160, 90, good.get());
    auto view = Pinhole(80, 4, 3, glm::quat(1, 0, 0, 0));
    view->SetAspect(c.aspect);
    const int draws = gfx->FrameStats().NumDraw;
    for (int frame = 0; frame < 3; frame++) {
      const cv::Mat out = drawEngineFrame(160, 90, view.get());
      EXPECT_EQ(cv::countNonZero(out.reshape(1)), 0);
      EXPECT_FALSE(object->HasOffscreenPicture());
    }
    EXPECT_EQ(gfx->FrameStats().NumDraw, draws);
    std::vector<std::string> errors = Only(log.Take(), 'E');
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_NE(errors[0].find(c.line), std::string::npos) << errors[0];
    // A new aspect is a change: one more line.
    LogLines changed;
    view->SetAspect(2.0f);
    drawEngineFrame(160, 90, view.get());
    drawEngineFrame(160, 90, view.get());
    errors = Only(changed.Take(), 'E');
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_NE(errors[0].find("not support camera aspect: 2"), std::string::npos) << errors[0];
    scene->RemoveChild(object);
  }
}

}  // namespace
}  // namespace orxrender_test
