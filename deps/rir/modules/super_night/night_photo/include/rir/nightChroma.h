// The chroma smoothing shared by the night photo and the night video: the U
// and V planes of an I420 frame halved once more, filtered with the
// self-guided filter (radius 11, epsilon 0.0002) and enlarged back, both
// steps bilinear; the Y plane is never written.
#pragma once

#include <opencv2/core.hpp>

namespace rir {

struct NightChromaScratch {
  cv::Mat i420;    // the frame in I420, rows x 3/2 by columns
  cv::Mat u, v;    // the chroma planes, rows / 2 x columns / 2
  cv::Mat uSmall, vSmall;
};

// The chroma planes of scratch.i420 (a luma of `rows` x `cols`, both even)
// smoothed in place.
void smoothI420Chroma(NightChromaScratch& scratch, int rows, int cols);
// A BGR image through I420, its chroma smoothed, and back. OpenCV's error for
// odd sizes.
void smoothBgrChroma(cv::Mat& image, NightChromaScratch& scratch);

}  // namespace rir
