#include "rir/burst_frame.h"

#include <opencv2/imgcodecs.hpp>

namespace rir {

cv::Mat ReadBurstFrame(const std::string& path, std::string* why) {
  // The frame as the camera stored it (the frame its lens offset
  // describes), whatever its Orientation tag says.
  return ReadWholePicture(path, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION, why);
}

}  // namespace rir
