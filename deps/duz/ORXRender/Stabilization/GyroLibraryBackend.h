// The gyro library's stabilisation back end, the desktop program's: its
// gyro stabiliser as the orientation store, its footage FIR filters (the
// orientation filter for the file motion-orientation instance, the motion
// filter for the file motion instance), its own remap table for a photo's
// sample and, for bullet time, the view along the clip's bullet-time
// direction (types 5 and 6; type 7 follows the motion filter).
#pragma once

#include <memory>

#include "Stabilization/StabilizerBackend.h"

namespace cor {
class FootageFilterBase_FIR;
}

namespace orxrender {

class GyroLibraryStore : public GyroStore {
 public:
  explicit GyroLibraryStore(std::shared_ptr<cor::Stabilizer::GyroStabilizer> stabilizer);
  // A store over a stabiliser the caller keeps alive (not owned).
  static GyroLibraryStore Over(cor::Stabilizer::GyroStabilizer& stabilizer);

  int GetGyroType() override;
  int GetFilterType() override;
  void SetStoreCapacity(int n) override;
  int Process(const std::vector<cor::GyroSample>& samples, bool bidirectional) override;
  int ProcessPerFrame(const std::vector<cor::GyroSample>& samples, const std::vector<double>& frameTimes,
                      int directional) override;
  int FeedSample(const cor::GyroSample& sample) override;
  int FeedSampleBackward(const cor::GyroSample& sample) override;
  int GetQuaternion(Eigen::Quaterniond& out, double t) override;
  int GetQuaternions(const std::vector<double>& times, std::vector<Eigen::Quaterniond>& out) override;
  double GetFirstTimestamp() override;
  double GetLastTimestamp() override;
  int GetOrientationCount() override;
  Eigen::Quaterniond CalcMainRotation(const std::vector<cor::GyroSample>& samples, int gyroType) override;
  int CalcBulletDirection(const std::vector<cor::GyroSample>& samples, Eigen::Vector3d& out) override;
  bool GetSerializedBuffer(std::vector<std::uint8_t>& out) override;
  bool CheckSerializedBuffer(const std::uint8_t* data, std::size_t size) override;
  int LoadSerializedBuffer(const std::uint8_t* data, std::size_t size) override;
  std::shared_ptr<cor::Stabilizer::GyroStabilizer> GyroLibraryStabilizer() const override { return stabilizer_; }

 private:
  std::shared_ptr<cor::Stabilizer::GyroStabilizer> stabilizer_;
};

class GyroLibraryFootageFilter : public FootageFilter {
 public:
  explicit GyroLibraryFootageFilter(std::shared_ptr<cor::FootageFilterBase_FIR> inner);

  void SetStabType(int type) override;
  void SetSampleInterval(double seconds) override;
  void SetSourceLensOffset(const std::string& offset) override;
  void SetRenderView(int stabType, double sphereRadius, double distance, double verticalFov, double ratio,
                     double xScale, double yScale) override;
  void AddSample(const Eigen::Quaterniond& q, double t) override;
  void Process() override;
  void ClearSamples() override;
  Eigen::Quaterniond OrientationAt(double t, int stabType) override;
  double CheckLookUpRate(double t, const Eigen::Vector3d& v) override;
  bool IsOutOfBoundary(double t, double sweep, bool flag, const OrientationFunc& orientation) override;

  const std::shared_ptr<cor::FootageFilterBase_FIR>& Inner() const { return inner_; }

 private:
  std::shared_ptr<cor::FootageFilterBase_FIR> inner_;
};

class GyroLibraryBackend : public StabilizerBackend {
 public:
  std::shared_ptr<GyroStore> MakeGyroStore(int gyroType, int filterKind, int stabType) const override;
  // Code 0 (motion) for the file motion instance, 1 (orientation) otherwise.
  std::shared_ptr<FootageFilter> MakeFootageFilter(int gyroType, int filterInstanceType) const override;
  void RemapPhotoSample(cor::GyroSample& sample, int gyroType) const override;
  bool ViewsBulletTime(int stabType) const override;
  Eigen::Quaterniond BulletTimeView(int stabType, const Eigen::Quaterniond& q,
                                    const Eigen::Vector3d& direction) const override;
  bool UsesBulletDirection() const override { return true; }
};

}  // namespace orxrender
