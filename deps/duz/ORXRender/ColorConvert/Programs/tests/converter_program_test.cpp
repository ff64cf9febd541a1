// The colour converters' programs: NV12 and planar 4:2:0 frames to RGB with
// the frame's matrix and chroma offset, against OpenCV and the formula.
#include <gtest/gtest.h>

#include <cstring>

#include <opencv2/imgproc.hpp>

#include "ColorConvert/Programs/ConverterPrograms.h"
#include "gl_program_fixture.h"
#include "program_blocks.h"

namespace orxrender_test {
namespace {

using namespace Oryol;

constexpr int kW = 96;
constexpr int kH = 64;

// A video-range frame (Y 16..235, chroma 16..240; OpenCV clamps Y below 16)
// with luma edges and gradients. The chroma is flat over blocks of 2 x 2
// chroma texels: OpenCV replicates each chroma texel, the programs filter
// chroma linearly, and both agree on the pixels that sample inside a block
// (innerMask).
struct Frame {
  cv::Mat y, u, v;
};

Frame makeFrame() {
  Frame f;
  f.y.create(kH, kW, CV_8UC1);
  f.u.create(kH / 2, kW / 2, CV_8UC1);
  f.v.create(kH / 2, kW / 2, CV_8UC1);
  for (int r = 0; r < kH; r++) {
    for (int c = 0; c < kW; c++) {
      f.y.at<uint8_t>(r, c) = uint8_t(16 + (c * 5 + r * 3 + ((c / 8 + r / 8) % 2) * 60) % 220);
    }
  }
  for (int r = 0; r < kH / 2; r++) {
    for (int c = 0; c < kW / 2; c++) {
      const int br = r / 2, bc = c / 2;
      f.u.at<uint8_t>(r, c) = uint8_t(16 + (bc * 23 + br * 5) % 225);
      f.v.at<uint8_t>(r, c) = uint8_t(240 - (bc * 17 + br * 19) % 225);
    }
  }
  return f;
}

cv::Mat innerMask() {
  cv::Mat mask(kH, kW, CV_8UC1, cv::Scalar(0));
  for (int r = 0; r < kH; r++) {
    for (int c = 0; c < kW; c++) {
      const bool inner = (r % 4 == 1 || r % 4 == 2) && (c % 4 == 1 || c % 4 == 2);
      mask.at<uint8_t>(r, c) = inner ? 255 : 0;
    }
  }
  return mask;
}

cv::Mat interleaved(const Frame& f) {
  cv::Mat uv;
  cv::merge(std::vector<cv::Mat>{f.u, f.v}, uv);
  return uv;
}

// The frame laid out for cv::cvtColor: Y rows, then the chroma.
cv::Mat packed(const Frame& f, bool nv12) {
  cv::Mat out(kH * 3 / 2, kW, CV_8UC1);
  f.y.copyTo(out.rowRange(0, kH));
  if (nv12) {
    const cv::Mat uv = interleaved(f);
    std::memcpy(out.ptr(kH), uv.data, uv.total() * 2);
  } else {
    std::memcpy(out.ptr(kH), f.u.data, f.u.total());
    std::memcpy(out.ptr(kH) + f.u.total(), f.v.data, f.v.total());
  }
  return out;
}

class ConverterProgram : public GLProgramTest {
 protected:
  cv::Mat run(const Frame& f, bool nv12, const Mat4& matrix, float offset, bool floats) {
    const ShaderSetup setup = nv12 ? orxrender::NV12ToRGBProgram::Setup() : orxrender::YUV420PToRGBProgram::Setup();
    DrawSpec spec;
    spec.shader = CreateProgram(setup);
    spec.layout = setup.InputLayout();
    spec.fsTextures.push_back(MakeTexture(f.y));
    if (nv12) {
      spec.fsTextures.push_back(MakeTexture(interleaved(f)));
    } else {
      spec.fsTextures.push_back(MakeTexture(f.u));
      spec.fsTextures.push_back(MakeTexture(f.v));
    }
    std::vector<float> fs = MatrixValues(matrix);
    fs.insert(fs.end(), {offset, 0, 0, 0});
    spec.blocks = {{ShaderStage::VertexShader, 0, MatrixValues(Identity4())}, {ShaderStage::FragmentShader, 0, fs}};
    return Render(MakeTarget(kW, kH, floats), spec);
  }
};

TEST_F(ConverterProgram, LimitedRangeEqualsCvtColor) {
  const Frame f = makeFrame();
  for (bool nv12 : {true, false}) {
    const cv::Mat out = run(f, nv12, YuvToRgbMatrix(true), kChromaOffset, false);
    cv::Mat expected;
    cv::cvtColor(packed(f, nv12), expected, nv12 ? cv::COLOR_YUV2RGBA_NV12 : cv::COLOR_YUV2RGBA_I420);
    EXPECT_LE(MaxRgbDifference(out, expected, innerMask()), 2.0) << (nv12 ? "NV12" : "I420");
  }
}

TEST_F(ConverterProgram, FullRangeFollowsTheFormula) {
  const Frame f = makeFrame();
  cv::Mat expected(kH, kW, CV_8UC4);
  for (int r = 0; r < kH; r++) {
    for (int c = 0; c < kW; c++) {
      const double Y = f.y.at<uint8_t>(r, c) / 255.0;
      const double U = f.u.at<uint8_t>(r / 2, c / 2) / 255.0 - kChromaOffset;
      const double V = f.v.at<uint8_t>(r / 2, c / 2) / 255.0 - kChromaOffset;
      const double rgb[3] = {Y + 1.402 * V, Y - 0.344 * U - 0.714 * V, Y + 1.772 * U};
      cv::Vec4b& px = expected.at<cv::Vec4b>(r, c);
      for (int k = 0; k < 3; k++) px[k] = cv::saturate_cast<uint8_t>(rgb[k] * 255.0);
      px[3] = 255;
    }
  }
  for (bool nv12 : {true, false}) {
    const cv::Mat out = run(f, nv12, YuvToRgbMatrix(false), kChromaOffset, false);
    EXPECT_LE(MaxRgbDifference(out, expected, innerMask()), 1.0) << (nv12 ? "NV12" : "I420");
  }
}

// In a float target NV12 can leave 0..1 (no clamping, alpha from the
// matrix); planar 4:2:0 cannot (clamped, alpha 1).
TEST_F(ConverterProgram, FloatTargetRange) {
  Frame f = makeFrame();
  f.y.at<uint8_t>(0, 0) = 255;  // with V 240: red above 1
  f.y.at<uint8_t>(kH - 1, kW - 1) = 0;
  const cv::Mat nv12 = run(f, true, YuvToRgbMatrix(true), kChromaOffset, true);
  const cv::Mat i420 = run(f, false, YuvToRgbMatrix(true), kChromaOffset, true);
  double lo = 0, hi = 0;
  cv::minMaxLoc(nv12.reshape(1), &lo, &hi);
  EXPECT_LT(lo, -0.05);
  EXPECT_GT(hi, 1.05);
  cv::minMaxLoc(i420.reshape(1), &lo, &hi);
  EXPECT_GE(lo, 0.0);
  EXPECT_LE(hi, 1.0);
  std::vector<cv::Mat> ch;
  cv::split(i420, ch);
  EXPECT_EQ(cv::countNonZero(ch[3] != 1.0f), 0);
  // NV12's alpha is the matrix's fourth row applied to (Y, U, V, 1).
  Mat4 m = YuvToRgbMatrix(false);
  m[3] = 1.0f;   // column 0, row 3
  m[15] = 0.0f;  // column 3, row 3
  const cv::Mat alpha = run(f, true, m, kChromaOffset, true);
  EXPECT_NEAR(alpha.at<cv::Vec4f>(5, 7)[3], f.y.at<uint8_t>(5, 7) / 255.0, 1e-5);
}

}  // namespace
}  // namespace orxrender_test
