#include "maps/wrap_samplers.h"

#include <algorithm>

#include "maps/bilinear_core.h"

namespace cor {
namespace {

using bilinear::Border;
using bilinear::Coords;
using bilinear::Sum;

template <class Src, class Dst>
inline void wrapSample(const bilinear::ImageView<Src>& v, float x, float y, Dst* out, int cn) {
  bilinear::sample<Src, Dst, Border::Wrap, Border::Wrap, Coords::Pixel, Sum::TopLeftFirst>(v, x, y,
                                                                                           out, cn);
}

// The map entry at (x, y) of a Wm × Hm map, in pixels of a W × H image.
inline void mapPoint(const float* map, float x, float y, int W, int H, int Wm, int Hm,
                     int normalised, float& u, float& v) {
  float p[2];
  wrapSample(bilinear::viewOf(map, Wm, Hm, 2), x, y, p, 2);
  u = p[0];
  v = p[1];
  if (normalised == 1) {
    u *= static_cast<float>(W - 1);
    v *= static_cast<float>(H - 1);
  }
}

}  // namespace

void sampleMaskMax2x2(const cv::Mat& mask, float x, float y, unsigned char& out) {
  // Clamped as the samplers clamp (a NaN ends at the last column or row).
  const float lastX = static_cast<float>(mask.cols - 1);
  const float lastY = static_cast<float>(mask.rows - 1);
  if (!(x < lastX)) x = lastX;
  if (!(x > 0.0f)) x = 0.0f;
  if (!(y < lastY)) y = lastY;
  if (!(y > 0.0f)) y = 0.0f;
  const int x0 = static_cast<int>(x);
  const int y0 = static_cast<int>(y);
  const int x1 = std::min(x0 + 1, mask.cols - 1);
  const int y1 = std::min(y0 + 1, mask.rows - 1);
  const unsigned char* r0 = mask.ptr<unsigned char>(y0);
  const unsigned char* r1 = mask.ptr<unsigned char>(y1);
  out = std::max(std::max(r0[x0], r0[x1]), std::max(r1[x0], r1[x1]));
}

void bilinearSampleWrap(const float* src, float x, float y, float* out, int W, int H, int C) {
  wrapSample(bilinear::viewOf(src, W, H, C), x, y, out, C);
}

void bilinearSampleWrapStrided(const float* src, float x, float y, float* out, int W, int H, int C,
                               int S) {
  wrapSample(bilinear::viewOf(src, W, H, C, static_cast<size_t>(S)), x, y, out, C);
}

void bilinearSampleWrapBytes(const uint8_t* src, float x, float y, float* out, int W, int H,
                             int C) {
  wrapSample(bilinear::viewOf(src, W, H, C), x, y, out, C);
}

void bilinearSampleWrapBytesLimited(const uint8_t* src, float x, float y, float* out, int W, int H,
                                    int C, int nOut) {
  wrapSample(bilinear::viewOf(src, W, H, C), x, y, out, std::min(nOut, C));
}

void bilinearSampleWrapToBytes(const uint8_t* src, float x, float y, uint8_t* out, int W, int H,
                               int C, int nOut) {
  wrapSample(bilinear::viewOf(src, W, H, C), x, y, out, std::min(nOut, C));
}

void remapPixel(const uint8_t* image, const float* map, float x, float y, float* out, int W, int H,
                int Wm, int Hm, int C, int normalised) {
  float u, v;
  mapPoint(map, x, y, W, H, Wm, Hm, normalised, u, v);
  bilinearSampleWrapBytes(image, u, v, out, W, H, C);
}

void remapPixelLimited(const uint8_t* image, const float* map, float x, float y, float* out, int W,
                       int H, int Wm, int Hm, int C, int nOut, int normalised) {
  float u, v;
  mapPoint(map, x, y, W, H, Wm, Hm, normalised, u, v);
  bilinearSampleWrapBytesLimited(image, u, v, out, W, H, C, nOut);
}

void remapPixelToBytes(const uint8_t* image, const float* map, float x, float y, uint8_t* out,
                       int W, int H, int Wm, int Hm, int C, int nOut, int normalised) {
  float u, v;
  mapPoint(map, x, y, W, H, Wm, Hm, normalised, u, v);
  bilinearSampleWrapToBytes(image, u, v, out, W, H, C, nOut);
}

void sampleGrid(const float* src, float* out, const float* points, int W, int H, int cols,
                int rows) {
  const auto view = bilinear::viewOf(src, W, H, 1);
  const size_t n = static_cast<size_t>(cols) * rows;
  for (size_t i = 0; i < n; ++i) wrapSample(view, points[2 * i], points[2 * i + 1], out + i, 1);
}

float* sampleGridNew(const float* src, const float* points, int W, int H, int cols, int rows) {
  float* out = new float[static_cast<size_t>(cols) * rows]();
  sampleGrid(src, out, points, W, H, cols, rows);
  return out;
}

void composeMapsStrided(const float* inner, const float* outer, float* out, int cols, int rows,
                        int Wo, int Ho, int innerPitch, int outerPitch, int outPitch) {
  const auto view = bilinear::viewOf(outer, Wo, Ho, 2, static_cast<size_t>(outerPitch));
  for (int r = 0; r < rows; ++r) {
    const float* in = inner + static_cast<size_t>(r) * innerPitch;
    float* o = out + static_cast<size_t>(r) * outPitch;
    for (int c = 0; c < cols; ++c) wrapSample(view, in[2 * c], in[2 * c + 1], o + 2 * c, 2);
  }
}

void composeMaps(const float* inner, const float* outer, float* out, int cols, int rows, int Wo,
                 int Ho) {
  composeMapsStrided(inner, outer, out, cols, rows, Wo, Ho, 2 * cols, 2 * Wo, 2 * cols);
}

float* composeMapsNew(const float* inner, const float* outer, int cols, int rows, int Wo, int Ho) {
  float* out = new float[static_cast<size_t>(cols) * rows * 2]();
  composeMaps(inner, outer, out, cols, rows, Wo, Ho);
  return out;
}

}  // namespace cor
