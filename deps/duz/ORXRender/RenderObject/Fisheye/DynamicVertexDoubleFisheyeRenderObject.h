// The two fisheye images of a two-lens recording drawn as a textured sphere
// seen by a perspective camera, with rolling-shutter stabilisation per
// vertex: the sphere and both lenses' texture coordinates are built once,
// and every visible vertex gets its own rotation, the stabilising
// orientation at the instant its lens row was exposed, in a second streamed
// mesh that the vertex program reads. Triangles outside the view are culled
// on the CPU and the index buffer holds the visible ones only. Render thread
// only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "RenderObject/Fisheye/FisheyeRenderObject.h"
#include "RenderObject/Fisheye/VertexTiming.h"
#include "RenderObject/PlaneRenderObject.h"

namespace Oryol {
class PerspectiveCamera;
}

namespace orxrender {

class DynamicVertexDoubleFisheyeRenderObject : public FisheyeRenderObject {
 public:
  DynamicVertexDoubleFisheyeRenderObject(const FisheyeObjectParams& params, const std::string& name);
  ~DynamicVertexDoubleFisheyeRenderObject() override;

  // The sphere, its meshes and pipelines; 0, or -1 (with an error line) for
  // a sphere of more than 65536 vertices, which then draws nothing.
  int32_t SetupResources() override;
  int32_t TextureCount() override;
  void PrepareRender(Oryol::Camera* camera, bool newFrame) override;
  // The visible indices; nothing when there are none.
  void Draw() override;
  ShaderSetupMap ShaderSetups() override;
  void ApplyTextureParams(const std::shared_ptr<MediaTexture>& texture) override;

  void SetFrustumCullingEnabled(bool enabled) { frustumCullingEnabled_ = enabled; }
  bool IsFrustumCullingEnabled() const { return frustumCullingEnabled_; }
  int32_t GetVisibleIndexCount() const { return visibleIndexCount_; }
  const std::vector<uint16_t>& GetVisibleIndices() const { return visibleIndices_; }
  const std::vector<glm::mat3>& GetOrientations() const { return orientations_; }
  const std::vector<glm::vec3>& GetPositions() const { return positions_; }
  const std::vector<glm::vec2>& GetLensCoordinates(int lens) const { return lens == 0 ? lens0_ : lens1_; }
  const TexFormatParams& GetTexFormatParams() const { return texFormat_[family()]; }

 protected:
  // The stabiliser's orientations for the sorted vertex times.
  virtual std::vector<glm::quat> QueryOrientations(SequenceStabilizer& stabilizer, const std::vector<double>& times) {
    return QueryStabilizerOrientations(stabilizer, times);
  }
  // The per-frame update: culling, timing, orientations and uploads.
  void UpdateDynamicDoubleFisheyeSphere(SequenceStabilizer* stabilizer, double frameTime, const glm::mat4& modelView,
                                        Oryol::Camera* camera, bool newFrame);

 private:
  // 1 for the two-texture programs, 0 for the merged ones.
  int family() const;
  bool viewUnchanged(const glm::mat4& modelView, const Oryol::PerspectiveCamera* camera);

  std::vector<glm::mat3> orientations_;
  std::vector<glm::vec3> positions_;
  std::vector<glm::vec2> lens0_;
  std::vector<glm::vec2> lens1_;
  std::vector<std::array<uint16_t, 3>> triangles_;  // corners in reverse index order
  int32_t visibleIndexCount_ = 0;
  bool frustumCullingEnabled_ = true;
  glm::mat4 cachedModelView_{1.0f};
  // Field of view, aspect, far, near, zoom.
  std::array<float, 5> cachedCamera_{0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
  glm::mat4 vsParam_[2] = {glm::mat4(1.0f), glm::mat4(1.0f)};
  std::array<float, 4> fsParam_[2] = {};
  TexFormatParams texFormat_[2];

  bool meshReady_ = false;
  std::vector<uint16_t> visibleIndices_;
  std::vector<bool> timed_;
  VertexTimingBatch batch_;
};

}  // namespace orxrender
