// Smooths orientations one frame at a time with a footage Kalman filter: the
// raw orientation at each queried time goes in, the smoothed one comes out.
#pragma once

#include <memory>

#include "Stabilization/MotionFilterBase.h"

namespace cor {
class FootageFilterBase_KF;
}

namespace orxrender {

class RealTimeKFFilter : public MotionFilterBase {
 public:
  ~RealTimeKFFilter() override;

  // Instance types 2 and 3 take the orientation Kalman filter, 4 and 5 the
  // motion Kalman filter; others log an error and take the orientation one.
  void Init(int32_t gyroType, int32_t stabType, double timeStep, std::vector<int64_t> timelapseTimestamps,
            int32_t filterInstanceType) override;
  bool HasInnerFilter() override { return innerFilter_ != nullptr; }
  void SetGyroFilterSourceLensOffset(const std::string& offset) override;
  void SetGyroFilterRenderFovAdjust(double sphereRadius, double distance, double verticalFov, double ratio,
                                    double xScale, double yScale) override;
  using MotionFilterBase::Feed;
  using MotionFilterBase::GetSmoothedFootageOrient;
  void Feed(GyroStore&, double, double) override {}
  Eigen::Quaterniond GetSmoothedFootageOrient(GyroStore& store, double t) override;
  int32_t GetInnerType() override { return 4; }
  bool IsOutOfBoundary(double, double, bool, const OrientationFunc&) override { return false; }

  void SetCenterViewPort(float x, float y, float z);
  void SetSmoothFactor(double smoothCoefs, double vsmoothCoefs);

  const std::shared_ptr<cor::FootageFilterBase_KF>& GetInnerFilter() const { return innerFilter_; }

 private:
  std::shared_ptr<cor::FootageFilterBase_KF> innerFilter_;
};

}  // namespace orxrender
