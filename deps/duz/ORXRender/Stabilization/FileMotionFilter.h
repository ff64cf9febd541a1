// The motion filter of recorded clips: samples the whole orientation store at
// a fixed step (or at the time-lapse frame times), smooths the path with a
// footage filter of its back end and answers the smoothed orientation at any
// time.
#pragma once

#include <memory>

#include "Stabilization/MotionFilterBase.h"
#include "Stabilization/StabilizerBackend.h"

namespace cor {
class FootageFilterBase_FIR;
}

namespace orxrender {

class MotionFilter : public MotionFilterBase {
 public:
  // The footage filter comes from the back end (the gyro library's when empty).
  explicit MotionFilter(std::shared_ptr<const StabilizerBackend> backend = nullptr);
  ~MotionFilter() override;

  using MotionFilterBase::Feed;
  using MotionFilterBase::GetSmoothedFootageOrient;

  void Init(int32_t gyroType, int32_t stabType, double timeStep, std::vector<int64_t> timelapseTimestamps,
            int32_t filterInstanceType) override;
  bool HasInnerFilter() override { return footage_ != nullptr; }
  void SetGyroFilterSourceLensOffset(const std::string& offset) override;
  void SetGyroFilterRenderFovAdjust(double sphereRadius, double distance, double verticalFov, double ratio,
                                    double xScale, double yScale) override;
  void Feed(GyroStore& store, double begin, double end) override;
  Eigen::Quaterniond GetSmoothedFootageOrient(GyroStore& store, double t) override;
  int32_t GetInnerType() override { return 2; }
  bool IsOutOfBoundary(double t, double sweep, bool flag, const OrientationFunc& orientation) override;

  // Samples at the given times (ms); false without an inner filter.
  bool FeedTimestamps(GyroStore& store, const std::vector<double>& timesMs);
  bool FeedTimestamps(cor::Stabilizer::GyroStabilizer& store, const std::vector<double>& timesMs);
  void ResetFilter();
  double CheckLookUpRate(double t, float x, float y, float z);

  const std::shared_ptr<const StabilizerBackend>& GetBackend() const { return backend_; }
  // The footage filter; empty before Init or for the types without one.
  const std::shared_ptr<FootageFilter>& GetFootageFilter() const { return footage_; }
  // The gyro library's footage filter inside it; empty for another back end.
  std::shared_ptr<cor::FootageFilterBase_FIR> GetInnerFilter() const;

 private:
  std::shared_ptr<const StabilizerBackend> backend_;
  double timeStep_ = 0.0;
  std::shared_ptr<FootageFilter> footage_;
  std::vector<int64_t> timelapseTimestamps_;
  Eigen::Quaterniond outputRotation_ = Eigen::Quaterniond(0.0, 0.0, 0.0, 1.0);  // half turn about z (w first)
};

}  // namespace orxrender
