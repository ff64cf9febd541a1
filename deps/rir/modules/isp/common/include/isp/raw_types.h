// Raw types and colour-filter codes of 16-bit Bayer mosaics.
//
// A raw type names the 2 × 2 block at the top-left corner of the mosaic
// (0 GRBG, 1 RGGB, 2 BGGR, 3 GBRG). Its filter code holds sixteen 2-bit colour
// fields (0 red, 1 green, 2 blue, 3 second green); FC reads the colour at
// (row, column). Demosaiced images are CV_16UC3 in blue, green, red order, so a
// site of colour k keeps its sample in channel 2 − k (green for colour 3).
//
// Every operation of rir::isp returns a rir::Status (code 0 on success,
// −2 not implemented, −3 unsupported, −10 invalid input; empty message,
// domain "rir") and logs the reason of a failure at V, warnings at W.
#pragma once

#include <cstdint>

#include "rir/status.h"

namespace rir::isp {

using RawType = int32_t;

// Stores the filter code of `rawType` (0 and status −10 with "unknown raw
// type." for any other raw type).
Status GetFilterFromRawType(int32_t rawType, uint32_t& filter);
// The filter code of `rawType`, or 0 (with "unknown raw type.").
uint32_t FilterCodeFromRawType(int32_t rawType);

// Colour at (row, col) of a filter code.
inline constexpr int FC(int row, int col, uint32_t filter) {
  return static_cast<int>((filter >> ((((row << 1) & 14) + (col & 1)) << 1)) & 3u);
}

// Channel of a BGR image that holds the sample of the site's own colour.
inline constexpr int OwnChannel(int row, int col, uint32_t filter) {
  const int c = FC(row, col, filter);
  return c == 3 ? 1 : 2 - c;
}

}  // namespace rir::isp
