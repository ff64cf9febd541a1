#pragma once
// The library's plain fisheye stitch objects: the lens images drawn into a
// flat equirectangular panorama over a grid whose lens mapping runs per
// vertex on the graphics card (programs of FisheyePrograms.h).
//   DoubleFishEyeStitchObject: both lenses, blended at the seam (type 11).
//   SingleFisheyeStitchObject: one lens over a longitude span (type 13).
// Both draw RGB(A) frames; created by the object table of ObjectTable.h,
// initialised, updated and drawn on the render thread.
#include <array>
#include <memory>
#include <string>

#include <glm/mat4x4.hpp>

#include "LensObjects.h"

namespace cormedia {

class DoubleFishEyeStitchObject : public TwoLensObject {
 public:
  DoubleFishEyeStitchObject(const orxrender::FisheyeObjectParams& params, const std::string& name);
  ~DoubleFishEyeStitchObject() override;

  // Program, pipeline and grid; -1 when the program cannot be made or the
  // grid needs more than 16-bit indices.
  int32_t SetupResources() override;
  void PrepareRender(Oryol::Camera* camera, bool newFrame) override;

  // The uniform blocks as the next draw uploads them.
  const std::array<glm::mat4, 6>& VertexBlock() const { return vs_; }
  const std::array<float, 4>& FragmentBlock() const { return fs_; }

 private:
  std::array<glm::mat4, 6> vs_;
  std::array<float, 4> fs_{};
};

class SingleFisheyeStitchObject : public OneLensObject {
 public:
  // span: longitude span of the panorama (pi or 2 pi).
  SingleFisheyeStitchObject(const orxrender::FisheyeObjectParams& params, float span, int32_t fisheyeIndex,
                            const std::string& name);
  ~SingleFisheyeStitchObject() override;

  int32_t SetupResources() override;
  void PrepareRender(Oryol::Camera* camera, bool newFrame) override;

  float Span() const { return span_; }
  int32_t FisheyeIndex() const { return fisheyeIndex_; }
  // The 320-byte vertex block and the 16-byte fragment block.
  const std::array<glm::mat4, 5>& VertexBlock() const { return block_->vs; }
  const std::array<float, 4>& FragmentBlock() const { return block_->fs; }

 private:
  struct Block {
    std::array<glm::mat4, 5> vs;
    std::array<float, 4> fs;
  };
  float span_;
  int32_t fisheyeIndex_;
  std::unique_ptr<Block> block_;
};

}  // namespace cormedia
