// The library's stabilisation back end for the render engine's stabilisers:
// its own gyro stabiliser (filter type 6 for bullet time, else 8, option 1)
// as the orientation store, its own footage filters (the orientation filter
// for gyro types 7 and 9, the motion filter for the others), its own remap
// table for a photo's gravity sample, and in the bullet-time types 5 to 7 the
// view q ⊗ LookAtWorldUp(R(q)) of the stored orientation q. A serialized
// buffer that loads an empty store counts as not loaded, so the stabiliser
// falls back to the file's gyro data.
#pragma once

#include <memory>

#include "Stabilization/StabilizerBackend.h"

namespace cormedia {

class FootageFilterBase_FIR;
namespace Stabilizer {
class GyroStabilizer;
}

class MediaGyroStore : public orxrender::GyroStore {
 public:
  MediaGyroStore(int gyroType, int filterType);
  ~MediaGyroStore() override;

  int GetGyroType() override;
  int GetFilterType() override { return filterType_; }
  void SetStoreCapacity(int n) override;
  int Process(const std::vector<cor::GyroSample>& samples, bool bidirectional) override;
  int ProcessPerFrame(const std::vector<cor::GyroSample>& samples, const std::vector<double>& frameTimes,
                      int directional) override;
  int FeedSample(const cor::GyroSample& sample) override;
  int FeedSampleBackward(const cor::GyroSample& sample) override;
  int GetQuaternion(Eigen::Quaterniond& out, double t) override;
  // The store's batch lookup, which walks the times as the exporter's gyro
  // processor does (an empty store is logged and answers the main rotation);
  // always 0.
  int GetQuaternions(const std::vector<double>& times, std::vector<Eigen::Quaterniond>& out) override;
  double GetFirstTimestamp() override;
  double GetLastTimestamp() override;
  int GetOrientationCount() override;
  Eigen::Quaterniond CalcMainRotation(const std::vector<cor::GyroSample>& samples, int gyroType) override;
  // The library's bullet-time view needs no direction: -1.
  int CalcBulletDirection(const std::vector<cor::GyroSample>& samples, Eigen::Vector3d& out) override;
  bool GetSerializedBuffer(std::vector<std::uint8_t>& out) override;
  bool CheckSerializedBuffer(const std::uint8_t* data, std::size_t size) override;
  // 0 also for an accepted buffer that leaves the store empty.
  int LoadSerializedBuffer(const std::uint8_t* data, std::size_t size) override;

  Stabilizer::GyroStabilizer& facade() { return *facade_; }

 private:
  int filterType_;
  std::unique_ptr<Stabilizer::GyroStabilizer> facade_;
};

class MediaFootageFilter : public orxrender::FootageFilter {
 public:
  explicit MediaFootageFilter(std::shared_ptr<FootageFilterBase_FIR> inner);

  void SetStabType(int type) override;
  void SetSampleInterval(double seconds) override;
  // The library's filters have no lens boundary: nothing to do.
  void SetSourceLensOffset(const std::string&) override {}
  // UpdateViewPort (radius, distance, vertical angle in degrees, aspect
  // 1 / (ratio · xScale)), then Run.
  void SetRenderView(int stabType, double sphereRadius, double distance, double verticalFov, double ratio,
                     double xScale, double yScale) override;
  void AddSample(const Eigen::Quaterniond& q, double t) override;
  void Process() override;
  void ClearSamples() override;
  Eigen::Quaterniond OrientationAt(double t, int stabType) override;
  double CheckLookUpRate(double, const Eigen::Vector3d&) override { return 0.0; }
  bool IsOutOfBoundary(double, double, bool, const OrientationFunc&) override { return false; }

  const std::shared_ptr<FootageFilterBase_FIR>& inner() const { return inner_; }

 private:
  std::shared_ptr<FootageFilterBase_FIR> inner_;
};

class MediaStabilizerBackend : public orxrender::StabilizerBackend {
 public:
  // The one back end of the library, shared by every stabiliser it builds.
  static const std::shared_ptr<const MediaStabilizerBackend>& instance();

  // Filter type 6 for the bullet-time types, 8 otherwise (the render
  // engine's filter kind is not used).
  static int FilterTypeFor(int stabType);
  // Code 1 (orientation filter) for gyro types 7 and 9, 0 (motion filter) otherwise.
  static int FootageFilterCodeFor(int gyroType);

  std::shared_ptr<orxrender::GyroStore> MakeGyroStore(int gyroType, int filterKind, int stabType) const override;
  std::shared_ptr<orxrender::FootageFilter> MakeFootageFilter(int gyroType, int filterInstanceType) const override;
  void RemapPhotoSample(cor::GyroSample& sample, int gyroType) const override;
  // Types 5, 6 and 7.
  bool ViewsBulletTime(int stabType) const override;
  // q ⊗ quaternion(LookAtWorldUp(R(q))).
  Eigen::Quaterniond BulletTimeView(int stabType, const Eigen::Quaterniond& q,
                                    const Eigen::Vector3d& direction) const override;
  bool UsesBulletDirection() const override { return false; }
};

}  // namespace cormedia
