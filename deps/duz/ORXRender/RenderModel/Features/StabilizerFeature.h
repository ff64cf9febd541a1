#pragma once
// The link between a render model's gyro stabiliser and its spherical
// render object: the switch and the stabiliser are handed to the object (now
// or when it is set), and the model asks for the stabilising rotation of
// each frame. Render thread of the owning model.
#include <cstdint>
#include <memory>

#include <glm/mat4x4.hpp>

namespace orxrender {

class SphericalRenderObject;
class Stabilizer;

class StabilizerFeature {
 public:
  virtual void SetStabilizerEnabled(bool enabled) = 0;
  virtual void SetStabilizer(const std::shared_ptr<Stabilizer>& stabilizer) = 0;
  // The stabilising rotation alone, without the recorded viewing direction.
  virtual void SetUseAlternateStabilizerMatrix(bool alternate) = 0;
  virtual const bool& IsStabilizerEnabled() = 0;
  virtual ~StabilizerFeature() = default;
};

class StabilizerFeatureImpl : public StabilizerFeature {
 public:
  void SetStabilizerEnabled(bool enabled) override;
  void SetStabilizer(const std::shared_ptr<Stabilizer>& stabilizer) override;
  void SetUseAlternateStabilizerMatrix(bool alternate) override { useAlternateStabilizerMatrix_ = alternate; }
  const bool& IsStabilizerEnabled() override { return enabled_; }

  // Gives a non-null target the stored stabiliser and switch.
  void SetTarget(SphericalRenderObject* target);
  SphericalRenderObject* GetTarget() const { return target_; }
  const std::shared_ptr<Stabilizer>& GetStabilizer() const { return stabilizer_; }
  bool IsUsingAlternateStabilizerMatrix() const { return useAlternateStabilizerMatrix_; }
  // Asks the stabiliser whether its change counter differs from `version`
  // and stores the counter it reports there; false without a stabiliser.
  bool PollChange(int32_t& version);
  // The identity when off or without a stabiliser; else the stabiliser's
  // matrix at its gyro time for the sample time (ms).
  glm::mat4 GetStabilizationMatrix(double sampleTime);

 private:
  SphericalRenderObject* target_ = nullptr;
  bool enabled_ = false;
  std::shared_ptr<Stabilizer> stabilizer_;
  bool useAlternateStabilizerMatrix_ = false;
};

}  // namespace orxrender
