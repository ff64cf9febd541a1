// The texture render object for content that covers a sphere of directions:
// the content rotation, the link to the clip's stabiliser, the perspective
// form of the filtering box size and the content's angular extent (the
// angle the texture's height covers; pi here).
#pragma once

#include <memory>
#include <string>

#include <glm/mat4x4.hpp>

#include "RenderObject/TextureRenderObject.h"

namespace orxrender {

class Stabilizer;

class SphericalRenderObject : public TextureRenderObject {
 public:
  explicit SphericalRenderObject(const std::string& name);
  ~SphericalRenderObject() override;

  // Perspective form: the angle the view edge sees on the unit sphere, over
  // the content's half angle, times the texture side, over the viewport
  // height. Other cameras take the orthographic form. A pass camera is
  // required unless the size is fixed.
  glm::vec2 GetFilteringBoxSize(int width, int height) override;
  // Radians.
  virtual float GetContentMaxAngle();

  // The stabiliser's orientation at the frame's gyro time (its stabilising
  // rotation alone when the alternate matrix is chosen, else with the viewing
  // direction), or the identity when stabilisation is off or there is no
  // stabiliser.
  glm::mat4 GetStabilizationMatrix();
  // True when what the object must reflect of the stabilisation changed
  // since the last call (always on the first call). One change counter is
  // kept, so an unchanged stabiliser never reports a change twice.
  bool CheckStabilizerUpdate();

  void SetStabilizerEnabled(bool enabled) { stabilizerEnabled = enabled; }
  bool IsStabilizerEnabled() const { return stabilizerEnabled; }
  void SetStabilizer(const std::shared_ptr<Stabilizer>& value) { stabilizer = value; }
  const std::shared_ptr<Stabilizer>& GetStabilizer() const { return stabilizer; }
  void SetUseAlternateStabilizerMatrix(bool use) { useAlternateStabilizerMatrix = use; }
  bool IsUsingAlternateStabilizerMatrix() const { return useAlternateStabilizerMatrix; }
  glm::mat4& GetContentRotation() { return contentRotation; }
  void SetContentRotation(const glm::mat4& rotation) { contentRotation = rotation; }

 protected:
  // Polls the stabiliser with the remembered counter and remembers the one
  // it reports; true when they differ.
  bool pollStabilizer(int32_t since);

  glm::mat4 contentRotation{1.0f};
  bool stabilizerEnabled = false;
  std::shared_ptr<Stabilizer> stabilizer;
  Stabilizer* lastStabilizer = nullptr;
  int32_t stabilizerVersion = -1;
  bool lastStabilizerEnabled = false;
  bool stabilizerTracked = false;
  bool useAlternateStabilizerMatrix = false;
};

}  // namespace orxrender
