/*
 * Resamples an image through a coordinate map, splitting the destination into row bands. Both
 * public templates hand over to remapBanded and differ in who runs the bands (threads started for
 * the call, or the pool) and in whether a byte mask selects pixels. remapBanded folds the two mode
 * numbers into one sampler type, which then serves each band.
 */
#include "ColorAdjustment/BilinearRemap.h"

#include <algorithm>

#include "maps/remap_core.h"
#include "maps/row_bands.h"

namespace cor {
namespace {

using remapcore::MapReader;
constexpr bilinear::Sum kSum = bilinear::Sum::TopLeftFirst;

template <class T, class Mask>
void remapBanded(RowBandWay way, const cv::Mat& src, cv::Mat& dst, const cv::Mat& map,
                 const Mask& mask, int borderMode, int coordMode, int bands) {
  // A mode outside its range returns before any write, so the destination keeps its old pixels and
  // the caller gets no signal.
  if (borderMode < 0 || borderMode > 3 || coordMode < 0 || coordMode > 1) return;
  using E = typename T::value_type;
  // The source's channel count, never more than a destination pixel holds.
  const int channels = std::min(src.channels(), static_cast<int>(T::channels));
  const MapReader<kSum> reader(map, dst.rows, dst.cols);
  const auto view = bilinear::viewOf<E>(src, T::channels);
  // The two modes share one index 0..7: border 2 with coordinates 0 gives 2, border 0 with
  // coordinates 1 gives 4.
  bilinear::dispatchSamplerMode<E, E, kSum>(borderMode + 4 * coordMode, [&](auto sampler) {
    using SamplerT = decltype(sampler);
    runRowBands(way, RowSplit::Ceiling, bands, dst.rows, [&](int first, int end) {
      // The channel count is the element's in every call of this system.
      if (channels == T::channels) {
        // The count is a template argument too, so remapRows knows it at compile time; the other
        // branch passes it at run time.
        remapcore::remapRows<SamplerT, kSum, T::channels>(view, dst, reader, first, end,
                                                          T::channels, channels,
                                                          remapcore::KeepPixel{}, mask);
      } else {
        remapcore::remapRows<SamplerT, kSum>(view, dst, reader, first, end, T::channels,
                                             channels, remapcore::KeepPixel{}, mask);
      }
    });
  });
}

}  // namespace

template <class T>
void threadedRemapMasked(const cv::Mat& src, cv::Mat& dst, const cv::Mat& map, const cv::Mat& mask,
                         int borderMode, int coordMode, int threadCount) {
  remapBanded<T>(RowBandWay::Threads, src, dst, map, remapcore::ByteMask{mask}, borderMode,
                 coordMode, threadCount);
}

template <class T>
void pooledRemap(const cv::Mat& src, cv::Mat& dst, const cv::Mat& map, int borderMode,
                 int coordMode, int taskCount) {
  remapBanded<T>(RowBandWay::Pool, src, dst, map, remapcore::NoMask{}, borderMode, coordMode,
                 taskCount);
}

// The template bodies live in this source file, so other files can link just the pixel types
// instantiated here; a new type needs its own line.
template void threadedRemapMasked<cv::Vec3b>(const cv::Mat&, cv::Mat&, const cv::Mat&,
                                             const cv::Mat&, int, int, int);
template void threadedRemapMasked<cv::Vec<ushort, 1>>(const cv::Mat&, cv::Mat&, const cv::Mat&,
                                                      const cv::Mat&, int, int, int);
template void pooledRemap<cv::Vec<float, 1>>(const cv::Mat&, cv::Mat&, const cv::Mat&, int, int,
                                             int);
template void pooledRemap<cv::Vec2f>(const cv::Mat&, cv::Mat&, const cv::Mat&, int, int, int);
template void pooledRemap<cv::Vec3f>(const cv::Mat&, cv::Mat&, const cv::Mat&, int, int, int);

}  // namespace cor
