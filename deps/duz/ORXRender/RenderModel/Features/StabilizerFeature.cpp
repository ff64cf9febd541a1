/*
 * Stores the stabiliser and its switch before forwarding them, so that a target set later receives
 * the same state, and turns a sample time into a rotation through the stabiliser's own gyro clock.
 */
#include "RenderModel/Features/StabilizerFeature.h"

#include "RenderObject/SphericalRenderObject.h"
#include "Stabilization/Stabilizer.h"

namespace orxrender {

void StabilizerFeatureImpl::SetStabilizerEnabled(bool enabled) {
  enabled_ = enabled;
  if (target_) target_->SetStabilizerEnabled(enabled);
}

void StabilizerFeatureImpl::SetStabilizer(const std::shared_ptr<Stabilizer>& stabilizer) {
  stabilizer_ = stabilizer;
  if (target_) target_->SetStabilizer(stabilizer);
  if (stabilizer) stabilizer->PrintInfo();
}

void StabilizerFeatureImpl::SetTarget(SphericalRenderObject* target) {
  target_ = target;
  if (target_) {
    target_->SetStabilizer(stabilizer_);
    target_->SetStabilizerEnabled(enabled_);
  }
}

glm::mat4 StabilizerFeatureImpl::GetStabilizationMatrix(double sampleTime) {
  if (!enabled_ || !stabilizer_) return glm::mat4(1.0f);
  const double t = stabilizer_->GetGyroTimestamp(sampleTime);
  return useAlternateStabilizerMatrix_ ? stabilizer_->GetStabilizerMatrix(t) : stabilizer_->GetStabilizedMatrix(t);
}

bool StabilizerFeatureImpl::PollChange(int32_t& version) {
  if (!stabilizer_) return false;
  // Starts at the caller's version, so the stored counter stays as it was if the stabiliser leaves
  // its output untouched.
  int current = version;
  const bool changed = stabilizer_->HasChangedSince(version, current);
  version = current;
  return changed;
}

}  // namespace orxrender
