// Bilinear samplers of OpenCV images and the two banded remaps of the colour
// adjustment: `threadedRemapMasked` (one thread per band, only where a mask is
// set) and `pooledRemap` (bands as tasks on the shared map pool).
//
// Samplers: for an element type T (cv::Vec3b, cv::Vec<ushort,1>,
// cv::Vec<float,1>, cv::Vec2f, cv::Vec3f, ...) there are eight, indexed by
// borderMode + 4·coordMode:
//   0 slerp00   pixel        x clamped  y clamped
//   1 slerp01   pixel        x clamped  y wraps
//   2 slerp10   pixel        x wraps    y clamped
//   3 slerp11   pixel        x wraps    y wraps
//   4 slerp00N  normalised   x clamped  y clamped  scaled by cols, rows
//   5 slerp01N  normalised   x clamped  y wraps    scaled by cols − 1, rows − 1
//   6 slerp10N  normalised   x wraps    y clamped  scaled by cols − 1, rows − 1
//   7 slerp11N  normalised   x wraps    y wraps    scaled by cols − 1, rows − 1
// Each writes the first `channels` channels of the output pixel; 8- and 16-bit
// values are truncated toward zero. The arithmetic is that of
// maps/bilinear_core.h with the corners summed top-left first.
//
// Remaps: destination pixel (i, j) reads its point from the CV_32FC2 map (read
// directly when the map has dst's size, else sampled with the cv::Vec2f slerp10
// at (j·map.cols/dst.cols, i·map.rows/dst.rows)); a point of exactly (0, 0)
// leaves the pixel unchanged, any other is sampled with the chosen member.
// Bands: ceiling split of dst's rows into n bands (n below 1: one band). A
// borderMode outside 0..3 or coordMode outside 0..1 leaves dst untouched. An
// exception of a band reaches the caller after every band has finished.
#pragma once

#include <array>
#include <functional>

#include <opencv2/core/mat.hpp>

#include "maps/bilinear_core.h"

namespace cor {

template <class T>
using SamplerFunc = std::function<void(const cv::Mat&, const cv::Vec2f&, T&, int)>;

namespace slerp_detail {
template <class T, bilinear::Border BX, bilinear::Border BY, bilinear::Coords CF>
inline void run(const cv::Mat& src, const cv::Vec2f& pt, T& out, int channels) {
  using E = typename T::value_type;
  bilinear::sample<E, E, BX, BY, CF, bilinear::Sum::TopLeftFirst>(
      bilinear::viewOf<E>(src, T::channels), pt[0], pt[1], out.val, channels);
}
}  // namespace slerp_detail

// The members in table order: name, x rule, y rule, coordinate form.
#define COR_SLERP_MEMBERS(X)                \
  X(slerp00, Clamp, Clamp, Pixel)           \
  X(slerp01, Clamp, Wrap, Pixel)            \
  X(slerp10, Wrap, Clamp, Pixel)            \
  X(slerp11, Wrap, Wrap, Pixel)             \
  X(slerp00N, Clamp, Clamp, UnitBySize)     \
  X(slerp01N, Clamp, Wrap, UnitByLastIndex) \
  X(slerp10N, Wrap, Clamp, UnitByLastIndex) \
  X(slerp11N, Wrap, Wrap, UnitByLastIndex)

#define COR_SLERP_DEFINE(name, bx, by, cf)                                                  \
  template <class T>                                                                        \
  inline void name(const cv::Mat& src, const cv::Vec2f& pt, T& out, int channels) {         \
    slerp_detail::run<T, bilinear::Border::bx, bilinear::Border::by, bilinear::Coords::cf>( \
        src, pt, out, channels);                                                            \
  }
COR_SLERP_MEMBERS(COR_SLERP_DEFINE)
#undef COR_SLERP_DEFINE

// The eight samplers of T in table order.
template <class T>
std::array<SamplerFunc<T>, 8> samplerTable() {
#define COR_SLERP_ENTRY(name, bx, by, cf) SamplerFunc<T>(&name<T>),
  return {COR_SLERP_MEMBERS(COR_SLERP_ENTRY)};
#undef COR_SLERP_ENTRY
}
#undef COR_SLERP_MEMBERS

// Instantiated for cv::Vec3b and cv::Vec<ushort,1>. dst already has its size
// and type; mask is CV_8UC1 of dst's size.
template <class T>
void threadedRemapMasked(const cv::Mat& src, cv::Mat& dst, const cv::Mat& map, const cv::Mat& mask,
                         int borderMode, int coordMode, int threadCount);

// Instantiated for cv::Vec<float,1>, cv::Vec2f and cv::Vec3f. Never call it from
// a task of the shared map pool's own bands.
template <class T>
void pooledRemap(const cv::Mat& src, cv::Mat& dst, const cv::Mat& map, int borderMode,
                 int coordMode, int taskCount);

}  // namespace cor
