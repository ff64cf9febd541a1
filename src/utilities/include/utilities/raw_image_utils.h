// Raw (DNG) pictures developed through LibRaw: the colour picture of a DNG,
// its BGR form for the preview, and the raw-image read of the stitching
// optimiser. Failures return an empty picture or a non-zero code with an E
// line; nothing throws.
#pragma once

#include <string>

#include <opencv2/core.hpp>

namespace atelier {

class DngUtility {
 public:
  // The developed picture, 8-bit RGB; empty on failure.
  static cv::Mat loadDngFileAsRGB(const std::string& path);
  // The developed picture, 8-bit BGR; empty on failure.
  static cv::Mat loadDngAsSimpleRgb(const std::string& path);
  // The developed picture (BGR) with its width and height; 0 on success,
  // a LibRaw error code (negative) or -1 otherwise.
  static int readRawImage(const std::string& path, cv::Mat& image, int& width, int& height);
  // The enhanced raw picture: not available in this build, so an empty
  // picture with an E line.
  static cv::Mat processAiRaw(const std::string& path, const std::string& lutPath, const std::string& modelPath);
};

}  // namespace atelier
