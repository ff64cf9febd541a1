/*
 * Turns a starting offset into a calibrated one by running the marker strategy, the direct
 * strategy or one after the other on lens pairs cut from the frames. The state they share is
 * offset_: the two SetInitialOffset methods write it in half-image form, Run refines it in place,
 * and GetOffset converts a copy back to full-frame form. A starting offset therefore has to be set
 * before Run, which otherwise returns without doing anything.
 */
#include "Stitcher/OffsetCalibrator.h"


#include "DirectStitcher/DirectStitcher.h"
#include "LensOffset/LensModel.h"
#include "LensOffset/OffsetRotations.h"
#include "MarkerStitcher/MarkerStitcher.h"
#include "llog/llog.h"

namespace cor {
namespace {

constexpr int kMirroredCameraType = 5;

double secondsSince(int64_t tick) {
  return static_cast<double>(cv::getTickCount() - tick) / cv::getTickFrequency();
}

// Lens types whose marker solve Run makes with Ceres switched off.
bool usesGaussNewton(int lensType) { return lensType == 15 || lensType == 23; }

bool rebasedOnDefaults(int lensType, int cameraType) {
  return (lensType == 13 || lensType == 32) && (cameraType == 11 || cameraType == 4);
}

}  // namespace

void OffsetCalibrator::SetInitialOffset(std::vector<float> cx, std::vector<float> cy, std::vector<float> radius,
                                        int width, int height, int lensType, int cameraType) {
  // Cleared before the check, so a refused start cannot leave the previous offset behind for Run
  // or GetOffset.
  offset_ = LensOffset();
  markerSolveFailed_ = false;
  lensType_ = lensType;
  if (cx.size() < 2 || cy.size() < 2 || radius.size() < 2) {
    LLOG(ERROR) << "two lens circles are needed, got " << cx.size();
    return;
  }
  offset_.SetLensCount(static_cast<int>(cx.size()));
  const int half = width / 2;
  // Mirrors a pixel index within the half image, whose last column is half − 1: with a width of
  // 3840, x = 100 becomes 1919 − 100 = 1819. Run flips lens 0's pixels to match.
  if (cameraType == kMirroredCameraType) cx[0] = static_cast<float>(half - 1) - cx[0];
  // Lens 1's centre moves to its own half: 2880 − 1920 = 960 for a width of 3840.
  offset_.SetCenterAndRadius({cx[0], cx[1] - static_cast<float>(half)}, cy, radius);
  std::vector<float> roll, pitch, yaw;
  GetDefaultLensAngles(roll, pitch, yaw, cameraType);
  offset_.SetEulerAngles(roll, pitch, yaw);
  offset_.SetImageSizes({half, half}, {height, height});
  offset_.SetLensTypes({lensType, lensType});
  offset_.SetCameraType(cameraType);
}

void OffsetCalibrator::SetInitialOffsetFromText(const std::string& text, int width, int height) {
  markerSolveFailed_ = false;
  LensOffset record;
  std::vector<int> widths, heights, types;
  std::vector<float> cx, cy, r;
  // SetOffset returns 0 on success while the getters return 0 on failure, hence the mixed
  // comparisons. A width of zero or less is refused because the scale below divides by it.
  if (record.SetOffset(text) != 0 || record.GetImageSizes(widths, heights) == 0 ||
      record.GetCenterAndRadius(cx, cy, r) == 0 || record.GetLensTypes(types) == 0 || widths.empty() ||
      widths[0] <= 0 || cx.size() < 2 || cy.size() < 2 || r.size() < 2 || types.empty()) {
    LLOG(ERROR) << "the offset text has no two lens circles: " << text;
    offset_ = LensOffset();
    return;
  }
  // One factor, taken from the widths, scales x, y and radius alike. A text written for 7680 on a
  // 3840 wide frame gives 0.5, so lens 1's x of 5760 becomes 2880 and, after the half is taken
  // off, 960.
  const float scale = static_cast<float>(width) / static_cast<float>(widths[0]);
  for (std::vector<float>* v : {&cx, &cy, &r})
    for (float& value : *v) value *= scale;
  record.SetImageSizes({width / 2, width / 2}, {height, height});
  cx[1] -= static_cast<float>(width / 2);
  record.SetCenterAndRadius(cx, cy, r);
  lensType_ = types[0];
  offset_ = record;
}

int OffsetCalibrator::SetFixedParameters(bool centres, bool radii, bool rotation) {
  int mask = 0;
  // The three masks share no bits, so they combine freely: centres and rotation give 0x11 | 0x48 =
  // 0x59, all three 0x7d.
  if (centres) mask |= kFixCentres;
  if (radii) mask |= kFixRadii;
  if (rotation) mask |= kFixRotation;
  fixedParameterMask_ = mask;
  return mask;
}

// Starts from the working offset and overwrites it with whatever the direct strategy ends on. The
// fixed-parameter mask and the random seed are not passed on here; they serve the marker strategy
// alone.
void OffsetCalibrator::RunDirect(const std::vector<std::vector<cv::Mat>>& pairs) {
  const int64_t tick = cv::getTickCount();
  DirectStitcher direct;
  direct.setOffset(offset_);
  direct.run(pairs);
  direct.getOffset(offset_);
  LLOG(INFO) << "directStitcher time:" << secondsSince(tick);
}

void OffsetCalibrator::Run(const std::vector<cv::Mat>& images) {
  int n = 0, cameraType = 0;
  std::vector<int> widths, heights;
  if (offset_.GetLensCount(n) == 0 || n != 2) return;
  offset_.GetCameraType(cameraType);
  if (offset_.GetImageSizes(widths, heights) == 0 || widths.size() < 2 || heights.size() < 2) return;
  const int w0 = widths[0], w1 = widths[1], h0 = heights[0], h1 = heights[1];

  std::vector<std::vector<cv::Mat>> pairs;
  for (const cv::Mat& frame : images) {
    // The crops below need the whole of both rectangles inside the frame. A frame that is too
    // small is logged and skipped, and the remaining ones are still used.
    if (w0 <= 0 || w1 <= 0 || h0 <= 0 || h1 <= 0 || frame.cols < w0 + w1 || frame.rows < std::max(h0, h1)) {
      LLOG(ERROR) << "frame of " << frame.cols << " x " << frame.rows << " does not hold both lenses";
      continue;
    }
    // A cropped cv::Mat shares its pixels with the frame, so without the clone the in-place flip
    // would change the caller's image.
    cv::Mat lens0 = frame(cv::Rect(0, 0, w0, h0)).clone();
    if (cameraType == kMirroredCameraType) cv::flip(lens0, lens0, 1);
    pairs.push_back({lens0, frame(cv::Rect(w0, 0, w1, h1)).clone()});
  }

  if (mode_ == 1) {
    RunDirect(pairs);
    return;
  }
  if (mode_ != 0 && mode_ != 2) return;

  const int64_t start = cv::getTickCount();
  bool failed = false;
  {
    // The block ends the marker stitcher's life before the total time is logged and before the
    // direct strategy may start.
    MarkerStitcher marker;
    marker.setOffset(offset_);
    if (usesGaussNewton(lensType_)) marker.setUseCeres(0);
    marker.setFixedMask(fixedParameterMask_);
    marker.setRandomSeed(randomSeed_);
    marker.setImages(pairs);
    // Mode 0 goes straight to the solve. In mode 2 a failed check skips it, so no "optimizer
    // time:" line appears.
    if (mode_ == 2 && !marker.checkMarkers()) {
      failed = true;
    } else {
      const int64_t tick = cv::getTickCount();
      // Solved into a separate record, so a failed solve leaves offset_ at its start, which the
      // direct strategy then begins from in mode 2.
      LensOffset solved;
      if (marker.optimize(solved))
        offset_ = solved;
      else
        failed = true;
      LLOG(INFO) << "optimizer time:" << secondsSince(tick);
    }
  }
  LLOG(INFO) << "markerStitcher time:" << secondsSince(start);
  // A failure in mode 2 is not recorded, since the direct strategy takes over and supplies the
  // result.
  if (mode_ == 0) markerSolveFailed_ = failed;
  if (mode_ == 2 && failed) RunDirect(pairs);
}

int OffsetCalibrator::GetOffset(std::string& text) {
  // Works on a copy: the working offset keeps its half-image form, and repeated calls do not shift
  // lens 1 again.
  LensOffset record = offset_;
  int n = 0, cameraType = 0;
  std::vector<int> types, widths, heights;
  std::vector<float> cx, cy, r;
  if (record.GetLensCount(n) == 0 || n < 2 || record.GetLensTypes(types) == 0 || types.empty() ||
      record.GetImageSizes(widths, heights) == 0 || widths.size() < 2 ||
      record.GetCenterAndRadius(cx, cy, r) == 0 || cx.size() < 2) {
    LLOG(ERROR) << "no two-lens offset to write";
    text.clear();
    return -1;
  }
  record.GetCameraType(cameraType);
  cx[1] += static_cast<float>(widths[0]);
  record.SetCenterAndRadius(cx, cy, r);
  // Both lenses get the full frame width, for example 1920 + 1920 = 3840, and lens 1's centre has
  // gone from 960 back to 2880.
  const int full = widths[0] + widths[1];
  record.SetImageSizes({full, full}, heights);
  record.GetOffset(text);
  // Rewrites the finished text in place with lens 1 as the anchor, so it has to follow GetOffset
  // on the record.
  if (rebasedOnDefaults(types[0], cameraType)) RebaseLensAngles(text, text, 1);
  LLOG(INFO) << "offset:" << text;
  return markerSolveFailed_ ? -1 : 0;
}

}  // namespace cor
