// Window parameters and the operations shared by the sliding-window motion
// filters, over an online sliding-window filter of the gyro library.
#pragma once

#include <memory>

#include "Stabilization/MotionFilterBase.h"

namespace cor {
class SlidingWindowFilterBase;
}

namespace orxrender {

class SlidingWindowFilterBase : public MotionFilterBase {
 public:
  ~SlidingWindowFilterBase() override;

  bool HasInnerFilter() override { return innerFilter_ != nullptr; }
  void SetGyroFilterSourceLensOffset(const std::string& offset) override;
  // Only unit scales: anything else is a caller's broken precondition.
  void SetGyroFilterRenderFovAdjust(double sphereRadius, double distance, double verticalFov, double ratio,
                                    double xScale, double yScale) override;
  bool IsOutOfBoundary(double t, double sweep, bool flag, const OrientationFunc& orientation) override;

  void SetWindowSize(int32_t n);
  void SetCacheSize(int32_t n);
  // Returns the frame duration (ms).
  double SetFrameRate(double fps);

  int32_t GetWindowSize() const { return windowSize_; }
  double GetFrameDuration() const { return frameDuration_; }
  int32_t GetCacheSize() const { return cacheSize_; }
  const std::shared_ptr<cor::SlidingWindowFilterBase>& GetInnerFilter() const { return innerFilter_; }

 protected:
  std::shared_ptr<cor::SlidingWindowFilterBase> innerFilter_;
  int32_t windowSize_ = 3;
  double frameDuration_ = 33.366700033366705;  // 1000 / 29.97
  int32_t cacheSize_ = 0;
  double frameRate_ = 29.97;
};

}  // namespace orxrender
