/*
 * Puts an image into texture slot 1 and tells the program where it lies on the frame. The image
 * may be set before or after initialisation: InitResources makes the texture in the first case,
 * SetWatermarkImage in the second. Draw and Render both recompute the placement first, since it
 * depends on the rectangle.
 */
#include "Filters/FilterObject/WatermarkFilter.h"

#include "Filters/FilterObject/FilterObjectFactory.h"
#include "Filters/FilterObject/FilterPrograms.h"

namespace orxrender {

void WatermarkFilter::SetWatermarkImage(const std::shared_ptr<ImageAsset>& image, const FilterRect& placement) {
  watermark_ = image;
  placement_ = placement;
  if (IsInitialized() && watermark_) MakeFilterImageTexture(appContext_, watermark_.get(), image_, drawState_, 1);
}

void WatermarkFilter::place(const FilterRect& rect) {
  if (IsEmpty(rect)) return;
  // Edges as fractions of the rectangle: x 20, y 10, size 40 x 20 in 200 x 100 gives 0.3, 0.1,
  // 0.1, 0.3. An empty rectangle keeps the previous values.
  params_[0] = (placement_.y + placement_.height) / rect.height;
  params_[1] = placement_.y / rect.height;
  params_[2] = placement_.x / rect.width;
  params_[3] = (placement_.x + placement_.width) / rect.width;
}

void WatermarkFilter::Draw(const FilterRect& rect) {
  place(rect);
  FilterObject::Draw(rect);
}

void WatermarkFilter::Render(const FilterRect& rect, const std::vector<Oryol::PooledPass*>& targets) {
  place(rect);
  FilterObject::Render(rect, targets);
}

void WatermarkFilter::InitResources() {
  FilterObject::InitResources();
  if (watermark_) MakeFilterImageTexture(appContext_, watermark_.get(), image_, drawState_, 1);
}

void WatermarkFilter::ApplyUniforms() {
  ApplyFilterBlock(gfx(), Oryol::ShaderStage::FragmentShader, 0, "FSParams", params_, 2);
}

Oryol::ShaderSetup WatermarkFilter::GetShaderSetup() { return WatermarkProgram::Setup(); }

}  // namespace orxrender
