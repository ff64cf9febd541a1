#pragma once
// Uniform block contents as the render objects and converters fill them:
// the YUV-to-RGB colour matrix of a frame (BT.601, limited range folded in
// for limited-range frames) and the "TexFormatParam" block.
#include <array>
#include <vector>

namespace orxrender_test {

// Column-major 4 x 4 matrix.
using Mat4 = std::array<float, 16>;

inline Mat4 Identity4() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

inline Mat4 Multiply(const Mat4& a, const Mat4& b) {
  Mat4 r{};
  for (int c = 0; c < 4; c++) {
    for (int row = 0; row < 4; row++) {
      float s = 0.0f;
      for (int k = 0; k < 4; k++) s += a[size_t(k * 4 + row)] * b[size_t(c * 4 + k)];
      r[size_t(c * 4 + row)] = s;
    }
  }
  return r;
}

// The frame's YUV-to-RGB matrix: BT.601 full range, for limited-range frames
// times the scale (1.1643835, 1.1383928, 1.1383928) and a shift of Y by
// -16/255.
inline Mat4 YuvToRgbMatrix(bool limitedRange) {
  const Mat4 full = {1, 1, 1, 0, 0, -0.344f, 1.772f, 0, 1.402f, -0.714f, 0, 0, 0, 0, 0, 1};
  if (!limitedRange) return full;
  Mat4 scale = Identity4();
  scale[0] = 1.1643835f;
  scale[5] = 1.1383928f;
  scale[10] = 1.1383928f;
  Mat4 shift = Identity4();
  shift[12] = -0.0627451f;
  return Multiply(Multiply(full, scale), shift);
}

constexpr float kChromaOffset = 0.50196f;

// "TexFormatParam": matrix, chroma offset, box size (s, s), texture size.
inline std::vector<float> TexFormatBlock(const Mat4& matrix, float chromaOffset, float box, int width, int height) {
  std::vector<float> v(matrix.begin(), matrix.end());
  v.insert(v.end(), {chromaOffset, 0.0f, box, box, float(width), float(height), 0.0f, 0.0f});
  return v;
}

inline std::vector<float> Concat(std::vector<std::vector<float>> parts) {
  std::vector<float> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline std::vector<float> MatrixValues(const Mat4& m) { return std::vector<float>(m.begin(), m.end()); }

}  // namespace orxrender_test

#include <algorithm>
#include <cmath>

#include <opencv2/core.hpp>

namespace orxrender_test {

// Bilinear sample of a CV_32FC4 image at pixel coordinate (x, y) (pixel
// centres at whole numbers), edges replicated: the texture's linear filter
// and the programs' manual bilinear fetch, in double precision.
inline cv::Vec4d Bilinear(const cv::Mat& image, double x, double y) {
  const int w = image.cols, h = image.rows;
  const double fx = std::floor(x), fy = std::floor(y);
  const double ax = x - fx, ay = y - fy;
  auto at = [&](int c, int r) {
    c = std::clamp(c, 0, w - 1);
    r = std::clamp(r, 0, h - 1);
    const cv::Vec4f p = image.at<cv::Vec4f>(r, c);
    return cv::Vec4d(p[0], p[1], p[2], p[3]);
  };
  const int x0 = int(fx), y0 = int(fy);
  return (at(x0, y0) * (1 - ax) + at(x0 + 1, y0) * ax) * (1 - ay) + (at(x0, y0 + 1) * (1 - ax) + at(x0 + 1, y0 + 1) * ax) * ay;
}

// Bilinear sample at a texture coordinate (0..1 across the image).
inline cv::Vec4d SampleAt(const cv::Mat& image, double u, double v) {
  return Bilinear(image, u * image.cols - 0.5, v * image.rows - 0.5);
}

}  // namespace orxrender_test
