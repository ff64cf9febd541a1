// The parameter record that travels with every 16-bit Bayer raw: CFA layout,
// levels, exposure facts, neutral values, colour matrices, orientation, the
// lens-shading gain map and the lens offset text.
#pragma once

#include <cstdint>
#include <string>

#include <opencv2/core.hpp>

namespace rir {

struct DngImageParams {
  // CFA layout: 0 GRBG, 1 RGGB, 2 BGGR, 3 GBRG, 4 unknown (the raw type of
  // the isp core).
  int32_t bayerPattern = 1;
  // Black level of each 2 × 2 position in raster order, in raw units.
  float blackLevel[4] = {0, 0, 0, 0};
  float whiteLevel = 0;
  int32_t iso = 0;
  float exposureTime = 0;  // seconds
  float fNumber = 0;
  // As-shot neutral, red, green, blue: the raw response to a neutral grey.
  float cameraNeutral[3] = {1, 1, 1};
  // Colour-matrix block: XYZ to camera, row-major 3 × 3. Filled from a file,
  // slot 1 holds the profile's last matrix (the second when there are two).
  bool hasColorMatrix1 = false;
  bool hasColorMatrix2 = false;
  float colorMatrix1[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  float colorTemperature1 = 0;  // kelvin
  float colorMatrix2[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  float colorTemperature2 = 0;
  // 0 normal, 1 rotated 90° clockwise to view, 2 rotated 180°, 3 rotated 90°
  // counter-clockwise, 4 mirrored, 5 mirrored and 90° clockwise, 6 mirrored
  // and 180°, 7 mirrored and 90° counter-clockwise, 8 unknown.
  int32_t orientation = 0;
  // Lens-shading gains, CV_32FC1: four equal planes stacked vertically, plane
  // k for CFA position k = 2 × (row mod 2) + (column mod 2); empty when none.
  cv::Mat gainMap;
  std::string offset;  // lens offset text of the camera
};

}  // namespace rir
