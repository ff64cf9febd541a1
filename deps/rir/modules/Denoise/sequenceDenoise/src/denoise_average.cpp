#include "denoise_average.h"

#include <algorithm>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace rir {

void averageLumaRange(const uint8_t* ref, const uint8_t* const* neighbours, int count, const float* weights,
                      uint8_t* out, size_t first, size_t end) {
  const float* centre = weights + 256;
  for (size_t p = first; p < end; ++p) {
    const int d = ref[p];
    float sum = static_cast<float>(d);
    float wsum = 1.0f;
    for (int k = 0; k < count; ++k) {
      const int h = neighbours[k][p];
      const float w = centre[d - h];
      sum += static_cast<float>(h) * w;
      wsum += w;
    }
    out[p] = static_cast<uint8_t>(static_cast<int>(sum / wsum + 0.5f));
  }
}

void averageLuma(const uint8_t* ref, const uint8_t* const* neighbours, int count, const float* weights,
                 uint8_t* out, size_t pixels, size_t rowPixels) {
  if (pixels == 0) return;
  rowPixels = std::max<size_t>(rowPixels, 1);
  const size_t rows = (pixels + rowPixels - 1) / rowPixels;
  tbb::parallel_for(tbb::blocked_range<size_t>(0, rows, 4), [&](const tbb::blocked_range<size_t>& r) {
    averageLumaRange(ref, neighbours, count, weights, out, r.begin() * rowPixels,
                     std::min(pixels, r.end() * rowPixels));
  });
}

}  // namespace rir
