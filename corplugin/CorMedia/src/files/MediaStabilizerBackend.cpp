/*
 * Adapts the gyro stabilizer and the FIR footage filters to the interfaces through which the
 * render engine asks for them. One shared back end picks the type codes and makes a new store or
 * filter for each request. A store owns its GyroStabilizer: samples, or a serialized block, go in
 * and orientations come out by time. A footage filter takes orientations with their times, is run
 * by Process or by a change of view, and is then asked for the orientation at a time. The wrappers
 * add no locking of their own.
 */
#include "files/MediaStabilizerBackend.h"

#include <cstdlib>
#include <cstring>

#include "Stabilization/Stabilizer.h"
#include "cormedia_gyro/footage_filters.h"
#include "cormedia_gyro/gyro_stabilizer.h"
#include "cormedia_gyro/gyro_type_tables.h"
#include "cormedia_gyro/orientation_routines.h"
#include "llog/llog.h"

namespace cormedia {

namespace {
constexpr int kOption = 1;
// 180 / pi: SetRenderView takes its angle in radians and hands it on in degrees.
constexpr double kDegreesPerRadian = 57.29577951308232;

// Only reinterprets the caller's bytes, with no copy and no check, so they must stay alive through
// the call that uses the result. Both callers turn away null and empty data first.
const Stabilizer::StabilizerBuffer* AsBuffer(const std::uint8_t* data) {
  return reinterpret_cast<const Stabilizer::StabilizerBuffer*>(data);
}
}  // namespace

// ---- Store -----------------------------------------------------------------------

MediaGyroStore::MediaGyroStore(int gyroType, int filterType)
    : filterType_(filterType), facade_(std::make_unique<Stabilizer::GyroStabilizer>(gyroType, filterType, kOption)) {}

MediaGyroStore::~MediaGyroStore() = default;

int MediaGyroStore::GetGyroType() { return facade_->GetGyroType(); }
void MediaGyroStore::SetStoreCapacity(int n) { facade_->SetFixedCacheSize(n); }

int MediaGyroStore::Process(const std::vector<cor::GyroSample>& samples, bool bidirectional) {
  return facade_->Process(samples, bidirectional, false);
}

int MediaGyroStore::ProcessPerFrame(const std::vector<cor::GyroSample>& samples,
                                    const std::vector<double>& frameTimes, int directional) {
  return facade_->ProcessWithDefaults(samples, frameTimes, directional != 0);
}

int MediaGyroStore::FeedSample(const cor::GyroSample& sample) { return facade_->FeedSample(sample); }
int MediaGyroStore::FeedSampleBackward(const cor::GyroSample& sample) { return facade_->FeedSampleBackward(sample); }
int MediaGyroStore::GetQuaternion(Eigen::Quaterniond& out, double t) { return facade_->GetQuaternion(out, t); }

// Answers 0 even when the lookup fails; the failure shows only in the log, with the first
// requested time. The test for empty times keeps times[0] valid there.
int MediaGyroStore::GetQuaternions(const std::vector<double>& times, std::vector<Eigen::Quaterniond>& out) {
  const int result = facade_->GetQuaternions(times, out);
  if (result != 0 && !times.empty()) LLOG(ERROR) << "get quaternions result: " << result << " at " << times[0] << " s";
  return 0;
}

double MediaGyroStore::GetFirstTimestamp() { return facade_->GetFirstTimestamp(); }
double MediaGyroStore::GetLastTimestamp() { return facade_->GetLastTimestamp(); }
int MediaGyroStore::GetOrientationCount() { return facade_->GetStoredCount(); }

// Works from the given samples alone and leaves the stored orientations untouched. Starting from
// identity gives the result a defined value before the calculation writes to it.
Eigen::Quaterniond MediaGyroStore::CalcMainRotation(const std::vector<cor::GyroSample>& samples, int gyroType) {
  Eigen::Quaterniond main = Eigen::Quaterniond::Identity();
  Stabilizer::GyroStabilizer::calcMainRotation(main, samples, gyroType);
  return main;
}

// Not computed here: the answer is -1 for any samples, and the output vector is left as it was.
int MediaGyroStore::CalcBulletDirection(const std::vector<cor::GyroSample>&, Eigen::Vector3d&) { return -1; }

// Copies the block into the caller's vector, so the caller never owns stabilizer memory. On
// failure the vector keeps its old contents.
bool MediaGyroStore::GetSerializedBuffer(std::vector<std::uint8_t>& out) {
  Stabilizer::StabilizerBuffer* block = nullptr;
  const int length = facade_->GetSerializedBuffer(&block);
  if (length < 1 || !block) {
    // The block is released on this path too, since a length below 1 may still come with an
    // allocated block.
    Stabilizer::GyroStabilizer::FreeSerializedBuffer(&block);
    return false;
  }
  out.resize(static_cast<std::size_t>(length));
  std::memcpy(out.data(), block, out.size());
  Stabilizer::GyroStabilizer::FreeSerializedBuffer(&block);
  return true;
}

bool MediaGyroStore::CheckSerializedBuffer(const std::uint8_t* data, std::size_t size) {
  if (!data || size == 0) return false;
  return Stabilizer::GyroStabilizer::CheckSerializedBuffer(AsBuffer(data), size);
}

int MediaGyroStore::LoadSerializedBuffer(const std::uint8_t* data, std::size_t size) {
  if (!data || size == 0) return 0;
  const int loaded = facade_->LoadSerializedBuffer(AsBuffer(data), size);
  // A block can load and still leave the store empty; that counts as 0, nothing loaded. Other
  // results, negative ones included, pass through unchanged.
  if (loaded > 0 && facade_->GetStoredCount() == 0) {
    LLOG(INFO) << "the serialized stabilizer buffer (size: " << size << ") holds no orientation for this clip";
    return 0;
  }
  return loaded;
}

// ---- Footage filter --------------------------------------------------------------

MediaFootageFilter::MediaFootageFilter(std::shared_ptr<FootageFilterBase_FIR> inner) : inner_(std::move(inner)) {}

void MediaFootageFilter::SetStabType(int type) { inner_->SetMode(type); }
void MediaFootageFilter::SetSampleInterval(double seconds) { inner_->SetSampleInterval(seconds); }

// The first and last parameters are ignored. The viewport takes height over width: a ratio of 16/9
// with xScale 1 gives 0.5625, so ratio and xScale must not be 0. The filter runs again at once,
// without a separate Process call.
void MediaFootageFilter::SetRenderView(int, double sphereRadius, double distance, double verticalFov, double ratio,
                                       double xScale, double) {
  inner_->UpdateViewPort(sphereRadius, distance, verticalFov * kDegreesPerRadian, 1.0 / (ratio * xScale));
  inner_->Run();
}

void MediaFootageFilter::AddSample(const Eigen::Quaterniond& q, double t) { inner_->AddSample(q, t); }
void MediaFootageFilter::Process() { inner_->Run(); }
void MediaFootageFilter::ClearSamples() { inner_->ClearSamples(); }

Eigen::Quaterniond MediaFootageFilter::OrientationAt(double t, int) {
  Eigen::Quaterniond q = Eigen::Quaterniond::Identity();
  inner_->GetOrientationAt(q, t);
  return q;
}

// ---- Back end --------------------------------------------------------------------

const std::shared_ptr<const MediaStabilizerBackend>& MediaStabilizerBackend::instance() {
  // A function-local static is built once, on first use, even when several threads arrive
  // together.
  static const std::shared_ptr<const MediaStabilizerBackend> backend = std::make_shared<MediaStabilizerBackend>();
  return backend;
}

int MediaStabilizerBackend::FilterTypeFor(int stabType) { return orxrender::IsBulletTimeStabType(stabType) ? 6 : 8; }

// The comparison is evaluated before the conditional: gyro types 7 and 9 give 1, every other type
// 0.
int MediaStabilizerBackend::FootageFilterCodeFor(int gyroType) { return gyroType == 7 || gyroType == 9 ? 1 : 0; }

std::shared_ptr<orxrender::GyroStore> MediaStabilizerBackend::MakeGyroStore(int gyroType, int, int stabType) const {
  return std::make_shared<MediaGyroStore>(gyroType, FilterTypeFor(stabType));
}

std::shared_ptr<orxrender::FootageFilter> MediaStabilizerBackend::MakeFootageFilter(int gyroType, int) const {
  std::shared_ptr<FootageFilterBase_FIR> inner = CreateFootageFirFilter(FootageFilterCodeFor(gyroType));
  // The wrapper uses its inner filter without checking it, so a missing one must stop here;
  // callers have to expect null.
  if (!inner) return nullptr;
  return std::make_shared<MediaFootageFilter>(std::move(inner));
}

void MediaStabilizerBackend::RemapPhotoSample(cor::GyroSample& sample, int gyroType) const {
  Stabilizer::RemapSample(sample, gyroType);
}

bool MediaStabilizerBackend::ViewsBulletTime(int stabType) const { return orxrender::IsBulletTimeStabType(stabType); }

Eigen::Quaterniond MediaStabilizerBackend::BulletTimeView(int, const Eigen::Quaterniond& q,
                                                          const Eigen::Vector3d&) const {
  // The correction is multiplied on the right, so it acts before q; swapping the factors would
  // give another rotation. q must be of unit length for its matrix to be a rotation.
  return q * Eigen::Quaterniond(LookAtWorldUp(q.toRotationMatrix()));
}

}  // namespace cormedia
