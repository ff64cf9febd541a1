/*
 * Uploads the mixing weight for both blur filters and keeps the history of the second one. For
 * MotionBlurProFilter the two-argument UpdateTextures sizes the history, SetInputTexture binds it
 * beside the frame, and Render draws and then copies the result back for the next frame.
 */
#include "Filters/FilterObject/MotionBlurFilters.h"

#include "Filters/FilterObject/FilterPrograms.h"

namespace orxrender {
namespace {
// The buffers' colour format code: RGBA, 8 bits per channel.
constexpr int32_t kRgba8Format = 13;
}  // namespace

void MotionBlurFilter::ApplyUniforms() {
  ApplyFilterBlock(gfx(), Oryol::ShaderStage::FragmentShader, 0, "FSParams", params_, 1);
}

Oryol::ShaderSetup MotionBlurFilter::GetShaderSetup() { return MotionBlurProgram::Setup(); }

void MotionBlurProFilter::SetWeight(float weight) {
  weight_ = weight;
  // A pending reset still wins: Render overwrites this value with 1 for one draw.
  block_[0] = weight;
}

void MotionBlurProFilter::UpdateTextures(const std::vector<Oryol::Id>& textures,
                                         const std::vector<Oryol::PooledPass*>&) {
  if (textures.empty()) return;
  const Oryol::TextureSetup setup = gfx()->QueryTextureSetup(textures.front());
  // The history must match the input's size, so it is rebuilt only when either side changes; equal
  // sizes keep the accumulated picture.
  if (setup.Width != width_ || setup.Height != height_) {
    width_ = setup.Width;
    height_ = setup.Height;
    history_ = std::make_shared<AccelerationBuffer>(width_, height_, BufferUsage::CPU_READ_GPU, kRgba8Format,
                                                    AccelerationBuffer::Type::OPENGL);
    history_->Init(appContext_);
  }
  UpdateTextures(textures);
}

void MotionBlurProFilter::SetInputTexture(const Oryol::Id& texture) {
  drawState_.FSTexture[0] = texture;
  if (history_) drawState_.FSTexture[1] = history_->GetOryolID();
}

void MotionBlurProFilter::Render(const FilterRect& rect, const std::vector<Oryol::PooledPass*>& targets) {
  // Weight 1 hides whatever the history holds. Restoring weight_ afterwards makes the reset last
  // one draw; for a running mean the weights then go 1, 1/2, 1/3.
  if (reset_) block_[0] = 1.0f;
  FilterObject::Render(rect, targets);
  if (reset_) {
    block_[0] = weight_;
    reset_ = false;
  }
  if (!history_) return;
  Oryol::Id texture;
  // An invalid id stands for the default framebuffer, as with an empty list or a null first entry.
  Oryol::Id pass = targets.empty() || targets.front() == nullptr ? Oryol::Id::InvalidId() : targets.front()->pass;
  history_->CopyFromGPU(texture, pass, false);
}

void MotionBlurProFilter::ApplyUniforms() {
  ApplyFilterBlock(gfx(), Oryol::ShaderStage::FragmentShader, 0, "FSParams", block_, 1);
}

Oryol::ShaderSetup MotionBlurProFilter::GetShaderSetup() { return MotionBlurProProgram::Setup(); }

}  // namespace orxrender
