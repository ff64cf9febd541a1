// Raw (DNG) pictures developed through LibRaw: the colour picture of a DNG,
// its side-by-side form for dual-lens photos, the converted DNG as a media
// frame, its BGR form for the preview, and the raw-image read of the
// stitching optimiser. Paths are in the local 8-bit encoding. Failures
// return false, an empty picture or a non-zero code with an E line; nothing
// throws, and no call keeps state.
#pragma once

#include <memory>
#include <string>

#include <opencv2/core.hpp>

struct AVFrame;

namespace atelier {

class DngUtility {
 public:
  // The developed picture, 8-bit RGB (camera white balance, brightness 2,
  // no automatic brightening), with the decoder's width and height (either
  // may be null); false on any decoder failure.
  static bool loadDngFileAsRGB(const std::string& path, cv::Mat& rgb, int* width = nullptr,
                               int* height = nullptr);
  // loadDngFileAsRGB with two stacked lens images put side by side; the
  // width and height reported are those of the result.
  static bool loadDngFileSideBySide(const std::string& path, cv::Mat& rgb, int* width = nullptr,
                                    int* height = nullptr);
  // A picture with more rows than columns holds two lens images one above
  // the other: the upper one goes left, the lower one right. Any other
  // picture comes back as it is (a header copy).
  static cv::Mat stackedToSideBySide(const cv::Mat& image);
  // The side-by-side picture as an RGB24 frame (alignment 1); null with
  // "failed to load raw file." on failure.
  static std::shared_ptr<AVFrame> loadConvertedDngAsFrame(const std::string& path);
  // The developed picture, 8-bit BGR; empty on failure.
  static cv::Mat loadDngAsSimpleRgb(const std::string& path);
  // The developed picture (BGR) with its width and height; 0 on success,
  // -1 otherwise.
  static int readRawImage(const std::string& path, cv::Mat& image, int& width, int& height);
  // The enhanced raw picture: not available in this build, so an empty
  // picture with an E line.
  static cv::Mat processAiRaw(const std::string& path, const std::string& lutPath, const std::string& modelPath);
};

}  // namespace atelier
