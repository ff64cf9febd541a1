// The two fisheye images of a two-lens recording stitched into a flat
// equirectangular panorama: a grid over -1..1 whose vertex program finds each
// output direction's lens coordinates and seam weight, the fragment program
// sampling and blending the lenses. Each grid vertex carries its own
// rotation, the stabilising orientation at the exposure instant of the lens
// row it samples (a seam vertex takes its later time's); the matrix turns
// the looked-up direction. Render thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "RenderObject/Fisheye/FisheyeRenderObject.h"
#include "RenderObject/Fisheye/VertexTiming.h"
#include "RenderObject/PlaneRenderObject.h"

namespace orxrender {

// The seam weight of a direction for a blend angle B (degrees): with theta
// the angle in degrees between d and -z, clamp((90 - theta + B / 2) / B, 0, 1);
// 1 deep inside lens 0's side, 0 deep inside lens 1's.
float SeamWeight(const glm::vec3& d, float blendDegrees);

// The frame rotation the stitch programs take for a whole-frame
// stabilisation matrix F (camera frame to stabilised frame, as the sphere
// objects draw a camera direction p at F p) and the content rotation C. The
// programs look an output direction d up as C^-1 X d; the camera direction
// seen there is F^-1 C^-1 d, the same sense as a per-vertex orientation M in
// inverse(C M) d, so X = C F^-1 C^-1.
glm::mat4 WholeFrameLookup(const glm::mat4& stabilization, const glm::mat4& content);

class DynamicVertexDoubleFisheyeStitchObject : public FisheyeRenderObject {
 public:
  struct VSParams {
    glm::mat4 lens0Rotation{1.0f};
    glm::mat4 lens1Rotation{1.0f};
    glm::mat4 contentRotation{1.0f};
    glm::mat4 frameRotation{1.0f};
    float lens[16] = {};
    glm::mat4 transform{1.0f};
  };
  static_assert(sizeof(VSParams) == 384, "VSParam is 24 vec4");

  DynamicVertexDoubleFisheyeStitchObject(const FisheyeObjectParams& params, const std::string& name);
  ~DynamicVertexDoubleFisheyeStitchObject() override;

  // The grid, its meshes and pipelines; 1, or -1 (with an error line) for a
  // grid of more than 65536 vertices, which then draws nothing.
  int32_t SetupResources() override;
  int32_t TextureCount() override;
  void PrepareRender(Oryol::Camera* camera, bool newFrame) override;
  void Draw() override;
  ShaderSetupMap ShaderSetups() override;
  void ApplyTextureParams(const std::shared_ptr<MediaTexture>& texture) override;

  const std::vector<glm::mat3>& GetOrientations() const { return orientations_; }
  const std::vector<glm::vec3>& GetDirections() const { return directions_; }
  const VSParams& GetVSParams() const { return vsParam_[family()]; }
  const TexFormatParams& GetTexFormatParams() const { return texFormat_[family()]; }
  const glm::mat3& GetLensRotation(int lens) const { return lens == 0 ? r0_ : r1_; }

 protected:
  // The stabiliser's orientations for the sorted vertex times.
  virtual std::vector<glm::quat> QueryOrientations(SequenceStabilizer& stabilizer, const std::vector<double>& times) {
    return QueryStabilizerOrientations(stabilizer, times);
  }
  void UpdateDynamicDoubleFisheyePlane(SequenceStabilizer* stabilizer, double frameTime, bool newFrame);

 private:
  int family() const;

  VSParams vsParam_[2];
  std::array<float, 4> fsParam_[2] = {};
  TexFormatParams texFormat_[2];
  std::vector<glm::mat3> orientations_;
  glm::mat3 r0_{1.0f};
  glm::mat3 r1_{1.0f};
  std::vector<glm::vec3> directions_;

  bool meshReady_ = false;
  VertexTimingBatch batch_;
};

}  // namespace orxrender
