// One lens of a fisheye camera turned into an equirectangular panorama (a
// full turn of longitude, or half a turn centred on the back): a grid over
// -1..1 whose texture coordinate stands for longitude and latitude, the
// vertex program finding each vertex's point in the lens image. Each grid
// vertex carries its own rotation, the stabilising orientation at the
// exposure instant of the lens row under it; without a sequence stabiliser
// one uniform rotation serves all. Render thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "RenderObject/Fisheye/FisheyeRenderObject.h"
#include "RenderObject/Fisheye/VertexTiming.h"
#include "RenderObject/PlaneRenderObject.h"

namespace orxrender {

class DynamicVertexSingleFisheyeStitchObject : public FisheyeRenderObject {
 public:
  struct VSParams {
    glm::mat4 lensRotation{1.0f};
    glm::vec4 coefficients{0.0f};                // a0..a3
    glm::vec4 lensA{0.0f};                       // a4, field of view, 0, width
    glm::vec4 lensB{0.0f};                       // height, centre x, centre y, radius
    glm::vec4 span{0.0f};                        // span, pi - span / 2, 0, 1
    glm::mat4 uniformRotation{1.0f};
    glm::mat4 contentRotation{1.0f};
    glm::mat4 transform{1.0f};
    glm::vec4 perVertex{0.0f};                   // x: 1 per vertex, 0 uniform
  };
  static_assert(sizeof(VSParams) == 336, "VSParam is 21 vec4");

  DynamicVertexSingleFisheyeStitchObject(const FisheyeObjectParams& params, float span, uint32_t lensIndex,
                                         const std::string& name);
  ~DynamicVertexSingleFisheyeStitchObject() override;

  // The grid and the pipelines; 1, or -1 (with an error line) for a grid of
  // more than 65536 vertices, which then draws nothing.
  int32_t SetupResources() override;
  int32_t TextureCount() override { return 1; }
  void PrepareRender(Oryol::Camera* camera, bool newFrame) override;
  void Draw() override;
  ShaderSetupMap ShaderSetups() override;
  void ApplyTextureParams(const std::shared_ptr<MediaTexture>& texture) override;

  float GetSpan() const { return span_; }
  uint32_t GetLensIndex() const { return lensIndex_; }
  const VSParams& GetVSParams() const { return vsParam_; }
  const std::vector<glm::mat3>& GetOrientations() const { return orientations_; }
  // The direction each grid vertex stands for (the program's longitude).
  const std::vector<glm::vec3>& GetDirections() const { return directions_; }
  const glm::mat3& GetLensRotation() const { return lensRotation_; }

 protected:
  void UpdateDynamicSingleFisheyePlane(SequenceStabilizer* stabilizer, double sampleTime, bool newFrame);
  virtual std::vector<glm::quat> QueryOrientations(SequenceStabilizer& stabilizer, const std::vector<double>& times) {
    return QueryStabilizerOrientations(stabilizer, times);
  }

 private:
  TexFormatParams texFormat_;
  float span_;
  uint32_t lensIndex_;
  std::vector<glm::mat3> orientations_;
  glm::mat3 lensRotation_{1.0f};
  std::vector<glm::vec3> directions_;
  VSParams vsParam_;
  std::array<float, 4> angles_ = {0.0f, 0.0f, 0.0f, 0.0f};

  bool meshReady_ = false;
  VertexTimingBatch batch_;
};

}  // namespace orxrender
