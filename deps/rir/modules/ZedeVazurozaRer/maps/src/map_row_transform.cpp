#include "maps/map_row_transform.h"

#include "maps/row_bands.h"

namespace cor {

void parallelTransformMapRows(cv::Mat& map, int bandCount) {
  const int rows = map.rows;
  const int cols = map.cols;
  const int half = rows / 2;
  unsigned char* data = map.data;
  const size_t step = map.step[0];
  runRowBandsOnPool(sharedMapPool(), RowSplit::Ceiling, bandCount, rows, [&](int first, int end) {
    for (int r = first; r < end; ++r) {
      float* e = reinterpret_cast<float*>(data + static_cast<size_t>(r) * step);
      const bool firstLens = r < half;
      for (int c = 0; c < cols; ++c) {
        const float u = e[2 * c];
        const float v = e[2 * c + 1];
        if (u > 0.0f || v > 0.0f) {
          const double scaled = static_cast<double>(u) * 0.5;
          e[2 * c] = static_cast<float>(firstLens ? scaled : scaled + 0.5);
        }
      }
    }
  });
}

}  // namespace cor
