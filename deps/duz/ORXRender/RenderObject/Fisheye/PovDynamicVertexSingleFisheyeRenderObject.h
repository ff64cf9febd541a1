// The one-lens sphere seen through a point-of-view lens: the sphere view of
// a 4:3 perspective camera is drawn into an offscreen pass, and the 16:9
// output is filled from that picture through a remap grid (160 x 90 source
// coordinates in a float texture, interpolated bilinearly by the "Remap"
// program) that keeps the centre nearly undistorted and stretches towards
// the edges. Only point-of-view mode 1 with a 4:3 camera is drawn; any other
// (mode, aspect) logs one error line per change and draws nothing. Render
// thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "Engine/Render/RenderPassPool.h"
#include "RenderObject/Fisheye/DynamicVertexSingleFisheyeRenderObject.h"

namespace orxrender {

// The 16:9 output inside a W x H viewport and the render size of a camera of
// aspect A that covers it: (render width, render height, output width,
// output height).
std::array<float, 4> PovPassSizes(float viewportWidth, float viewportHeight, float cameraAspect);

class PovDynamicVertexSingleFisheyeRenderObject : public DynamicVertexSingleFisheyeRenderObject {
 public:
  static constexpr int32_t kGridWidth = 160;
  static constexpr int32_t kGridHeight = 90;

  PovDynamicVertexSingleFisheyeRenderObject(const FisheyeObjectParams& params, int32_t lensIndex);
  ~PovDynamicVertexSingleFisheyeRenderObject() override;

  // The sphere, then the pass pool, the screen quad, the remap pipeline and
  // the grid texture; -1 when the sphere or the remap program cannot be made.
  int32_t SetupResources() override;
  // Records the pass camera, then draws the sphere view into the offscreen
  // pass and rebuilds the grid when a size changed.
  void OnBeforeRenderPass(Oryol::Camera* camera, const glm::vec4& rect) override;
  // The remapped picture as one screen quad; nothing while no offscreen
  // picture exists. Always 0.
  int32_t Render(Oryol::Camera* camera) override;

  // Render width, render height, output width, output height of the last grid.
  const std::array<float, 4>& GetCachedSizes() const { return cachedSizes_; }
  // Four floats a grid point: source x and y (0..1), then two zeros.
  const std::vector<float>& GetGridData() const { return gridData_; }
  int32_t GetGridBuilds() const { return gridBuilds_; }
  Oryol::Id GetGridTexture() const { return gridTexture_; }
  const Oryol::PooledPass& GetOffscreenPass() const { return offscreen_; }
  bool HasOffscreenPicture() const { return offscreen_.pass.IsValid(); }

 private:
  void releaseOffscreen();
  void rebuildGrid(const std::array<float, 4>& sizes);

  std::unique_ptr<Oryol::RenderPassPool> passPool_;
  Oryol::PooledPass offscreen_;
  glm::mat4 quadMatrix_{1.0f};
  std::array<float, 4> gridSizeBlock_{float(kGridWidth), float(kGridHeight), 0.0f, 0.0f};
  Oryol::DrawState remapDrawState_;
  Oryol::Id gridTexture_;
  std::vector<float> gridData_;
  std::array<float, 4> cachedSizes_{0.0f, 0.0f, 0.0f, 0.0f};
  int32_t gridBuilds_ = 0;
  // The last unsupported (mode, aspect) logged; no line again until it changes.
  bool refusalLogged_ = false;
  int32_t refusedMode_ = 0;
  float refusedAspect_ = 0.0f;
};

}  // namespace orxrender
