// Pixel samplers of the seamless blender.
//
// Twelve bilinear samplers that read one position of a cv::Mat. They differ by
// element (8-bit single byte, one float, two floats), coordinate kind (pixel,
// or normalised: x·C and y·R for bilinearSampleNormalized, x·(C − 1) and
// y·(R − 1) for the other normalised members) and border rule per axis (clamp
// or wrap). Every member is an instantiation of the stitching library's one
// bilinear core (maps/bilinear_core.h) with the corners summed top-right
// first: ((TR·wTR + TL·wTL) + BL·wBL) + BR·wBR in single precision. 8-bit
// members truncate toward zero.
//
// Arguments: (source, point (x = column, y = row), output, n): writes
// out[0 .. n − 1], value k interpolated from value k of the four neighbours.
// n must not exceed the element's values (1, or 2 for the two-float members);
// an 8-bit sampler reads one byte per neighbour whatever the image's channel
// count. Nothing is checked: callers pass a non-empty source of the right
// element type.
//
// The calibration, optical flow, template blender and colour adjustment call
// the same functions, under these names: their bilinearSampleWrapXU8 is
// bilinearSampleU8WrapX, their bilinearSampleClamped1 is
// bilinearSampleF32Clamped.
#pragma once

#include <cstdint>

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include "maps/bilinear_core.h"

namespace cor {

namespace seamless_detail {
using bilinear::Border;
using bilinear::Coords;
inline constexpr bilinear::Sum kSum = bilinear::Sum::TopRightFirst;

template <class E, int kStride, Border BX, Border BY, Coords CF>
inline void sampleOf(const cv::Mat& src, const cv::Point2f& pt, E* out, int n) {
  bilinear::sample<E, E, BX, BY, CF, kSum>(bilinear::viewOf<E>(src, kStride), pt.x, pt.y, out, n);
}
}  // namespace seamless_detail

// --- 8-bit, one byte per neighbour (the remap table, entries 0 to 7) ---------
inline void bilinearSampleU8Clamped(const cv::Mat& s, const cv::Point2f& p, uint8_t* o, int n) {
  using namespace seamless_detail;
  sampleOf<uint8_t, 1, Border::Clamp, Border::Clamp, Coords::Pixel>(s, p, o, n);
}
inline void bilinearSampleU8WrapY(const cv::Mat& s, const cv::Point2f& p, uint8_t* o, int n) {
  using namespace seamless_detail;
  sampleOf<uint8_t, 1, Border::Clamp, Border::Wrap, Coords::Pixel>(s, p, o, n);
}
inline void bilinearSampleU8WrapX(const cv::Mat& s, const cv::Point2f& p, uint8_t* o, int n) {
  using namespace seamless_detail;
  sampleOf<uint8_t, 1, Border::Wrap, Border::Clamp, Coords::Pixel>(s, p, o, n);
}
inline void bilinearSampleU8WrapXY(const cv::Mat& s, const cv::Point2f& p, uint8_t* o, int n) {
  using namespace seamless_detail;
  sampleOf<uint8_t, 1, Border::Wrap, Border::Wrap, Coords::Pixel>(s, p, o, n);
}
inline void bilinearSampleNormalized(const cv::Mat& s, const cv::Point2f& p, uint8_t* o, int n) {
  using namespace seamless_detail;
  sampleOf<uint8_t, 1, Border::Clamp, Border::Clamp, Coords::UnitBySize>(s, p, o, n);
}
// The same for three-channel 8-bit sources: each neighbour is read as three
// bytes (pixel stride 3) and n (up to 3) bytes are written.
inline void bilinearSampleNormalizedBgr(const cv::Mat& s, const cv::Point2f& p, uint8_t* o,
                                        int n) {
  using namespace seamless_detail;
  sampleOf<uint8_t, 3, Border::Clamp, Border::Clamp, Coords::UnitBySize>(s, p, o, n);
}
inline void bilinearSampleNormalizedWrapY(const cv::Mat& s, const cv::Point2f& p, uint8_t* o,
                                          int n) {
  using namespace seamless_detail;
  sampleOf<uint8_t, 1, Border::Clamp, Border::Wrap, Coords::UnitByLastIndex>(s, p, o, n);
}
inline void bilinearSampleNormalizedWrapX(const cv::Mat& s, const cv::Point2f& p, uint8_t* o,
                                          int n) {
  using namespace seamless_detail;
  sampleOf<uint8_t, 1, Border::Wrap, Border::Clamp, Coords::UnitByLastIndex>(s, p, o, n);
}
inline void bilinearSampleNormalizedWrapXY(const cv::Mat& s, const cv::Point2f& p, uint8_t* o,
                                           int n) {
  using namespace seamless_detail;
  sampleOf<uint8_t, 1, Border::Wrap, Border::Wrap, Coords::UnitByLastIndex>(s, p, o, n);
}

// --- float members -----------------------------------------------------------
// One float, pixel coordinates, both axes clamped.
inline void bilinearSampleF32Clamped(const cv::Mat& s, const cv::Point2f& p, float* o, int n) {
  using namespace seamless_detail;
  sampleOf<float, 1, Border::Clamp, Border::Clamp, Coords::Pixel>(s, p, o, n);
}
// Two floats, pixel coordinates, both axes clamped (flow lookups).
inline void bilinearSampleClamped(const cv::Mat& s, const cv::Point2f& p, float* o, int n) {
  using namespace seamless_detail;
  sampleOf<float, 2, Border::Clamp, Border::Clamp, Coords::Pixel>(s, p, o, n);
}
// Two floats, pixel coordinates, columns wrap, rows clamp (360-degree maps).
inline void bilinearSampleWrapX(const cv::Mat& s, const cv::Point2f& p, float* o, int n) {
  using namespace seamless_detail;
  sampleOf<float, 2, Border::Wrap, Border::Clamp, Coords::Pixel>(s, p, o, n);
}
// Two floats, clamped, but every output is 0 when the first value of any of
// the four neighbours is below 1e-8 (compared in double precision; NaN does
// not count as below): an entry without source poisons every sample that
// touches it.
inline void bilinearSampleValidClamped(const cv::Mat& s, const cv::Point2f& p, float* o, int n) {
  using namespace seamless_detail;
  const auto c = bilinear::locate<Border::Clamp, Border::Clamp, Coords::Pixel>(
      bilinear::viewOf<float>(s, 2), p.x, p.y);
  auto invalid = [](const float* v) { return static_cast<double>(v[0]) < 1e-8; };
  if (invalid(c.tl) || invalid(c.tr) || invalid(c.bl) || invalid(c.br)) {
    for (int k = 0; k < n; ++k) o[k] = 0.0f;
    return;
  }
  bilinear::interpolate<kSum>(c.tl, c.tr, c.bl, c.br, c.w, o, n);
}

// The eight 8-bit samplers in the order of the remap table: index =
// border mode (0 clamp, 1 wrap y, 2 wrap x, 3 wrap both) + 4 · normalised.
using SeamlessSamplerU8 = void (*)(const cv::Mat&, const cv::Point2f&, uint8_t*, int);
inline constexpr SeamlessSamplerU8 kSeamlessSamplerTable[8] = {
    bilinearSampleU8Clamped,  bilinearSampleU8WrapY,         bilinearSampleU8WrapX,
    bilinearSampleU8WrapXY,   bilinearSampleNormalized,      bilinearSampleNormalizedWrapY,
    bilinearSampleNormalizedWrapX, bilinearSampleNormalizedWrapXY};

}  // namespace cor
