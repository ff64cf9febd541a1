/*
 * Runs the cartoon handle on the first input texture and then draws either its result or the
 * untouched input. UpdateTextures does the processing and records why a frame was not processed,
 * SetInputTexture chooses what the copy program samples, and ApplyUniforms sends the block that
 * forces alpha.
 */
#include "Filters/ColorAdjustment/CartoonFilter.h"

#include "Filters/ColorAdjustment/HandleFilterSupport.h"
#include "Filters/FilterObject/FilterPrograms.h"

namespace orxrender {

CartoonFilter::CartoonFilter() : handle_(std::make_unique<CartoonHandle>()) { handle_->copyMode_ = 1; }

CartoonFilter::~CartoonFilter() { handle_.reset(); }

void CartoonFilter::SetCopyMode(int32_t mode) { RequestDirectCopy(mode, handle_->copyMode_, handle_->inited_); }

void CartoonFilter::UpdateTextures(const std::vector<Oryol::Id>& textures,
                                   const std::vector<Oryol::PooledPass*>& passes) {
  int width = 0, height = 0;
  if (!HandleInputSize(gfx(), textures, passes, width, height)) return;
  // Odd sizes are refused here as well as small ones, and Init is tried just for a size that fits.
  if (CheckHandleSize(width, height) != HandleSize::Fits) {
    lastIssue_ = HandleSizeIssue(width, height) + " of even size";
  } else if (!handle_->Init(appContext_, width, height)) {
    lastIssue_ = "the cartoon style module (it did not open; see the log)";
  } else {
    // The growth of the result count is how success of this frame is recognised.
    const int before = handle_->ResultCount();
    handle_->Process(gfx(), textures.front(), passes);
    lastIssue_ = handle_->ResultCount() != before ? std::string() : "a result of the cartoon style (see the log)";
  }
  FilterObject::UpdateTextures(textures);
}

void CartoonFilter::SetInputTexture(const Oryol::Id& texture) {
  drawState_.FSTexture[0] = handle_->HasResult() ? handle_->ResultBuffer()->GetOryolID() : texture;
}

void CartoonFilter::ApplyUniforms() {
  ApplyFilterBlock(gfx(), Oryol::ShaderStage::FragmentShader, 0, "FSParams", alphaOverride_, 1);
}

Oryol::ShaderSetup CartoonFilter::GetShaderSetup() { return OriginProgram::Setup(); }


}  // namespace orxrender
