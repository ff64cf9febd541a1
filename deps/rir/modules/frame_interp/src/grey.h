// Grey images for the flows, by channel count.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace rir {

enum class GreyOrder { kBgr, kRgb };

inline bool isGreyable(const cv::Mat& m) {
  return m.depth() == CV_8U && (m.channels() == 1 || m.channels() == 3 || m.channels() == 4);
}

// One channel is copied; three and four are converted in the given channel
// order (alpha ignored). The caller checks isGreyable first.
inline void makeGrey(const cv::Mat& src, GreyOrder order, cv::Mat& grey) {
  const bool rgb = order == GreyOrder::kRgb;
  switch (src.channels()) {
    case 3:
      cv::cvtColor(src, grey, rgb ? cv::COLOR_RGB2GRAY : cv::COLOR_BGR2GRAY);
      break;
    case 4:
      cv::cvtColor(src, grey, rgb ? cv::COLOR_RGBA2GRAY : cv::COLOR_BGRA2GRAY);
      break;
    default:
      src.copyTo(grey);
      break;
  }
}

}  // namespace rir
