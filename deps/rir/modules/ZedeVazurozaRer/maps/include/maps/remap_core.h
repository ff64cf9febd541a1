// Generic remap row loop over the bilinear sampling core.
//
// A remap writes every destination pixel (i, j) from the source sampled at the
// point that a CV_32FC2 coordinate map holds for it. The owners of the remaps
// (the colour adjustment's masked and pooled remaps, the seamless blender's
// parallel remap, the template blender's remap by map) differ only in
//   - the sampler of the source (a bilinear::Sampler instantiation),
//   - the sampler of the map when its size differs from the destination's
//     (columns wrap, rows clamp, pixel coordinates; summation order per owner),
//   - what happens at a point of exactly (0, 0) (no source): keep the pixel or
//     write a fill value,
//   - an optional 8-bit mask of the destination's size.
// They all run `remapRows` below from their band bodies; the band split and the
// way bands are started are the owner's (maps/row_bands.h).
//
// Per pixel: one map read (or one map sample), one zero test, one inlined
// sampler call. Nothing is allocated; the sampler is a template parameter.
#pragma once

#include <algorithm>

#include <opencv2/core/mat.hpp>

#include "maps/bilinear_core.h"

namespace cor::remapcore {

// Reads the source point of destination pixel (row, col).
template <bilinear::Sum MapSum>
class MapReader {
 public:
  MapReader(const cv::Mat& map, int dstRows, int dstCols)
      : map_(map),
        view_(bilinear::viewOf<float>(map, 2)),
        sameSize_(map.rows == dstRows && map.cols == dstCols),
        scaleX_(static_cast<float>(map.cols) / static_cast<float>(dstCols)),
        scaleY_(static_cast<float>(map.rows) / static_cast<float>(dstRows)) {}

  bool sameSize() const { return sameSize_; }

  const float* row(int i) const { return map_.ptr<float>(i); }

  // The point when the sizes differ: the map sampled at (col·sx, row·sy).
  void sampled(int i, int j, float* p) const {
    bilinear::sample<float, float, bilinear::Border::Wrap, bilinear::Border::Clamp,
                     bilinear::Coords::Pixel, MapSum>(view_, static_cast<float>(j) * scaleX_,
                                                      static_cast<float>(i) * scaleY_, p, 2);
  }

 private:
  const cv::Mat& map_;
  bilinear::ImageView<float> view_;
  bool sameSize_;
  float scaleX_;
  float scaleY_;
};

// Policy for points of exactly (0, 0).
struct KeepPixel {
  template <class E>
  void operator()(E*, int) const {}
};

template <class E>
struct FillPixel {
  E value;
  void operator()(E* px, int cn) const {
    for (int k = 0; k < cn; ++k) px[k] = value;
  }
};

struct NoMask {
  const unsigned char* row(int) const { return nullptr; }
};

struct ByteMask {
  const cv::Mat& mask;
  const unsigned char* row(int i) const { return mask.ptr<unsigned char>(i); }
};

// Remaps destination rows [first, end) ∩ [0, dst.rows). `pixelElems` is the
// number of elements of one destination pixel (the destination is addressed
// as row start + col·pixelElems), `cn` the channel count given to the sampler.
template <class SamplerT, bilinear::Sum MapSum, class Empty = KeepPixel, class Mask = NoMask>
void remapRows(const cv::Mat& src, cv::Mat& dst, const MapReader<MapSum>& reader, int first,
               int end, int pixelElems, int cn, const Empty& empty = Empty{},
               const Mask& mask = Mask{}) {
  using Src = typename SamplerT::Source;
  using Dst = typename SamplerT::Output;
  const bilinear::ImageView<Src> view = bilinear::viewOf<Src>(src);
  const int cols = dst.cols;
  const int last = std::min(end, dst.rows);
  for (int i = std::max(first, 0); i < last; ++i) {
    Dst* drow = dst.ptr<Dst>(i);
    const unsigned char* mrow = mask.row(i);
    const float* maprow = reader.sameSize() ? reader.row(i) : nullptr;
    for (int j = 0; j < cols; ++j) {
      if constexpr (!std::is_same_v<Mask, NoMask>) {
        if (mrow[j] == 0) continue;
      }
      float p[2];
      if (maprow) {
        p[0] = maprow[2 * j];
        p[1] = maprow[2 * j + 1];
      } else {
        reader.sampled(i, j, p);
      }
      Dst* px = drow + static_cast<ptrdiff_t>(j) * pixelElems;
      if (p[0] == 0.0f && p[1] == 0.0f) {
        empty(px, cn);
        continue;
      }
      SamplerT::run(view, p[0], p[1], px, cn);
    }
  }
}

}  // namespace cor::remapcore
