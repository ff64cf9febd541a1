// A watermark image blended by its alpha into a placed rectangle of the
// frame (x from the left, y from the bottom, in pixels of the rectangle
// drawn; the image's first row at the top); switched off through a uniform.
#pragma once

#include <memory>

#include "Filters/FilterObject/FilterObject.h"
#include "Source/ImageAsset.h"

namespace orxrender {

class WatermarkFilter : public FilterObject {
 public:
  std::string GetName() const override { return "WatermarkFilter"; }
  std::string GetTypeTag() const override { return "Watermark"; }
  bool NeedsFullFrame() const override { return true; }
  // With resources the texture is made at once, otherwise in InitResources.
  void SetWatermarkImage(const std::shared_ptr<ImageAsset>& image, const FilterRect& placement);
  void SetDisable(bool disable) { params_[4] = disable ? 1.0f : 0.0f; }
  bool IsDisabled() const { return params_[4] == 1.0f; }
  void SetInputTexture(const Oryol::Id& texture) override { drawState_.FSTexture[0] = texture; }
  // Both write the placement for the rectangle first.
  void Draw(const FilterRect& rect) override;
  void Render(const FilterRect& rect, const std::vector<Oryol::PooledPass*>& targets) override;
  void InitResources() override;
  void ApplyUniforms() override;
  Oryol::ShaderSetup GetShaderSetup() override;
  // [0] = (top, bottom, left, right) as last written.
  const float* Params() const { return params_; }

 private:
  void place(const FilterRect& rect);

  float params_[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  FilterResourceLabel image_;
  std::shared_ptr<ImageAsset> watermark_;
  FilterRect placement_;
};

}  // namespace orxrender
