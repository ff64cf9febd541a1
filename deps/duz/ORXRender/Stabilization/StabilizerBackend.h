// The stabilisation back end of the render engine's stabilisers: the gyro
// stabiliser that fills a sequence stabiliser's orientation store, the
// footage filter inside its file motion filter, the remap of a photo's
// gravity sample and the view of the bullet-time types. The sequence and
// single-photo stabilisers take one at construction; the gyro library's
// (GyroLibraryBackend.h) is the default. Another library with its own gyro
// build (the media-source library) gives its own.
//
// Times are seconds in the gyro time base; orientations Eigen quaternions
// (x, y, z, w stored; a * b applies b first). A store and a footage filter
// take no locks: their stabiliser serialises the calls that need it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

namespace cor {
struct GyroSample;
namespace Stabilizer {
class GyroStabilizer;
}
}  // namespace cor

namespace orxrender {

// A gyro stabiliser: the clip's gyro samples in, a time-ordered store of
// camera orientations out.
class GyroStore {
 public:
  virtual ~GyroStore() = default;

  virtual int GetGyroType() = 0;
  // The filter type the stabiliser was built with (the filter-kind codes).
  virtual int GetFilterType() = 0;
  // Most orientations kept.
  virtual void SetStoreCapacity(int n) = 0;
  // Batch processing of samples whose axes are still the sensor's.
  virtual int Process(const std::vector<cor::GyroSample>& samples, bool bidirectional) = 0;
  // Still time-lapse bursts after frame markers; one orientation per frame.
  virtual int ProcessPerFrame(const std::vector<cor::GyroSample>& samples, const std::vector<double>& frameTimes,
                              int directional) = 0;
  virtual int FeedSample(const cor::GyroSample& sample) = 0;
  virtual int FeedSampleBackward(const cor::GyroSample& sample) = 0;
  // 0 with the orientation at t in out; non-zero when the store answers
  // nothing better (out then holds what the store gives for that case).
  virtual int GetQuaternion(Eigen::Quaterniond& out, double t) = 0;
  // One orientation per time, in order; non-zero when the store cannot answer.
  virtual int GetQuaternions(const std::vector<double>& times, std::vector<Eigen::Quaterniond>& out) = 0;
  // First / last stored time; 0 for an empty store.
  virtual double GetFirstTimestamp() = 0;
  virtual double GetLastTimestamp() = 0;
  virtual int GetOrientationCount() = 0;
  // The main rotation of a sequence of samples.
  virtual Eigen::Quaterniond CalcMainRotation(const std::vector<cor::GyroSample>& samples, int gyroType) = 0;
  // 0 with the bullet-time direction in out; -1 when none was found.
  virtual int CalcBulletDirection(const std::vector<cor::GyroSample>& samples, Eigen::Vector3d& out) = 0;

  // The store as a serialized buffer; false when nothing could be written.
  virtual bool GetSerializedBuffer(std::vector<std::uint8_t>& out) = 0;
  // Whether this store accepts the bytes as its buffer.
  virtual bool CheckSerializedBuffer(const std::uint8_t* data, std::size_t size) = 0;
  // The buffer's size when it was loaded, 0 when it was not.
  virtual int LoadSerializedBuffer(const std::uint8_t* data, std::size_t size) = 0;

  // The gyro library's stabiliser behind this store; empty for another back end.
  virtual std::shared_ptr<cor::Stabilizer::GyroStabilizer> GyroLibraryStabilizer() const { return nullptr; }
};

// The footage filter of a file motion filter: smooths the orientation path of
// a whole clip after the fact.
class FootageFilter {
 public:
  using OrientationFunc = std::function<Eigen::Quaterniond(double)>;

  virtual ~FootageFilter() = default;

  virtual void SetStabType(int type) = 0;
  virtual void SetSampleInterval(double seconds) = 0;
  virtual void SetSourceLensOffset(const std::string& offset) = 0;
  // The view the footage is rendered at (the motion filter's render geometry,
  // angles in radians), then the path smoothed again.
  virtual void SetRenderView(int stabType, double sphereRadius, double distance, double verticalFov, double ratio,
                             double xScale, double yScale) = 0;
  virtual void AddSample(const Eigen::Quaterniond& q, double t) = 0;
  virtual void Process() = 0;
  virtual void ClearSamples() = 0;
  // The smoothed orientation at t (before the motion filter's own fixed turn).
  virtual Eigen::Quaterniond OrientationAt(double t, int stabType) = 0;
  virtual double CheckLookUpRate(double t, const Eigen::Vector3d& v) = 0;
  // True when the view leaves the lens image under the rolling-shutter sweep.
  virtual bool IsOutOfBoundary(double t, double sweep, bool flag, const OrientationFunc& orientation) = 0;
};

class StabilizerBackend {
 public:
  virtual ~StabilizerBackend() = default;

  // The gyro library's back end, shared by every stabiliser that is given none.
  static const std::shared_ptr<const StabilizerBackend>& Default();
  // backend, or the default when it is empty.
  static std::shared_ptr<const StabilizerBackend> OrDefault(std::shared_ptr<const StabilizerBackend> backend);

  // The gyro stabiliser of a clip with this gyro type, filter kind (the
  // stabiliser's choice) and stabilisation type at construction.
  virtual std::shared_ptr<GyroStore> MakeGyroStore(int gyroType, int filterKind, int stabType) const = 0;
  // The footage filter of a file motion filter of this gyro type and
  // instance type; empty for none.
  virtual std::shared_ptr<FootageFilter> MakeFootageFilter(int gyroType, int filterInstanceType) const = 0;
  // A photo's gravity sample turned into the camera frame of the gyro type.
  virtual void RemapPhotoSample(cor::GyroSample& sample, int gyroType) const = 0;
  // Whether the view of this stabilisation type comes from BulletTimeView
  // (and not from the motion filter).
  virtual bool ViewsBulletTime(int stabType) const = 0;
  // The bullet-time view of the stored orientation q, before the stabiliser's
  // fixed view rotation; direction is the clip's bullet-time direction.
  virtual Eigen::Quaterniond BulletTimeView(int stabType, const Eigen::Quaterniond& q,
                                            const Eigen::Vector3d& direction) const = 0;
  // Whether BulletTimeView reads the bullet-time direction (found at load).
  virtual bool UsesBulletDirection() const = 0;
};

}  // namespace orxrender
