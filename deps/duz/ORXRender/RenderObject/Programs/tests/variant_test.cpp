// Colour-input variants and the camera-image sampling they share: the YUV and
// NV12 forms against the RGB form, both box-sampling forms against
// cv::resize(INTER_AREA), the single-fetch entry and the keep-alive term.
#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "RenderObject/Programs/RenderPrograms.h"
#include "gl_program_fixture.h"
#include "program_blocks.h"

namespace orxrender_test {
namespace {

using namespace Oryol;

// A YUV 4:2:0 frame with a luma pattern; its chroma is flat over blocks of
// 2 x 2 chroma texels, so the linear filter returns exact chroma on the
// pixels that sample inside a block (innerMask).
void makeFrame(int w, int h, cv::Mat& y, cv::Mat& u, cv::Mat& v) {
  y.create(h, w, CV_8UC1);
  u.create(h / 2, w / 2, CV_8UC1);
  v.create(h / 2, w / 2, CV_8UC1);
  for (int r = 0; r < h; r++) {
    for (int c = 0; c < w; c++) y.at<uint8_t>(r, c) = uint8_t(30 + (c * 3 + r * 2) % 160 + ((c / 6 + r / 6) % 2) * 30);
  }
  for (int r = 0; r < h / 2; r++) {
    for (int c = 0; c < w / 2; c++) {
      u.at<uint8_t>(r, c) = uint8_t(40 + (c / 2 * 29 + r / 2 * 7) % 170);
      v.at<uint8_t>(r, c) = uint8_t(210 - (c / 2 * 13 + r / 2 * 31) % 170);
    }
  }
}

cv::Mat innerMask(int w, int h) {
  cv::Mat mask(h, w, CV_8UC1, cv::Scalar(0));
  for (int r = 0; r < h; r++) {
    for (int c = 0; c < w; c++) {
      mask.at<uint8_t>(r, c) = ((r % 4 == 1 || r % 4 == 2) && (c % 4 == 1 || c % 4 == 2)) ? 255 : 0;
    }
  }
  return mask;
}

// The frame's RGB: limited-range BT.601 of each pixel with its chroma texel.
cv::Mat frameRgba(const cv::Mat& y, const cv::Mat& u, const cv::Mat& v) {
  const Mat4 m = YuvToRgbMatrix(true);
  cv::Mat out(y.size(), CV_8UC4);
  for (int r = 0; r < y.rows; r++) {
    for (int c = 0; c < y.cols; c++) {
      const float in[4] = {y.at<uint8_t>(r, c) / 255.0f, u.at<uint8_t>(r / 2, c / 2) / 255.0f - kChromaOffset,
                           v.at<uint8_t>(r / 2, c / 2) / 255.0f - kChromaOffset, 1.0f};
      cv::Vec4b& px = out.at<cv::Vec4b>(r, c);
      for (int k = 0; k < 4; k++) {
        float s = 0.0f;
        for (int j = 0; j < 4; j++) s += m[size_t(j * 4 + k)] * in[j];
        px[k] = cv::saturate_cast<uint8_t>(s * 255.0f);
      }
    }
  }
  return out;
}

class ProgramVariants : public GLProgramTest {
 protected:
  // NormalProgram in a form, drawn 1:1 (or into an output of outW x outH).
  cv::Mat drawNormal(const ShaderSetup& setup, const std::vector<Id>& textures, const std::vector<float>& texFormat,
                     int outW, int outH, bool floats = false) {
    DrawSpec spec;
    spec.shader = CreateProgram(setup);
    spec.layout = setup.InputLayout();
    spec.fsTextures = textures;
    spec.blocks = {{ShaderStage::VertexShader, 0, Concat({MatrixValues(Identity4()), MatrixValues(Identity4())})},
                   {ShaderStage::FragmentShader, 0, texFormat}};
    return Render(MakeTarget(outW, outH, floats), spec);
  }
  // The single-lens render program as a textured quad: every position lies
  // 90 degrees from +z, inside the range (0, pi); per-texel box sampling.
  cv::Mat drawPerTexel(Id image, const std::vector<float>& texFormat, int outW, int outH) {
    const ShaderSetup setup = orxrender::DynamicVertexSingleFisheyeRenderProgram::Setup();
    DrawSpec spec;
    spec.shader = CreateProgram(setup);
    spec.layout = setup.InputLayout();
    spec.fsTextures = {image, image};
    spec.blocks = {{ShaderStage::VertexShader, 0, MatrixValues(Identity4())},
                   {ShaderStage::FragmentShader, 0, {0.0f, float(CV_PI), 0.0f, 0.0f}},
                   {ShaderStage::FragmentShader, 1, texFormat}};
    return Render(MakeTarget(outW, outH), spec);
  }
};

TEST_F(ProgramVariants, YuvAndNv12FormsEqualTheRgbForm) {
  const int w = 128, h = 96;
  cv::Mat y, u, v, uv;
  makeFrame(w, h, y, u, v);
  cv::merge(std::vector<cv::Mat>{u, v}, uv);
  const Id rgbTex = MakeTexture(frameRgba(y, u, v));
  const Id yTex = MakeTexture(y), uTex = MakeTexture(u), vTex = MakeTexture(v), uvTex = MakeTexture(uv);
  const cv::Mat rgb =
      drawNormal(orxrender::NormalProgram::Setup(), {rgbTex, rgbTex}, TexFormatBlock(Identity4(), 0, 1, w, h), w, h);
  const std::vector<float> yuvFormat = TexFormatBlock(YuvToRgbMatrix(true), kChromaOffset, 1, w, h);
  const cv::Mat yuv = drawNormal(orxrender::NormalProgram_YUV::Setup(), {yTex, uTex, vTex, yTex, uTex, vTex},
                                 yuvFormat, w, h);
  const cv::Mat nv12 = drawNormal(orxrender::NormalProgram_NV12::Setup(), {yTex, uvTex, yTex, uvTex}, yuvFormat, w, h);
  const cv::Mat mask = innerMask(w, h);
  EXPECT_LE(MaxRgbDifference(yuv, rgb, mask), 2.0);
  EXPECT_LE(MaxRgbDifference(nv12, rgb, mask), 2.0);
  // The RGB form reproduces its texture.
  EXPECT_LE(MaxRgbDifference(rgb, frameRgba(y, u, v)), 1.0);
}

// Box size 4 on an aligned 4 : 1 reduction: the per-texel form (render
// programs) and the stride-2 form (plane programs) are the area average.
TEST_F(ProgramVariants, BothBoxFormsAreTheAreaAverage) {
  const int w = 256, h = 128;
  cv::Mat image(h, w, CV_8UC4);
  cv::RNG rng(11);
  rng.fill(image, cv::RNG::UNIFORM, 0, 256);
  std::vector<cv::Mat> ch;
  cv::split(image, ch);
  ch[3] = cv::Scalar(255);
  cv::merge(ch, image);
  cv::Mat expected;
  cv::resize(image, expected, cv::Size(w / 4, h / 4), 0, 0, cv::INTER_AREA);
  const Id tex = MakeTexture(image);
  const std::vector<float> format = TexFormatBlock(Identity4(), 0, 4, w, h);
  EXPECT_LE(MaxRgbDifference(drawPerTexel(tex, format, w / 4, h / 4), expected), 1.0) << "per-texel form";
  EXPECT_LE(MaxRgbDifference(drawNormal(orxrender::NormalProgram::Setup(), {tex, tex}, format, w / 4, h / 4), expected),
            1.0)
      << "stride-2 form";
  // Without the box (size 1) the reduction is one filtered fetch: not the area.
  EXPECT_GT(MaxRgbDifference(drawPerTexel(tex, TexFormatBlock(Identity4(), 0, 1, w, h), w / 4, h / 4), expected),
            10.0);
}

// A box of (2, 2) takes the single filtered fetch: drawn 1:1 it returns the
// texture itself, as a box of 0 does; (2.5, 2.5) takes the box path.
TEST_F(ProgramVariants, ABoxOfTwoTakesOneFetch) {
  const int w = 64, h = 48;
  cv::Mat image(h, w, CV_8UC4);
  cv::RNG rng(5);
  rng.fill(image, cv::RNG::UNIFORM, 0, 256);
  const Id tex = MakeTexture(image);
  for (bool perTexel : {true, false}) {
    auto draw = [&](float box) {
      const std::vector<float> format = TexFormatBlock(Identity4(), 0, box, w, h);
      return perTexel ? drawPerTexel(tex, format, w, h)
                      : drawNormal(orxrender::NormalProgram::Setup(), {tex, tex}, format, w, h);
    };
    const cv::Mat box0 = draw(0.0f);
    const cv::Mat box2 = draw(2.0f);
    EXPECT_EQ(MaxRgbDifference(box2, box0), 0.0) << perTexel;
    EXPECT_EQ(MaxRgbDifference(box2, image), 0.0) << perTexel;
    EXPECT_GT(MaxRgbDifference(draw(2.5f), image), 10.0) << perTexel;
  }
}

TEST_F(ProgramVariants, BoxFormsFollowTheWrittenArithmetic) {
  const int w = 48, h = 32, ow = 20, oh = 14;  // an unaligned reduction
  const NoisePicture noise = MakeNoisePicture(w, h, 9);
  const cv::Mat& fimage = noise.floats;
  const Id tex = MakeTexture(noise.bytes);
  const double nan = std::nan("");
  const std::vector<cv::Vec2d> boxes = {{2.5, 2.5}, {3.0, 3.0}, {3.7, 3.7}, {5.0, 2.0}, {3.0, 0.0}, {0.0, 4.0},
                                        {nan, nan}, {6.0, -1.0}};
  for (const cv::Vec2d& box : boxes) {
    std::vector<float> format = TexFormatBlock(Identity4(), 0, 0, w, h);
    format[18] = float(box[0]);
    format[19] = float(box[1]);
    for (bool perTexel : {true, false}) {
      const cv::Mat out = perTexel ? drawPerTexel(tex, format, ow, oh)
                                   : drawNormal(orxrender::NormalProgram::Setup(), {tex, tex}, format, ow, oh);
      double worst = 0;
      for (int r = 0; r < oh; r++) {
        for (int c = 0; c < ow; c++) {
          // The written per-texel weights jump where a box edge meets a
          // texel edge; float and double round such pixels apart.
          const cv::Vec2d centre((c + 0.5) / ow * w, (r + 0.5) / oh * h);
          bool edge = false;
          for (int k = 0; k < 2; k++) {
            for (double e : {centre[k] - box[k] / 2, centre[k] + box[k] / 2}) {
              edge = edge || std::abs(e - std::round(e)) < 1e-3;
            }
          }
          if (edge) continue;
          const cv::Vec4d e = ReferenceBox(fimage, {(c + 0.5) / ow, (r + 0.5) / oh}, box, perTexel);
          const cv::Vec4b px = out.at<cv::Vec4b>(r, c);
          for (int k = 0; k < 3; k++) worst = std::max(worst, std::abs(px[k] - e[k] * 255));
        }
      }
      EXPECT_LE(worst, 1.5) << "box " << box[0] << " x " << box[1] << (perTexel ? " per-texel" : " stride-2");
    }
  }
}

// With an identity matrix and offset 0 the RGB form still reads its
// "TexFormatParam": the keep-alive term raises red by 1e-7 (float target).
TEST_F(ProgramVariants, KeepAliveTermAddsToRed) {
  const cv::Mat black(8, 8, CV_8UC4, cv::Scalar(0, 0, 0, 255));
  const Id tex = MakeTexture(black);
  const cv::Mat out =
      drawNormal(orxrender::NormalProgram::Setup(), {tex, tex}, TexFormatBlock(Identity4(), 0, 1, 8, 8), 8, 8, true);
  const cv::Vec4f px = out.at<cv::Vec4f>(3, 4);
  EXPECT_NEAR(px[0], 1e-7, 1e-12);
  EXPECT_EQ(px[1], 0.0f);
  EXPECT_EQ(px[2], 0.0f);
  // The term follows the block: element 0 and the chroma offset.
  Mat4 m = Identity4();
  m[0] = 0.0f;
  const cv::Mat zero =
      drawNormal(orxrender::NormalProgram::Setup(), {tex, tex}, TexFormatBlock(m, 0, 1, 8, 8), 8, 8, true);
  EXPECT_EQ(zero.at<cv::Vec4f>(3, 4)[0], 0.0f);
  const cv::Mat offset =
      drawNormal(orxrender::NormalProgram::Setup(), {tex, tex}, TexFormatBlock(m, 1.0f, 1, 8, 8), 8, 8, true);
  EXPECT_NEAR(offset.at<cv::Vec4f>(3, 4)[0], 1e-8, 1e-13);
}

}  // namespace
}  // namespace orxrender_test
