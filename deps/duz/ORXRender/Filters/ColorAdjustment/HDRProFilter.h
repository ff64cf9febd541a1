// Learned HDR tone mapping of the rendered frame: the HDR handle predicts a
// bilateral grid of affine colour transforms from a copy of the frame; the
// filter keeps the grid in three RGBA32F 3-D textures (one row of the cell's
// 3 x 4 transform each, updated in place every frame) and slices it per
// pixel at a guide value made from the handle's guide parameters.
//
// Until the handle has a grid (no model, the first frame with copy mode 2)
// the textures hold an identity grid, so the input is drawn (opaque). Copy
// mode 2 draws the handle's copy of the previous frame with that frame's
// grid; an invalid copy mode is logged and runs as mode 1.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Algo/HDRProHandle.h"
#include "Filters/FilterObject/FilterObject.h"

namespace orxrender {

class HDRProFilter : public FilterObject {
 public:
  // FSParams: 38 vec4.
  static constexpr int kParamVec4s = 38;

  HDRProFilter();
  ~HDRProFilter() override;
  std::string GetName() const override { return "HDRProFilter"; }
  std::string GetTypeTag() const override { return "HDRPro"; }

  // Stores the paths in the handle and loads the model and the guide files;
  // false after "Init MNN failed." at E. Nothing in the application calls
  // it yet.
  bool SetPaths(const std::string& gridModelFile, const std::string& guideFolder);
  // 1 (direct) or 2 (one frame late); other values are kept as the request
  // (SetInputTexture reports them) while the handle runs mode 1.
  void SetCopyMode(int32_t mode);
  int32_t GetCopyMode() const { return holder_->handle.copyMode_; }
  HDRProHandle& Handle() { return holder_->handle; }

  using FilterObject::UpdateTextures;
  void UpdateTextures(const std::vector<Oryol::Id>& textures, const std::vector<Oryol::PooledPass*>& passes) override;
  void SetInputTexture(const Oryol::Id& texture) override;
  void ApplyUniforms() override;
  Oryol::ShaderSetup GetShaderSetup() override;

  // The block as uploaded: [0..3] colour matrix columns, [4..19] shifts,
  // [20..35] slopes, [36].xyz mixing weights, [37].x mixing bias.
  const std::vector<float>& Params() const { return holder_->params; }
  // Red, green, blue grid textures (invalid before the first frame).
  const std::array<Oryol::Id, 3>& GridTextures() const { return holder_->grids; }
  // Bytes of the last upload into each grid texture (0 before any).
  const std::array<int, 3>& GridUploadBytes() const { return holder_->uploaded; }

 private:
  void createGrids();
  void uploadGrid();

  struct Holder {
    FilterResourceLabel label;
    std::array<Oryol::Id, 3> grids;
    std::array<int32_t, 3> gridSize = {0, 0, 0};
    std::array<int, 3> uploaded = {0, 0, 0};
    HDRProHandle handle;
    std::vector<float> params = std::vector<float>(kParamVec4s * 4, 0.0f);
  };
  std::unique_ptr<Holder> holder_;
  int32_t requestedCopyMode_ = 1;
};

}  // namespace orxrender
