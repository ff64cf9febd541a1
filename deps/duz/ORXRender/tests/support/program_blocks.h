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
#include <cstdint>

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

// A picture of seeded uniform noise in all four 8-bit channels, and the same
// in floats of 0..1.
struct NoisePicture {
  cv::Mat bytes, floats;
};
inline NoisePicture MakeNoisePicture(int w, int h, uint64_t seed) {
  NoisePicture p;
  p.bytes.create(h, w, CV_8UC4);
  cv::RNG rng(seed);
  rng.fill(p.bytes, cv::RNG::UNIFORM, 0, 256);
  p.bytes.convertTo(p.floats, CV_32FC4, 1.0 / 255);
  return p;
}

// The written arithmetic of both box-sampling forms of the camera-image
// programs at a texture coordinate, in double precision: per-texel weights (1 - (start - index) for the texel below the start, 1
// otherwise), stride-2 segments weighed by their length and fetched at their
// midpoints through the linear filter; degenerate boxes fall back to the
// single fetch.
inline cv::Vec4d ReferenceBox(const cv::Mat& image, cv::Point2d coord, cv::Vec2d box, bool perTexel) {
  const cv::Vec2d size(image.cols, image.rows);
  auto single = [&] { return SampleAt(image, coord.x, coord.y); };
  if (!(box[0] > 2.0 || box[1] > 2.0)) return single();
  const cv::Vec2d centre(coord.x * size[0], coord.y * size[1]);
  const cv::Vec2d start = centre - box * 0.5, end = centre + box * 0.5;
  cv::Vec4d sum(0, 0, 0, 0);
  double total = 0;
  if (perTexel) {
    for (double y = std::floor(start[1]); y < std::ceil(end[1]); y += 1) {
      const double wy = y < start[1] ? 1 - (start[1] - y) : 1;
      for (double x = std::floor(start[0]); x < std::ceil(end[0]); x += 1) {
        const double wx = x < start[0] ? 1 - (start[0] - x) : 1;
        sum += wx * wy * SampleAt(image, (x + 0.5) / size[0], (y + 0.5) / size[1]);
        total += wx * wy;
      }
    }
  } else {
    for (double y = std::floor(start[1]); y < std::ceil(end[1]); y += 2) {
      const double y0 = std::max(y, start[1]), y1 = std::min(y + 2, end[1]);
      for (double x = std::floor(start[0]); x < std::ceil(end[0]); x += 2) {
        const double x0 = std::max(x, start[0]), x1 = std::min(x + 2, end[0]);
        const double w = (x1 - x0) * (y1 - y0);
        sum += w * SampleAt(image, 0.5 * (x0 + x1) / size[0], 0.5 * (y0 + y1) / size[1]);
        total += w;
        if (x1 >= end[0]) break;
      }
      if (y1 >= end[1]) break;
    }
  }
  if (total <= 0.001) return single();
  return sum / total;
}

}  // namespace orxrender_test
