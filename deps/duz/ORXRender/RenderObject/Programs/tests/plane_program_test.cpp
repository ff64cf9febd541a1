// Plane, look-up and utility programs: the equirectangular plane (flip and
// yaw), the Mercator plane and Remap against cv::remap, ScaleDown against
// cv::resize(INTER_AREA), the sticker's extent.
#include <gtest/gtest.h>

#include <cmath>

#include <glm/ext/matrix_transform.hpp>
#include <opencv2/imgproc.hpp>

#include "RenderObject/Programs/RenderPrograms.h"
#include "gl_program_fixture.h"
#include "program_blocks.h"

namespace orxrender_test {
namespace {

using namespace Oryol;

constexpr double kPi = 3.14159265358979323846;

// A smooth panorama with detail in both directions, periodic in x.
cv::Mat panorama(int w, int h) {
  cv::Mat m(h, w, CV_8UC4);
  for (int r = 0; r < h; r++) {
    for (int c = 0; c < w; c++) {
      const double u = 2 * kPi * c / w, v = kPi * r / h;
      // Every byte stays in range, so the casts cannot wrap: the first two channels span 28 to 228
      // and the third runs from 40 to just under 240. The factors of u are whole numbers, so
      // column w would repeat column 0 and sampling across the left and right edge meets no seam.
      m.at<cv::Vec4b>(r, c) = cv::Vec4b(uint8_t(128 + 100 * std::sin(3 * u) * std::sin(v)),
                                        uint8_t(128 + 100 * std::cos(2 * u + 3 * v)),
                                        uint8_t(40 + 200 * double(r) / h), 255);
    }
  }
  return m;
}

// glm stores its columns one after another, so the 16 floats are copied out column by column.
std::vector<float> values(const glm::mat4& m) { return std::vector<float>(&m[0][0], &m[0][0] + 16); }

class PlanePrograms : public GLProgramTest {
 protected:
  // Draws one of the plane programs over a 64 by 32 grid with both vertex matrices at identity, so
  // that only fs turns the view. The caller lays out fs as the program's fragment block 0: the
  // rotation's 16 floats first, then any further values in groups of four. inW and inH are the
  // size of the input image, w and h that of the target.
  cv::Mat plane(const ShaderSetup& setup, Id image, std::vector<float> fs, int inW, int inH, int w, int h) {
    DrawSpec spec;
    spec.shader = CreateProgram(setup);
    spec.layout = setup.InputLayout();
    spec.gridColumns = 64;
    spec.gridRows = 32;
    spec.fsTextures = {image, image};
    spec.blocks = {{ShaderStage::VertexShader, 0, Concat({values(glm::mat4(1.0f)), values(glm::mat4(1.0f))})},
                   {ShaderStage::FragmentShader, 0, std::move(fs)},
                   {ShaderStage::FragmentShader, 1, TexFormatBlock(Identity4(), 0, 0, inW, inH)}};
    return Render(MakeTarget(w, h), spec);
  }
};

// With an identity rotation the output at (u, v) reads the input at
// (u, 1 - v): the input flipped vertically; a 90 degree yaw shifts it by a
// quarter of its width.
TEST_F(PlanePrograms, EquiPlaneFlipsAndYawShifts) {
  // Input and output have the same size, so pixel centres fall on texel centres and a tolerance of
  // 1 is enough.
  const int w = 256, h = 128;
  const cv::Mat in = panorama(w, h);
  const Id tex = MakeTexture(in);
  cv::Mat flipped;
  cv::flip(in, flipped, 0);
  const cv::Mat same = plane(orxrender::EquiPlaneProgram::Setup(), tex, values(glm::mat4(1.0f)), w, h, w, h);
  EXPECT_LE(MaxRgbDifference(same, flipped), 1.0);
  const glm::mat4 yaw = glm::rotate(glm::mat4(1.0f), float(kPi / 2), glm::vec3(0, 1, 0));
  const cv::Mat turned = plane(orxrender::EquiPlaneProgram::Setup(), tex, values(yaw), w, h, w, h);
  // theta' = theta - 90 degrees: output column c reads input column c - w/4.
  cv::Mat shifted(h, w, CV_8UC4);
  // Adding w before the modulo keeps the operand from going negative, where % would give a
  // negative column. With w = 256, column 0 takes column 192 and column 64 takes column 0.
  for (int c = 0; c < w; c++) flipped.col((c - w / 4 + w) % w).copyTo(shifted.col(c));
  EXPECT_LE(MaxRgbDifference(turned, shifted), 1.0);
}

TEST_F(PlanePrograms, MercatorPlaneEqualsRemapWithClosedFormMaps) {
  const int inW = 512, inH = 256, w = 384, h = 256;
  const cv::Mat in = panorama(inW, inH);
  const double maxLat = 80.0 * kPi / 180;
  // The Mercator ordinate ln(sec + tan) of the highest latitude, about 2.44 for 80 degrees. The
  // loop below inverts it with atan(sinh(y)).
  const double ordinate = std::log(1 / std::cos(maxLat) + std::tan(maxLat));
  std::vector<float> fs = values(glm::mat4(1.0f));
  fs.insert(fs.end(), {float(ordinate), 0, 0, 0});
  const cv::Mat out = plane(orxrender::MercatorPlaneProgram::Setup(), MakeTexture(in), fs, inW, inH, w, h);
  cv::Mat mapX(h, w, CV_32F), mapY(h, w, CV_32F);
  for (int r = 0; r < h; r++) {
    for (int c = 0; c < w; c++) {
      const double u = (c + 0.5) / w, v = (r + 0.5) / h;
      // v runs upwards from read-back row 0, so row 0 has an ordinate near -2.43, a latitude near
      // -80 degrees and a colatitude near 170 degrees, close to the last input rows.
      const double phi = kPi / 2 - std::atan(std::sinh((v - 0.5) * 2 * ordinate));  // colatitude from +y
      // cv::remap puts whole numbers at pixel centres, hence the half pixel taken off. Column 0
      // has u = 0.5 / 384, which gives 0.667 - 0.5 = 0.167.
      mapX.at<float>(r, c) = float(u * inW - 0.5);
      mapY.at<float>(r, c) = float(phi / kPi * inH - 0.5);
    }
  }
  cv::Mat expected;
  cv::remap(in, expected, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_WRAP);
  EXPECT_LE(MaxRgbDifference(out, expected), 2.0);
  // Its middle row is the equator; its top and bottom rows reach +-80 degrees.
  EXPECT_NEAR(mapY.at<float>(0, 0) + 0.5, (90.0 + 80.0) / 180.0 * inH, 1.0);
}

TEST_F(PlanePrograms, RemapEqualsCvRemap) {
  const int w = 200, h = 120, mw = 50, mh = 30;
  cv::Mat in = panorama(w, h);
  cv::GaussianBlur(in, in, cv::Size(0, 0), 1.0);
  // A swirl: source coordinates (0..1) per map texel.
  cv::Mat map(mh, mw, CV_32FC4);
  for (int j = 0; j < mh; j++) {
    for (int i = 0; i < mw; i++) {
      const double x = (i + 0.5) / mw - 0.5, y = (j + 0.5) / mh - 0.5;
      // The turn is strongest near the centre, close to 0.4 radians, falls to zero at radius 0.5
      // and changes sign beyond it, so the corners turn the other way.
      const double a = 0.8 * (0.5 - std::hypot(x, y));
      map.at<cv::Vec4f>(j, i) = cv::Vec4f(float(0.5 + 0.9 * (x * std::cos(a) - y * std::sin(a))),
                                          float(0.5 + 0.9 * (x * std::sin(a) + y * std::cos(a))), 0, 1);
    }
  }
  const ShaderSetup setup = orxrender::Remap::Setup();
  DrawSpec spec;
  spec.shader = CreateProgram(setup);
  spec.layout = setup.InputLayout();
  spec.fsTextures = {MakeTexture(map, false), MakeTexture(in)};
  spec.blocks = {{ShaderStage::VertexShader, 0, values(glm::mat4(1.0f))},
                 {ShaderStage::FragmentShader, 0, {float(mw), float(mh), 0, 0}}};
  const int ow = 160, oh = 96;
  const cv::Mat out = Render(MakeTarget(ow, oh), spec);
  // The map at (uv (size - 1) + 0.5) / size, bilinear; then cv::remap.
  cv::Mat mapX(oh, ow, CV_32F), mapY(oh, ow, CV_32F);
  for (int r = 0; r < oh; r++) {
    for (int c = 0; c < ow; c++) {
      const double u = (c + 0.5) / ow, v = (r + 0.5) / oh;
      // Bilinear takes texel indices, with 0 at the first texel's centre. Scaling by size - 1 puts
      // u = 0 and u = 1 on the centres of the first and last texels, so no lookup leaves the map.
      const cv::Vec4d st = Bilinear(map, u * (mw - 1), v * (mh - 1));
      mapX.at<float>(r, c) = float(st[0] * w - 0.5);
      mapY.at<float>(r, c) = float(st[1] * h - 0.5);
    }
  }
  cv::Mat expected;
  cv::remap(in, expected, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  EXPECT_LE(MaxRgbDifference(out, expected), 2.0);
}

// At exactly 5 : 1 the 25 fetches are the area average (the output is drawn
// with y mirrored).
TEST_F(PlanePrograms, ScaleDownAtFiveToOneIsTheAreaAverage) {
  const int w = 500, h = 250;
  cv::Mat in(h, w, CV_8UC4);
  cv::RNG rng(3);
  // Noise has no smooth areas to hide a missing or misplaced fetch. The fixed seed repeats the
  // same image on each run, and the upper bound 256 is exclusive. Alpha is random too.
  rng.fill(in, cv::RNG::UNIFORM, 0, 256);
  const ShaderSetup setup = orxrender::ScaleDown::Setup();
  DrawSpec spec;
  spec.shader = CreateProgram(setup);
  spec.layout = setup.InputLayout();
  spec.fsTextures = {MakeTexture(in)};
  spec.blocks = {{ShaderStage::FragmentShader, 0, {float(w), float(h), float(w / 5), float(h / 5)}}};
  const cv::Mat out = Render(MakeTarget(w / 5, h / 5), spec);
  cv::Mat area, expected;
  cv::resize(in, area, cv::Size(w / 5, h / 5), 0, 0, cv::INTER_AREA);
  cv::flip(area, expected, 0);
  EXPECT_LE(MaxRgbDifference(out, expected), 1.0);
  std::vector<cv::Mat> ch;
  cv::split(out, ch);
  // The input's alpha is noise, so 255 everywhere shows that the output's alpha is not an average
  // of it.
  EXPECT_EQ(cv::countNonZero(ch[3] != 255), 0);
}

// The sticker is (1, 1, 1, 0) outside its angular extent and the texture
// inside it.
TEST_F(PlanePrograms, StickerIsTransparentOutsideItsExtent) {
  const ShaderSetup setup = orxrender::StickerFlattenProgram::Setup();
  DrawSpec spec;
  spec.shader = CreateProgram(setup);
  spec.layout = setup.InputLayout();
  spec.gridColumns = 256;
  spec.gridRows = 128;
  // A single colour makes the result inside independent of the texture coordinates: the test
  // covers the sticker's extent, not the orientation of its image.
  spec.fsTextures = {MakeTexture(cv::Mat(4, 4, CV_8UC4, cv::Scalar(200, 100, 50, 255)))};
  const float extentX = 1.0f, extentY = 0.6f;
  spec.blocks = {{ShaderStage::VertexShader, 0, Concat({values(glm::mat4(1.0f)), values(glm::mat4(1.0f))})},
                 {ShaderStage::FragmentShader, 0, {extentX, extentY, 0, 0}}};
  const int w = 512, h = 256;
  const cv::Mat out = Render(MakeTarget(w, h), spec, cv::Scalar(0, 0, 0, 1));
  int inside = 0, outside = 0, wrong = 0;
  for (int r = 0; r < h; r++) {
    for (int c = 0; c < w; c++) {
      // The vertex stage mirrors y: read-back row r shows v = 1 - (r + 0.5) / h.
      const double u = (c + 0.5) / w, v = 1.0 - (r + 0.5) / h;
      const double phi = v * kPi, theta = 2 * kPi * u + kPi / 2;
      const double px = std::sin(phi) * std::cos(theta), py = std::cos(phi), pz = std::sin(phi) * std::sin(theta);
      double a = std::atan2(px, py), b = std::atan2(pz, py);
      // atan2 jumps between pi and -pi at the direction -y, which is the sticker's centre. Moving
      // negative angles up by 2 pi makes a and b continuous there.
      if (a < 0) a += 2 * kPi;
      if (b < 0) b += 2 * kPi;
      // The centre a = b = pi gives (0.5, 0.5). With extentX = 1, a = pi - 0.25 gives su = 0.75;
      // with extentY = 0.6, b = pi + 0.3 gives sv = 0, an edge.
      const double su = (kPi - a) / extentX + 0.5, sv = (kPi - b) / extentY + 0.5;
      const double margin = std::min({std::abs(su), std::abs(su - 1), std::abs(sv), std::abs(sv - 1)});
      // Pixels close to an edge line may fall on either side through rounding and interpolation,
      // so they are left out of the counts. The margin is a fraction of the extent: 0.02 radians
      // in a, 0.012 in b.
      if (margin < 0.02) continue;
      const bool in = su > 0 && su < 1 && sv > 0 && sv < 1;
      (in ? inside : outside)++;
      const cv::Vec4b expected = in ? cv::Vec4b(200, 100, 50, 255) : cv::Vec4b(255, 255, 255, 0);
      // The largest difference over all four channels counts, so a wrong alpha fails as well as a
      // wrong colour.
      if (cv::norm(out.at<cv::Vec4b>(r, c), expected, cv::NORM_INF) > 1) wrong++;
    }
  }
  EXPECT_EQ(wrong, 0);
  // Without these two minimums, wrong == 0 could pass with hardly any pixel compared in one of the
  // regions.
  EXPECT_GT(inside, 500);
  EXPECT_GT(outside, 500);
}

}  // namespace
}  // namespace orxrender_test
