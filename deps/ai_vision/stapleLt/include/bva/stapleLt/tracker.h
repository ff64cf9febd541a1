// The single-target tracker interface, the tracked-label table and result
// codes of the long-term tracking, and the field of view kept for a flat
// view: FOVController sizes it from the target's box, FovSmoother steadies
// it over the frames.
#pragma once

#include <map>
#include <string>

#include <opencv2/core.hpp>

namespace bva {

// The vocabulary of the tracked classes; "unknown" and "person" are the two
// labels the tracking treats apart.
struct TrackedLabel {
  int key;
  const char* label;
};
inline constexpr TrackedLabel kTrackedLabels[] = {{-1, "unknown"}, {0, "person"}, {1, "car"}, {2, "dog"}};
inline constexpr const char* kLabelUnknown = kTrackedLabels[0].label;
inline constexpr const char* kLabelPerson = kTrackedLabels[1].label;
// The table as a map from key to label.
const std::map<int, std::string>& TrackedLabels();

// Result codes of the long-term tracking (0, 31, 32 and 34 are also the
// short-term tracker's).
enum TrackResult : int {
  kTrackOk = 0,
  kTrackNoCandidate = 30,  // no candidate detection near the target
  kTrackLost = 31,
  kTrackOccluded = 32,
  kTrackFailed = 34,       // initialisation or a step failed, or recovery stopped trying
  kTrackNotFound = 35,     // not found yet; recovery goes on
  kTrackCovered = 36,      // covered by another person
  kTrackPersonClose = 37,  // another person close to the target
};

class Tracker {
 public:
  virtual ~Tracker() = default;
  virtual int Init(const cv::Mat& frame, const cv::Rect2d& box, const std::string& label) = 0;
  virtual int Update(const cv::Mat& frame, cv::Rect2d& box) = 0;
  // Degrees.
  virtual float GetFov() = 0;
  virtual void SetRedetectInterval(int& interval) = 0;
  // How well the last step matched the target: the peak of its translation
  // response; 0 before the first step.
  virtual float score() { return 0.f; }
  // Why the last step gave up (kTrackFailed); empty otherwise.
  virtual std::string FailureReason() const { return {}; }
};

struct FOVController {
  float maxFovDeg = 120.f;
  float minFovDeg = 20.f;
  float fovDeg = 60.f;
  int frameWidth = 0;
  int frameHeight = 0;
  float targetRatio = 0.5f;
  int mode = 2;  // 0 size by width, 1 by height, 2 by the box's aspect
  float noiseScale = 1000.f;

  float GetFov() const { return fovDeg; }
  void SetFov(float& fov) { fovDeg = fov; }
  // The field of view under which the box fills targetRatio of the frame;
  // stored and returned.
  float ComputeFov(const cv::Rect2d& box);
  float GetMaxFov() const { return maxFovDeg; }
  float GetMinFov() const { return minFovDeg; }
  float GetNoiseScale() const { return noiseScale; }
};

// A one-dimensional adaptive Kalman filter: large jumps weigh more.
class FovSmoother {
 public:
  float Filter(float& z);
  void SetMax(float& v) { maxValue = v; }
  void SetMin(float& v) { minValue = v; }
  void SetNoiseScale(float& v) { noiseScale = v; }

  bool Initialised() const { return initialised; }
  float Value() const { return value; }
  float Variance() const { return variance; }

 private:
  bool initialised = false;
  float value = 0.f;
  float variance = 10.f;
  float processNoise = 5.f;
  float maxValue = 120.f;
  float minValue = 20.f;
  float noiseScale = 1000.f;
};

}  // namespace bva
