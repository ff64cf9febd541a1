// The single-lens Steadix renderer: its interface, its factory, and the frame
// preparation every back end performs before the per-direction work.
//
// A lens map (CV_32FC2, rows × cols, 128 × 256 when handed in empty) holds for
// every viewing direction of the output sphere the normalised position (u, v)
// in the lens's fisheye image, each clamped to [0, 1]; (0, 0) marks a direction
// the lens does not see. Row i looks at the polar angle θ = i·π/(rows − 1) from
// +z, column j at the azimuth φ = 2π − j·2π/cols; the direction is
// (sin θ cos φ, sin θ sin φ, cos θ).
//
// Rotations (float quaternions x, y, z, w): `r_m_i` is the fixed left factor,
// `r_w_f0` the per-frame right factor; the rotation at the frame's mid time t is
// r_m_f0 = (r_m_i ⊗ q(t)) ⊗ r_w_f0 and the one of a sensor line read at t' is
// (r_m_i ⊗ q(t')) ⊗ r_w_f0, q from the gyro stabiliser. A time factor f in
// [0, 1] stands for t − s/2 + f·s within the sweep (readout time) s.
//
// Failures are written to the log at V and leave the map unwritten.
#pragma once

#include <memory>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "gyrostab/gyro_stabilizer.h"
#include "steadix/fisheye_model.h"
#include "steadix/quaternion.h"

namespace steadix {

using GyroStabilizer = cor::Stabilizer::GyroStabilizer;

// Platform codes of the back ends (2 names none).
enum PlatformCode : int {
  kPlatformCuda = 0,
  kPlatformCpu = 1,
  kPlatformOpenCL2 = 3,
  kPlatformVulkan = 4,
};

constexpr int kDefaultMapRows = 128;
constexpr int kDefaultMapCols = 256;

// The stabiliser's orientation at a time, narrowed: its batch lookup's, as
// the sweep's samples are looked up (its single lookup where it answers no
// batch).
Quatf GetQuaternionAt(GyroStabilizer& gyro, double time);

// The host image behind a map: an empty map becomes 128 × 256 of CV_32FC2; a
// map that is not CV_32FC2 or has fewer than two rows is refused (V line,
// false, nothing changes).
bool PrepareMapImage(cv::OutputArray map, cv::Mat& image);

// What a map computation knows before it looks at any direction.
struct FramePreparation {
  double thetaStep = 0;  // π/(rows − 1)
  double phiStep = 0;    // 2π/cols
  Quatf r_m_f0{0, 0, 0, 1};
  Quatf r_m_i{0, 0, 0, 1};
  Quatf r_w_f0{0, 0, 0, 1};
  // kSweepSamples orientations at (t − s/2) + k·0.02·s; all the mid orientation
  // when the stabiliser holds none.
  std::vector<Quatd> samples;
};
FramePreparation PrepareFrame(GyroStabilizer& gyro, int rows, int cols, const float* r_w_f0,
                              const float* r_m_i, double time, double sweep);

class SteadixRenderBase {
 public:
  // The renderer of a platform code; empty, with a V line, for a code without
  // a back end in this build.
  static std::shared_ptr<SteadixRenderBase> create(int platform);

  virtual ~SteadixRenderBase() = default;
  // Builds the lens's cube map. rotation: 3 × 3, column after column.
  virtual void InitLens(const FisheyeModel& model, const float* rotation, int cubeSize,
                        float cubeFocal) = 0;
  // Writes the lens's map of the frame at `time` (seconds) with readout `sweep`;
  // horizontal: the sensor reads rows (time factor v), else columns (u). Without
  // a gyro stabiliser the map is not touched.
  virtual void ComputeMap(cv::OutputArray map, const float* r_w_f0, const float* r_m_i, double time,
                          double sweep, bool horizontal) = 0;
  // ComputeMap into a temporary 128 × 256 map, then steadix::remap of the source
  // into the destination (host images). Without a map nothing is written.
  virtual void ComputeMapAndRemap(cv::InputArray src, const float* r_w_f0, const float* r_m_i,
                                  cv::OutputArray dst, double time, double sweep, bool horizontal);

  // Keeps a share of the clip's stabiliser, releasing any earlier one.
  void SetSharedResource(const std::shared_ptr<GyroStabilizer>& gyro) { gyro_ = gyro; }
  const std::shared_ptr<GyroStabilizer>& SharedResource() const { return gyro_; }

 protected:
  std::shared_ptr<GyroStabilizer> gyro_;
};

}  // namespace steadix
