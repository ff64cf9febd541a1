// Image parameters of a DNG, as the raw pipeline reads them.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

namespace rir {

// Colour data of a DNG: a validity flag, then the camera colour matrix; its
// nine values are the row-major 3 × 3 matrix from XYZ to the camera's colour
// space.
struct DngColorData {
  uint8_t valid = 0;
  float xyzToCamera[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

struct DngImageParams {
  int32_t rawType = 0;  // 0 GRBG, 1 RGGB, 2 BGGR, 3 GBRG
  float blackLevels[4] = {0, 0, 0, 0};  // the 2 × 2 positions in reading order
  float whiteLevel = 65535.0f;
  uint32_t iso = 0;
  float exposureTime = 0.0f;
  float fNumber = 0.0f;
  float wbGains[3] = {1.0f, 1.0f, 1.0f};  // red, green, blue
  DngColorData colorData;
  int32_t orientation = 0;  // EXIF meaning
  cv::Mat gainMap;          // four stacked float planes; empty when absent
};

}  // namespace rir
