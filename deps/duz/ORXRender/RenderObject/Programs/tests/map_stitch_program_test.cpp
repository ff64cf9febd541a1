// The map-driven stitch programs: lens coordinates, seam weights, fusion and
// brightness gains from maps the test makes, against cv::remap of both
// lenses blended in the test; the fusion rule and the colour-adjust switch;
// the orientation of the maps.
#include <gtest/gtest.h>

#include <cmath>

#include <glm/ext/matrix_transform.hpp>
#include <glm/mat3x3.hpp>
#include <opencv2/imgproc.hpp>

#include "CameraModel/FisheyeImageModel.h"
#include "RenderObject/Programs/RenderPrograms.h"
#include "gl_program_fixture.h"
#include "program_blocks.h"
#include "synthcam/synth_camera.h"

namespace orxrender_test {
namespace {

using namespace Oryol;

constexpr double kPi = 3.14159265358979323846;

cv::Vec4d fuse(const cv::Vec4d& c, const cv::Vec4d& g) {
  cv::Vec4d out = c;
  for (int k = 0; k < 3; k++) out[k] = std::clamp((c[k] + 1) * g[k] - 1, 0.0, 1.0);
  return out;
}

cv::Mat toFloat(const cv::Mat& rgba8) {
  cv::Mat f;
  rgba8.convertTo(f, CV_32FC4, 1.0 / 255);
  return f;
}

// Blocks of the stitch programs: VSParam [4..7] the target's MVP; FSParam
// [0..3] the rotation, [4] map size and colour-adjust switch.
std::vector<BlockData> stitchBlocks(const glm::mat4& rotation, int mapW, int mapH, float colourSwitch, int frameW,
                                    int frameH) {
  std::vector<float> vs(8 * 4, 0.0f);
  const glm::mat4 id(1.0f);
  std::copy(&id[0][0], &id[0][0] + 16, vs.begin() + 16);
  std::vector<float> fs(&rotation[0][0], &rotation[0][0] + 16);
  fs.insert(fs.end(), {float(mapW), float(mapH), colourSwitch, 0.0f});
  return {{ShaderStage::VertexShader, 0, vs},
          {ShaderStage::FragmentShader, 0, fs},
          {ShaderStage::FragmentShader, 1, TexFormatBlock(Identity4(), 0, 0, frameW, frameH)}};
}

// Blocks of the render programs on a flat grid: VSParam [0..3] MVP, [8] map
// size and switch; FSParam the weight map's size.
std::vector<BlockData> renderBlocks(int mapW, int mapH, float colourSwitch, int frameW, int frameH) {
  std::vector<float> vs(9 * 4, 0.0f);
  const glm::mat4 id(1.0f);
  std::copy(&id[0][0], &id[0][0] + 16, vs.begin());
  vs[32] = float(mapW);
  vs[33] = float(mapH);
  vs[34] = colourSwitch;
  return {{ShaderStage::VertexShader, 0, vs},
          {ShaderStage::FragmentShader, 0, TexFormatBlock(Identity4(), 0, 0, frameW, frameH)},
          {ShaderStage::FragmentShader, 1, {float(mapW), float(mapH), 0.0f, 0.0f}}};
}

struct Maps {
  cv::Mat fusion0, fusion1, lens, weight, colourAdjust;  // CV_32FC4 each
};

class MapStitchPrograms : public GLProgramTest {
 protected:
  struct Ids {
    Id fusion0, fusion1, lens, weight, colourAdjust;
  };
  Ids upload(const Maps& m) {
    return {MakeTexture(m.fusion0, false), MakeTexture(m.fusion1, false), MakeTexture(m.lens, false),
            MakeTexture(m.weight, false), MakeTexture(m.colourAdjust, false)};
  }
  // The stitch program's textures in slot order, one or two image textures.
  static std::vector<Id> stitchTextures(const Ids& m, bool two, Id first, Id second) {
    if (two) return {m.fusion0, m.fusion1, m.lens, m.weight, first, second, m.colourAdjust};
    return {m.fusion0, m.fusion1, m.lens, m.weight, first, m.colourAdjust, first};
  }
  cv::Mat stitch(bool two, const Ids& m, Id first, Id second, const std::vector<BlockData>& blocks, int w, int h) {
    const ShaderSetup setup = two ? orxrender::DynamicStitchDoubleFisheye2TextureStitchProgram::Setup()
                                  : orxrender::DynamicStitchDoubleFisheyeStitchProgram::Setup();
    DrawSpec spec;
    spec.shader = CreateProgram(setup);
    spec.layout = setup.InputLayout();
    spec.fsTextures = stitchTextures(m, two, first, second);
    spec.blocks = blocks;
    return Render(MakeTarget(w, h, true), spec);
  }
  cv::Mat render(bool two, const Ids& m, Id first, Id second, const std::vector<BlockData>& blocks, int w, int h) {
    const ShaderSetup setup = two ? orxrender::DynamicStitchDoubleFisheye2TextureRenderProgram::Setup()
                                  : orxrender::DynamicStitchDoubleFisheyeRenderProgram::Setup();
    DrawSpec spec;
    spec.shader = CreateProgram(setup);
    spec.layout = setup.InputLayout();
    spec.vsTextures = {m.fusion0, m.fusion1, m.lens, m.colourAdjust};
    spec.fsTextures = two ? std::vector<Id>{first, second, m.weight} : std::vector<Id>{first, m.weight, first};
    spec.blocks = blocks;
    return Render(MakeTarget(w, h, true), spec);
  }
};

// Maps from the synthetic camera: per panorama position (zenith in row 0)
// both lenses' coordinates from the camera's own projection, a linear weight
// ramp across a 30 degree band, smooth fusion gains, and brightness gains
// over the fisheye image. The output is cv::remap of both lenses at the
// looked-up coordinates, gained, fused and blended here.
TEST_F(MapStitchPrograms, StitchEqualsRemapOfBothLensesBlended) {
  synthcam::Options o;
  std::string error;
  auto cam = synthcam::SynthCamera::Create(o, error);
  ASSERT_TRUE(cam) << error;
  cv::Mat frame8 = BgrToRgba(cam->RenderFrame(0));
  cv::resize(frame8, frame8, cv::Size(960, 480), 0, 0, cv::INTER_AREA);
  cv::GaussianBlur(frame8, frame8, cv::Size(0, 0), 2.0);  // smooth content: cv::remap interpolates at 1/32 pixel
  const int fw = frame8.cols, fh = frame8.rows, fullW = cam->Truth().width, fullH = cam->Truth().height;
  const cv::Mat frame = toFloat(frame8);
  const int mw = 192, mh = 96;
  const glm::dmat3 world = glm::dmat3(glm::rotate(glm::dmat4(1.0), kPi, glm::dvec3(0, 0, 1))) *
                           glm::dmat3(glm::dmat4(orxrender::FisheyeBaseRotation()));
  Maps m;
  for (cv::Mat* p : {&m.fusion0, &m.fusion1, &m.lens, &m.weight, &m.colourAdjust}) p->create(mh, mw, CV_32FC4);
  for (int j = 0; j < mh; j++) {
    for (int i = 0; i < mw; i++) {
      const double u = (i + 0.5) / mw, v = (j + 0.5) / mh;  // v = 0: zenith
      const double phi = v * kPi, theta = 2 * kPi * u;
      const glm::dvec3 d(-std::sin(phi) * std::sin(theta), std::cos(phi), std::sin(phi) * std::cos(theta));
      const glm::dvec3 wd = world * d;
      cv::Vec4f lens(0.25f, 0.5f, 0.75f, 0.5f);
      for (int l = 0; l < 2; l++) {
        const auto px = cam->Project(l, {wd.x, wd.y, wd.z}, 0);
        if (px) {
          lens[2 * l] = float((px->x + 0.5) / fullW);
          lens[2 * l + 1] = float((px->y + 0.5) / fullH);
        }
      }
      m.lens.at<cv::Vec4f>(j, i) = lens;
      const double angle = std::acos(std::clamp(-d.z, -1.0, 1.0)) * 180 / kPi;
      const float w = float(std::clamp((90 - angle + 15) / 30, 0.0, 1.0));
      m.weight.at<cv::Vec4f>(j, i) = cv::Vec4f(w, 0, 0, 1);
      m.fusion0.at<cv::Vec4f>(j, i) = cv::Vec4f(float(1.1 - 0.1 * u), float(0.9 + 0.1 * v), 1.0f, 1.0f);
      m.fusion1.at<cv::Vec4f>(j, i) = cv::Vec4f(0.95f, float(1.05 - 0.05 * u), float(1.1 - 0.1 * v), 1.0f);
      m.colourAdjust.at<cv::Vec4f>(j, i) = cv::Vec4f(float(0.85 + 0.3 * u), 0, 0, 1);
    }
  }
  const int ow = 384, oh = 192;
  // Per output pixel: the map position (identity rotation: u' = u,
  // v' = 1 - v), its map values, and the lens coordinates for cv::remap.
  cv::Mat x0(oh, ow, CV_32F), y0(oh, ow, CV_32F), x1(oh, ow, CV_32F), y1(oh, ow, CV_32F);
  std::vector<cv::Vec4d> g0(size_t(ow * oh)), g1(g0.size()), k(g0.size());
  std::vector<double> weight(g0.size());
  for (int r = 0; r < oh; r++) {
    for (int c = 0; c < ow; c++) {
      const double u = (c + 0.5) / ow, v = 1.0 - (r + 0.5) / oh;
      const double mx = u * mw, my = v * (mh - 1);  // the address rule in texels
      const cv::Vec4d lens = Bilinear(m.lens, mx, my);
      const size_t n = size_t(r * ow + c);
      g0[n] = Bilinear(m.fusion0, mx, my);
      g1[n] = Bilinear(m.fusion1, mx, my);
      weight[n] = Bilinear(m.weight, mx, my)[0];
      k[n] = cv::Vec4d(SampleAt(m.colourAdjust, lens[0], lens[1])[0], SampleAt(m.colourAdjust, lens[2], lens[3])[0], 0, 0);
      x0.at<float>(r, c) = float(lens[0] * fw - 0.5);
      y0.at<float>(r, c) = float(lens[1] * fh - 0.5);
      x1.at<float>(r, c) = float(lens[2] * fw - 0.5);
      y1.at<float>(r, c) = float(lens[3] * fh - 0.5);
    }
  }
  cv::Mat lens0, lens1;
  cv::remap(frame, lens0, x0, y0, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  cv::remap(frame, lens1, x1, y1, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  cv::Mat expected(oh, ow, CV_32FC4);
  for (int r = 0; r < oh; r++) {
    for (int c = 0; c < ow; c++) {
      const size_t n = size_t(r * ow + c);
      const cv::Vec4f a = lens0.at<cv::Vec4f>(r, c), b = lens1.at<cv::Vec4f>(r, c);
      cv::Vec4d c1(a[0], a[1], a[2], a[3]), c2(b[0], b[1], b[2], b[3]);
      for (int ch = 0; ch < 3; ch++) {
        c1[ch] *= k[n][0];
        c2[ch] *= k[n][1];
      }
      c1 = fuse(c1, g0[n]);
      c2 = fuse(c2, g1[n]);
      const cv::Vec4d mixed = c2 * (1 - weight[n]) + c1 * weight[n];
      expected.at<cv::Vec4f>(r, c) = cv::Vec4f(float(mixed[0]), float(mixed[1]), float(mixed[2]), 1.0f);
    }
  }
  const Ids ids = upload(m);
  const Id whole = MakeTexture(frame8);
  const Id left = MakeTexture(frame8(cv::Rect(0, 0, fw / 2, fh)).clone());
  const Id right = MakeTexture(frame8(cv::Rect(fw / 2, 0, fw / 2, fh)).clone());
  const std::vector<BlockData> blocks = stitchBlocks(glm::mat4(1.0f), mw, mh, 1.0f, fw, fh);
  const cv::Mat one = stitch(false, ids, whole, whole, blocks, ow, oh);
  const cv::Mat two = stitch(true, ids, left, right, stitchBlocks(glm::mat4(1.0f), mw, mh, 1.0f, fw / 2, fh), ow, oh);
  EXPECT_LE(MaxRgbDifference(one, expected) * 255, 2.0);
  EXPECT_LE(MaxRgbDifference(two, expected) * 255, 2.0);
}

// Constant maps: the first lens's half of the image is colour a, the
// second's colour b; brightness gains ka and kb over the two halves.
struct Case {
  float colourSwitch;
  cv::Vec4d gain0, gain1;
  double weight;
};

TEST_F(MapStitchPrograms, FusionRuleAndColourAdjustSwitch) {
  const cv::Vec4d a(0.8, 0.4, 0.2, 1.0), b(0.1, 0.5, 0.9, 1.0);
  const double ka = 1.2, kb = 0.7;
  cv::Mat image(8, 16, CV_8UC4);
  image(cv::Rect(0, 0, 8, 8)).setTo(cv::Scalar(a[0] * 255, a[1] * 255, a[2] * 255, 255));
  image(cv::Rect(8, 0, 8, 8)).setTo(cv::Scalar(b[0] * 255, b[1] * 255, b[2] * 255, 255));
  const cv::Mat fimage = toFloat(image);
  const cv::Vec4d fa = SampleAt(fimage, 0.25, 0.5), fb = SampleAt(fimage, 0.75, 0.5);
  const int mw = 16, mh = 8;
  const std::vector<Case> cases = {
      {1.0f, {1, 1, 1, 1}, {1, 1, 1, 1}, 1.0},          // first lens only, gained
      {1.0f, {1, 1, 1, 1}, {1, 1, 1, 1}, 0.0},          // second lens only, gained
      {1.0f, {1.2, 0.8, 1, 1}, {0.9, 1.1, 1.3, 1}, 0.3},  // both, fused
      {0.0f, {1.2, 0.8, 1, 1}, {0.9, 1.1, 1.3, 1}, 0.3},  // switch off
      {0.5f, {1, 1, 1, 1}, {1, 1, 1, 1}, 0.6},          // off: only exactly 1 is on
      {2.0f, {1, 1, 1, 1}, {1, 1, 1, 1}, 0.6},          // off
      {1.0f, {2.0, 0.2, 1, 1}, {1, 1, 1, 1}, 0.5},      // fusion clamps at 1 and 0
  };
  for (const Case& t : cases) {
    Maps m;
    m.fusion0 = cv::Mat(mh, mw, CV_32FC4, cv::Scalar(t.gain0[0], t.gain0[1], t.gain0[2], 1));
    m.fusion1 = cv::Mat(mh, mw, CV_32FC4, cv::Scalar(t.gain1[0], t.gain1[1], t.gain1[2], 1));
    m.lens = cv::Mat(mh, mw, CV_32FC4, cv::Scalar(0.25, 0.5, 0.75, 0.5));
    m.weight = cv::Mat(mh, mw, CV_32FC4, cv::Scalar(t.weight, 0, 0, 1));
    m.colourAdjust = cv::Mat(mh, mw, CV_32FC4, cv::Scalar(kb, 0, 0, 1));
    m.colourAdjust(cv::Rect(0, 0, mw / 2, mh)).setTo(cv::Scalar(ka, 0, 0, 1));
    const bool on = t.colourSwitch == 1.0f;
    cv::Vec4d c1 = fa, c2 = fb;
    for (int ch = 0; ch < 3; ch++) {
      c1[ch] *= on ? ka : 1.0;
      c2[ch] *= on ? kb : 1.0;
    }
    const cv::Vec4d expected = fuse(c2, t.gain1) * (1 - t.weight) + fuse(c1, t.gain0) * t.weight;
    const Ids ids = upload(m);
    const Id tex = MakeTexture(image, false);
    const cv::Mat s = stitch(false, ids, tex, tex, stitchBlocks(glm::mat4(1.0f), mw, mh, t.colourSwitch, 16, 8), 8, 4);
    // The render programs on a flat grid whose texture coordinate x is 0.5
    // below the map position.
    const cv::Mat r = render(false, ids, tex, tex, renderBlocks(mw, mh, t.colourSwitch, 16, 8), 8, 4);
    for (const cv::Mat* out : {&s, &r}) {
      const cv::Vec4f px = out->at<cv::Vec4f>(2, 3);
      for (int ch = 0; ch < 3; ch++) {
        EXPECT_NEAR(px[ch], expected[ch], 2.0 / 255)
            << (out == &s ? "stitch" : "render") << " switch " << t.colourSwitch << " weight " << t.weight << " ch " << ch;
      }
      EXPECT_FLOAT_EQ(px[3], 1.0f);
    }
  }
}

// With an identity rotation the stitch programs read map row 0 at the top
// of the target: a weight ramp from 1 (row 0) to 0 (last row) between a
// white and a black lens gives white at the top, black at the bottom.
TEST_F(MapStitchPrograms, IdentityRotationPutsMapRowZeroAtTheTop) {
  const int mw = 8, mh = 32;
  Maps m;
  m.fusion0 = cv::Mat(mh, mw, CV_32FC4, cv::Scalar(1, 1, 1, 1));
  m.fusion1 = m.fusion0.clone();
  m.colourAdjust = m.fusion0.clone();
  m.lens = cv::Mat(mh, mw, CV_32FC4, cv::Scalar(0.25, 0.5, 0.75, 0.5));
  m.weight.create(mh, mw, CV_32FC4);
  for (int j = 0; j < mh; j++) m.weight.row(j).setTo(cv::Scalar(1.0 - double(j) / (mh - 1), 0, 0, 1));
  cv::Mat image(8, 16, CV_8UC4, cv::Scalar(0, 0, 0, 255));
  image(cv::Rect(0, 0, 8, 8)).setTo(cv::Scalar(255, 255, 255, 255));
  const Ids ids = upload(m);
  const Id tex = MakeTexture(image, false);
  const int oh = mh;
  const cv::Mat out = stitch(false, ids, tex, tex, stitchBlocks(glm::mat4(1.0f), mw, mh, 0.0f, 16, 8), mw, oh);
  // Read-back row oh - 1 is the top of the target.
  EXPECT_NEAR(out.at<cv::Vec4f>(oh - 1, 3)[0], 1.0 - 0.5 / oh * (mh - 1) / (mh - 1), 0.05);
  EXPECT_NEAR(out.at<cv::Vec4f>(0, 3)[0], 0.5 / oh, 0.05);
  for (int r = 1; r < oh; r++) EXPECT_GT(out.at<cv::Vec4f>(r, 3)[0], out.at<cv::Vec4f>(r - 1, 3)[0]) << r;
}

}  // namespace
}  // namespace orxrender_test
