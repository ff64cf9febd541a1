// One lens of a fisheye camera shown from inside a sphere: the sphere (a
// latitude-longitude sphere or a built-in icosphere read through the mesh
// importer) carries fixed coordinates into the lens image, and each visible
// vertex its own rotation, the stabilising orientation at the moment the
// lens row under it was read out. Only the triangles inside the view
// frustum widened by 10 degrees are timed and drawn. Render thread only.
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

class DynamicVertexSingleFisheyeRenderObject : public FisheyeRenderObject {
 public:
  DynamicVertexSingleFisheyeRenderObject(const FisheyeObjectParams& params, int32_t lensIndex,
                                         const std::string& name);
  ~DynamicVertexSingleFisheyeRenderObject() override;

  // The sphere and the pipelines; 0, or -1 (with an error line) for a
  // latitude-longitude sphere of more than 65536 vertices, which then draws
  // nothing.
  int32_t SetupResources() override;
  int32_t TextureCount() override { return 1; }
  void PrepareRender(Oryol::Camera* camera, bool newFrame) override;
  // The visible indices; nothing when there are none.
  void Draw() override;
  ShaderSetupMap ShaderSetups() override;
  void ApplyTextureParams(const std::shared_ptr<MediaTexture>& texture) override;

  int32_t GetLensIndex() const { return lensIndex_; }
  int32_t GetVisibleIndexCount() const { return visibleIndexCount_; }
  const std::vector<uint16_t>& GetVisibleIndices() const { return visibleIndices_; }
  const std::vector<glm::mat3>& GetOrientations() const { return orientations_; }
  const std::vector<glm::vec3>& GetPositions() const { return positions_; }
  const std::vector<glm::vec2>& GetTexCoords() const { return texCoords_; }
  // Triangles in index-buffer order.
  size_t GetTriangleCount() const { return triangles_.size(); }
  const TexFormatParams& GetTexFormatParams() const { return texFormat_; }
  // The angle block: the smallest and largest angle from +z the lens shows.
  glm::vec2 GetAngleRange() const { return glm::vec2(angles_[0], angles_[1]); }

 protected:
  void UpdateDynamicSingleFisheyeSphere(SequenceStabilizer* stabilizer, double sampleTime, const glm::mat4& modelView,
                                        Oryol::Camera* camera, bool newFrame);
  virtual std::vector<glm::quat> QueryOrientations(SequenceStabilizer& stabilizer, const std::vector<double>& times) {
    return QueryStabilizerOrientations(stabilizer, times);
  }

 private:
  bool setupSphere();

  TexFormatParams texFormat_;
  glm::mat4 vsParam_{1.0f};
  std::array<float, 4> angles_ = {0.0f, 0.0f, 0.0f, 0.0f};
  std::vector<glm::mat3> orientations_;
  std::vector<glm::vec2> texCoords_;
  std::vector<glm::vec3> positions_;
  std::vector<std::array<uint16_t, 3>> triangles_;  // corners in reverse index order
  int32_t lensIndex_ = 0;
  int32_t visibleIndexCount_ = 0;
  glm::mat4 cachedModelView_{1.0f};
  std::array<float, 5> cachedCamera_{0.0f, 1.0f, 0.0f, 0.0f, 1.0f};

  bool meshReady_ = false;
  std::vector<uint16_t> visibleIndices_;
  std::vector<bool> timed_;
  VertexTimingBatch batch_;
};

}  // namespace orxrender
