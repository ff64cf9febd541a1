// Automatic offset calibration of a two-lens camera from its own footage.
//
// The caller finds the two fisheye circles (CircleFinder), hands them in as
// the starting offset, runs the calibration on dual-fisheye frames (lenses
// side by side, lens 0 left) and reads back a full-frame offset text.
// Strategies by mode:
//   0  marker strategy; its result replaces the offset only when the solve
//      succeeds
//   1  direct (photometric) strategy; its result always replaces the offset
//   2  marker strategy, then the direct strategy when the marker check or the
//      solve fails
//   other values: nothing.
// Timing lines ("markerStitcher time:", "optimizer time:", "directStitcher
// time:") and the result ("offset:") go to standard output.
//
// The working offset keeps each lens in its own half image: widths half the
// frame, lens 1's x centre measured from the right half's left edge. Camera
// type 5 has lens 0 mirrored left to right.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "LensOffset/LensOffset.h"

namespace cor {

class OffsetCalibrator {
 public:
  static constexpr int32_t kFixCentres = 0x11;
  static constexpr int32_t kFixRadii = 0x24;
  static constexpr int32_t kFixRotation = 0x48;

  OffsetCalibrator() = default;
  ~OffsetCalibrator() = default;

  // Circles in full-frame pixels, lens 0 first; frame size; lens and camera
  // type. Fewer than two circles leave an empty offset (GetOffset then
  // fails).
  void SetInitialOffset(std::vector<float> cx, std::vector<float> cy, std::vector<float> radius, int width,
                        int height, int lensType, int cameraType);
  // An offset text scaled to a frame of width × height. A text that does not
  // parse, or lacks centres and sizes for two lenses, leaves an empty offset.
  void SetInitialOffsetFromText(const std::string& text, int width, int height);
  void SetMode(int mode) { mode_ = mode; }
  void SetFixedParameterMask(int mask) { fixedParameterMask_ = mask; }
  // 0x11 for centres, 0x24 for radii, 0x48 for the rotation; stored and
  // returned.
  int SetFixedParameters(bool centres, bool radii, bool rotation);
  void Run(const std::vector<cv::Mat>& images);
  // Seed of the marker strategy's match subsampling (0, the default: the tick
  // count, so two runs may keep different matches).
  void SetRandomSeed(uint32_t seed) { randomSeed_ = seed; }
  // The working offset as a full-frame text (rewritten onto the default lens
  // angles for lens types 13 and 32 on camera types 4 and 11), also printed
  // after "offset:". 0; −1 when the working offset has fewer than two lenses
  // (text left empty) or when a mode-0 marker solve failed (the text is then
  // the starting offset, which the caller should not take as calibrated).
  int GetOffset(std::string& text);

  const LensOffset& WorkingOffset() const { return offset_; }
  int FixedParameterMask() const { return fixedParameterMask_; }

 private:
  void RunDirect(const std::vector<std::vector<cv::Mat>>& pairs);

  LensOffset offset_;
  int32_t mode_ = 0;
  int32_t lensType_ = 0;
  int32_t fixedParameterMask_ = 0;
  bool markerSolveFailed_ = false;
  uint32_t randomSeed_ = 0;
};

}  // namespace cor
