// Resampling an 8-bit fisheye image through a Steadix lens map.
//
// The map holds normalised source positions (u, v) per element (CV_32FC2), or
// (u, v, w) with a lens weight w (CV_32FC3). It is stretched bilinearly over the
// destination: destination pixel (i, j) reads the map at
// ((mapCols − 1)/dstCols · j, (mapRows − 1)/dstRows · i), so a 128 × 256 map
// serves an output of any size. A position is valid when u, v ≥ 0,
// u < 1 − 1/(cols − 0.5), v < 1 − 1/(rows − 0.5) and (three-channel maps) w > 0;
// the source is then sampled bilinearly at (cols·u, rows·v), clamped to 0..255
// and truncated. Invalid pixels are all zero.
//
//   source   map      destination (created at the map's size when empty)
//   CV_8UC3  CV_32FC3 CV_8UC4: colour, alpha = w·255
//   CV_8UC4  CV_32FC3 CV_8UC4: colour, alpha = w·255 (the source alpha is dropped)
//   CV_8UC4  CV_32FC2 CV_8UC4: colour, alpha 255
//   CV_8UC3  CV_32FC2 CV_8UC3: colour
//
// Another pair of types raises cv::Exception code −15 "Not supported channel";
// a destination of another type than the table's, a map of fewer than 2 rows
// or columns, or an empty source raise cv::Exception (codes −205 and −201) before anything is
// written. Rows run in bands on the Steadix pool; the bytes equal a serial run.
#pragma once

#include <opencv2/core/mat.hpp>

namespace steadix {

void remap(cv::InputArray src, cv::OutputArray dst, cv::InputArray map);

}  // namespace steadix
