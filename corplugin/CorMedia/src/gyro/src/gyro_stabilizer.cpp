// The facade and the Plus variant.
#include <vector>

#include "cormedia_gyro/gyro_stabilizer.h"
#include "cormedia_gyro/gyro_type_tables.h"
#include "gyrostab/vector_kernels.h"

namespace cormedia::Stabilizer {

// Runs the clip on a copy whose sample vectors are averaged over the smoothing window first. The
// copy is needed because both the remap and the averaging write into the samples.
int GyroStabilizerPlusImpl::Process(const std::vector<cor::GyroSample>& samples, bool bidirectional, bool prepared) {
  std::vector<cor::GyroSample> copy = samples;
  if (!prepared)
    for (cor::GyroSample& s : copy) RemapSample(s, gyroType);
  // The samples on each side of the centre: a window of 31 gives 15. It fits
  // SetSmoothingHalfWindow, which stores 2n + 1.
  const unsigned int h = static_cast<unsigned int>(smoothingWindowLength - 1) >> 1;
  cor::CompensateSampleVectors(copy, static_cast<int>(h));
  SetFixedCacheSize(static_cast<int>(copy.size()));
  // By now the copy is remapped in either case, so prepared is passed as true; false would turn
  // the axes a second time.
  GyroStabilizerImpl::Process(copy, bidirectional, true);
  return 0;
}

// Type 8 picks the variant and is no orientation filter type of its own: the variant is built with
// filter type 6.
GyroStabilizer::GyroStabilizer(int gyroType, int filterType, int option) {
  if (filterType == 8)
    impl = std::make_shared<GyroStabilizerPlusImpl>(gyroType, 6, option);
  else
    impl = std::make_shared<GyroStabilizerImpl>(gyroType, filterType, option);
}

GyroStabilizer::~GyroStabilizer() = default;

int GyroStabilizer::Process(const std::vector<cor::GyroSample>& samples, bool bidirectional, bool prepared) {
  return impl->Process(samples, bidirectional, prepared);
}
// The direction (-1, 0, 0) takes effect only when flag is set. The orientations are stored under
// frame numbers, so later queries have to ask for those.
int GyroStabilizer::ProcessWithDefaults(const std::vector<cor::GyroSample>& samples,
                                        const std::vector<double>& frameTimes, bool flag) {
  return impl->ProcessWithDefaults(samples, frameTimes, flag, Eigen::Vector3d(-1, 0, 0));
}
// Streamed samples count as raw and get the remap for the gyro type. Samples already remapped must
// not come in this way.
int GyroStabilizer::FeedSample(const cor::GyroSample& sample) { return impl->FeedSample(sample, false); }
// Blends into orientations that are already stored, so the forward feed has to be finished and the
// samples have to come latest first.
int GyroStabilizer::FeedSampleBackward(const cor::GyroSample& sample) {
  return impl->FeedSampleBackward(sample, false);
}
int GyroStabilizer::FeedSampleSmoothed(const cor::GyroSample& sample, bool prepared) {
  return impl->FeedSampleSmoothed(sample, prepared);
}
// Belongs after the last FeedSampleSmoothed call; without it the newest half window of samples is
// not stored.
int GyroStabilizer::FlushSmoothedSamples() { return impl->FlushSmoothedSamples(); }
int GyroStabilizer::FeedOrientationSample(const OrientedGyroSample& record) {
  return impl->FeedOrientationSample(record);
}
// Rewrites the caller's samples, remap included. Pass them on with prepared set to true.
void GyroStabilizer::PreprocessSamples(std::vector<cor::GyroSample>& samples) { impl->PreprocessSamples(samples); }
int GyroStabilizer::GetQuaternion(Eigen::Quaterniond& out, double t) { return impl->GetQuaternion(out, t); }
int GyroStabilizer::GetQuaternions(const std::vector<double>& times, std::vector<Eigen::Quaterniond>& out) {
  return impl->GetQuaternions(times, out);
}
int GyroStabilizer::GetRotationMatrix(Eigen::Matrix3d& out, double t) { return impl->GetRotationMatrix(out, t); }
// The last argument is ignored. The answer comes from the filter's prediction and not from the
// stored orientations.
int GyroStabilizer::GetFilterRotationMatrix(Eigen::Matrix3d& out, double t, int) {
  return impl->GetFilterRotationMatrix(out, t);
}
// Process sets this value; the single-sample feeds do not update it.
void GyroStabilizer::GetMainRotation(Eigen::Quaterniond& out) { out = impl->GetMainRotation(); }
double GyroStabilizer::GetFirstTimestamp() { return impl->GetFirstTimestamp(); }
double GyroStabilizer::GetLastTimestamp() { return impl->GetLastTimestamp(); }
int GyroStabilizer::GetStoredCount() { return impl->GetStoredCount(); }
int GyroStabilizer::GetOutputCount() { return impl->GetOutputCount(); }
double GyroStabilizer::GetLastSampleTime() { return impl->GetLastSampleTime(); }
int GyroStabilizer::GetGyroType() { return impl->GetGyroType(); }
bool GyroStabilizer::IsStill() { return impl->IsStill(); }
bool GyroStabilizer::IsStillAt(double t) { return impl->IsStillAt(t); }
int GyroStabilizer::GetSerializedBuffer(StabilizerBuffer** out) { return impl->GetSerializedBuffer(out); }
int GyroStabilizer::LoadSerializedBuffer(const StabilizerBuffer* buffer) { return impl->LoadSerializedBuffer(buffer); }
int GyroStabilizer::LoadSerializedBuffer(const StabilizerBuffer* buffer, std::size_t length) {
  return impl->LoadSerializedBuffer(buffer, length);
}
// Switches the filter on and gives it new taps, so no separate enable call is needed. Reset
// switches it off again, so a new clip needs this call or SetPreFilterEnabled once more.
int GyroStabilizer::SetupPreFilter(double sampleRate, double cutoff, unsigned int taps) {
  if (!impl) return -1;
  impl->SetPreFilterEnabled(true);
  return impl->SetupPreFilter(sampleRate, cutoff, taps);
}
// Without an earlier SetupPreFilter the constructor's 13 taps for 300 Hz and a 20 Hz cut-off are
// in use.
void GyroStabilizer::SetPreFilterEnabled(bool on) {
  if (impl) impl->SetPreFilterEnabled(on);
}
// n counts the samples on one side: 15 makes a window of 31.
void GyroStabilizer::SetSmoothingHalfWindow(unsigned int n) { impl->SetSmoothingHalfWindow(n); }
void GyroStabilizer::SetStoreSkip(int n) { impl->SetStoreSkip(n); }
int GyroStabilizer::GetStoreSkip() { return impl->GetStoreSkip(); }
void GyroStabilizer::SetFixedCacheSize(int n) { impl->SetFixedCacheSize(n); }
int GyroStabilizer::GetFixedCacheSize() { return impl->GetFixedCacheSize(); }
int GyroStabilizer::SetForwardLookup(bool on) { return impl->SetForwardLookup(on); }
void GyroStabilizer::ResetLookupCursor() { impl->ResetLookupCursor(); }
void GyroStabilizer::ClearStore() { impl->ClearStore(); }
int GyroStabilizer::Reset() { return impl->Reset(); }
void GyroStabilizer::EnableStillDetection(int windowLength) { impl->EnableStillDetection(windowLength); }
// Uses none of the object's state and leaves GetMainRotation's value alone. The samples are taken
// as raw and remapped for the given gyro type.
void GyroStabilizer::calcMainRotation(Eigen::Quaterniond& out, const std::vector<cor::GyroSample>& samples,
                                      int gyroType) {
  GyroStabilizerImpl::calcMainRotation(out, samples, gyroType, false);
}

}  // namespace cormedia::Stabilizer
