/*
 * Adapts the gyro library to the store, footage filter and back end interfaces used by the
 * stabilization code. GyroLibraryBackend creates the other two: a store forwards its calls to a
 * GyroStabilizer, and a footage filter forwards to a library FIR filter. The wrappers add what the
 * interfaces need on top, such as copying library buffers into vectors, deriving the view angle
 * and choosing results for missing parts. Both call through their pointers unchecked, so they must
 * be built around an existing object.
 */
#include "Stabilization/GyroLibraryBackend.h"

#include <cmath>
#include <cstring>

#include "Stabilization/MotionFilterBase.h"
#include "Stabilization/Stabilizer.h"
#include "gyrostab/footage/footage_filters.h"
#include "gyrostab/gyro_sample.h"
#include "gyrostab/gyro_stabilizer.h"
#include "gyrostab/view_direction.h"
#include "llog/llog.h"

namespace orxrender {

// ---- The back end seam -----------------------------------------------------------

const std::shared_ptr<const StabilizerBackend>& StabilizerBackend::Default() {
  // Built on the first call and shared from then on; C++ makes this initialisation happen once
  // even when several threads arrive together.
  static const std::shared_ptr<const StabilizerBackend> backend = std::make_shared<GyroLibraryBackend>();
  return backend;
}

std::shared_ptr<const StabilizerBackend> StabilizerBackend::OrDefault(std::shared_ptr<const StabilizerBackend> backend) {
  return backend ? std::move(backend) : Default();
}

// ---- Store -----------------------------------------------------------------------

using cor::Stabilizer::GyroStabilizer;

GyroLibraryStore::GyroLibraryStore(std::shared_ptr<GyroStabilizer> stabilizer) : stabilizer_(std::move(stabilizer)) {}

// The stabilizer must outlive the returned store and its copies, as none of them keeps it alive.
GyroLibraryStore GyroLibraryStore::Over(GyroStabilizer& stabilizer) {
  // An aliasing pointer that owns nothing.
  return GyroLibraryStore(std::shared_ptr<GyroStabilizer>(std::shared_ptr<void>(), &stabilizer));
}

int GyroLibraryStore::GetGyroType() { return stabilizer_->GetGyroType(); }
int GyroLibraryStore::GetFilterType() { return stabilizer_->GetFilterKind(); }
void GyroLibraryStore::SetStoreCapacity(int n) { stabilizer_->SetStoreCapacity(n); }

int GyroLibraryStore::Process(const std::vector<cor::GyroSample>& samples, bool bidirectional) {
  return stabilizer_->Process(samples, bidirectional ? 1 : 0, false);
}

int GyroLibraryStore::ProcessPerFrame(const std::vector<cor::GyroSample>& samples,
                                      const std::vector<double>& frameTimes, int directional) {
  return stabilizer_->ProcessPerFrame(samples, frameTimes, directional);
}

int GyroLibraryStore::FeedSample(const cor::GyroSample& sample) { return stabilizer_->FeedSample(sample); }
int GyroLibraryStore::FeedSampleBackward(const cor::GyroSample& sample) {
  return stabilizer_->FeedSampleBackward(sample);
}
int GyroLibraryStore::GetQuaternion(Eigen::Quaterniond& out, double t) { return stabilizer_->GetQuaternion(out, t); }
int GyroLibraryStore::GetQuaternions(const std::vector<double>& times, std::vector<Eigen::Quaterniond>& out) {
  return stabilizer_->GetQuaternions(times, out);
}
double GyroLibraryStore::GetFirstTimestamp() { return stabilizer_->GetFirstTimestamp(); }
double GyroLibraryStore::GetLastTimestamp() { return stabilizer_->GetLastTimestamp(); }
int GyroLibraryStore::GetOrientationCount() { return stabilizer_->GetOrientationCount(); }

Eigen::Quaterniond GyroLibraryStore::CalcMainRotation(const std::vector<cor::GyroSample>& samples, int gyroType) {
  return stabilizer_->calcMainRotation(samples, gyroType);
}

// The library keeps the direction inside the stabilizer, so it is read back only after the
// calculation reports 0. On any other result out is left as it was and -1 is returned.
int GyroLibraryStore::CalcBulletDirection(const std::vector<cor::GyroSample>& samples, Eigen::Vector3d& out) {
  if (stabilizer_->calcBulletDirection(samples) != 0) return -1;
  out = stabilizer_->GetBulletDirection();
  return 0;
}

// The library hands over a block that must go back through FreeSerializedBuffer, so the bytes are
// copied into out and the block is released before returning. On failure out is not changed.
bool GyroLibraryStore::GetSerializedBuffer(std::vector<std::uint8_t>& out) {
  cor::StabilizerBuffer* block = nullptr;
  const int length = stabilizer_->GetSerializedBuffer(&block);
  if (length < 1 || !block) {
    // A block can come with a length below 1, and it still has to be released.
    if (block) GyroStabilizer::FreeSerializedBuffer(&block);
    return false;
  }
  out.resize(static_cast<std::size_t>(length));
  std::memcpy(out.data(), block, out.size());
  GyroStabilizer::FreeSerializedBuffer(&block);
  return true;
}

bool GyroLibraryStore::CheckSerializedBuffer(const std::uint8_t* data, std::size_t size) {
  if (!data || size == 0) return false;
  // The library takes a pointer to a non-const block pointer, hence the casts. It receives the
  // address of this local, so repointing it would not affect the caller's data pointer.
  auto* block = reinterpret_cast<cor::StabilizerBuffer*>(const_cast<std::uint8_t*>(data));
  return GyroStabilizer::CheckSerializedBuffer(&block, size);
}

int GyroLibraryStore::LoadSerializedBuffer(const std::uint8_t* data, std::size_t size) {
  // A null or empty input returns 0 without reaching the stabilizer, so its state stays as it was.
  if (!data || size == 0) return 0;
  auto* block = reinterpret_cast<cor::StabilizerBuffer*>(const_cast<std::uint8_t*>(data));
  return stabilizer_->LoadSerializedBuffer(&block, size);
}

// ---- Footage filter --------------------------------------------------------------

GyroLibraryFootageFilter::GyroLibraryFootageFilter(std::shared_ptr<cor::FootageFilterBase_FIR> inner)
    : inner_(std::move(inner)) {}

void GyroLibraryFootageFilter::SetStabType(int type) { inner_->SetStabType(type); }
void GyroLibraryFootageFilter::SetSampleInterval(double seconds) { inner_->SetSampleInterval(seconds); }

void GyroLibraryFootageFilter::SetSourceLensOffset(const std::string& offset) {
  inner_->SetSourceLensOffset(offset);
  // Unlike the stab type and sample interval setters, this one runs Process itself, so the caller
  // need not do so after changing the offset.
  inner_->Process();
}

void GyroLibraryFootageFilter::SetRenderView(int stabType, double sphereRadius, double distance, double verticalFov,
                                             double ratio, double xScale, double yScale) {
  // Derives the view angle in radians from the vertical one by scaling its half-angle tangent.
  // With verticalFov = pi/2, ratio 2 and xScale 1, the tangent 1 becomes 0.5 and h is about 0.927.
  // ratio and xScale must not be zero, as they form the divisor.
  double h = 2.0 * std::atan(std::tan(verticalFov / 2.0) / (ratio * xScale));
  if (stabType == kZDirectional) {
    LLOG(WARNING) << "FIXME: why force set destination fov value 30.0 to filter?";
    h = 30.0;
  }
  // A filter may have no boundary; the view is then dropped, but Process still runs.
  if (inner_->boundary)
    inner_->boundary->SetView(MotionFilterBase::DestinationView(sphereRadius, distance, h, ratio, xScale, yScale));
  inner_->Process();
}

void GyroLibraryFootageFilter::AddSample(const Eigen::Quaterniond& q, double t) { inner_->AddSample(q, t, -1.0); }
void GyroLibraryFootageFilter::Process() { inner_->Process(); }
void GyroLibraryFootageFilter::ClearSamples() { inner_->ClearSamples(); }

Eigen::Quaterniond GyroLibraryFootageFilter::OrientationAt(double t, int stabType) {
  // Starting from identity gives a defined result even if the call leaves q untouched, as its
  // outcome is not checked here.
  Eigen::Quaterniond q = Eigen::Quaterniond::Identity();
  inner_->GetFilteredQuaternion(t, q, stabType);
  return q;
}

double GyroLibraryFootageFilter::CheckLookUpRate(double t, const Eigen::Vector3d& v) {
  return inner_->CheckLookUpRate(t, v);
}

bool GyroLibraryFootageFilter::IsOutOfBoundary(double t, double sweep, bool flag,
                                               const OrientationFunc& orientation) {
  // Without a boundary every time counts as outside. MotionFilter::IsOutOfBoundary answers false
  // when it has no footage filter at all, so the two missing cases differ.
  if (!inner_->boundary) return true;
  // Gives the boundary this filter's own orientation at any time, next to the caller's function.
  // It captures this, so it must not be used after the filter is gone.
  auto own = [this](double time) {
    Eigen::Quaterniond q = Eigen::Quaterniond::Identity();
    inner_->EvaluateQuaternion(q, time);
    return q;
  };
  return inner_->boundary->ExceedsBoundary(t, sweep, flag, orientation, own);
}

// ---- Back end --------------------------------------------------------------------

std::shared_ptr<GyroStore> GyroLibraryBackend::MakeGyroStore(int gyroType, int filterKind, int) const {
  // Each store gets a stabilizer of its own, so stores made here share no samples. The unnamed
  // last parameter has no effect.
  return std::make_shared<GyroLibraryStore>(std::make_shared<GyroStabilizer>(gyroType, filterKind, 1));
}

std::shared_ptr<FootageFilter> GyroLibraryBackend::MakeFootageFilter(int, int filterInstanceType) const {
  // Code 1 serves FILE_MOTION_ORIENT and is also the fallback: an unknown type is logged and still
  // gets a filter. Only FILE_MOTION selects 0.
  int code = 1;
  if (filterInstanceType == static_cast<int32_t>(FilterInstanceType::FILE_MOTION)) {
    code = 0;
  } else if (filterInstanceType != static_cast<int32_t>(FilterInstanceType::FILE_MOTION_ORIENT)) {
    LLOG(ERROR) << "filterInstanceType error.";
  }
  std::shared_ptr<cor::FootageFilterBase_FIR> inner = cor::CreateFootageFirFilter(code);
  // Returning null here keeps the wrapper from ever holding an empty inner filter;
  // MotionFilter::Init accepts null and goes on without one.
  if (!inner) return nullptr;
  return std::make_shared<GyroLibraryFootageFilter>(std::move(inner));
}

void GyroLibraryBackend::RemapPhotoSample(cor::GyroSample& sample, int gyroType) const { sample.RemapAxes(gyroType); }

bool GyroLibraryBackend::ViewsBulletTime(int stabType) const {
  return stabType == kBulletTime || stabType == kBulletTime_Offline;
}

Eigen::Quaterniond GyroLibraryBackend::BulletTimeView(int, const Eigen::Quaterniond& q,
                                                      const Eigen::Vector3d& direction) const {
  Eigen::Quaterniond d;
  // q and direction are the inputs and d receives the result; the unnamed int plays no part.
  cor::Stabilizer::GetDirectionalQuaternion(q, d, direction);
  return d;
}

}  // namespace orxrender
