// The motion filter of recorded clips: samples the whole orientation store at
// a fixed step (or at the time-lapse frame times), smooths the path with a
// footage FIR filter and answers the smoothed orientation at any time.
#pragma once

#include <memory>

#include "Stabilization/MotionFilterBase.h"

namespace cor {
class FootageFilterBase_FIR;
}

namespace orxrender {

class MotionFilter : public MotionFilterBase {
 public:
  ~MotionFilter() override;

  void Init(int32_t gyroType, int32_t stabType, double timeStep, std::vector<int64_t> timelapseTimestamps,
            int32_t filterInstanceType) override;
  bool HasInnerFilter() override { return innerFilter_ != nullptr; }
  void SetGyroFilterSourceLensOffset(const std::string& offset) override;
  void SetGyroFilterRenderFovAdjust(double sphereRadius, double distance, double verticalFov, double ratio,
                                    double xScale, double yScale) override;
  void Feed(cor::Stabilizer::GyroStabilizer& store, double begin, double end) override;
  Eigen::Quaterniond GetSmoothedFootageOrient(cor::Stabilizer::GyroStabilizer& store, double t) override;
  int32_t GetInnerType() override { return 2; }
  bool IsOutOfBoundary(double t, double sweep, bool flag, const OrientationFunc& orientation) override;

  // Samples at the given times (ms); false without an inner filter.
  bool FeedTimestamps(cor::Stabilizer::GyroStabilizer& store, const std::vector<double>& timesMs);
  void ResetFilter();
  double CheckLookUpRate(double t, float x, float y, float z);

  const std::shared_ptr<cor::FootageFilterBase_FIR>& GetInnerFilter() const { return innerFilter_; }

 private:
  double timeStep_ = 0.0;
  std::shared_ptr<cor::FootageFilterBase_FIR> innerFilter_;
  std::vector<int64_t> timelapseTimestamps_;
  Eigen::Quaterniond outputRotation_ = Eigen::Quaterniond(0.0, 0.0, 0.0, 1.0);  // half turn about z (w first)
};

}  // namespace orxrender
