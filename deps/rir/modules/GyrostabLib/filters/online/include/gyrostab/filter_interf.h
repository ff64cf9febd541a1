// The interface of every smoothing filter that is fed orientations and asked
// for the smoothed orientation at a time. Each filter owns a view boundary
// that knows the lens and the rendered view.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include <Eigen/Geometry>

#include "gyrostab/geometry/project_boundary.h"
#include "gyrostab/offset/lens_calibration.h"

namespace cor {

class FilterInterf {
 public:
  // Creates a stereoscopic boundary in view mode 0.
  FilterInterf();
  virtual ~FilterInterf() = default;

  // Forwards to the boundary and returns its result.
  virtual bool SetSourceLensOffset(const std::string& offset);
  virtual bool SetLensParameters(const Stabilizer::LensCalibration& lens);
  // Status 0 inside the history; other codes are the member's.
  virtual int GetFilteredQuaternion(double t, Eigen::Quaterniond& out, int stabType) = 0;
  virtual void Reset() = 0;

  std::shared_ptr<ProjectBoundry> boundary;
  // (pitch, yaw) of the previous heading-only query, in radians; kept across Reset.
  std::pair<double, double> pitchYawRef{0.0, 0.0};
};

}  // namespace cor
