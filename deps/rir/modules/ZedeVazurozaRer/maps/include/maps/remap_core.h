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
//
// Example: a banded remap of a one-channel 8-bit image that writes a fill byte
// at points without source, its sampler picked once from the mode table:
//
//   using namespace cor;
//   constexpr auto S = bilinear::Sum::TopRightFirst;
//   const remapcore::MapReader<S> reader(map, dst.rows, dst.cols);
//   const auto view = bilinear::viewOf<uint8_t>(src, 1);  // one byte per pixel
//   bilinear::dispatchSamplerMode<uint8_t, uint8_t, S>(border + 4 * normalised,
//       [&](auto sampler) {
//         runRowBands(RowBandWay::Pool, RowSplit::Ceiling, jobs, dst.rows,
//                     [&](int first, int end) {
//           remapcore::remapRows<decltype(sampler), S, 1>(
//               view, dst, reader, first, end, 1, 1, remapcore::FillPixel<uint8_t>{fill});
//         });
//       });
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

// Walking order of remapRows: tiles of kTileRows × kTileCols destination
// pixels, so the source area under a tile stays in cache when the map turns the
// image. The order changes no result (every pixel is independent).
inline constexpr int kTileRows = 32;
inline constexpr int kTileCols = 256;

// Remaps destination rows [first, end) ∩ [0, dst.rows) from the source view.
// `pixelElems` is the number of elements of one destination pixel (the
// destination is addressed as row start + col·pixelElems), `cn` the channel
// count given to the sampler; kCn > 0 fixes it at compile time (then cn must
// equal kCn).
template <class SamplerT, bilinear::Sum MapSum, int kCn = 0, class Empty = KeepPixel,
          class Mask = NoMask>
void remapRows(const bilinear::ImageView<typename SamplerT::Source>& view, cv::Mat& dst,
               const MapReader<MapSum>& reader, int first, int end, int pixelElems, int cn,
               const Empty& empty = Empty{}, const Mask& mask = Mask{}) {
  using Dst = typename SamplerT::Output;
  const int channels = kCn > 0 ? kCn : cn;
  const int cols = dst.cols;
  const int last = std::min(end, dst.rows);
  for (int r0 = std::max(first, 0); r0 < last; r0 += kTileRows) {
    const int r1 = std::min(r0 + kTileRows, last);
    for (int c0 = 0; c0 < cols; c0 += kTileCols) {
      const int c1 = std::min(c0 + kTileCols, cols);
      for (int i = r0; i < r1; ++i) {
        Dst* drow = dst.ptr<Dst>(i);
        const unsigned char* mrow = mask.row(i);
        const float* maprow = reader.sameSize() ? reader.row(i) : nullptr;
        for (int j = c0; j < c1; ++j) {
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
            empty(px, channels);
            continue;
          }
          SamplerT::run(view, p[0], p[1], px, channels);
        }
      }
    }
  }
}

}  // namespace cor::remapcore
