// The dynamic-vertex fisheye programs: the double-lens stitch of synthetic
// camera frames against the known scene, the seam weight, taper and S-curve
// against their closed forms, the rim of the lens circle, the single-lens
// angle range, and the render programs' rules seen through a perspective
// view.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat3x3.hpp>
#include <opencv2/imgproc.hpp>

#include "RenderObject/Programs/RenderPrograms.h"
#include "Source/FisheyeResolve.h"
#include "gl_program_fixture.h"
#include "program_blocks.h"
#include "stitch_blocks.h"
#include "synthcam/synth_camera.h"

namespace orxrender_test {
namespace {

using namespace Oryol;

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

// The closed forms of the seam weight, the taper and the S-curve.
double sCurve(double x) { return x <= 0.5 ? 0.5 * std::pow(2 * x, 5.2) : 1 - 0.5 * std::pow(2 * (1 - x), 5.2); }
double weightOfAngle(double angleDeg, double blend) {
  return std::clamp((90.0 - angleDeg + blend / 2) / blend, 0.0, 1.0);
}
double angleFromMinusZ(const glm::dvec3& d) {
  return std::acos(std::clamp(-d.z / glm::length(d), -1.0, 1.0)) / kDeg;
}
double taper(double y, double blend) { return std::min(std::max((1 - std::pow(-y, 4)) * blend, 5.0), blend); }
// The stitch programs' blend weight of a direction (taper below the horizon).
double stitchWeight(const glm::dvec3& d, double blend, bool tapered) {
  const glm::dvec3 n = glm::normalize(d);
  const double b = (tapered && n.y < 0) ? taper(n.y, blend) : blend;
  return sCurve(weightOfAngle(angleFromMinusZ(n), b));
}
// The double render programs' weight of a model position.
double renderWeight(const glm::dvec3& p, double blend, bool tapered) {
  double w;
  if (p.y > 0) {
    w = weightOfAngle(angleFromMinusZ(p), blend);
  } else if (tapered) {
    w = weightOfAngle(angleFromMinusZ(p), taper(glm::normalize(p).y, blend));
  } else {
    w = weightOfAngle(std::abs(std::atan2(p.x, -p.z)) / kDeg, blend);
  }
  return sCurve(std::clamp(w, 0.0, 1.0));
}

// Panorama direction of (u, v): v = 0 straight down, u = 0 towards +z.
glm::dvec3 panoramaDirection(double u, double v) {
  const double phi = kPi * (1 - v), theta = 2 * kPi * u;
  return {-std::sin(phi) * std::sin(theta), std::cos(phi), std::sin(phi) * std::cos(theta)};
}

class FisheyePrograms : public GLProgramTest {
 protected:
  // One draw of a program over a grid with the given blocks.
  cv::Mat draw(const ShaderSetup& setup, std::vector<Id> textures, std::vector<BlockData> blocks, int w, int h,
               bool floats, int cols = 128, int rows = 64, VertexFunction vertex = DefaultVertex) {
    DrawSpec spec;
    spec.shader = CreateProgram(setup);
    spec.layout = setup.InputLayout();
    spec.gridColumns = cols;
    spec.gridRows = rows;
    spec.vertex = vertex;
    spec.fsTextures = std::move(textures);
    spec.blocks = std::move(blocks);
    return Render(MakeTarget(w, h, floats), spec);
  }
  static std::vector<float> texFormat(int w, int h, float box = 0.0f) {
    return TexFormatBlock(Identity4(), 0, box, w, h);
  }
};

// Synthetic frames of a known scene stitched back by both double-lens stitch
// programs: the panorama is the scene (seen through the camera's world
// frame), at >= 30 dB outside the seam band and >= 27 dB inside it. The
// polar caps (latitude beyond 70 degrees) are left out: there an output
// pixel is narrower than a fisheye pixel, and the frame cannot hold the
// scene's detail that the truth samples.
TEST_F(FisheyePrograms, DoubleStitchGivesTheSceneBack) {
  const std::string kOtherLens =
      "2_960.000_960.000_960.000_0.000_0.000_0.000_960.000_2880.000_960.000_0.000_0.000_180.000_3840_1920_516";
  for (const std::string& offset : {std::string(synthcam::kDefaultOffset), kOtherLens}) {
    SCOPED_TRACE(offset);
    synthcam::Options o;
    o.offset = offset;
    std::string error;
    auto cam = synthcam::SynthCamera::Create(o, error);
    ASSERT_TRUE(cam) << error;
    const auto model = ZedeVazurozaRer::Func::ResolveFisheyeModel(offset);
    ASSERT_TRUE(model);
    ASSERT_EQ(model->GetModelCount(), 2u);
    const StitchBlocks blocks = doubleStitchBlocks(*model);
    ASSERT_GT(blocks.blend, 0.0f);
    const cv::Mat frame = BgrToRgba(cam->RenderFrame(0));
    const int fw = frame.cols, fh = frame.rows;
    const int w = 1920, h = 960;
    // The truth: the scene at W d for each output pixel, W = Rz(180) P the
    // turn from the programs' frame into the camera's world frame.
    const glm::dmat3 world = glm::dmat3(glm::rotate(glm::dmat4(1.0), kPi, glm::dvec3(0, 0, 1))) *
                             glm::dmat3(glm::dmat4(orxrender::FisheyeBaseRotation()));
    const cv::Mat& scene = cam->Scene();
    cv::Mat mapX(h, w, CV_32F), mapY(h, w, CV_32F), band(h, w, CV_8U), outside(h, w, CV_8U);
    for (int r = 0; r < h; r++) {
      for (int c = 0; c < w; c++) {
        const glm::dvec3 d = panoramaDirection((c + 0.5) / w, (r + 0.5) / h);
        const glm::dvec3 wd = world * d;
        const cv::Point2d s = synthcam::SceneCoordinates({wd.x, wd.y, wd.z}, scene.cols, scene.rows);
        mapX.at<float>(r, c) = float(s.x);
        mapY.at<float>(r, c) = float(s.y);
        const bool inBand = std::abs(angleFromMinusZ(d) - 90.0) < blocks.blend / 2 + 1.0;
        const bool polar = std::abs(d.y) > std::sin(70.0 * kDeg);
        band.at<uint8_t>(r, c) = inBand && !polar ? 255 : 0;
        outside.at<uint8_t>(r, c) = !inBand && !polar ? 255 : 0;
      }
    }
    cv::Mat truthBgr;
    cv::remap(scene, truthBgr, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_WRAP);
    const cv::Mat truth = BgrToRgba(truthBgr);

    const std::vector<BlockData> b = {{ShaderStage::VertexShader, 0, blocks.vs},
                                      {ShaderStage::FragmentShader, 0, blocks.fs},
                                      {ShaderStage::FragmentShader, 1, texFormat(fw, fh, 2.0f)}};
    const Id whole = MakeTexture(frame);
    const cv::Mat one = draw(orxrender::DynamicVertexDoubleFisheyeStitchProgram::Setup(), {whole, whole}, b, w, h,
                             false);
    const Id left = MakeTexture(frame(cv::Rect(0, 0, fw / 2, fh)).clone());
    const Id right = MakeTexture(frame(cv::Rect(fw / 2, 0, fw / 2, fh)).clone());
    const cv::Mat two = draw(orxrender::DynamicVertexDoubleFisheye2TexturesStitchProgram::Setup(), {left, right}, b,
                             w, h, false);
    for (const cv::Mat* out : {&one, &two}) {
      const char* which = out == &one ? "one texture" : "two textures";
      const double psnrOutside = RgbPsnr(*out, truth, outside), psnrBand = RgbPsnr(*out, truth, band);
      std::cout << which << ": " << psnrOutside << " dB outside the seam band, " << psnrBand << " dB inside\n";
      EXPECT_GE(psnrOutside, 30.0) << which;
      EXPECT_GE(psnrBand, 27.0) << which;
    }
  }
}

// One lens white, the other black: the one-texture stitch's output is its
// seam weight, per pixel the closed form (step 3, taper, S-curve).
TEST_F(FisheyePrograms, StitchOutputIsTheSeamWeight) {
  const auto model = ZedeVazurozaRer::Func::ResolveFisheyeModel(synthcam::kDefaultOffset);
  ASSERT_TRUE(model);
  StitchBlocks blocks = doubleStitchBlocks(*model);
  blocks.blend = 20.0f;  // a wide band: many pixels in it
  blocks.vs[17 * 4 + 2] = blocks.blend;
  blocks.fs[2] = blocks.blend;
  cv::Mat lenses(64, 128, CV_8UC4, cv::Scalar(0, 0, 0, 255));
  lenses(cv::Rect(0, 0, 64, 64)).setTo(cv::Scalar(255, 255, 255, 255));
  const Id tex = MakeTexture(lenses, false);
  const int w = 720, h = 360;
  for (bool tapered : {true, false}) {
    blocks.fs[1] = tapered ? 1.0f : 0.0f;
    const cv::Mat out = draw(orxrender::DynamicVertexDoubleFisheyeStitchProgram::Setup(), {tex, tex},
                             {{ShaderStage::VertexShader, 0, blocks.vs},
                              {ShaderStage::FragmentShader, 0, blocks.fs},
                              {ShaderStage::FragmentShader, 1, texFormat(3840, 1920)}},
                             w, h, false, 360, 180);
    int worst = 0, inBand = 0;
    for (int r = 0; r < h; r++) {
      for (int c = 0; c < w; c++) {
        const glm::dvec3 d = panoramaDirection((c + 0.5) / w, (r + 0.5) / h);
        const double expected = 255.0 * stitchWeight(d, blocks.blend, tapered);
        if (expected > 0.5 && expected < 254.5) inBand++;
        worst = std::max(worst, int(std::lround(std::abs(out.at<cv::Vec4b>(r, c)[0] - expected))));
      }
    }
    EXPECT_LE(worst, 1) << "taper " << tapered;
    EXPECT_GT(inBand, w * h / 30);
  }
}

// Probes of single directions: every vertex of the grid carries the same
// panorama coordinate.
VertexFunction constantCoordinate(double u, double v) {
  return [u, v](VertexAttr::Code attr, float gu, float gv, float* out) {
    DefaultVertex(attr, gu, gv, out);
    if (attr == VertexAttr::TexCoord0) {
      out[0] = float(u);
      out[1] = float(v);
    }
  };
}

TEST_F(FisheyePrograms, SeamCentreAndNadirBand) {
  const auto model = ZedeVazurozaRer::Func::ResolveFisheyeModel(synthcam::kDefaultOffset);
  ASSERT_TRUE(model);
  StitchBlocks blocks = doubleStitchBlocks(*model);
  blocks.blend = 30.0f;
  blocks.vs[17 * 4 + 2] = blocks.blend;
  blocks.fs[2] = blocks.blend;
  const cv::Mat white(4, 4, CV_32FC4, cv::Scalar(1, 1, 1, 1));
  const Id left = MakeTexture(white), right = MakeTexture(cv::Mat(4, 4, CV_32FC4, cv::Scalar(0, 0, 0, 1)));
  auto weightAt = [&](double u, double v) {
    const cv::Mat out = draw(orxrender::DynamicVertexDoubleFisheye2TexturesStitchProgram::Setup(), {left, right},
                             {{ShaderStage::VertexShader, 0, blocks.vs},
                              {ShaderStage::FragmentShader, 0, blocks.fs},
                              {ShaderStage::FragmentShader, 1, texFormat(4, 4)}},
                             2, 2, true, 1, 1, constantCoordinate(u, v));
    return double(out.at<cv::Vec4f>(0, 0)[0]);
  };
  // 90 degrees from -z (u = 0.25 faces -x): 0.5 before and after the S-curve.
  EXPECT_NEAR(weightAt(0.25, 0.7), 0.5, 2e-3);
  EXPECT_NEAR(weightAt(0.75, 0.3), 0.5, 2e-3);
  // Towards the nadir (u = 0.5 faces -z, v = e / 180 is e degrees above
  // straight down) the band is 5 degrees wide whatever the blend width.
  for (const double e : {-2.5, -1.25, 0.0, 1.25, 2.5, 4.0}) {
    const double v = std::abs(e) / 180.0;
    const double u = e >= 0 ? 0.5 : 0.0;
    const glm::dvec3 d = panoramaDirection(u, v);
    EXPECT_NEAR(weightAt(u, v), stitchWeight(d, blocks.blend, true), 2e-3) << e;
  }
  EXPECT_NEAR(weightAt(0.5, 2.5 / 180.0), 1.0, 2e-3);
  EXPECT_NEAR(weightAt(0.0, 2.5 / 180.0), 0.0, 2e-3);
  EXPECT_NEAR(weightAt(0.5, 1.25 / 180.0), sCurve(0.75), 2e-3);
}

// A float texture whose texels hold their own coordinate: a sample returns
// the coordinate it was taken at.
cv::Mat coordinateTexture(int w, int h) {
  cv::Mat t(h, w, CV_32FC4);
  for (int r = 0; r < h; r++) {
    for (int c = 0; c < w; c++) t.at<cv::Vec4f>(r, c) = cv::Vec4f((c + 0.5f) / w, (r + 0.5f) / h, 0.0f, 1.0f);
  }
  return t;
}

// The single-lens stitch program's lens coordinate equals the lens model's
// projection; directions beyond half the field of view land on the rim.
TEST_F(FisheyePrograms, DirectionsBeyondTheFieldOfViewLandOnTheRim) {
  const auto model = ZedeVazurozaRer::Func::ResolveFisheyeModel(synthcam::kDefaultOffset);
  ASSERT_TRUE(model);
  const orxrender::FisheyeImageModel& l1 = model->GetModel(1);
  std::vector<float> vs(21 * 4, 0.0f);
  put(vs, 0, glm::mat4(1.0f));  // lens frame = the programs' frame: axis +z
  const float lens[12] = {l1.c0, l1.c1, l1.c2, l1.c3, l1.c4, l1.fovDegrees, 0.0f, float(l1.width),
                          float(l1.height), l1.centerX, l1.centerY, l1.radius};
  std::copy(lens, lens + 12, vs.begin() + 16);
  vs[28] = float(2 * kPi);  // theta = 2 pi u
  put(vs, 8, glm::mat4(1.0f));
  put(vs, 12, glm::mat4(1.0f));
  put(vs, 16, glm::mat4(1.0f));
  const int tw = 1024, th = 512;
  const Id tex = MakeTexture(coordinateTexture(tw, th));
  const float halfFov = l1.fovDegrees / 2;
  for (const double fromAxis : {30.0, 100.0, double(halfFov) - 0.5, double(halfFov) + 10.0, 150.0, 175.0}) {
    // (0.6 sin a, 0.8 sin a, cos a) as a panorama coordinate.
    const double a = fromAxis * kDeg;
    const glm::dvec3 want(0.6 * std::sin(a), 0.8 * std::sin(a), std::cos(a));
    double u = std::atan2(-want.x, want.z) / (2 * kPi);
    if (u < 0) u += 1.0;
    const double v = 1.0 - std::acos(want.y) / kPi;
    const cv::Mat out = draw(orxrender::DynamicVertexSingleFisheyeStitchProgram::Setup(), {tex, tex},
                             {{ShaderStage::VertexShader, 0, vs},
                              {ShaderStage::FragmentShader, 0, {0.0f, float(kPi), 0.0f, 0.0f}},
                              {ShaderStage::FragmentShader, 1, texFormat(tw, th)}},
                             2, 2, true, 1, 1, constantCoordinate(u, v));
    const glm::dvec3 d = panoramaDirection(u, v);
    ASSERT_NEAR(glm::length(d - want), 0.0, 1e-9);
    float eu = 0, ev = 0;
    l1.Project(glm::vec3(d), &eu, &ev);
    const cv::Vec4f px = out.at<cv::Vec4f>(0, 0);
    EXPECT_NEAR(px[0], eu, 2e-4) << fromAxis;
    EXPECT_NEAR(px[1], ev, 2e-4) << fromAxis;
    const double radius = std::hypot(px[0] * l1.width - l1.centerX, px[1] * l1.height - l1.centerY);
    if (fromAxis > halfFov) {
      EXPECT_NEAR(radius, l1.radius, 0.5) << fromAxis;
    } else {
      EXPECT_LT(radius, l1.radius - 0.5) << fromAxis;
    }
  }
}

// The single-lens programs are opaque black outside [FSParam.x, FSParam.y]
// (radians from +z), even where the texture has data.
TEST_F(FisheyePrograms, SingleLensProgramsAreBlackOutsideTheirAngleRange) {
  const cv::Mat white(8, 8, CV_8UC4, cv::Scalar(255, 255, 255, 255));
  const Id tex = MakeTexture(white);
  const float lo = 0.6f, hi = 2.2f;
  std::vector<float> vs(21 * 4, 0.0f);
  put(vs, 0, glm::mat4(1.0f));
  const float lens[12] = {0, 1, 0, 0, 0, 180, 0, 8, 8, 4, 4, 4};
  std::copy(lens, lens + 12, vs.begin() + 16);
  vs[28] = float(2 * kPi);
  put(vs, 8, glm::mat4(1.0f));
  put(vs, 12, glm::mat4(1.0f));
  put(vs, 16, glm::mat4(1.0f));
  const int w = 360, h = 180;
  const cv::Mat out = draw(orxrender::DynamicVertexSingleFisheyeStitchProgram::Setup(), {tex, tex},
                           {{ShaderStage::VertexShader, 0, vs},
                            {ShaderStage::FragmentShader, 0, {lo, hi, 0.0f, 0.0f}},
                            {ShaderStage::FragmentShader, 1, texFormat(8, 8)}},
                           w, h, false, 180, 90);
  int wrong = 0, black = 0;
  for (int r = 0; r < h; r++) {
    for (int c = 0; c < w; c++) {
      const glm::dvec3 d = panoramaDirection((c + 0.5) / w, (r + 0.5) / h);
      const double a = std::atan2(std::hypot(d.x, d.y), d.z);
      if (std::abs(a - lo) < 0.02 || std::abs(a - hi) < 0.02) continue;
      const bool inside = a >= lo && a <= hi;
      const cv::Vec4b px = out.at<cv::Vec4b>(r, c);
      if (!inside) black++;
      const cv::Vec4b expected = inside ? cv::Vec4b(255, 255, 255, 255) : cv::Vec4b(0, 0, 0, 255);
      if (cv::norm(px, expected, cv::NORM_INF) > 1) wrong++;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(black, w * h / 10);
}

// The render programs on a sphere mesh seen from its centre through a
// perspective view, lenses constant: each pixel's value follows the rules
// for its ray computed on the CPU.
class FisheyeRenderPrograms : public FisheyePrograms {
 protected:
  static constexpr int kW = 320, kH = 240;
  glm::mat4 mvp;
  glm::dmat3 cameraToModel;
  double tanHalf = 0, aspect = 0;

  void SetUp() override {
    FisheyePrograms::SetUp();
    const double fovy = 100.0 * kDeg;
    aspect = double(kW) / kH;
    tanHalf = std::tan(fovy / 2);
    // Looking along -x and a little down, so the view holds the seam, the
    // lower half and the upper half.
    const glm::dvec3 forward = glm::normalize(glm::dvec3(-1.0, -0.35, 0.2));
    const glm::dmat4 view = glm::lookAt(glm::dvec3(0), forward, glm::dvec3(0, 1, 0));
    mvp = glm::mat4(glm::perspective(fovy, aspect, 0.05, 10.0) * view);
    cameraToModel = glm::transpose(glm::dmat3(view));
  }
  // The model direction of pixel (c, r) (row 0 at the bottom).
  glm::dvec3 ray(int c, int r) const {
    const double x = ((c + 0.5) / kW * 2 - 1) * tanHalf * aspect;
    const double y = ((r + 0.5) / kH * 2 - 1) * tanHalf;
    return cameraToModel * glm::dvec3(x, y, -1.0);
  }
  // A unit sphere around the viewer, lens coordinates t0 and t1 at every vertex.
  VertexFunction sphere(glm::vec2 t0, glm::vec2 t1) const {
    return [t0, t1](VertexAttr::Code attr, float u, float v, float* out) {
      DefaultVertex(attr, u, v, out);
      if (attr == VertexAttr::Position) {
        const glm::dvec3 d = panoramaDirection(u, v);
        out[0] = float(d.x);
        out[1] = float(d.y);
        out[2] = float(d.z);
        out[3] = 1.0f;
      } else if (attr == VertexAttr::TexCoord0) {
        out[0] = t0.x;
        out[1] = t0.y;
      } else if (attr == VertexAttr::TexCoord1) {
        out[0] = t1.x;
        out[1] = t1.y;
      }
    };
  }
  cv::Mat render(const ShaderSetup& setup, std::vector<Id> textures, std::vector<float> fs, glm::vec2 t0, glm::vec2 t1,
                 std::vector<float> format = texFormat(8, 8)) {
    std::vector<float> vs(16);
    put(vs, 0, mvp);
    return draw(setup, std::move(textures),
                {{ShaderStage::VertexShader, 0, vs},
                 {ShaderStage::FragmentShader, 0, fs},
                 {ShaderStage::FragmentShader, 1, std::move(format)}},
                kW, kH, true, 256, 128, sphere(t0, t1));
  }
  // Largest difference between the red channel and expected(ray).
  double worst(const cv::Mat& out, const std::function<double(const glm::dvec3&)>& expected) const {
    double w = 0;
    for (int r = 0; r < kH; r++) {
      for (int c = 0; c < kW; c++) w = std::max(w, std::abs(out.at<cv::Vec4f>(r, c)[0] - expected(ray(c, r))));
    }
    return w;
  }
};

TEST_F(FisheyeRenderPrograms, DoubleRenderWeightsFollowEachRay) {
  // One texture: the left half white (lens 0), the right half grey.
  cv::Mat lenses(8, 16, CV_8UC4, cv::Scalar(128, 128, 128, 255));
  lenses(cv::Rect(0, 0, 8, 8)).setTo(cv::Scalar(255, 255, 255, 255));
  const Id tex = MakeTexture(lenses, false);
  const double blend = 24.0, grey = 128.0 / 255.0;
  const glm::vec2 t0(0.25f, 0.5f), t1(0.75f, 0.5f), t1Outside(0.75f, -0.3f);
  const ShaderSetup one = orxrender::DynamicVertexDoubleFisheyeRenderProgram::Setup();
  for (bool tapered : {true, false}) {
    const cv::Mat out = render(one, {tex, tex}, {tapered ? 1.0f : 0.0f, 0.0f, float(blend), 0.0f}, t0, t1);
    EXPECT_LE(worst(out, [&](const glm::dvec3& p) {
                const double w = renderWeight(p, blend, tapered);
                return w + (1 - w) * grey;
              }),
              2.5 / 255)
        << "taper " << tapered;
  }
  // Second lens coordinate below 0: the blackout switch makes it black; off,
  // the texture's edge (clamped: grey) is sampled.
  const cv::Mat blackout = render(one, {tex, tex}, {1.0f, 1.0f, float(blend), 0.0f}, t0, t1Outside);
  EXPECT_LE(worst(blackout, [&](const glm::dvec3& p) { return renderWeight(p, blend, true); }), 2.5 / 255);
  const cv::Mat edge = render(one, {tex, tex}, {1.0f, 0.0f, float(blend), 0.0f}, t0, t1Outside);
  EXPECT_LE(worst(edge, [&](const glm::dvec3& p) {
              const double w = renderWeight(p, blend, true);
              return w + (1 - w) * grey;
            }),
            2.5 / 255);
  // Two textures: FSParam x taper, y blend width.
  const Id white = MakeTexture(cv::Mat(8, 8, CV_8UC4, cv::Scalar(255, 255, 255, 255)));
  const Id black = MakeTexture(cv::Mat(8, 8, CV_8UC4, cv::Scalar(0, 0, 0, 255)));
  for (bool tapered : {true, false}) {
    const cv::Mat out = render(orxrender::DynamicVertexDoubleFisheye2TexturesRenderProgram::Setup(), {white, black},
                               {tapered ? 1.0f : 0.0f, float(blend), 0.0f, 0.0f}, t0, t1);
    EXPECT_LE(worst(out, [&](const glm::dvec3& p) { return renderWeight(p, blend, tapered); }), 2.5 / 255)
        << "two textures, taper " << tapered;
  }
}

// Box-filtered lens reads (boxes of more than 2 texels, off the texel
// grid): every pixel is the seam weight's mix of the two lenses' per-texel
// box means of a noise image, in every colour of it; away from the band a
// pixel shows its one lens alone, whatever the other lens holds.
TEST_F(FisheyeRenderPrograms, DoubleRenderMixesTheBoxMeansOfTheLenses) {
  const int w = 64, h = 32;
  const NoisePicture lenses = MakeNoisePicture(w, h, 5);
  const cv::Mat& flenses = lenses.floats;
  const Id tex = MakeTexture(lenses.bytes);
  const double blend = 24.0;
  const glm::vec2 t0(0.2137f, 0.4418f), t1(0.7391f, 0.5826f);
  const ShaderSetup one = orxrender::DynamicVertexDoubleFisheyeRenderProgram::Setup();
  for (const cv::Vec2d& box : {cv::Vec2d(3.7, 3.7), cv::Vec2d(5.3, 2.6), cv::Vec2d(2.2, 7.9)}) {
    const cv::Vec4d b0 = ReferenceBox(flenses, {t0.x, t0.y}, box, true);
    const cv::Vec4d b1 = ReferenceBox(flenses, {t1.x, t1.y}, box, true);
    std::vector<float> format = texFormat(w, h);
    format[18] = float(box[0]);
    format[19] = float(box[1]);
    for (bool tapered : {true, false}) {
      const cv::Mat out = render(one, {tex, tex}, {tapered ? 1.0f : 0.0f, 0.0f, float(blend), 0.0f}, t0, t1, format);
      for (int k = 0; k < 3; k++) {
        double worst = 0;
        for (int r = 0; r < kH; r++) {
          for (int c = 0; c < kW; c++) {
            const double wt = renderWeight(ray(c, r), blend, tapered);
            worst = std::max(worst, std::abs(out.at<cv::Vec4f>(r, c)[k] - (wt * b0[k] + (1 - wt) * b1[k])));
          }
        }
        EXPECT_LE(worst, 1.0 / 255) << "box " << box[0] << " x " << box[1] << ", taper " << tapered << ", channel " << k;
      }
    }
  }
}

TEST_F(FisheyeRenderPrograms, SingleRenderBlackOutsideItsRange) {
  const Id white = MakeTexture(cv::Mat(8, 8, CV_8UC4, cv::Scalar(255, 255, 255, 255)));
  const float lo = 1.2f, hi = 1.9f;  // radians from +z
  const cv::Mat out = render(orxrender::DynamicVertexSingleFisheyeRenderProgram::Setup(), {white, white},
                             {lo, hi, 0.0f, 0.0f}, glm::vec2(0.5f), glm::vec2(0.5f));
  int wrong = 0, black = 0, lit = 0;
  for (int r = 0; r < kH; r++) {
    for (int c = 0; c < kW; c++) {
      const glm::dvec3 p = ray(c, r);
      const double a = std::atan2(std::hypot(p.x, p.y), p.z);
      if (std::abs(a - lo) < 0.01 || std::abs(a - hi) < 0.01) continue;
      const bool inside = a >= lo && a <= hi;
      (inside ? lit : black)++;
      const cv::Vec4f px = out.at<cv::Vec4f>(r, c);
      if (std::abs(px[0] - (inside ? 1.0f : 0.0f)) > 1e-3 || std::abs(px[3] - 1.0f) > 1e-3) wrong++;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(black, 1000);
  EXPECT_GT(lit, 1000);
}

}  // namespace
}  // namespace orxrender_test
