/*
 * Forwards a public interface to one GyroProcessImpl, which holds the filter, the orientation
 * store and the settings. Samples go in through the batch, forward, backward or windowed calls,
 * and orientations are then read back by time. The one call with steps of its own is the bullet
 * direction search, which lends this object to a detector and writes the answer back into the
 * process. Buffer checks and release go to static functions and need no state from this object.
 */
#include "gyrostab/gyro_stabilizer.h"

#include <cstdio>

#include "gyrostab/bullet_direction.h"

namespace cor {
namespace Stabilizer {

GyroStabilizer::GyroStabilizer(int gyroType, int filterKind, int filterMode)
    : process_(std::make_shared<GyroProcessImpl>(gyroType, filterKind, filterMode)) {}

// Drops only this object's reference; the process itself ends when its last shared owner lets go.
GyroStabilizer::~GyroStabilizer() { process_.reset(); }

int GyroStabilizer::Process(const std::vector<GyroSample>& samples, int bidirectional,
                            bool remapped) {
  return process_->Process(samples, bidirectional, remapped);
}
// Callers cannot choose the direction vector here: it is fixed to the negative x axis.
int GyroStabilizer::ProcessPerFrame(const std::vector<GyroSample>& samples,
                                    const std::vector<double>& frameTimes, int directional) {
  return process_->ProcessPerFrame(samples, frameTimes, directional,
                                   Eigen::Vector3d(-1.0, 0.0, 0.0));
}
// A result of -1 can mean that there is no orientation filter or that the FIR is still filling; 1
// means the jitter filter rejected the sample.
int GyroStabilizer::FeedSample(const GyroSample& s) { return process_->FeedSample(s); }
// Feed newest to oldest after a forward pass; with an empty store the call returns -1 and changes
// nothing.
int GyroStabilizer::FeedSampleBackward(const GyroSample& s) {
  return process_->FeedSampleBackward(s);
}
int GyroStabilizer::FeedSampleWindowed(const GyroSample& s, bool remapped) {
  return process_->FeedSampleWindowed(s, remapped);
}
// Call once after the last windowed sample. With a full window of 601, the newest 300 samples have
// not yet been a centre, and this feeds them.
int GyroStabilizer::FlushWindow() { return process_->FlushWindow(); }
// Also remaps the axes of the caller's samples, so feed them afterwards with remapped set to true,
// or they would be turned twice.
void GyroStabilizer::SmoothAccelerations(std::vector<GyroSample>& s) {
  process_->SmoothAccelerations(s);
}
// The fixed false declares the samples to be in sensor axes, so do not pass samples that were
// already remapped.
Eigen::Quaterniond GyroStabilizer::calcMainRotation(const std::vector<GyroSample>& s,
                                                    int gyroType) {
  return process_->calcMainRotation(s, gyroType, false);
}

int GyroStabilizer::calcBulletDirection(const std::vector<GyroSample>& samples) {
  // The detector queries this stabiliser and never outlives the call.
  auto self = std::shared_ptr<GyroStabilizer>(this, [](GyroStabilizer*) {});
  auto detector = std::make_shared<BulletDirection>(self);
  detector->AlignAccelerations(samples);
  Eigen::Vector3d d;
  // The stored direction changes only on result 0, so a failed search leaves the earlier one in
  // place.
  const int result = detector->Detect(d);
  if (result == 0) process_->SetBulletDirection(d);
  return result;
}

int GyroStabilizer::SetOrientationAt(const OrientedGyroSample& r) {
  return process_->SetOrientationAt(r);
}
int GyroStabilizer::Reset() { return process_->Reset(); }

int GyroStabilizer::GetQuaternion(Eigen::Quaterniond& out, double t) {
  return process_->GetQuaternion(out, t);
}
int GyroStabilizer::GetQuaternions(const std::vector<double>& times,
                                   std::vector<Eigen::Quaterniond>& out) {
  return process_->GetQuaternions(times, out);
}
int GyroStabilizer::GetRotationMatrix(Eigen::Matrix3d& out, double t) {
  return process_->GetRotationMatrix(out, t);
}
int GyroStabilizer::GetFilterRotationMatrix(Eigen::Matrix3d& out, double t) {
  return process_->GetFilterRotationMatrix(out, t);
}
double GyroStabilizer::GetFirstTimestamp() { return process_->GetFirstTimestamp(); }
double GyroStabilizer::GetLastTimestamp() { return process_->GetLastTimestamp(); }
int GyroStabilizer::GetOrientationCount() { return process_->GetOrientationCount(); }
int GyroStabilizer::GetStoreCallCount() { return process_->GetStoreCallCount(); }
void GyroStabilizer::CopyStore(std::vector<Eigen::Quaterniond>& o, std::vector<double>& t) {
  process_->CopyStore(o, t);
}
double GyroStabilizer::GetLastSampleTime() { return process_->GetLastSampleTime(); }
Eigen::Quaterniond GyroStabilizer::GetMainRotation() { return process_->GetMainRotation(); }
Eigen::Vector3d GyroStabilizer::GetBulletDirection() { return process_->GetBulletDirection(); }
bool GyroStabilizer::IsStill() { return process_->IsStill(); }
bool GyroStabilizer::IsStillAt(double t) { return process_->IsStillAt(t); }

// Builds the text "V2.0.3"; snprintf bounds it to the 32-byte array.
std::string GyroStabilizer::GetVersion() {
  char text[32];
  std::snprintf(text, sizeof(text), "V%d.%d.%d", 2, 0, 3);
  return text;
}

void GyroStabilizer::SetStoreCapacity(int n) { process_->SetStoreCapacity(n); }
int GyroStabilizer::GetStoreCapacity() { return process_->GetStoreCapacity(); }
void GyroStabilizer::SetDecimation(int n) { process_->SetDecimation(n); }
int GyroStabilizer::GetDecimation() { return process_->GetDecimation(); }
void GyroStabilizer::SetWindowRadius(int r) { process_->SetWindowRadius(r); }
int GyroStabilizer::SetGyroFIRFilter(double rate, double cutoff, int length) {
  return process_->SetGyroFIRFilter(rate, cutoff, length);
}
void GyroStabilizer::EnableGyroFIRFilter(int on) { process_->EnableGyroFIRFilter(on); }
// Replaces the filter and with it the running orientation state, but leaves the stored
// orientations alone.
void GyroStabilizer::SetFilterKind(int kind) { process_->SetFilterKind(kind); }
int GyroStabilizer::GetFilterKind() { return process_->GetFilterKind(); }
void GyroStabilizer::SetFilterMode(int mode) { process_->SetFilterMode(mode); }
int GyroStabilizer::GetFilterMode() { return process_->GetFilterMode(); }
int GyroStabilizer::GetGyroType() { return process_->GetGyroType(); }
// Also empties the stored still flags.
void GyroStabilizer::ConfigureStillDetector(int length, bool enable) {
  process_->ConfigureStillDetector(length, enable);
}
// Empties the store and rewinds the backward cursor, but the filter keeps its state, so the next
// sample continues from the current orientation.
void GyroStabilizer::ClearStore() { process_->ClearStore(); }
void GyroStabilizer::ResetBackwardCursor() { process_->ResetBackwardCursor(); }

int GyroStabilizer::GetSerializedBuffer(StabilizerBuffer** out) {
  return process_->GetSerializedBuffer(out);
}
int GyroStabilizer::LoadSerializedBuffer(StabilizerBuffer** b) {
  return process_->LoadSerializedBuffer(b);
}
// This overload also passes on the buffer's length, which the one above cannot supply.
int GyroStabilizer::LoadSerializedBuffer(StabilizerBuffer** b, std::size_t length) {
  return process_->LoadSerializedBuffer(b, length);
}
bool GyroStabilizer::CheckSerializedBuffer(StabilizerBuffer** b) {
  return GyroProcessImpl::CheckSerializedBuffer(b);
}
bool GyroStabilizer::CheckSerializedBuffer(StabilizerBuffer** b, std::size_t length) {
  return GyroProcessImpl::CheckSerializedBuffer(b, length);
}
int GyroStabilizer::FreeSerializedBuffer(StabilizerBuffer** b) {
  return GyroProcessImpl::FreeSerializedBuffer(b);
}

}  // namespace Stabilizer
}  // namespace cor
