// The orientation of a tracked subject at any time of the source video: the
// sequences' per-frame orientations, smoothed once when the controller is
// built, interpolated between the two nearest analysed frames.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <vector>

#include "farsight/model/tracks_model_serializer.h"

namespace atelier {

class ITrackerController {
 public:
  // Column-major 4x4 rotation at `time` (ms); the identity where no
  // sequence covers it.
  virtual glm::mat4 rotationMatrixAt(int64_t time) = 0;
  // Quaternion at `time` (ms); the identity 0, 0, 0, 1 where no sequence
  // covers it.
  virtual glm::quat rotationAt(int64_t time) = 0;

 protected:
  ~ITrackerController() = default;
};

class QuatTrackerController : public ITrackerController {
 public:
  // The states on either side of each one that its smoothed orientation
  // averages.
  static constexpr int32_t kSmoothingHalfWindow = 10;

  // Smooths the orientations of a private copy of every sequence (window of
  // 10 states on either side); the given sequences and their states are
  // left as they are, so every controller built on the same sequences
  // answers the same.
  explicit QuatTrackerController(std::vector<std::shared_ptr<DetectedObject>> sequences);
  virtual ~QuatTrackerController() = default;

  glm::mat4 rotationMatrixAt(int64_t time) override;
  glm::quat rotationAt(int64_t time) override;

  // The smoothed copies, in the given order.
  const std::vector<std::shared_ptr<DetectedObject>>& sequences() const { return sequences_; }

 private:
  // The neighbours of `time` in the first covering sequence; false when
  // none covers it or it has no state.
  bool neighbours(int64_t time, const ObjectState*& earlier, const ObjectState*& later) const;

  std::vector<std::shared_ptr<DetectedObject>> sequences_;
};

// Spherical interpolation from a to b by `fraction` in single precision
// along the shorter arc; a linear blend of the components (not normalised)
// when the two are closer than a cosine of 0.9999999.
glm::quat slerpShorter(const glm::quat& a, const glm::quat& b, float fraction);

}  // namespace atelier
