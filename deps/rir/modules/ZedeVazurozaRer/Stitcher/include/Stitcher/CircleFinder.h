// Handle of the lens circle finder (CircleFinder/CircleFinderImpl.h) as the
// stitching calibration uses it: Create, settings, one search region per
// lens, frames, GetResult (one circle per region, in order), Destroy.
//
// Operations on a handle without a finder do nothing (GetResult: −1).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "CircleFinder/CircleFinderImpl.h"

namespace cor {

class CircleFinder {
 public:
  CircleFinder() = default;
  CircleFinder(const CircleFinder&) = delete;
  CircleFinder& operator=(const CircleFinder&) = delete;

  // A new finder (its worker threads start) in the handle, replacing any
  // finder it held.
  static void Create(CircleFinder& handle);
  // Stops and frees the handle's finder, if any.
  static void Destroy(CircleFinder& handle);

  void SetOption(int option);
  void SetStrictCenterVote(bool strict);
  void SetRadiusRange(float minimum, float maximum);
  // Lens type (its low byte) and camera type, and the radius search range of
  // the lens type for a frame of width × height.
  void SetImageInfo(int width, int height, int lensType, int cameraType);
  // One search region, fractions of the frame.
  void SetParams(float left, float top, float width, float height);
  // Queues a grey copy of a 1-, 3- (BGR) or 4-channel (BGRA) frame; other
  // frames are ignored.
  void SetImage(const cv::Mat& frame);
  void AddImageFile(const std::string& path);
  // Packed 8-bit pixels: format 1 grey, 2 RGB, 3 BGR, 4 RGBA, 5 BGRA.
  void AddImageData(const uint8_t* pixels, int width, int height, int format);
  void SetMaskData(const uint8_t* buffer, int rows, int columns);
  void SetMask(const cv::Mat& mask);
  // Waits for the queued frames; x centres, y centres and radii, one per
  // region in the order added. The finder's result (0), or −1.
  int GetResult(std::vector<float>& x, std::vector<float>& y, std::vector<float>& radius);

  CircleFinderImpl* finder() const { return finder_.get(); }

 private:
  std::unique_ptr<CircleFinderImpl> finder_;
};

}  // namespace cor
