/*
 * Sets texel steps and strengths for the sharpening filters and runs the two passes of the Sobel
 * filters. SharpnessFilter takes its step from the input texture, SharpenFilter from the rectangle
 * drawn. SobelFilterBase hands its input to the inner grey filter, and its own slot 0 is filled in
 * Render with the grey result.
 */
#include "Filters/FilterObject/SharpenFilters.h"

#include "llog/llog.h"

namespace orxrender {
namespace {

// A zero size would divide by zero, so it yields a step of 1.
float stepOf(float size) { return size == 0.0f ? 1.0f : 1.0f / size; }

}  // namespace

void SharpnessFilter::SetImageSize(float width, float height) {
  params_[1] = stepOf(width);
  params_[2] = stepOf(height);
}

void SharpnessFilter::SetInputTexture(const Oryol::Id& texture) {
  drawState_.FSTexture[0] = texture;
  if (!texture.IsValid()) return;
  const Oryol::TextureSetup setup = gfx()->QueryTextureSetup(texture);
  SetImageSize(static_cast<float>(setup.Width), static_cast<float>(setup.Height));
}

void SharpnessFilter::ApplyUniforms() {
  // Sharpness 1 gives s = 0.2: the centre weighs 2.6 and the eight neighbours -0.2 each, which
  // sums to 1 and keeps flat areas unchanged.
  params_[0] = sharpness_ * 0.2f;
  ApplyFilterBlock(gfx(), Oryol::ShaderStage::FragmentShader, 0, "FSParams", params_, 1);
}

Oryol::ShaderSetup SharpnessFilter::GetShaderSetup() { return SharpnessProgram::Setup(); }

void SharpenFilter::setStepFromRect(const FilterRect& rect) {
  params_[0] = static_cast<float>(1.0 / static_cast<double>(rect.width));
  params_[1] = static_cast<float>(1.0 / static_cast<double>(rect.height));
}

void SharpenFilter::Draw(const FilterRect& rect) {
  setStepFromRect(rect);
  FilterObject::Draw(rect);
}

void SharpenFilter::ApplyUniforms() {
  ApplyFilterBlock(gfx(), Oryol::ShaderStage::VertexShader, 0, "VSParam", params_, 1);
  // The fragment block starts at float 4, where the sharpness is kept; the vertex block is floats
  // 0 to 3.
  ApplyFilterBlock(gfx(), Oryol::ShaderStage::FragmentShader, 0, "FSParam", params_ + 4, 1);
}

Oryol::ShaderSetup SharpenFilter::GetShaderSetup() { return SharpenProgram::Setup(); }

SobelFilterBase::SobelFilterBase() : grey_(std::make_unique<GrayScaleFilter>()) {}

// The inner filter goes first (its resources live under its own label).
SobelFilterBase::~SobelFilterBase() { grey_.reset(); }

void SobelFilterBase::SetInputTexture(const Oryol::Id& texture) { grey_->SetInputTexture(texture); }

void SobelFilterBase::UpdateTextures(const std::vector<Oryol::Id>& textures) { grey_->UpdateTextures(textures); }

void SobelFilterBase::InitResources() {
  // The inner filter needs the context before Render can draw with it.
  grey_->SetAppContext(appContext_);
  FilterObject::InitResources();
}

void SobelFilterBase::Render(const FilterRect& rect, const std::vector<Oryol::PooledPass*>& targets) {
  if (targets.empty() || targets.front() == nullptr) {
    LLOG(ERROR) << GetName() << ": no pass for the grey image, nothing drawn";
    return;
  }
  Oryol::Gfx* g = gfx();
  BeginTargetPass(targets.front());
  grey_->Draw(rect);
  g->EndPass();
  // The grey pass must have ended before its texture is read as the input of the second pass.
  drawState_.FSTexture[0] = targets.front()->texture;
  BeginTargetPass(targets.back());
  // Reaches SharpenFilter::Draw, which sets the texel step for the Sobel program from the same
  // rectangle.
  Draw(rect);
  g->EndPass();
}

Oryol::ShaderSetup SketchFilter::GetShaderSetup() { return SketchProgram::Setup(); }

Oryol::ShaderSetup SobelEdgeFilter::GetShaderSetup() { return SobelEdgeProgram::Setup(); }

}  // namespace orxrender
