#pragma once
// The library's plain fisheye render objects: the lens images on a sphere
// around the camera, seen through the pass camera from inside.
//   DoubleFisheyeRenderObject: both lenses, blended at the seam (type 2).
//   SingleFisheyeRenderObject: one lens (type 4).
// Both draw RGB(A) frames; render thread only.
#include <array>
#include <string>

#include <glm/mat4x4.hpp>

#include "LensObjects.h"

namespace cormedia {

class DoubleFisheyeRenderObject : public TwoLensObject {
 public:
  DoubleFisheyeRenderObject(const orxrender::FisheyeObjectParams& params, const std::string& name);
  ~DoubleFisheyeRenderObject() override;

  int32_t SetupResources() override;
  void PrepareRender(Oryol::Camera* camera, bool newFrame) override;

  // Block A (one texture) and block B (two textures), and the one the next
  // draw uploads.
  const std::array<float, 4>& FragmentBlockA() const { return fsA_; }
  const std::array<float, 4>& FragmentBlockB() const { return fsB_; }
  const std::array<float, 4>& UploadedFragmentBlock() const { return twoTextures() ? fsB_ : fsA_; }

 private:
  glm::mat4 vs_{1.0f};
  std::array<float, 4> fsA_{};
  std::array<float, 4> fsB_{};
};

class SingleFisheyeRenderObject : public OneLensObject {
 public:
  SingleFisheyeRenderObject(const orxrender::FisheyeObjectParams& params, int32_t fisheyeIndex,
                            const std::string& name);
  ~SingleFisheyeRenderObject() override;

  int32_t SetupResources() override;
  void PrepareRender(Oryol::Camera* camera, bool newFrame) override;

  const std::array<float, 4>& FragmentBlock() const { return fs_; }

 private:
  int32_t fisheyeIndex_;
  std::array<glm::mat4, 2> vs_;
  std::array<float, 4> fs_{};
};

}  // namespace cormedia
