// What every auto-framing analyzer is: the options it is set up with, the
// interface the frame parser drives it through, and the two direction
// functions that turn a direction on the sphere into an orientation of the
// tracks model.
#pragma once

#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>

#include "farsight/model/tracks_model_serializer.h"

namespace bva {
class Detector;
}
namespace cor {
class VideoSampleGroup;
}
namespace Oryol {
class OffscreenEnv;
}

namespace atelier {

struct AnalyzerOptions {
  int32_t width = 640;   // analysis frame, pixels
  int32_t height = 320;
  int64_t duration = 0;  // clip length, ms
  // Least number of analysed frames of a kept hero / multi-target sequence.
  int32_t min_track_length = 0;
  std::string offset;    // camera offset text; empty without one
  float saliency_threshold = 0.5f;
  int64_t max_track_duration = 300000;  // ms
  int64_t max_lead_deviation = 120;     // degrees
  bool dual_file = false;
  std::shared_ptr<DetectedObjects> lead_direction;  // saliency pass only
  // The off-screen environment the saliency pass draws in, the first pass's
  // on the same thread (not held by a copy of the options: it ends on its
  // thread); the pass makes its own where empty.
  std::weak_ptr<Oryol::OffscreenEnv> offscreen_env;
  // The person, car and dog detector the hero-follow and multi-target
  // analyzers of one run share; each opens its own where empty.
  std::shared_ptr<bva::Detector> detector;
};

class AbstractAnalyzer {
 public:
  virtual ~AbstractAnalyzer() = default;
  // Copies the options and creates the detectors; false when the analyzer
  // cannot work.
  virtual bool init(const AnalyzerOptions& options) = 0;
  // One instant: one sample per file (or the one rendered panorama), its
  // time in ms.
  virtual void analyzeFrame(const std::shared_ptr<cor::VideoSampleGroup>& group, int64_t time) = 0;
  // Whether the next analyzeFrame looks at its frame's pixels; a frame it
  // only counts may be handed on as decoded, without being scaled first.
  virtual bool drawsNextFrame() const { return true; }
  // Whether the frame `ahead` frames after the last one analysed (1: the
  // next) may still be looked at, whatever the frames between show; one it
  // cannot is left out of decoding where the decoder can, and analyzeFrame
  // then gets it without samples, to count.
  virtual bool usesFrameAhead(int64_t ahead) const {
    (void)ahead;
    return true;
  }
  // Whether a frame at most `leftMs` before the end of the analysed range,
  // or any later one, can still change the result; once it cannot, the
  // saliency pass reads no further.
  virtual bool usesFramesWithin(int64_t leftMs) const {
    (void)leftMs;
    return true;
  }
  // The lead direction from here on (saliency pass only): the one given at
  // init, or a later one that agrees with it on every frame not yet
  // analysed.
  virtual void setLeadDirection(const std::shared_ptr<DetectedObjects>& lead) { (void)lead; }
  // After the last frame.
  virtual void finish() {}
  // Empty when nothing was found.
  virtual std::shared_ptr<DetectedObjects> getResult() = 0;

 protected:
  int64_t frame_count_ = 0;
};

// The unit direction of longitude and colatitude (radians), y up:
// (−sin λ·sin β, cos β, cos λ·sin β).
glm::vec3 directionFromAngles(float longitude, float colatitude);
// The look-at rotation Ry(yaw)·Rx(pitch) with yaw = atan2(−x, −z) and
// pitch = asin(y / |d|): it turns the forward axis (0, 0, −1) into d.
glm::mat4 orientationFromDirection(const glm::vec3& direction);
// The state orientation (x, y, z, w) of a rotation matrix: its unit
// quaternion.
std::array<float, 4> quaternionOf(const glm::mat4& rotation);
// The state orientation of a direction given by longitude and colatitude:
// the quaternion of the inverse of orientationFromDirection of
// directionFromAngles.
std::array<float, 4> orientationFromAngles(float longitude, float colatitude);

}  // namespace atelier
